// TRunCmd and TRunCmdSync.
#include "script/run_cmd.h"

#include "script/script_text.h"

namespace zovo {

TRunCmd::TRunCmd(int group, std::string keyword) : text(std::move(keyword)), GroupIndex(group) {}

void TRunCmd::doit(RunContext&) {}
std::string TRunCmd::edit(ScriptDialogs&) { return {}; }
std::string TRunCmd::getComment() const { return {}; }
std::string TRunCmd::getValidParam() const { return {}; }

std::string TRunCmd::loadFromLine(const std::string& line) {
  // Only disables: an enabled state is never restored here, so a line is enabled only through a
  // fresh clone.
  if (!line.empty() && line[0] == '/') Enabled = false;
  return std::string(paramPart(line));
}

void TRunCmd::loadFromExternal(const std::string&) {}
bool TRunCmd::remoteable() const { return true; }

// A disabled keyword "Wait" with no parameters gives "/Wait|".
std::string TRunCmd::saveToLine() const { return (Enabled ? "" : "/") + text + "|"; }

bool TRunCmd::synchronize() const { return false; }

// Parameters, colour, alias and limits are kept; only the per-line state starts over.
void TRunCmd::resetLineState() {
  Enabled = true;
  LoopDepth = 0;
  fileLine = 0;
  exe_sec = 0;
  LoopInfo.clear();
}

TRunCmdSync::TRunCmdSync(int group, std::string keyword, bool syncFlag)
    : TRunCmd(group, std::move(keyword)), sync(syncFlag) {}

bool TRunCmdSync::synchronize() const { return sync; }
void TRunCmdSync::Restore_val(RunContext&) {}

}  // namespace zovo
