// The script editor's logic ("Edit Script"): the command lists to choose
// from, inserting and editing lines, the script file actions and closing.
// The editor window is a thin layer over it.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace zovo {

class ScriptDialogs;
class ScriptSystem;
class Tuserscript;

/// One entry of the editor's command lists.
struct CommandEntry {
  std::string keyword;
  bool caption = false;  ///< a group caption (drawn bold)
};

/// GUI thread. The script must be the system's current script while the
/// editor is shown (the main script's editor, or a sub-program's editor
/// opened from its call).
class ScriptEditor {
 public:
  /// `isMain`: the main script's editor (its file actions move the script
  /// folder and name the program tree's root).
  ScriptEditor(ScriptSystem& sys, ScriptDialogs& dlg, Tuserscript& script, bool isMain);

  Tuserscript& script() { return script_; }
  /// "Edit Script", or "Edit " and the sub-program's name.
  std::string caption() const;
  /// The "Script Filename:" label.
  const std::string& fileNameLabel() const { return fileNameLabel_; }

  /// On showing: the lists filled, their second entries selected; without
  /// a file name the open action runs. Answers false when the script still
  /// has no name (the editor closes).
  bool show();

  // ---- The command lists ----
  /// "Command Groups": the captions of groups 1 to 5.
  std::vector<std::string> groupCaptions() const;
  bool groupChecked(int g) const { return groupChecked_.at(static_cast<size_t>(g)); }
  /// Checking or unchecking a group rebuilds "Program Commands" from the
  /// checked groups in table order and selects its second entry.
  void setGroupChecked(int g, bool on);
  /// Clicking a group selects its caption in "Program Commands".
  void groupClicked(int g);
  /// "Program Control Commands": every group-0 entry.
  const std::vector<CommandEntry>& controlCommands() const { return controlCommands_; }
  /// "Program Commands": the entries of the checked groups 1 to 5.
  const std::vector<CommandEntry>& commands() const { return commands_; }
  int selectedCommand() const { return selectedCommand_; }
  int selectedControlCommand() const { return selectedControlCommand_; }
  void selectCommand(int i) { selectedCommand_ = i; }
  void selectControlCommand(int i) { selectedControlCommand_ = i; }

  // ---- Lines ----
  /// "Insert Command" and "Insert Control Command": the selected entry's
  /// clone, edited, behind the current line (or appended). Answers whether
  /// a line was inserted.
  bool insertCommand();
  bool insertControlCommand();
  /// Double click or Enter on a line.
  void editLine(int i);
  /// "Delete Command": the selected lines; enables "Undo Delete".
  void deleteSelected();
  bool undoEnabled() const { return undoEnabled_; }
  void undoDelete();
  void enableDisable();
  void copyLines();
  void pasteLines();

  // ---- Files ----
  void newFile();
  void openFile();
  void saveFile();
  /// "Show Script comment file": the script's ".txt" file in a memo; a
  /// changed memo is saved.
  void showCommentFile();
  void exportCommandList();
  /// Closing: blocks linked; a script that differs from its file is saved
  /// when the user answers Yes, else its name is marked with "*".
  void close();

 private:
  bool insert(const std::string& keyword);
  void rebuildCommands();
  void renameRoot(const std::string& name);
  void showError(const std::exception& e);

  ScriptSystem& sys_;
  ScriptDialogs& dlg_;
  Tuserscript& script_;
  bool isMain_;
  std::string fileNameLabel_;
  std::vector<bool> groupChecked_ = std::vector<bool>(5, true);
  std::vector<CommandEntry> controlCommands_;
  std::vector<CommandEntry> commands_;
  int selectedCommand_ = -1;
  int selectedControlCommand_ = -1;
  bool undoEnabled_ = false;
};

}  // namespace zovo
