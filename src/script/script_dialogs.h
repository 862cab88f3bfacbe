// The dialogs the script language shows: the numeric input dialog and the
// comment dialog in their kinds, the script file dialogs, messages and
// questions. The program implements them with its shared dialogs; tests
// answer them from a table. Every call comes on the GUI thread and is modal.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zovo {

/// Kinds of the numeric input dialog: an integer, a real, an operation
/// character ("=", "+", "-") and an integer, a comparison character and a
/// real, a comparison character and an integer.
enum class InputKind { Int, Dbl, IncDec, CompDbl, CompInt };

struct NumberRequest {
  InputKind kind = InputKind::Int;
  double defaultValue = 0;
  double minLimit = 0, maxLimit = 0;
  std::string prompt;
  std::string hint;
  char opChar = '=';          ///< IncDec and comparison kinds: the preset character
  bool showRestore = false;   ///< "Restore previous value at end of script"
  bool restore = false;
  std::string actionButton;   ///< caption of the extra button; empty: none
};

struct NumberAnswer {
  bool ok = false;            ///< closed with OK (the number lies within the limits)
  double value = 0;           ///< the number (the default when the text did not convert)
  char opChar = '=';
  bool restore = false;
  bool actionPressed = false; ///< closed by the extra button
};

struct ChoiceRequest {
  std::string caption;
  std::vector<std::string> items;
  int index = 0;
  bool radio = false;         ///< radio selection instead of a drop-down list
  bool restore = false;       ///< preset of the restore box (always shown)
};

struct ChoiceAnswer {
  bool ok = false;
  int index = 0;
  bool restore = false;
};

struct TextAnswer {
  bool ok = false;
  std::string text;
};

struct MemoAnswer {
  bool ok = false;
  std::vector<std::string> lines;
  bool changed = false;       ///< the user edited the memo
};

class ScriptDialogs {
 public:
  virtual ~ScriptDialogs() = default;

  /// The numeric input dialog.
  virtual NumberAnswer inputNumber(const NumberRequest& req) = 0;
  /// The comment dialog as a drop-down list or radio selection, with the
  /// restore box.
  virtual ChoiceAnswer chooseItem(const ChoiceRequest& req) = 0;
  /// The comment dialog "Check/Uncheck" with one check box captioned
  /// `boxCaption`; nullopt when closed without OK.
  virtual std::optional<bool> checkBox(const std::string& caption, const std::string& boxCaption,
                                       bool checked) = 0;
  /// The comment dialog as a line edit preset with `text`.
  virtual TextAnswer lineEdit(const std::string& caption, const std::string& text) = 0;
  /// The comment dialog's memo; `readOnly` shows the lines with OK focused.
  virtual MemoAnswer memo(const std::string& caption, const std::vector<std::string>& lines,
                          bool readOnly) = 0;
  /// The script open dialog ("Script File (*.prg)|*.prg") starting in `folder`.
  virtual std::optional<std::filesystem::path> openScriptFile(const std::filesystem::path& folder) = 0;
  /// The script save dialog, preset with `name`; asks before overwriting.
  virtual std::optional<std::filesystem::path> saveScriptFile(const std::filesystem::path& folder,
                                                              const std::string& name) = 0;
  /// An information message with an OK button.
  virtual void showMessage(const std::string& text) = 0;
  /// An error message with an OK button.
  virtual void showError(const std::string& text) = 0;
  /// A warning question with Yes and No; true for Yes.
  virtual bool askYesNo(const std::string& text) = 0;
};

}  // namespace zovo
