// TPARCalDlg: the progress of the light calibration, with "Start" and
// "Cancel" flags that the calibration polls.
#pragma once

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace zovo {

/// GUI thread.
class TPARCalDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TPARCalDlg(QWidget* parent = nullptr);

  bool runPARcal = false;
  bool cancelPARcal = false;
  /// The gauge, 0 .. 22.
  QProgressBar* Gauge = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

}  // namespace zovo
