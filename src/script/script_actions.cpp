// The main window's script actions.
#include "script/script_actions.h"

#include <filesystem>
#include <system_error>

#include "model/date_hex.h"
#include "platform/message_log.h"
#include "script/dispatcher.h"
#include "script/program_tree.h"
#include "script/run_control.h"
#include "script/script_log.h"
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
  // The lines of a run are read by its thread without a lock: no script
  // replaces them while it lasts (the button is disabled meanwhile).
  if (running()) {
    loadError_ = "Script \"" + sys_.mainScript().Fname + "\" is running: no script loads until it has ended";
    host_.showError(loadError_);
    return;
  }
  loadError_.clear();
  // Only the load without a dialog pauses Measure: the editor is a dialog
  // over a running measurement (an induction curve goes on recording). A
  // Measure held by a curve stays as the curve holds it: switched off and
  // on, it would give the window's controls back in the middle of the curve.
  const bool wasOn = host_.noDialog() && host_.measureOn() && !host_.measureHeld();
  if (wasOn) host_.setMeasure(false);
  if (host_.noDialog()) {
    const std::string name = host_.getFilename() + ".prg";
    Tuserscript& s = sys_.CurrentScript();
    // The name comes from a peer: one the file system does not take is
    // refused with the system's word, never thrown.
    std::error_code ec;
    const bool exists =
        isPlainFileName(host_.getFilename()) && std::filesystem::exists(sys_.ScriptFolder / std::filesystem::path(name), ec);
    if (ec) {
      loadError_ = "Script \"" + name + "\" not loaded: " + ec.message();
    } else if (!exists) {
      loadError_ = "No script \"" + name + "\" to load in the script folder";
    } else {
      // The program tree is the new script's, as the editor's open makes
      // it: the calls of the scripts loaded before are not kept.
      ProgramTree& tree = sys_.tree();
      tree.removeChildren(tree.root());
      tree.root().text = name;
      tree.select(&tree.root());
      const auto failed = [&](const std::exception& e) {
        loadError_ = "Script \"" + name + "\" not loaded";
        if (s.loadLine() > 0) loadError_ += ", line " + std::to_string(s.loadLine());
        loadError_ += std::string(": ") + e.what();
      };
      try {
        s.loadFromFile(name);
      } catch (const EScriptError& e) {
        failed(e);
      } catch (const EConvertError& e) {
        failed(e);
      }
      s.LinkBeginEnd();
      if (loadError_.empty() && !s.refusedCalls().empty()) {
        loadError_ = "Script \"" + name + "\" not loaded: a sub-program is missing, calls itself or cannot be read.";
        for (const std::string& r : s.refusedCalls()) loadError_ += " " + r;
      }
      // Nobody sees the placeholders of unknown lines here: such a script,
      // or one that has nothing to run, is not loaded at all.
      if (loadError_.empty()) loadError_ = refusalOfLoaded(name);
    }
    // A script refused in any way runs nothing: neither the lines read
    // before the one refused nor the script loaded before it.
    if (!loadError_.empty()) {
      s.newFile(isPlainFileName(host_.getFilename()) ? name : std::string());
      host_.showError(loadError_);
    }
  } else {
    host_.showScriptEditor();
  }
  // "Run" only with a script to run: a line after the start line. The
  // button also waits for Measure.
  const bool runnable = sys_.CurrentScript().Count() > 1;
  host_.setRunScriptEnabled(runnable);
  if (wasOn) host_.setMeasure(true);
  host_.setRunButton(runnable, false);
}

std::string ScriptActions::refusalOfLoaded(const std::string& name) const {
  const Tuserscript& s = sys_.CurrentScript();
  if (const std::string line = sys_.firstUnknownLine(s); !line.empty())
    return "Script \"" + name + "\" not loaded: no command is known for line " + line;
  for (int i = 1; i < s.Count(); ++i)
    if (s.Items(i).Enabled) return {};
  return "Script \"" + name + "\" not loaded: it holds no line to run";
}

void ScriptActions::RunScriptClick() {
  if (host_.runScriptChecked()) {
    // The local user's stop; NoDialog goes back at the run's end.
    stoppedByUser_ = true;
    if (run_) run_->Stop();
    return;
  }
  // The last run's thread has passed its end procedure; joining it is quick.
  if (run_ && !running()) run_.reset();
  if (run_) return;  // still ending

  // A run that a remote peer or an automation client started has nobody
  // to close a box: it must never wait for one.
  const bool unattended = host_.noDialog() || host_.automationClient();
  unattended_ = unattended;
  noDialogAfterRun_ = host_.noDialogSetting();
  stoppedByUser_ = false;
  ended_ = false;
  startError_.clear();
  runError_.clear();
  firstRefusal_.clear();
  refusals_ = 0;
  firstTold_.clear();
  told_ = 0;
  host_.setRunScriptChecked(true);
  host_.showPage("Image");
  host_.setNoDialog(true);
  RunCallbacks cb;
  cb.ScriptEndProcedure = [this] { endScript(); };
  cb.UpdateLineNr = [this] { host_.refreshMeasureCaption(); };
  cb.onError = [this, unattended](std::exception_ptr e, const std::string& text) {
    try {
      dispatcher_.invoke([&] {
        runError_ = text;
        if (unattended)
          host_.handleUnattendedException(e, runError_);
        else
          host_.handleException(e);
      });
    } catch (const EDispatchCancelled&) {
    }
  };
  cb.onRefusal = [this](const std::string& text) {
    try {
      dispatcher_.invoke([&] {
        if (refusals_++ == 0) firstRefusal_ = text;
        host_.noteRefusal(text);
      });
    } catch (const EDispatchCancelled&) {
    }
  };
  cb.onTold = [this](const std::string& text) {
    try {
      dispatcher_.invoke([&] {
        if (told_++ == 0) firstTold_ = text;
      });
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
    startError_ = e.what();
    runError_ = startError_;
    // The run never began: NoDialog as it was (an unattended program stays
    // without dialogs).
    host_.setNoDialog(noDialogAfterRun_ || host_.automationClient());
    if (!unattended) host_.showError(e.what());
    return;
  }
  try {
    run_->start(100);
  } catch (...) {
    // No thread for the run (the system refused it): the run never began,
    // and says why as a refused start does.
    run_.reset();
    if (view) view->release();
    host_.setRunScriptChecked(false);
    host_.setRunButton(true, false);
    startError_ = exceptionText(std::current_exception(), "unknown error");
    host_.setNoDialog(noDialogAfterRun_ || host_.automationClient());
    if (!unattended) host_.showError(startError_);
    return;
  }
  ++runsStarted_;
  host_.setLoadScriptEnabled(false);
  host_.setRunButton(true, true);
  host_.setBusyCursor(true);
}

void ScriptActions::startRefused(const std::string& why) {
  runError_ = why;
  host_.noteRefusal(why);
  // The run log has every start, the refused ones too.
  if (logPath_.empty()) return;
  ScriptLog log;
  if (log.open(logPath_, sys_.clock())) log.startRefused(why);
}

void ScriptActions::endScript() {
  ended_ = true;
  if (runError_.empty() && stoppedByUser_)
    runError_ = "Script \"" + sys_.mainScript().Fname + "\" was stopped at the window before its end";
  // A run that went on past a refused record did not do all it was to do:
  // its reader hears the first refusal, and how many more the log names.
  if (runError_.empty() && refusals_ > 0) {
    runError_ = firstRefusal_;
    if (refusals_ > 1)
      runError_ += " (and " + std::to_string(refusals_ - 1) + " more refused, named in " + logPath_.filename().string() +
                   ")";
  }
  // What the run's lines told beside their work (the unsaved records a load
  // kept): the first, and how many more.
  std::string told = firstTold_;
  if (told_ > 1) told += " (and " + std::to_string(told_ - 1) + " more, named in " + logPath_.filename().string() + ")";
  // A run that did all it was to do, and something beside it its reader
  // must know, tells that.
  if (runError_.empty() && told_ > 0) runError_ = told;
  host_.setRunScriptChecked(false);
  host_.setLoadScriptEnabled(true);
  host_.setRunButton(true, false);
  host_.setNoDialog(noDialogAfterRun_ || host_.automationClient());
  host_.setBusyCursor(false);
  // The user who started the run at the window reads it on screen: the
  // run-control window, whose line said it, has gone with the run.
  if (!unattended_ && told_ > 0) host_.showTold(told);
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
      stoppedByUser_ = true;
      run_->Stop();
      break;
  }
}

}  // namespace zovo
