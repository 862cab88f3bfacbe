// The script editor "Edit Script": the command lists, the program list and
// the file actions, over the editor's logic.
#pragma once

#include <QDialog>

#include <functional>

#include "script/script_editor.h"
#include "script/script_system.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace zovo {

class ScriptDialogs;

/// GUI thread. Shown modally; the script it edits is the current script
/// meanwhile.
class ScriptEditorWindow : public QDialog {
  Q_OBJECT

 public:
  ScriptEditorWindow(ScriptSystem& sys, ScriptDialogs& dlg, Tuserscript& script, bool isMain,
                     QWidget* parent = nullptr);

  ScriptEditor& editor() { return editor_; }
  /// The context help ("Script Edit", hint "Edit Script"); none when unset.
  std::function<void()> onHelp;

  QListWidget* CmdGroupCheckListBox = nullptr;
  QListWidget* ControlCmdListBox = nullptr;
  QListWidget* CmdListBox = nullptr;
  QListWidget* Prog = nullptr;
  QLabel* ScriptFileNameLabel = nullptr;
  QPushButton* MoveCmd = nullptr;
  QPushButton* MoveControlCmd = nullptr;
  QPushButton* Trash = nullptr;
  QPushButton* UndoSpeedButton = nullptr;
  QPushButton* EnableDisableButton = nullptr;
  QPushButton* CopyButton = nullptr;
  QPushButton* PasteButton = nullptr;
  QPushButton* NewButton = nullptr;
  QPushButton* OpenButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QPushButton* CommentButton = nullptr;
  QPushButton* ExportButton = nullptr;
  QPushButton* HelpButton = nullptr;
  QPushButton* BackButton = nullptr;

  /// Shows the editor modally: the open action first when the script has
  /// no name (cancelled, the editor does not show). Answers exec's result.
  int showModal();
  /// Rebuilds the lists from the logic.
  void refresh();

 protected:
  /// Delete and Enter on the program list.
  bool eventFilter(QObject* watched, QEvent* e) override;
  void done(int r) override;

 private:
  /// The program list's selection and current line into the script.
  void pullSelection();
  void act(const std::function<void()>& f);
  void refreshCommands();

  ScriptSystem& sys_;
  Tuserscript& script_;
  ScriptEditor editor_;
  bool refreshing_ = false;
};

/// Shows each sub-program's editor when its call is edited. GUI thread.
class QtScriptEditorHost : public ScriptEditorHost {
 public:
  QtScriptEditorHost(ScriptSystem& sys, ScriptDialogs& dlg, QWidget* parent) : sys_(sys), dlg_(dlg), parent_(parent) {}
  void editSubProgram(Tuserscript& sub) override;
  /// The editors' "Help".
  std::function<void()> onHelp;

 private:
  ScriptSystem& sys_;
  ScriptDialogs& dlg_;
  QWidget* parent_;
};

/// A Windows colour value (0x00BBGGRR) as a Qt colour.
QColor colorOf(uint32_t tcolor);

}  // namespace zovo
