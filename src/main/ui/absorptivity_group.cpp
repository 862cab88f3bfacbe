// The absorptivity settings and the adjustment dialog.
#include "main/ui/absorptivity_group.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>

#include "main/abs_measurement.h"
#include "main/program_context.h"
#include "main/ui/control_binding.h"
#include "widgets/adjust_dlg.h"

namespace zovo {

namespace {

// Creates a named spin edit and ties it to the setting through bindSpin, so the Settings page and
// the setting share one value.
QSpinBox* spin(QWidget* parent, SpinValue& v, const char* name) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  bindSpin(s, v);
  return s;
}

/// The dialog's spin edit takes the setting's limits and value, without
/// announcing it as a change.
void copyInto(QSpinBox* to, const SpinValue& from) {
  // The blocker keeps valueChanged from firing while the limits and value are copied; the range
  // goes first so the new value is not clamped to the spin's old limits.
  const QSignalBlocker block(to);
  to->setRange(from.minimum(), from.maximum());
  to->setValue(from.value());
}

}  // namespace

QGroupBox* absorptivityGroup(ProgramContext& run, AbsMeasurement& abs, QWidget* parent) {
  MainControls& c = run.controls();
  auto* group = new QGroupBox("Absorptivity", parent);
  group->setObjectName("AbsGroup");
  bindState(group, abs.group);
  auto* form = new QFormLayout(group);
  form->addRow("NIR Intensity", spin(group, abs.absIrIntens, "Abs_IR_IntensSpin"));
  form->addRow("Red Intensity", spin(group, abs.redIntens, "RedIntensSpin"));
  form->addRow("Red Gain", spin(group, c.redGain, "RedGainSpin"));
  auto* adjust = new QPushButton("Adjust", group);
  adjust->setObjectName("AdjustButton");
  form->addRow(adjust);

  // Shared between the click handler and closeAdjustDialog. The QPointer turns null once the
  // dialog, deleted on close, is gone, so the next click builds a new one instead of reusing it.
  auto dialog = std::make_shared<QPointer<TAdjustDlg>>();
  QObject::connect(adjust, &QPushButton::clicked, group, [&abs, &c, group, dialog] {
    TAdjustDlg* d = *dialog;
    if (!d) {
      d = new TAdjustDlg(group->window());
      d->setAttribute(Qt::WA_DeleteOnClose);
      *dialog = d;
    }
    copyInto(d->Abs_IR_IntensSpin, abs.absIrIntens);
    copyInto(d->RedIntensSpin, abs.redIntens);
    copyInto(d->RedGainSpin, c.redGain);
    // Every change goes back to the settings (the main window's handler).
    d->setMessage([&abs, d] {
      abs.WMAdjustChanged(d->Abs_IR_IntensSpin->value(), d->RedIntensSpin->value(), d->RedGainSpin->value());
    });
    d->adjustSize();
    // At the lower right of the screen, 30 pixels from its edges.
    if (const QScreen* screen = group->screen()) {
      const QRect r = screen->availableGeometry();
      const QSize size = d->frameGeometry().size();
      // Qt's right() and bottom() are the last pixel inside: for an available area of 1920x1040 at
      // the origin and a 300x200 frame, the dialog moves to (1589, 809).
      d->move(r.right() - 30 - size.width(), r.bottom() - 30 - size.height());
    }
    d->show();
    d->raise();
  });
  abs.closeAdjustDialog = [dialog] {
    if (*dialog) (*dialog)->close();
  };
  // Once the group is destroyed, abs no longer holds the closer.
  QObject::connect(group, &QObject::destroyed, [&abs] { abs.closeAdjustDialog = nullptr; });
  return group;
}

}  // namespace zovo
