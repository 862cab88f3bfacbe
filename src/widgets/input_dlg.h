// TInputDlg: the numeric input dialog (integer, real, operation or
// comparison and a number) with its limits, default and an optional action
// button.
#pragma once

#include <QDialog>

#include "widgets/input_value.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace zovo {

class TNumEdit;

/// exec answers 1 (OK) or 2 ("Exit", or an action button that closes).
/// GUI thread.
class TInputDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TInputDlg(QWidget* parent = nullptr);

  void init(wtt wt, double Default, double Min, double Max, const std::string& txt);
  /// A visible action button captioned `s`; AutoClose: a click closes the
  /// dialog (answer 2).
  void setActionbutton(const QString& s, bool AutoClose);
  /// The action button was clicked.
  bool Action() const { return doAction; }
  /// The short hint under the prompt.
  void setHint(const QString& hint);

  double DblWert() const { return value_.DblWert; }
  char IncDecChr() const { return value_.IncDecChr; }
  char CompChr() const { return value_.CompChr; }
  const InputValue& value() const { return value_; }

  QLabel* Label1 = nullptr;
  QLabel* HintLabel = nullptr;
  TNumEdit* Wert = nullptr;
  QCheckBox* RestoreCheckBox = nullptr;
  QPushButton* CheckBtn = nullptr;   ///< "OK"
  QPushButton* CancelBtn = nullptr;  ///< "Exit"
  QPushButton* ActionButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CheckBtnClick();

  InputValue value_;
  bool doAction = false;
  bool ActionClose = false;
};

}  // namespace zovo
