// RunContext.
#include "script/run_context.h"

#include <memory>

#include "script/dispatcher.h"
#include "script/script_run.h"
#include "script/script_system.h"
#include "script/user_script.h"

namespace zovo {

// Only the first call counts; a later reason is dropped. The mutex lets one thread finish while
// another reads done and why.
void LineEnd::finish(const std::string& why) {
  std::lock_guard lock(mu_);
  if (done_) return;
  done_ = true;
  why_ = why;
}

bool LineEnd::done() const {
  std::lock_guard lock(mu_);
  return done_;
}

std::string LineEnd::why() const {
  std::lock_guard lock(mu_);
  return why_;
}

// Blocks until fn has run on the GUI thread; fn's exceptions and EDispatchCancelled reach the
// caller.
void RunContext::onMain(const std::function<void()>& fn) { dispatcher_.invoke(fn); }

void RunContext::updateScriptClocks() { sys_.updateScriptClocks(); }

// The clocks are refreshed first, so the next line starts `duration` seconds from now: at 500 s
// with 30 the next line is set to 530 s.
void RunContext::scheduleNext(int duration) {
  updateScriptClocks();
  Tuserscript& s = currentScript();
  s.setTime(s.exe_Index + 1, s.exe_SystemSec + duration);
}

Tuserscript& RunContext::currentScript() { return sys_.CurrentScript(); }

std::string RunContext::lastComment() const { return run_ ? run_->LastComment : std::string(); }

void RunContext::setLastComment(const std::string& comment) {
  if (run_) run_->LastComment = comment;
}

std::vector<std::string> RunContext::loopInfo() const {
  return run_ ? run_->LoopInfoList : std::vector<std::string>{};
}

ScriptDialogs& RunContext::dialogs() { return sys_.dialogs(); }

RunControlView* RunContext::view() { return run_ ? run_->view() : nullptr; }

// Without a run the callback does nothing. Otherwise the end is registered with the run before the
// callback is handed out, and the callback shares ownership of it.
LineEnded RunContext::lineEnd() {
  if (!run_) return [](const std::string&) {};
  auto end = std::make_shared<LineEnd>();
  run_->awaitAfterLine(end);
  return [end](const std::string& why) { end->finish(why); };
}

}  // namespace zovo
