// The script language in the window: the "Script" menu and the "Load" and
// "Run" buttons, the main script's editor, the run-control window of each
// run, and the script dialogs.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "main/program_scripts.h"
#include "script/ui/qt_script_dialogs.h"
#include "script/ui/script_editor_window.h"

class QMainWindow;
class QMenu;
class QToolBar;

namespace zovo {

class ProgramContext;

/// Made with the main window, before the first show. GUI thread.
class ScriptUi : public QObject {
  Q_OBJECT

 public:
  /// Builds the program's script language over the script dialogs of this
  /// object (the window's composition knows what it takes).
  using MakeScripts = std::function<std::unique_ptr<ProgramScripts>(ScriptDialogs& dialogs)>;

  ScriptUi(ProgramContext& run, QMainWindow& window, const MakeScripts& makeScripts);
  ~ScriptUi() override;

  ProgramScripts& scripts() { return *scripts_; }
  /// The main script's editor (made at its first showing).
  ScriptEditorWindow* editor() const { return editor_.get(); }

 private:
  void makeMenuAndButtons();
  void setBusy(bool busy);

  QMainWindow& window_;
  QtScriptDialogs dialogs_;
  std::unique_ptr<ProgramScripts> scripts_;
  QtScriptEditorHost editorHost_;
  std::unique_ptr<ScriptEditorWindow> editor_;
  // Bound to the controls of scripts_: they go first.
  QPointer<QMenu> menu_;
  QPointer<QToolBar> bar_;
  bool busy_ = false;
};

}  // namespace zovo
