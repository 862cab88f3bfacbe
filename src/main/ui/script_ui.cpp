// The script language in the window.
#include "main/ui/script_ui.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "main/program_context.h"
#include "main/ui/control_binding.h"
#include "script/ui/run_control_window.h"
#include "widgets/comment_dlg.h"

namespace zovo {

namespace {

/// A checkable menu item or button that runs `click` and shows `checked`.
template <class Widget>
void bindCheckedAction(Widget* w, Action& click, Toggle& checked) {
  // The widget is made checkable before the first apply so that setChecked takes effect. Apply
  // reads both controls, so a change to the action's enabled state or to the toggle's check
  // updates the widget.
  w->setCheckable(true);
  auto apply = [w, &click, &checked] {
    w->setChecked(checked.checked());
    w->setEnabled(click.enabled());
  };
  apply();
  // The listener ids are kept so that the destroyed handler can remove both listeners. Without
  // that, the controls, which outlive the widget, would call apply on a deleted widget.
  const int a = click.addListener(apply), b = checked.addListener(apply);
  QObject::connect(w, &QObject::destroyed, [&click, &checked, a, b] {
    click.removeListener(a);
    checked.removeListener(b);
  });
  QObject::connect(w, &Widget::triggered, [&click, &checked, apply] {
    click.click();
    apply();  // the check shows the run's state, not the click's
  });
}

}  // namespace

// Members are built in their declaration order, so dialogs_ exists before scripts_ and
// editorHost_, which both take it.
ScriptUi::ScriptUi(ProgramContext& run, QMainWindow& window, const MakeScripts& makeScripts)
    : QObject(),
      window_(window),
      dialogs_(&window, [&run] { return run.NoDialog; }),
      scripts_(makeScripts(dialogs_)),
      editorHost_(scripts_->system(), dialogs_, &window) {
  ScriptSystem& sys = scripts_->system();
  sys.setEditorHost(&editorHost_);
  // The context help of the script editor.
  auto help = [] {
    if (auto& show = TCommentDlg::showHelp()) show("Script Edit", "Edit Script");
  };
  editorHost_.onHelp = help;
  // The editor window is made at the first request and kept in editor_. Later requests show that
  // same window modally again.
  scripts_->showEditor = [this, &sys, help] {
    if (!editor_) {
      editor_ = std::make_unique<ScriptEditorWindow>(sys, dialogs_, sys.mainScript(), true, &window_);
      editor_->onHelp = help;
    }
    editor_->showModal();
  };
  scripts_->openRunControl = [this, &sys](const std::string& caption, std::function<void(RunAction)> onAction) {
    // Each call makes a new window parented to the main window, so Qt deletes it with the main
    // window at the latest.
    auto* w = new RunControlWindow(sys.tree(), caption, std::move(onAction), &window_);
    w->show();
    return static_cast<RunControlView*>(w);
  };
  scripts_->busyCursor = [this](bool busy) { setBusy(busy); };
  makeMenuAndButtons();
}

ScriptUi::~ScriptUi() {
  // busyCursor is cleared first so that later calls from the scripts no longer reach this object.
  // setBusy(false) then pops a wait cursor that may still be pushed.
  scripts_->busyCursor = nullptr;
  setBusy(false);
  // The menu and the buttons follow controls that go with this object.
  delete menu_.data();
  delete bar_.data();
}

void ScriptUi::setBusy(bool busy) {
  // The early return keeps pushes and pops paired: two setBusy(true) calls push the wait cursor
  // once, so one setBusy(false) removes it.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void ScriptUi::makeMenuAndButtons() {
  // The menu's "Run Script" clicks runScript and the bar's "Run" clicks runButton, but both show
  // the same runScriptCheck. "Load Script" and "Load" both click loadScript.
  QMenu* menu = menu_ = window_.menuBar()->addMenu("&Script");
  bindAction(menu->addAction("Load Script"), scripts_->loadScript);
  bindCheckedAction(menu->addAction("Run Script"), scripts_->runScript, scripts_->runScriptCheck);

  QToolBar* bar = bar_ = window_.addToolBar("Script");
  bar->setObjectName("ScriptBar");
  auto* load = new QToolButton(bar);
  load->setText("Load");
  load->setObjectName("LoadScriptButton");
  bindAction(load, scripts_->loadScript);
  bar->addWidget(load);
  QAction* run = bar->addAction("Run");
  run->setObjectName("RunScriptButton");
  bindCheckedAction(run, scripts_->runButton, scripts_->runScriptCheck);
}

}  // namespace zovo
