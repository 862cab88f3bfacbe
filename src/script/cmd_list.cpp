// TCmdList: search, remote execution and the command-list export.
#include "script/cmd_list.h"

#include "platform/atomic_file.h"
#include "script/flow_cmds.h"
#include "script/script_dialogs.h"
#include "script/script_text.h"

namespace zovo {

// Defaulted here rather than in the header, where TCmdList has only a forward view of the command
// types it owns through unique_ptr.
TCmdList::~TCmdList() = default;

void TCmdList::Add(std::unique_ptr<TRunCmd> cmd) { items_.push_back(std::move(cmd)); }

// Function-local statics, built on first use with group -1 so they sit outside every group;
// isUnknown compares addresses, so each must remain one object.
const TRunCmd& TCmdList::ProgramStartCaption() {
  static const TProgramListCaption c(-1, "-- Program Start -- ");
  return c;
}

const TRunCmd& TCmdList::UnknownCommand() {
  static const TUnknown c(-1, "-- Unknown Comand --");
  return c;
}

const TRunCmd& TCmdList::DummyCommand() {
  static const Tdummy c(-1, "-- Dummy Comand --");
  return c;
}

const TRunCmd& TCmdList::findCmd(std::string_view lineOrKey) {
  std::string_view key = lineKey(lineOrKey);
  // The start line's key answers the dummy entry, so it is neither reported as unknown nor matched
  // against the table.
  if (key == ProgramStartCaption().text) return DummyCommand();
  const int n = Count();
  for (int step = 0; step < n; ++step) {
    // The search starts behind the last match and wraps, e.g. with n = 5 and SearchIndex = 3 it
    // tries 4, 0, 1, 2, 3. An empty list skips the loop, which avoids a modulo by zero.
    SearchIndex = (SearchIndex + 1) % n;
    const TRunCmd& c = *items_[static_cast<size_t>(SearchIndex)];
    const std::string& t = c.text;
    // The middle case lets a keyword stored with a trailing blank, such as "Call ", match the key
    // "Call".
    if (t == key || (t.size() == key.size() + 1 && t.back() == ' ' && t.compare(0, key.size(), key) == 0) ||
        (!c.alias.empty() && c.alias == key))
      return c;
  }
  return UnknownCommand();
}

void TCmdList::ExtCommand(const std::string& keyword, const std::string& param, RunContext& ctx) {
  // Works on a clone, so the prototype's parameters stay untouched; an unknown keyword yields a
  // clone of the placeholder.
  std::unique_ptr<TRunCmd> c = findCmd(keyword).Klone();
  c->loadFromExternal(param);
  // The parameter is loaded even when the command is not remoteable; only doit is skipped.
  if (c->remoteable()) c->doit(ctx);
}

std::string TCmdList::ExportToString(bool onlyRemoteCmd) const {
  std::string s;
  for (const auto& c : items_) {
    if (onlyRemoteCmd && !c->remoteable()) continue;
    s += c->text + " " + c->getValidParam() + "\r\n";
  }
  return s;
}

void TCmdList::ExportToFile(bool onlyRemoteCmd, const std::filesystem::path& folder, ScriptDialogs& dlg) const {
  // With no entries nothing is written and no message is shown.
  if (items_.empty()) return;
  writeFileAtomic(folder / kCommandListFile, encodeScriptText(ExportToString(onlyRemoteCmd)));
  dlg.showMessage(std::string("Command List written to file ") + kCommandListFile);
}

}  // namespace zovo
