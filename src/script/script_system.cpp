// The script language's state and the loading of sub-programs.
#include "script/script_system.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "platform/atomic_file.h"
#include "script/command_table.h"
#include "script/flow_cmds.h"
#include "script/script_dialogs.h"
#include "script/script_text.h"
#include "script/user_script.h"

namespace zovo {

ScriptSystem::ScriptSystem(Clock& clock, ScriptDialogs& dialogs)
    : clock_(clock),
      dialogs_(dialogs),
      commandTable_(std::make_unique<TCmdList>()),
      main_(std::make_unique<Tuserscript>(*this)),
      current_(main_.get()),
      startTenths_(clock.tick()) {
  main_->newFile("");
}

ScriptSystem::~ScriptSystem() = default;

void ScriptSystem::createCommandTable(ScriptBinding& binding) {
  commandTable_ = buildCommandTable(binding, *this);
}

TCmdList& ScriptSystem::CommandTable() { return *commandTable_; }

Tuserscript& ScriptSystem::subProgram(Tuserscript* existing, const std::string& name) {
  if (existing) return *existing;
  if (auto it = subProgramsByName_.find(name); it != subProgramsByName_.end()) return *it->second;
  auto s = std::make_unique<Tuserscript>(*this);
  s->Fname = name;
  subPrograms_.push_back(std::move(s));
  subProgramsByName_.emplace(name, subPrograms_.back().get());
  return *subPrograms_.back();
}

ScriptSystem::LoadPass::LoadPass(ScriptSystem& sys) : sys_(sys) {
  if (sys_.loadDepth_++ == 0) {
    sys_.readInPass_.clear();
    sys_.forgetPassFiles();
  }
}

ScriptSystem::LoadPass::~LoadPass() {
  if (--sys_.loadDepth_ == 0) {
    sys_.readInPass_.clear();
    sys_.forgetPassFiles();
  }
}

void ScriptSystem::forgetPassFiles() {
  passFiles_.clear();
  cleanInPass_.clear();
  cleanChain_.clear();
}

bool ScriptSystem::readScriptFile(const std::string& name, std::string& bytes) {
  if (loadDepth_ > 0) {
    if (auto it = passFiles_.find(name); it != passFiles_.end()) {
      bytes = it->second;
      return true;
    }
  }
  if (!readWholeFile(ScriptFolder / std::filesystem::path(name), bytes)) return false;
  if (loadDepth_ > 0) passFiles_.emplace(name, bytes);
  return true;
}

void ScriptSystem::updateScriptClocks() {
  const uint32_t tick = getTickTime();
  elapsedTenths_.store(tick - startTenths_);
  Tuserscript& s = CurrentScript();
  s.exe_SystemSec = static_cast<int>(tick / 10) - s.exe_StartSec;
}

std::vector<std::string> ScriptSystem::callsIn(const std::string& programName) {
  std::vector<std::string> calls;
  std::string bytes;
  if (!readScriptFile(programName, bytes)) return calls;
  for (const std::string& raw : splitTextLines(bytes)) {
    const std::string line = decodeScriptText(raw);
    std::string_view key = lineKey(line);
    if (!key.empty() && key[0] == '/') key.remove_prefix(1);
    if (!dynamic_cast<const TCall*>(&CommandTable().findCmd(key))) continue;
    std::string called = firstChars(paramPart(line), kMaxParamChars);
    if (!called.empty()) calls.push_back(std::move(called));
  }
  return calls;
}

bool ScriptSystem::isCircularCall(const std::vector<std::string>& chain, const std::string& programName,
                                  CallCycle* cycle) {
  // Depth first: a call back into the chain or into a program on the path
  // being followed is a cycle; a program once followed to its end without
  // one leads to none later either.
  std::set<std::string> onPath(chain.begin(), chain.end());
  // A program found clean stays so for every test against the same chain.
  std::set<std::string> local;
  std::set<std::string>& clean = loadDepth_ > 0 ? cleanInPass_ : local;
  if (loadDepth_ > 0 && chain != cleanChain_) {
    cleanInPass_.clear();
    cleanChain_ = chain;
  }
  // The call that closes the cycle: the file that makes it and the file
  // it calls.
  auto closes = [&](const std::string& caller, const std::string& called) {
    if (cycle) *cycle = {caller, called};
    return true;
  };
  if (onPath.count(programName)) return closes(chain.empty() ? programName : chain.front(), programName);
  auto visit = [&](auto& self, const std::string& name) -> bool {
    if (clean.count(name)) return false;
    onPath.insert(name);
    for (const std::string& called : callsIn(name)) {
      if (onPath.count(called)) return closes(name, called);
      if (self(self, called)) return true;
    }
    onPath.erase(name);
    clean.insert(name);
    return false;
  };
  return visit(visit, programName);
}

std::string ScriptSystem::CallCycle::reason(const std::vector<std::string>& chain,
                                            const std::string& programName) const {
  const std::string how = caller + " calls " + called;
  if (called == programName) return "it calls itself: " + how;
  if (std::find(chain.begin(), chain.end(), called) != chain.end()) return "it calls its caller: " + how;
  return "it leads into a cycle of calls: " + how;
}

void ScriptSystem::loadSubProgram(TCall& call, bool fromEdit) {
  LoadPass pass(*this);
  // From the editor the files are read anew: they may have changed since
  // the last load.
  if (fromEdit) forgetPassFiles();
  call.SubUserscript = nullptr;
  call.refusal.clear();
  call.Color = clBlack;
  bool chosen = false;
  if (call.ProgramName.empty()) {
    if (auto file = dialogs_.openScriptFile(ScriptFolder)) {
      call.ProgramName = file->filename().string();
      chosen = true;
    }
  }
  if (call.ProgramName.empty()) {
    call.Color = clRed;
    return;
  }
  Tuserscript& caller = CurrentScript();
  auto refuse = [&](const std::string& message, std::string reason) {
    dialogs_.showError(message);
    call.refusal = std::move(reason);
    if (fromEdit) call.ProgramName.clear();
    call.Color = clRed;
  };

  // A call read from the file of a sub-program whose own call passed the
  // cycle test was followed by that test: a cycle through it would have
  // been found there. Testing it again would follow the rest of a chain of
  // calls at every call of it.
  const bool tested = testedDepth_ > 0 && !fromEdit && !chosen;
  if (!tested) {
    // The chain of programs that lead to this call: the caller and its
    // callers up to the main script.
    std::vector<std::string> chain;
    for (const Tuserscript* s = &caller; s && chain.size() < 1000; s = s->ReturnUserscript) {
      chain.push_back(s->Fname);
      if (s->ReturnUserscript == s) break;
    }
    if (CallCycle cycle; isCircularCall(chain, call.ProgramName, &cycle)) {
      refuse("Circular Program Error", cycle.reason(chain, call.ProgramName));
      return;
    }
  }
  // The name comes from a file or a peer: one the file system does not take
  // (too long, say) is refused with the system's word, never thrown.
  std::error_code ec;
  const bool exists = std::filesystem::exists(ScriptFolder / std::filesystem::path(call.ProgramName), ec);
  if (ec) {
    refuse("Sub-program \"" + call.ProgramName + "\" cannot be read: " + ec.message(), ec.message());
    return;
  }
  if (!exists && !fromEdit) {
    refuse("Sub-program \"" + call.ProgramName + "\" not found in " + ScriptFolder.string(), "not found");
    return;
  }

  Tuserscript& sub = subProgram(nullptr, call.ProgramName);
  ProgramNode* parent = tree_.selected() ? tree_.selected() : &tree_.root();
  if (!tree_.contains(call.TreeNode)) call.TreeNode = &tree_.addChild(*parent, call.ProgramName);
  tree_.removeChildren(*call.TreeNode);
  if (exists && !fromEdit && readInPass_.count(call.ProgramName)) {
    // Read already in this load (a call of it came before): shared as it
    // stands, with its own calls (their nodes are under the first call's).
    call.SubUserscript = &sub;
    call.duration = sub.TotalTime();
    return;
  }
  tree_.select(call.TreeNode);

  {
    CurrentScriptScope current(*this, sub);
    sub.ReturnUserscript = &caller;
    struct RestoreSelection {
      ProgramTree& tree;
      ProgramNode* node;
      bool edited;  // an editor may have removed the node
      ~RestoreSelection() { tree.select(!edited || tree.contains(node) ? node->parent : nullptr); }
    } restoreSelection{tree_, call.TreeNode, fromEdit};
    if (exists) {
      ++testedDepth_;
      struct Untested {
        int& depth;
        ~Untested() { --depth; }
      } untested{testedDepth_};
      sub.loadFromFile(call.ProgramName);
    } else {
      sub.newFile(call.ProgramName);  // a new sub-program, written in its editor
    }
    if (fromEdit && editorHost_) {
      // The editor is the user's: what it loads (a file opened, lines
      // pasted) are loads of their own, over the files as they are then (it
      // may have saved some), not part of this one.
      struct OwnLoads {
        ScriptSystem& sys;
        int depth;
        explicit OwnLoads(ScriptSystem& s) : sys(s), depth(std::exchange(s.loadDepth_, 0)) { forget(); }
        ~OwnLoads() {
          sys.loadDepth_ = depth;
          forget();
        }
        void forget() {
          sys.readInPass_.clear();
          sys.forgetPassFiles();
        }
      } ownLoads(*this);
      editorHost_->editSubProgram(sub);
    } else {
      sub.LinkBeginEnd();
    }
  }
  if (exists && !fromEdit) readInPass_.insert(call.ProgramName);
  sub.calcExeTimes();
  call.SubUserscript = &sub;
  call.duration = sub.TotalTime();
  if (!sub.Fname.empty()) call.ProgramName = sub.Fname;
}

std::vector<std::string> ScriptSystem::unresolvedCalls(const Tuserscript& script) const {
  std::vector<std::string> out;
  std::set<const Tuserscript*> seen;
  auto visit = [&](auto& self, const Tuserscript& s) -> void {
    if (!seen.insert(&s).second) return;
    for (int i = 1; i < s.Count(); ++i) {
      auto* call = dynamic_cast<const TCall*>(&s.Items(i));
      if (!call || !call->Enabled) continue;
      if (!call->SubUserscript)
        out.push_back(s.Fname + ": " + call->text + call->ProgramName);
      else
        self(self, *call->SubUserscript);
    }
  };
  visit(visit, script);
  return out;
}

std::string ScriptSystem::firstUnknownLine(const Tuserscript& script) const {
  std::set<const Tuserscript*> seen;
  auto visit = [&](auto& self, const Tuserscript& s) -> std::string {
    if (!seen.insert(&s).second) return {};
    for (int i = 1; i < s.Count(); ++i) {
      const TRunCmd& c = s.Items(i);
      if (!c.Enabled) continue;
      if (dynamic_cast<const TUnknown*>(&c))
        return "\"" + s.Fname + "\", line " + std::to_string(s.lineNumber(i)) + ": \"" + shownLine(c.saveToLine()) +
               "\"";
      if (auto* call = dynamic_cast<const TCall*>(&c); call && call->SubUserscript)
        if (std::string found = self(self, *call->SubUserscript); !found.empty()) return found;
    }
    return {};
  };
  return visit(visit, script);
}

}  // namespace zovo
