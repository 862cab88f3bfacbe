// ScriptRun: the step loop of a run.
#include "script/script_run.h"

#include "platform/message_log.h"

#include "script/action_cmds.h"
#include "script/dispatcher.h"
#include "script/flow_cmds.h"
#include "script/run_context.h"
#include "script/run_control.h"
#include "script/script_text.h"
#include "script/script_system.h"
#include "script/user_script.h"
#include "script/value_cmds.h"

namespace zovo {

ScriptRun::ScriptRun(ScriptSystem& sys, MainThreadDispatcher& dispatcher, RunControlView* view,
                     RunCallbacks callbacks, const std::filesystem::path& logPath)
    : sys_(sys), dispatcher_(dispatcher), view_(view), cb_(std::move(callbacks)) {
  Tuserscript& s = sys_.CurrentScript();
  // A call that holds no program was refused when the script was loaded;
  // the run does not start with it.
  std::vector<std::string> refused = sys_.unresolvedCalls(s);
  if (!refused.empty()) {
    std::string text = "The script cannot run: a sub-program is missing or calls itself.";
    for (const std::string& r : refused) text += "\n" + r;
    throw EScriptError(text);
  }
  if (view_) {
    view_->showProgram(s.listLines());
    view_->selectLine(0);
  }
  s.Reset();
  if (!logPath.empty()) writeLogfile_ = log_.open(logPath, sys_.clock());
  sys_.ScriptRunning = true;
  sys_.RunThread = this;
}

ScriptRun::~ScriptRun() {
  if (thread_.joinable()) {
    Stop();
    thread_.join();
  }
  if (!finished_) sys_.ScriptRunning = false;  // made, but never run to its end
  if (sys_.RunThread == this) sys_.RunThread = nullptr;
}

void ScriptRun::start(int sleepMs) {
  thread_ = std::jthread([this, sleepMs](std::stop_token st) { execute(st, sleepMs); });
}

void ScriptRun::execute(std::stop_token st, int sleepMs) {
  stop_ = st;
  try {
    begin();
    while (!st.stop_requested() && step()) sys_.clock().sleepMs(sleepMs, st);
  } catch (const EDispatchCancelled&) {
    // The program is closing.
  } catch (...) {
    tellError(std::current_exception());
  }
  finish();
}

void ScriptRun::onMain(const std::function<void()>& fn) { dispatcher_.invoke(fn); }

int ScriptRun::LineNr() const { return sys_.CurrentScript().exe_Index; }

std::string ScriptRun::placeOfLine() const {
  const Tuserscript& s = sys_.CurrentScript();
  std::string place = "Script \"" + s.Fname + "\"";
  // The line that failed is the one at the index: it moves on only after
  // the line ran.
  const int i = s.exe_Index;
  if (i >= 1 && i < s.Count())
    place += ", line " + std::to_string(s.lineNumber(i)) + " (" + shownLine(s.Items(i).saveToLine()) + ")";
  return place;
}

// ---- The step loop ----

void ScriptRun::begin() {
  sys_.updateScriptClocks();
  Logstart10_ = prevLog10_ = sys_.ElapsedTenths();
  firstTimeStep_ = true;
  lastDue_ = nullptr;
}

bool ScriptRun::step() {
  applyRequests();
  if (stopRequested_) return false;
  sys_.updateScriptClocks();
  Tuserscript& s = sys_.CurrentScript();
  const int i = s.exe_Index;
  if (i < 0 || i >= s.Count()) {
    endOfScript(s);
    return !stopRequested_;
  }
  TRunCmd& line = s.Items(i);
  const bool running = sys_.ScriptRunning && !paused_;
  if (line.exe_sec > s.exe_SystemSec) {
    if (running && (dynamic_cast<const TTimeStep*>(lastDue_) || dynamic_cast<const TWait*>(lastDue_)))
      onMain([this] { showCountdown(); });
    return true;
  }
  if (!running) return true;  // the due line waits
  lastDue_ = &line;
  if (line.Enabled) runLine(s, line);
  if (cb_.UpdateLineNr) onMain(cb_.UpdateLineNr);
  sys_.CurrentScript().exe_Index += 1;
  return true;
}

void ScriptRun::runLine(Tuserscript& s, TRunCmd& line) {
  const bool isTimeStep = dynamic_cast<TTimeStep*>(&line) != nullptr;
  if (!isTimeStep && view_) onMain([this] { view_->setCommandRunning(true); });
  if (firstTimeStep_ && isTimeStep) {
    // The time grid starts when the first time step is reached, whatever
    // the lines before it took.
    firstTimeStep_ = false;
    s.shiftTimes(s.exe_SystemSec - line.exe_sec);
  }
  if (writeLogfile_) {
    const uint32_t now = sys_.ElapsedTenths();
    log_.line(now, now - prevLog10_, line.text);
    prevLog10_ = now;
  }
  RunContext ctx(sys_, dispatcher_, this);
  std::string refused;
  try {
    if (line.synchronize())
      onMain([&] { line.doit(ctx); });
    else
      line.doit(ctx);
    refused = awaitLineEnd();
  } catch (const ELineRefused& e) {
    refused = e.what();
  } catch (...) {
    // What the line did before its error is heard too.
    tellTold(s);
    throw;
  }
  tellTold(s);
  if (!refused.empty()) tellRefusal(s, refused);
  onMain([this] { afterCommand(); });
}

void ScriptRun::awaitAfterLine(std::shared_ptr<LineEnd> end) {
  std::lock_guard lock(lineEndMu_);
  lineEnd_ = std::move(end);
}

std::string ScriptRun::awaitLineEnd() {
  std::shared_ptr<LineEnd> end;
  {
    std::lock_guard lock(lineEndMu_);
    end.swap(lineEnd_);
  }
  if (!end) return {};
  // The work goes on the GUI thread (a record in the road's steps); a look
  // every step of the clock, as the walk's own sleep.
  constexpr int kLookMs = 20;
  while (!end->done() && !stopRequested_) sys_.clock().sleepMs(kLookMs, stop_);
  return end->done() ? end->why() : std::string();
}

std::string ScriptRun::tell(Tuserscript& s, int i, const char* verdict, const std::string& why) {
  const bool atLine = i >= 1 && i < s.Count();
  if (writeLogfile_) {
    // "Yield refused: ...", "Save Vuv File = failed: ..."
    sys_.updateScriptClocks();
    const uint32_t now = sys_.ElapsedTenths();
    const std::string keyword = atLine ? s.Items(i).text : std::string("Script");
    const bool blank = !keyword.empty() && keyword.back() == ' ';
    log_.line(now, now - prevLog10_, keyword + (blank ? "" : " ") + verdict + ": " + why);
    prevLog10_ = now;
  }
  if (view_ && atLine) {
    const std::string shown = s.listText(i) + "; " + verdict + ": " + why;
    onMain([&] { view_->setLineText(i, shown); });
  }
  return placeOfLine() + ": " + why;
}

void ScriptRun::tellRefusal(Tuserscript& s, const std::string& why) {
  const std::string text = tell(s, s.exe_Index, "refused", why);
  if (cb_.onRefusal) cb_.onRefusal(text);
}

void ScriptRun::tellError(std::exception_ptr e) {
  // The readers of the run hear it in the words of the program's other
  // readers: its log, "_scriptError", a box.
  const std::string why = exceptionText(e, "Unknown exception");
  std::string text;
  try {
    Tuserscript& s = sys_.CurrentScript();
    text = tell(s, s.exe_Index, "failed", why);
  } catch (const EDispatchCancelled&) {
    text = placeOfLine() + ": " + why;  // the program closes: no window to tell
  }
  if (cb_.onError) cb_.onError(e, text);
}

void ScriptRun::tellLine(const std::string& what) {
  std::lock_guard lock(toldMu_);
  told_.push_back(what);
}

void ScriptRun::tellTold(Tuserscript& s) {
  std::vector<std::string> told;
  {
    std::lock_guard lock(toldMu_);
    told.swap(told_);
  }
  // "Load Vuv File = note: ..."
  for (const std::string& what : told) {
    const std::string text = tell(s, s.exe_Index, "note", what);
    if (cb_.onTold) cb_.onTold(text);
  }
}

void ScriptRun::endOfScript(Tuserscript& s) {
  if (s.ReturnUserscript == &s) {
    // The main script's normal end: marked settings back, last line first.
    RunContext ctx(sys_, dispatcher_, this);
    for (int j = s.Count() - 1; j >= 0; --j) {
      auto* r = dynamic_cast<TRunCmdSync*>(&s.Items(j));
      if (r && r->Enabled && r->restore) onMain([&] { r->Restore_val(ctx); });
    }
    sys_.ScriptRunning = false;
    stopRequested_ = true;
    return;
  }
  // A sub-program returns; its caller goes on on its own time base.
  if (view_) onMain([&] { view_->selectTreeNode(s.ReturnTreeNode); });
  Tuserscript& caller = *s.ReturnUserscript;
  sys_.setCurrentScript(caller);
  sys_.updateScriptClocks();
  if (view_)
    onMain([&] {
      view_->showProgram(caller.listLines());
      if (caller.exe_Index < caller.Count()) view_->selectLine(caller.exe_Index);
    });
}

void ScriptRun::finish() {
  if (finishing_) return;
  finishing_ = true;
  if (writeLogfile_) {
    const uint32_t now = sys_.ElapsedTenths();
    log_.end(now, now - Logstart10_);
  }
  sys_.ScriptRunning = false;
  LoopInfoList.clear();
  sys_.setCurrentScript(sys_.mainScript());
  sys_.RunThread = nullptr;
  // While the program closes the GUI thread takes no more work; what is
  // left to show is gone with it.
  try {
    if (view_) onMain([this] { view_->release(); });
  } catch (const EDispatchCancelled&) {
  }
  view_ = nullptr;
  try {
    if (cb_.ScriptEndProcedure) onMain(cb_.ScriptEndProcedure);
  } catch (const EDispatchCancelled&) {
  }
  finished_ = true;
}

void ScriptRun::showCountdown() {
  Tuserscript& s = sys_.CurrentScript();
  const int d = s.getTime(s.exe_Index) - s.exe_SystemSec;
  if (d < countdown_old_ && view_) view_->setNextText("Next: " + std::to_string(d) + " s");
  countdown_old_ = d;
}

void ScriptRun::afterCommand() {
  if (!view_) return;
  view_->setCommandRunning(false);
  view_->selectLine(sys_.CurrentScript().exe_Index);
}

// ---- Run control ----

void ScriptRun::Break() {
  std::lock_guard lock(requestMu_);
  requests_.push_back(Request::Break);
}

void ScriptRun::Continue() {
  std::lock_guard lock(requestMu_);
  requests_.push_back(Request::Continue);
}

void ScriptRun::Reset() {
  std::lock_guard lock(requestMu_);
  requests_.push_back(Request::Reset);
}

void ScriptRun::Skip() {
  std::lock_guard lock(requestMu_);
  requests_.push_back(Request::Skip);
}

void ScriptRun::Stop() {
  paused_ = false;
  sys_.ScriptRunning = false;
  stopRequested_ = true;
  thread_.request_stop();  // wakes the step's sleep
}

void ScriptRun::applyRequests() {
  std::vector<Request> todo;
  {
    std::lock_guard lock(requestMu_);
    todo.swap(requests_);
  }
  for (Request r : todo) {
    Tuserscript& s = sys_.CurrentScript();
    switch (r) {
      case Request::Break:
        paused_ = true;
        break;
      case Request::Continue:
        if (!paused_) break;
        // The pause is cut out of the schedule, measured from the last
        // executed line.
        sys_.updateScriptClocks();
        s.shiftTimes(s.exe_SystemSec - s.getTime(s.exe_Index - 1));
        paused_ = false;
        break;
      case Request::Reset: {
        paused_ = true;
        Tuserscript& m = sys_.mainScript();
        sys_.setCurrentScript(m);
        LoopInfoList.clear();
        m.Reset();
        if (view_)
          onMain([&] {
            view_->showProgram(m.listLines());
            view_->selectLine(0);
            view_->selectTreeNode(&sys_.tree().root());
          });
        break;
      }
      case Request::Skip: {
        sys_.updateScriptClocks();
        const int t = s.exe_SystemSec + 1;
        s.setTime(s.exe_Index, t);
        s.setTime(s.exe_Index + 1, t);
        break;
      }
    }
  }
}

// ---- Blocks, calls, exit ----

void ScriptRun::repeatBegin(TRepeat_Begin& b) {
  if (b.LoopCounter == 0 || LoopInfoList.empty()) LoopInfoList.push_back(b.LoopName + ":");
  ++b.LoopCounter;
  std::string& last = LoopInfoList.back();
  last = last.substr(0, last.find(':') + 1) + std::to_string(b.LoopCounter);
}

bool ScriptRun::blockEnd(int beginIndex, int& loopCounter, bool done) {
  Tuserscript& s = sys_.CurrentScript();
  const int i = s.exe_Index;
  auto* begin = beginIndex >= 0 && beginIndex < s.Count() ? dynamic_cast<TRepeat_Begin*>(&s.Items(beginIndex))
                                                          : nullptr;
  if (!begin) return true;  // an end without a begin does nothing
  ++loopCounter;
  const std::string plain = s.listText(i);
  if (view_) onMain([&] { view_->setLineText(i, plain + "; done: " + std::to_string(loopCounter)); });
  if (!done) {
    s.shiftTimes(s.getTime(i) - s.getTime(beginIndex));
    s.exe_Index = beginIndex - 1;
    return false;
  }
  loopCounter = 0;
  if (view_) onMain([&] { view_->setLineText(i, plain); });
  begin->LoopCounter = 0;
  if (!LoopInfoList.empty()) LoopInfoList.pop_back();
  return true;
}

void ScriptRun::repeatEnd(TRepeat_End& e) {
  blockEnd(e.Begin_Index, e.LoopCounter, e.LoopCounter + 1 >= e.Loops);
}

void ScriptRun::repeatEndUntil(TRepeat_EndUntilDouble& e) {
  RunContext ctx(sys_, dispatcher_, this);
  blockEnd(e.Begin_Index, e.LoopCounter, e.CompResult(ctx));
}

void ScriptRun::call(TCall& c) {
  if (!c.SubUserscript) return;  // refused when it was loaded
  Tuserscript& caller = sys_.CurrentScript();
  caller.exe_Index += 1;
  Tuserscript& sub = *c.SubUserscript;
  sys_.setCurrentScript(sub);
  sub.ReturnUserscript = &caller;
  sub.ReturnTreeNode = c.TreeNode ? c.TreeNode->parent : nullptr;
  sub.Reset();
  sub.exe_Index = 0;
  if (view_)
    onMain([&] {
      view_->showProgram(sub.listLines());
      view_->selectLine(0);
      view_->selectTreeNode(c.TreeNode);
    });
}

void ScriptRun::exitProgram() {
  Tuserscript& s = sys_.CurrentScript();
  s.exe_Index = s.Count() - 1;
}

}  // namespace zovo
