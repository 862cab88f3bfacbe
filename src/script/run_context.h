// What a command sees while it runs: the GUI thread, the script clocks and
// schedule, the run's comment and loop counters, the dialogs and the
// run-control window.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "script/controls.h"

namespace zovo {

class MainThreadDispatcher;
class RunControlView;
class ScriptDialogs;
class ScriptRun;
class ScriptSystem;
class Tuserscript;

/// The end of what a line of a run started that ends after the line's own
/// call (a record the program makes): the run waits for it before the next
/// step. Finished once, on the GUI thread; read by the script thread.
class LineEnd {
 public:
  void finish(const std::string& why);
  bool done() const;
  /// Why it made nothing; empty when it did what it was to do.
  std::string why() const;

 private:
  mutable std::mutex mu_;  // guards done_ and why_
  bool done_ = false;
  std::string why_;
};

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
  /// In a run: what ends the work the current line starts beyond its call
  /// (hand it on to that work); the run waits for it after the line, or
  /// until it is stopped, and tells a refusal in its log and to its
  /// reader. Outside a run: a function that does nothing.
  LineEnded lineEnd();

 private:
  ScriptSystem& sys_;
  MainThreadDispatcher& dispatcher_;
  ScriptRun* run_;
};

}  // namespace zovo
