// TPARCalDlg.
#include "widgets/par_cal_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zovo {

TPARCalDlg::TPARCalDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("PARCalDlg");
  setWindowTitle("Light Calibration");
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel("Calibration progress", this));
  Gauge = new QProgressBar(this);
  // The gauge starts empty at the bottom of the 0 .. 22 range.
  Gauge->setRange(0, 22);
  Gauge->setValue(0);
  v->addWidget(Gauge);
  auto* row = new QHBoxLayout;
  StartButton = new QPushButton("Start", this);
  CancelButton = new QPushButton("Cancel", this);
  row->addWidget(StartButton);
  row->addWidget(CancelButton);
  v->addLayout(row);
  // The buttons only raise flags. Nothing in this dialog clears them, so a poller goes on seeing a
  // click until it resets the flag.
  connect(StartButton, &QPushButton::clicked, this, [this] { runPARcal = true; });
  connect(CancelButton, &QPushButton::clicked, this, [this] { cancelPARcal = true; });
}

}  // namespace zovo
