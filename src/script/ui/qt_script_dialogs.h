// The script language's dialogs as Qt dialogs: the numeric input dialog in
// its kinds, the comment dialog as drop-down list, radio selection, check
// box, line edit and memo, the script file dialogs and message boxes.
#pragma once

#include <functional>
#include <string>

#include "script/script_dialogs.h"

class QWidget;

namespace zovo {

/// What the numeric input dialog does with the OK button.
struct NumberInputCheck {
  enum Outcome { Accept, Reset, Stay } outcome = Stay;
  double value = 0;       ///< Accept: the number (the default when the text did not convert)
  char opChar = 0;        ///< Accept: the operation or comparison character
  std::string fieldText;  ///< Reset: what the field shows again
};

/// The field's text when the dialog shows.
std::string numberFieldText(const NumberRequest& req);
/// OK pressed with `text` in the field: a number outside the limits resets
/// the field (the comparison kinds keep it); an operation kind closes only
/// with "=", "+" or "-" ("<", ">" for a real comparison; "<", "=", ">"
/// for an integer comparison) in front.
NumberInputCheck checkNumberInput(const NumberRequest& req, const std::string& text);

/// GUI thread. While `quiet` answers true (remote control, a running
/// script) messages and questions are skipped: a question answers No and
/// a file dialog chooses nothing.
class QtScriptDialogs : public ScriptDialogs {
 public:
  explicit QtScriptDialogs(QWidget* parent = nullptr, std::function<bool()> quiet = {});

  NumberAnswer inputNumber(const NumberRequest& req) override;
  ChoiceAnswer chooseItem(const ChoiceRequest& req) override;
  std::optional<bool> checkBox(const std::string& caption, const std::string& boxCaption, bool checked) override;
  TextAnswer lineEdit(const std::string& caption, const std::string& text) override;
  MemoAnswer memo(const std::string& caption, const std::vector<std::string>& lines, bool readOnly) override;
  std::optional<std::filesystem::path> openScriptFile(const std::filesystem::path& folder) override;
  std::optional<std::filesystem::path> saveScriptFile(const std::filesystem::path& folder,
                                                      const std::string& name) override;
  void showMessage(const std::string& text) override;
  void showError(const std::string& text) override;
  bool askYesNo(const std::string& text) override;

 private:
  bool quiet() const { return quiet_ && quiet_(); }
  QWidget* parent_;
  std::function<bool()> quiet_;
};

}  // namespace zovo
