// TAdjustDlg.
#include "widgets/adjust_dlg.h"

#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

#include "widgets/spin_edit_handlers.h"

namespace zovo {

TAdjustDlg::TAdjustDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("AdjustDlg");
  setWindowTitle("Adjust");
  auto* form = new QFormLayout(this);
  // Each spin box gets its range and start value before the change signal is connected, so setting
  // the start value sends no notice; the dialog is its parent and owns it.
  const auto spin = [this](int lo, int hi, int v) {
    auto* s = new QSpinBox(this);
    s->setRange(lo, hi);
    s->setValue(v);
    installSpinEditHandlers(s);
    // message_ is read at each change, so setMessage may come after construction; changes before
    // it send nothing.
    connect(s, &QSpinBox::valueChanged, this, [this] {
      if (message_) message_();
    });
    return s;
  };
  Abs_IR_IntensSpin = spin(1, 50, 3);
  RedIntensSpin = spin(1, 50, 3);
  RedGainSpin = spin(1, 800, 15);
  form->addRow("NIR Intensity", Abs_IR_IntensSpin);
  form->addRow("Red Intensity", RedIntensSpin);
  form->addRow("Red Gain", RedGainSpin);
  DoneButton = new QPushButton("Done", this);
  form->addRow(DoneButton);
  // Done closes the dialog as accepted.
  connect(DoneButton, &QPushButton::clicked, this, [this] { accept(); });
}

}  // namespace zovo
