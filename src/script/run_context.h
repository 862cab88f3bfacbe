// What a command sees while it runs: the GUI thread, the script clocks and
// schedule, the run's comment and loop counters, the dialogs and the
// run-control window.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zovo {

class MainThreadDispatcher;
class RunControlView;
class ScriptDialogs;
class ScriptRun;
class ScriptSystem;
class Tuserscript;

/// A command runs inside a run (the script thread, or the GUI thread for a
/// synchronized command) or for a remote caller on the caller's thread;
/// outside a run there is no comment to hand on, no loop counter and no
/// run-control window.
class RunContext {
 public:
  RunContext(ScriptSystem& sys, MainThreadDispatcher& dispatcher, ScriptRun* run = nullptr)
      : sys_(sys), dispatcher_(dispatcher), run_(run) {}

  ScriptSystem& system() { return sys_; }
  /// The run, or nullptr outside a run.
  ScriptRun* run() { return run_; }
  /// Runs `fn` on the GUI thread and waits for it.
  void onMain(const std::function<void()>& fn);
  /// The script clocks: the elapsed tenths and the current script's
  /// elapsed seconds.
  void updateScriptClocks();
  /// Updates the script clocks and moves the next line of the current
  /// script to the elapsed seconds plus `duration`.
  void scheduleNext(int duration);
  Tuserscript& currentScript();
  /// The run's last comment ("" outside a run).
  std::string lastComment() const;
  /// Hands a comment to the run (nothing outside a run).
  void setLastComment(const std::string& comment);
  /// The loop information of the run: one "name:pass" per block being run,
  /// innermost last (empty outside a run).
  std::vector<std::string> loopInfo() const;
  ScriptDialogs& dialogs();
  /// The run-control window, nullptr outside a run.
  RunControlView* view();

 private:
  ScriptSystem& sys_;
  MainThreadDispatcher& dispatcher_;
  ScriptRun* run_;
};

}  // namespace zovo
