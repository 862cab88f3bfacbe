// ScriptRun: one run of the current script on its own thread. Every 100 ms
// a step starts the next line when its time has come; commands that act on
// the main window run on the GUI thread while the step waits; repetition
// blocks and sub-program calls steer the walk; the run log is written; at
// the main script's end the marked settings are restored.
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "script/script_log.h"

namespace zovo {

class LineEnd;
class MainThreadDispatcher;
class RunControlView;
class ScriptSystem;
class TCall;
class TRepeat_Begin;
class TRepeat_End;
class TRepeat_EndUntilDouble;
class TRunCmd;
class Tuserscript;

struct RunCallbacks {
  /// endScript: the main window's end of a run. GUI thread.
  std::function<void()> ScriptEndProcedure;
  /// refreshMeasureCaption: after every due line. GUI thread.
  std::function<void()> UpdateLineNr;
  /// The program's exception handler for an error that ended the run, with
  /// its text: where it happened (placeOfLine), ": " and the error's
  /// message, as the run log and the run-control window have it. Script
  /// thread: it must hand the error to the GUI thread itself.
  std::function<void(std::exception_ptr, const std::string& text)> onError;
  /// A line's work that made nothing (a record refused): the script, the
  /// line and why, as placeOfLine and the reason. The run goes on. Script
  /// thread: it must hand the text to the GUI thread itself.
  std::function<void(const std::string& text)> onRefusal;
  /// What a line did beside its own work that the run's reader must hear
  /// (tellLine): the script, the line and what, as placeOfLine and the
  /// text. Script thread: it must hand the text to the GUI thread itself.
  std::function<void(const std::string& text)> onTold;
};

/// States: running → (Break) paused → (Continue) running; running or paused
/// → (Stop) ending; running → (the main script's end) restore pass →
/// ending; paused → (Reset) paused at line 1. The run-control requests come
/// on the GUI thread and take effect at the next step, between commands.
class ScriptRun {
 public:
  /// MyCreate (GUI thread): shows the current script in the run-control
  /// window (`view`, may be nullptr) with line 0 selected, resets the
  /// current script's schedule, sets the run flag and opens the run log at
  /// `logPath` (empty: no log; a log that cannot be opened is left out
  /// without a message). Throws EScriptError, before anything else, when
  /// the script holds a call without a program (missing or circular).
  ScriptRun(ScriptSystem& sys, MainThreadDispatcher& dispatcher, RunControlView* view, RunCallbacks callbacks,
            const std::filesystem::path& logPath);
  /// Stops the thread and joins it. GUI thread.
  ~ScriptRun();
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  /// Starts the script thread: begin, a step every `sleepMs` on the
  /// system's clock until the run ends, then finish, also after an error
  /// (which goes to onError first).
  void start(int sleepMs = 100);
  /// Whether the run has finished (its end procedure has run). Any thread.
  bool finished() const { return finished_.load(); }

  // ---- The step loop; the thread runs it, tests call it directly ----
  void begin();
  /// One step at the clock's current time; false when the run is over.
  bool step();
  /// Writes the log's end, clears the run flag, releases the run-control
  /// window and runs the end procedure on the GUI thread.
  void finish();

  // ---- Run control (GUI thread) ----
  void Break();
  void Continue();
  /// Ends the run after its current step, without the restore pass.
  void Stop();
  /// Pauses and starts the main script over from line 1.
  void Reset();
  /// The waiting line starts within about a second, the next right after.
  void Skip();
  bool paused() const { return paused_.load(); }

  // ---- For the commands (script thread, or the GUI thread while a
  // synchronized command runs and the script thread waits for it) ----
  std::string LastComment;
  std::vector<std::string> LoopInfoList;
  void repeatBegin(TRepeat_Begin& b);
  void repeatEnd(TRepeat_End& e);
  void repeatEndUntil(TRepeat_EndUntilDouble& e);
  void call(TCall& c);
  void exitProgram();
  /// The current line's work that ends after its call: the step waits for
  /// it once the line's call returned (RunContext::lineEnd).
  void awaitAfterLine(std::shared_ptr<LineEnd> end);
  /// What the current line did beside its own work that the run's readers
  /// must hear: once the line's call returned (also with an error) the run
  /// log, the run-control window's line and onTold tell it. Any thread.
  void tellLine(const std::string& what);
  RunControlView* view() { return view_; }
  /// The current script's next line.
  int LineNr() const;
  /// The current script and its line at `exe_Index`, as a message names
  /// them: Script "<file>", line <n> (<line>); without the line when the
  /// index is past the lines.
  std::string placeOfLine() const;

 private:
  enum class Request { Break, Continue, Reset, Skip };
  void applyRequests();
  void runLine(Tuserscript& s, TRunCmd& line);
  /// Waits, on the clock, for the work the line left to end (or for the
  /// run's stop); answers why it made nothing (empty: it did, or nothing
  /// was left).
  std::string awaitLineEnd();
  /// A refused line: told (tell) and handed to onRefusal; the run goes on.
  void tellRefusal(Tuserscript& s, const std::string& why);
  /// An error that ends the run: told (tell) and handed to onError.
  void tellError(std::exception_ptr e);
  /// What a line's refusal or failure is told in: the run log's line (the
  /// keyword, `verdict` and why) and the run-control window's line (its
  /// text, "; ", `verdict` and why), for line `i` of `s`. Answers the text
  /// the program's readers get: the place of the line and why.
  std::string tell(Tuserscript& s, int i, const char* verdict, const std::string& why);
  /// What the line told (tellLine), told (tell) as a "note" and handed to
  /// onTold.
  void tellTold(Tuserscript& s);
  void endOfScript(Tuserscript& s);
  /// A block end's count and jump; `done` ends the block.
  bool blockEnd(int beginIndex, int& loopCounter, bool done);
  void onMain(const std::function<void()>& fn);
  void showCountdown();
  void afterCommand();
  void execute(std::stop_token st, int sleepMs);

  ScriptSystem& sys_;
  MainThreadDispatcher& dispatcher_;
  RunControlView* view_;
  RunCallbacks cb_;
  ScriptLog log_;
  bool writeLogfile_ = false;
  uint32_t Logstart10_ = 0;
  uint32_t prevLog10_ = 0;
  bool firstTimeStep_ = true;
  const TRunCmd* lastDue_ = nullptr;
  int countdown_old_ = 0;

  std::mutex requestMu_;  // guards requests_
  std::vector<Request> requests_;
  std::atomic<bool> paused_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> finished_{false};
  bool finishing_ = false;
  std::mutex lineEndMu_;  // guards lineEnd_
  std::shared_ptr<LineEnd> lineEnd_;
  std::mutex toldMu_;  // guards told_
  std::vector<std::string> told_;
  std::stop_token stop_;  // the thread's, for the waits of a line
  std::jthread thread_;
};

}  // namespace zovo
