// The main window's script actions: "Load Script", "Run Script", the end of
// a run, and the run-control buttons.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "script/script_run.h"

namespace zovo {

class MainThreadDispatcher;
class RunControlView;
class ScriptSystem;

/// The run-control window's buttons, and its closing.
enum class RunAction { Reset, Continue, Break, Stop, Skip, Closed };

/// What the script actions need of the main window. GUI thread.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual bool measureOn() const = 0;
  /// Whether something else holds Measure where it is (a curve records, the
  /// camera is away): a script's load leaves it as it is then.
  virtual bool measureHeld() const { return false; }
  /// Switches "Measure" as the user would (its handler runs).
  virtual void setMeasure(bool on) = 0;
  virtual bool noDialog() const = 0;
  /// Sets NoDialog as it is to stand (a remote command under way keeps it
  /// set until it ends).
  virtual void setNoDialog(bool on) = 0;
  /// NoDialog as the user or the remote link set it, without what a remote
  /// command under way adds: what a run puts back at its end.
  virtual bool noDialogSetting() const { return noDialog(); }
  virtual bool automationClient() const = 0;
  /// The remote-command object's file name (without extension).
  virtual std::string getFilename() const = 0;
  /// Shows the main script's editor modally.
  virtual void showScriptEditor() = 0;
  virtual void setRunScriptEnabled(bool on) = 0;
  /// "Load Script" (menu item and button): disabled while a run lasts.
  virtual void setLoadScriptEnabled(bool) {}
  virtual bool runScriptChecked() const = 0;
  virtual void setRunScriptChecked(bool on) = 0;
  /// The "Run" button: enabled, and pressed while a run goes on.
  virtual void setRunButton(bool enabled, bool down) = 0;
  /// Shows a screen page of the main window ("Image").
  virtual void showPage(const std::string& page) = 0;
  virtual void setBusyCursor(bool busy) = 0;
  /// The caption refresh after every due line.
  virtual void refreshMeasureCaption() = 0;
  /// Makes and shows the run-control window for one run, captioned with
  /// the script's name; its buttons and its closing call `onAction`. The
  /// window lives until its release().
  virtual RunControlView* createRunControl(const std::string& caption,
                                           std::function<void(RunAction)> onAction) = 0;
  /// The program's exception handler.
  virtual void handleException(std::exception_ptr e) = 0;
  /// The program's exception handler for a run nobody watches (started
  /// under NoDialog or by an automation client): no window opens; `text`
  /// names the script, the line and the error, for the log.
  virtual void handleUnattendedException(std::exception_ptr e, const std::string& /*text*/) { handleException(e); }
  /// An error message box.
  virtual void showError(const std::string& text) = 0;
  /// A refusal for the log: a line's work that made nothing (a record
  /// refused) while the run goes on (`text` names the script, the line and
  /// why), or a start refused (why the script does not run).
  virtual void noteRefusal(const std::string& /*text*/) {}
  /// What a run started at the window (not under NoDialog, nor by an
  /// automation client) told beside its work (`text`: the script, the line
  /// and what, the first, and how many more the log names), at its end,
  /// with NoDialog as before the run: for its user on screen.
  virtual void showTold(const std::string& /*text*/) {}
};

class ScriptActions {
 public:
  /// `logPath`: the run log ("script.log" in the program's log folder).
  ScriptActions(ScriptSystem& sys, MainThreadDispatcher& dispatcher, ScriptHost& host,
                std::filesystem::path logPath);
  /// shutDown. GUI thread.
  ~ScriptActions();

  /// "Load Script": under NoDialog the script named by the remote-command
  /// object's file name is loaded from the script folder with Measure off
  /// meanwhile, else the editor is shown over the running measurement.
  /// Under NoDialog a script with a line whose keyword is not known, or
  /// with no line to run, is not loaded (loadError() says why; the script
  /// is left empty); the editor keeps such lines as placeholders. While a
  /// run lasts nothing is loaded. Then "Run Script" and the "Run" button
  /// follow the script. GUI thread.
  void Script1Click();
  /// "Run Script": starts a run, or ends the running one (without the
  /// restore pass): stopping is the local user's. A run started under
  /// NoDialog or by an automation client opens no window: a run that cannot
  /// start keeps NoDialog and tells startError(), an error that ends it goes
  /// to handleUnattendedException. GUI thread.
  void RunScriptClick();
  /// The end of a run: NoDialog as it was before the run (as the remote
  /// link set it meanwhile), or set for an automation client. GUI thread.
  void endScript();
  /// The remote link set NoDialog: a run going on puts that back at its
  /// end. GUI thread.
  void setNoDialogAfterRun(bool on) { noDialogAfterRun_ = on; }
  /// A run-control button. GUI thread.
  void runControl(RunAction a);
  /// The program closes: a run is stopped and its thread joined (the
  /// dispatcher shut down first when the run has not ended). GUI thread.
  void shutDown();
  /// The run going on or last finished.
  ScriptRun* run() { return run_.get(); }
  /// A run lasts: it goes on or is ending (its end procedure has not run).
  /// The one state of a run for every reader on the GUI thread: it changes
  /// there, with the end procedure. GUI thread.
  bool running() const { return run_ && !ended_ && !run_->finished(); }
  /// Why the last "Load Script" under NoDialog did not load its script
  /// whole, with the file's line; empty when it did.
  const std::string& loadError() const { return loadError_; }
  /// Why the last "Run Script" did not start a run; empty when it did.
  const std::string& startError() const { return startError_; }
  /// Why the last run ended before its end: the error that ended it
  /// (naming the script and the line), its stop at the window, a record it
  /// asked for that was refused (the first, and how many more), or why it
  /// did not start; else what a line told beside its work (the first, and
  /// how many more: the unsaved records a load kept); empty when it ran to
  /// its end with nothing to tell, while a run lasts and before the first.
  const std::string& runError() const { return runError_; }
  /// A start refused before "Run Script" (no script loaded, Measure off,
  /// the camera away) or by it: runError() tells it until the next run, and
  /// the program log and the run log have it in the same words. GUI thread.
  void startRefused(const std::string& why);
  /// The runs started since the program started.
  int runsStarted() const { return runsStarted_; }

 private:
  /// Under NoDialog: why the loaded script is not to run (a line not
  /// known, nothing to run), empty when it is.
  std::string refusalOfLoaded(const std::string& name) const;

  ScriptSystem& sys_;
  MainThreadDispatcher& dispatcher_;
  ScriptHost& host_;
  std::filesystem::path logPath_;
  std::unique_ptr<ScriptRun> run_;
  std::string loadError_, startError_, runError_;
  /// NoDialog as it is to be when the run ends.
  bool noDialogAfterRun_ = false;
  /// The local user stopped the run going on.
  bool stoppedByUser_ = false;
  /// The end procedure of the last run has run (its thread ends at once).
  bool ended_ = false;
  /// The run's refused records: the first, and how many in all.
  std::string firstRefusal_;
  int refusals_ = 0;
  /// What the run's lines told beside their work: the first, and how many.
  std::string firstTold_;
  int told_ = 0;
  /// The run going on or last ended was started under NoDialog or by an
  /// automation client: nobody watches it on screen.
  bool unattended_ = false;
  int runsStarted_ = 0;
};

}  // namespace zovo
