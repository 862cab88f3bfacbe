// The "Light Curve Fit" dialog: alpha, ETRmax and Ik per channel, an OK
// button and the request to export the results.
#pragma once

#include <QDialog>

#include <array>

#include "fit/lc_fit_dialog_model.h"

class QLineEdit;
class QLabel;
class QPushButton;
class QToolButton;

namespace zovo {

/// GUI thread.
class TLC_Fit_Dlg : public QDialog {
  Q_OBJECT

 public:
  explicit TLC_Fit_Dlg(QWidget* parent = nullptr);

  LcFitDialogModel& model() { return model_; }
  /// Copies the model's texts into the fields.
  void refresh();

  /// Result fields of columns 1..9 (index 0 unused).
  std::array<QLineEdit*, 10> alpha{}, Pmax{}, Ik{};
  /// Headings "Ch2".."Ch6" (index 2..6).
  std::array<QLabel*, 7> LCwave{};
  QPushButton* OKBtn = nullptr;
  QToolButton* ExportLCFitButton = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ExportLCFitButtonClick();

  LcFitDialogModel model_;
};

}  // namespace zovo
