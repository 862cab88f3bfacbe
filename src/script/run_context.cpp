// RunContext.
#include "script/run_context.h"

#include "script/dispatcher.h"
#include "script/script_run.h"
#include "script/script_system.h"
#include "script/user_script.h"

namespace zovo {

void RunContext::onMain(const std::function<void()>& fn) { dispatcher_.invoke(fn); }

void RunContext::updateScriptClocks() { sys_.updateScriptClocks(); }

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

}  // namespace zovo
