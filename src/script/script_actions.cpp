// The main window's script actions.
#include "script/script_actions.h"

#include "model/date_hex.h"
#include "script/dispatcher.h"
#include "script/run_control.h"
#include "script/script_system.h"
#include "script/user_script.h"

namespace zovo {

namespace {

/// A name that a remote caller gives must stay in the script folder.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name != "." && name != "..";
}

}  // namespace

ScriptActions::ScriptActions(ScriptSystem& sys, MainThreadDispatcher& dispatcher, ScriptHost& host,
                             std::filesystem::path logPath)
    : sys_(sys), dispatcher_(dispatcher), host_(host), logPath_(std::move(logPath)) {}

ScriptActions::~ScriptActions() { shutDown(); }

void ScriptActions::shutDown() {
  if (run_ && !run_->finished()) {
    // The program closes during a run: the thread may wait for this thread,
    // which will take no more work.
    run_->Stop();
    dispatcher_.shutDown();
  }
  run_.reset();  // joins the thread
}

void ScriptActions::Script1Click() {
  // Only the load without a dialog pauses Measure: the editor is a dialog
  // over a running measurement (an induction curve goes on recording).
  const bool wasOn = host_.noDialog() && host_.measureOn();
  if (wasOn) host_.setMeasure(false);
  if (host_.noDialog()) {
    const std::string name = host_.getFilename() + ".prg";
    if (isPlainFileName(host_.getFilename()) && std::filesystem::exists(sys_.ScriptFolder / std::filesystem::path(name))) {
      Tuserscript& s = sys_.CurrentScript();
      try {
        s.loadFromFile(name);
      } catch (const EScriptError& e) {
        host_.showError(e.what());
      } catch (const EConvertError& e) {
        host_.showError(e.what());
      }
      s.LinkBeginEnd();
    }
  } else {
    host_.showScriptEditor();
  }
  // "Run" only with a script to run: a line after the start line.
  host_.setRunScriptEnabled(sys_.CurrentScript().Count() > 1);
  if (wasOn) {
    host_.setMeasure(true);
    host_.setRunButton(true, false);
  }
}

void ScriptActions::RunScriptClick() {
  if (host_.runScriptChecked()) {
    if (run_) run_->Stop();
    host_.setNoDialog(false);
    return;
  }
  // The last run's thread has passed its end procedure; joining it is quick.
  if (run_ && run_->finished()) run_.reset();
  if (run_) return;  // still ending

  host_.setRunScriptChecked(true);
  host_.showPage("Image");
  host_.setNoDialog(true);
  RunCallbacks cb;
  cb.ScriptEndProcedure = [this] { endScript(); };
  cb.UpdateLineNr = [this] { host_.refreshMeasureCaption(); };
  cb.onError = [this](std::exception_ptr e) {
    try {
      dispatcher_.invoke([&] { host_.handleException(e); });
    } catch (const EDispatchCancelled&) {
    }
  };
  RunControlView* view =
      host_.createRunControl(sys_.CurrentScript().Fname, [this](RunAction a) { runControl(a); });
  try {
    run_ = std::make_unique<ScriptRun>(sys_, dispatcher_, view, cb, logPath_);
  } catch (const EScriptError& e) {
    if (view) view->release();
    host_.setRunScriptChecked(false);
    host_.setRunButton(true, false);
    host_.setNoDialog(host_.automationClient());
    host_.showError(e.what());
    return;
  }
  host_.setRunButton(true, true);
  host_.setBusyCursor(true);
  run_->start(100);
}

void ScriptActions::endScript() {
  host_.setRunScriptChecked(false);
  host_.setRunButton(true, false);
  host_.setNoDialog(host_.automationClient());
  host_.setBusyCursor(false);
}

void ScriptActions::runControl(RunAction a) {
  if (!run_ || run_->finished()) return;
  switch (a) {
    case RunAction::Reset:
      run_->Reset();
      break;
    case RunAction::Continue:
      run_->Continue();
      break;
    case RunAction::Break:
      run_->Break();
      break;
    case RunAction::Skip:
      run_->Skip();
      break;
    case RunAction::Stop:
    case RunAction::Closed:
      run_->Stop();
      break;
  }
}

}  // namespace zovo
