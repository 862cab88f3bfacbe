// TAdjustDlg ("Adjust"): the NIR and red intensities and the red gain of the
// absorptivity measurement; every change is announced to the main window.
#pragma once

#include <QDialog>

#include <functional>

class QPushButton;
class QSpinBox;

namespace zovo {

/// GUI thread.
class TAdjustDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TAdjustDlg(QWidget* parent = nullptr);

  /// The notice each change sends (the main window's adjustment handler).
  void setMessage(std::function<void()> message) { message_ = std::move(message); }

  QSpinBox* Abs_IR_IntensSpin = nullptr;  ///< "NIR Intensity" 1..50, 3
  QSpinBox* RedIntensSpin = nullptr;      ///< "Red Intensity" 1..50, 3
  QSpinBox* RedGainSpin = nullptr;        ///< "Red Gain" 1..800, 15
  QPushButton* DoneButton = nullptr;

 private:
  std::function<void()> message_;
};

}  // namespace zovo
