// Tuserscript: editing, files and the schedule of one script.
#include "script/user_script.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/atomic_file.h"
#include "script/action_cmds.h"
#include "script/flow_cmds.h"
#include "script/program_tree.h"
#include "script/script_dialogs.h"
#include "script/script_system.h"
#include "script/script_text.h"
#include "script/value_cmds.h"

namespace zovo {

namespace {

// A line opens a block when its LoopDepthChange is positive and closes one when it is negative.
bool isBlockBegin(const TRunCmd& c) { return c.LoopDepthChange > 0; }
bool isBlockEnd(const TRunCmd& c) { return c.LoopDepthChange < 0; }

}  // namespace

// ReturnUserscript starts out pointing at this script itself.
Tuserscript::Tuserscript(ScriptSystem& system) : ReturnUserscript(this), system_(system) {}

// ---- List state ----

std::string Tuserscript::listText(int i) const { return DepthString(Items(i).LoopDepth) + Items(i).Listentry(); }

std::vector<ListLine> Tuserscript::listLines() const {
  std::vector<ListLine> out;
  out.reserve(items_.size());
  for (int i = 0; i < Count(); ++i) {
    const TRunCmd& c = Items(i);
    out.push_back({listText(i), c.Color, c.Enabled, i == 0 || dynamic_cast<const TCall*>(&c) != nullptr});
  }
  return out;
}

// Any index out of range counts as not selected.
bool Tuserscript::selected(int i) const {
  return i >= 0 && i < Count() && selected_[static_cast<size_t>(i)];
}

void Tuserscript::setSelected(int i, bool on) {
  if (i >= 0 && i < Count()) selected_[static_cast<size_t>(i)] = on;
}

// Clears every flag. An index out of range sets itemIndex_ to -1, and setSelected() then ignores
// it, so nothing stays selected.
void Tuserscript::selectOnly(int i) {
  std::fill(selected_.begin(), selected_.end(), false);
  itemIndex_ = i >= 0 && i < Count() ? i : -1;
  setSelected(itemIndex_, true);
}

// ---- Editing ----

std::string Tuserscript::DepthString(int depth) {
  // Builds depth copies of DepthChars; a depth of 0 or less gives an empty string.
  std::string s;
  for (int i = 0; i < depth; ++i) s += DepthChars;
  return s;
}

// Depth is the previous line's depth, plus its change when that change opens a block, minus the
// new line's change when it closes one. For example, after a begin at depth 1 (change +1), a
// normal line gets 2 and an end gets 1, the same as its begin.
int Tuserscript::depthFor(int index, const TRunCmd& cmd) const {
  int depth = 0;
  if (index > 0 && Count() > 0) {
    const TRunCmd& prev = Items(index - 1);
    depth = prev.LoopDepth + std::max(prev.LoopDepthChange, 0);
  }
  if (cmd.LoopDepthChange < 0) depth += cmd.LoopDepthChange;
  // A block end without a begin (a hand-edited file) stays at the left edge.
  return std::max(depth, 0);
}

// selected_ is kept parallel to items_, one flag per line, and a new line starts unselected.
void Tuserscript::insertLine(int index, std::unique_ptr<TRunCmd> cmd) {
  items_.insert(items_.begin() + index, std::move(cmd));
  selected_.insert(selected_.begin() + index, false);
}

// Keeps itemIndex_ inside the list; removing the last remaining line makes it -1.
void Tuserscript::removeLine(int index) {
  items_.erase(items_.begin() + index);
  selected_.erase(selected_.begin() + index);
  if (itemIndex_ >= Count()) itemIndex_ = Count() - 1;
}

void Tuserscript::Append(std::unique_ptr<TRunCmd> cmd) {
  cmd->LoopDepth = depthFor(Count(), *cmd);
  insertLine(Count(), std::move(cmd));
  selectOnly(Count() - 1);
}

// Inserting a block begin indents every later line, and inserting an end outdents them (never
// below 0). The new line becomes the only one selected.
void Tuserscript::Insert(int index, std::unique_ptr<TRunCmd> cmd) {
  index = std::clamp(index, 0, Count());
  cmd->LoopDepth = depthFor(index, *cmd);
  const int change = cmd->LoopDepthChange;
  insertLine(index, std::move(cmd));
  if (change < 0) DeleteDepthString(index + 1);
  if (change > 0) AddDepthString(index + 1);
  selectOnly(index);
}

void Tuserscript::AddDepthString(int start) {
  for (int i = std::max(start, 0); i < Count(); ++i) ++Items(i).LoopDepth;
}

void Tuserscript::DeleteDepthString(int start) {
  for (int i = std::max(start, 0); i < Count(); ++i)
    if (Items(i).LoopDepth > 0) --Items(i).LoopDepth;
}

void Tuserscript::ClearDepthStrings() {
  for (auto& c : items_) c->LoopDepth = 0;
}

// An index out of range does nothing.
void Tuserscript::editItem(int i, ScriptDialogs& dlg) {
  if (i < 0 || i >= Count()) return;
  Items(i).edit(dlg);
}

void Tuserscript::deleteSelected() {
  system_.UndoBuffer.clear();
  setSelected(0, false);
  for (int i = Count() - 1; i >= 1; --i) {
    if (!selected(i)) continue;
    TRunCmd& c = Items(i);
    if (auto* call = dynamic_cast<TCall*>(&c)) {
      system_.tree().remove(call->TreeNode);
      call->TreeNode = nullptr;
    }
    // A begin alone would leave its end without a block.
    if (isBlockBegin(c) && i != Count() - 1 && Items(Count() - 1).LoopDepth == 0) {
      setSelected(i, false);
      continue;
    }
    // Removing an end re-indents the lines after it, and removing a begin outdents them, so the
    // depths stay as depthFor() would give them.
    if (isBlockEnd(c)) AddDepthString(i + 1);
    if (isBlockBegin(c)) DeleteDepthString(i + 1);
    // Inserting at the front while walking backwards leaves the undo buffer in file order.
    system_.UndoBuffer.insert(system_.UndoBuffer.begin(), c.saveToLine());
    Undo_Index = i - 1;
    removeLine(i);
  }
  // Marks the line removeLine() left current as selected again.
  setSelected(itemIndex_, true);
}

void Tuserscript::EnableDisableSelected() {
  setSelected(0, false);
  // A selected block begin and its selected end flip once, together.
  std::set<int> done;
  for (int i = Count() - 1; i >= 1; --i) {
    if (!selected(i) || done.count(i)) continue;
    TRunCmd& c = Items(i);
    c.Enabled = !c.Enabled;
    if (isBlockBegin(c)) {  // EnableDisableRepeatEnd
      for (int j = i + 1; j < Count(); ++j)
        if (isBlockEnd(Items(j)) && Items(j).LoopDepth == c.LoopDepth) {
          Items(j).Enabled = c.Enabled;
          done.insert(j);
          break;
        }
    } else if (isBlockEnd(c)) {  // EnableDisableRepeatBegin
      for (int j = i - 1; j >= 1; --j)
        if (isBlockBegin(Items(j)) && Items(j).LoopDepth == c.LoopDepth) {
          Items(j).Enabled = c.Enabled;
          done.insert(j);
          break;
        }
    }
  }
}

void Tuserscript::copySelected() {
  system_.CopyBuffer.clear();
  for (int i = 1; i < Count(); ++i)
    if (selected(i)) system_.CopyBuffer.push_back(Items(i).saveToLine());
}

// Pasting from the undo buffer puts the lines back after the line above the deleted ones. Each
// line goes after the current one, and Insert() makes it current, so the buffer's order is kept.
void Tuserscript::Paste(const std::vector<std::string>& buffer, bool fromUndoBuffer) {
  if (fromUndoBuffer) selectOnly(Undo_Index);
  // The buffer may be the one this paste refills (a pasted call loads its
  // sub-program, which pastes nothing, but keep the lines apart anyway).
  const std::vector<std::string> lines = buffer;
  for (const std::string& raw : lines) {
    // An empty line ends the paste; a leading '/' marks the line as disabled.
    if (raw.empty()) break;
    const bool disabled = raw[0] == '/';
    const std::string line = disabled ? raw.substr(1) : raw;
    std::unique_ptr<TRunCmd> c = system_.CommandTable().findCmd(line).Klone();
    c->loadFromLine(line);
    if (disabled) c->Enabled = false;
    if (itemIndex_ < 0 || itemIndex_ == Count() - 1)
      Append(std::move(c));
    else
      Insert(itemIndex_ + 1, std::move(c));
  }
}

// Leaves no lines at all, not even the start line, and no current line.
void Tuserscript::Clear() {
  items_.clear();
  selected_.clear();
  itemIndex_ = -1;
}

// ---- File ----

void Tuserscript::newFile(const std::string& name) {
  Clear();
  Append(ProgramStartCaption().Klone());
  Fname = name;
}

// Throws EScriptError when the file cannot be read. loadLine_ counts every physical line, skipped
// ones too, so fileLine and the refusal messages match the file. Each enabled call that got no
// sub-program is listed in refusedCalls_.
void Tuserscript::loadFromFile(const std::string& name) {
  ScriptSystem::LoadPass pass(system_);
  newFile(name);
  loadLine_ = 0;
  refusedCalls_.clear();
  const std::filesystem::path path = system_.ScriptFolder / std::filesystem::path(name);
  std::string bytes;
  if (!system_.readScriptFile(name, bytes)) throw EScriptError("Cannot open file \"" + path.string() + "\"");
  // Sub-programs load against the script being loaded.
  CurrentScriptScope current(system_, *this);
  for (const std::string& raw : splitTextLines(bytes)) {
    ++loadLine_;
    const std::string line = decodeScriptText(raw);
    std::string_view key = lineKey(line);
    const bool disabled = !key.empty() && key[0] == '/';
    if (disabled) key.remove_prefix(1);
    std::unique_ptr<TRunCmd> c = system_.CommandTable().findCmd(key).Klone();
    if (disabled) c->Enabled = false;
    // Start lines, captions and blanks have no list text and are left out.
    if (c->Listentry().empty()) continue;
    c->loadFromLine(line);
    c->fileLine = loadLine_;
    if (auto* call = dynamic_cast<const TCall*>(c.get()); call && call->Enabled && !call->SubUserscript)
      refusedCalls_.push_back("Line " + std::to_string(loadLine_) + ": " + call->Listentry() +
                              (call->refusal.empty() ? "" : " (" + call->refusal + ")"));
    Append(std::move(c));
  }
}

// Loaded lines report their line in the file; lines added later report their position plus 1.
int Tuserscript::lineNumber(int i) const {
  if (i < 0 || i >= Count()) return 0;
  return Items(i).fileLine > 0 ? Items(i).fileLine : i + 1;
}

std::vector<std::string> Tuserscript::saveLines() const {
  std::vector<std::string> lines;
  lines.reserve(items_.size());
  for (const auto& c : items_) lines.push_back(c->saveToLine());
  return lines;
}

// Every line is encoded and ends with CR LF, the last line included.
std::string Tuserscript::fileBytes() const {
  std::string bytes;
  for (const std::string& line : saveLines()) bytes += encodeScriptText(line) + "\r\n";
  return bytes;
}

// An empty or unnamed script is not written.
void Tuserscript::saveToFile() const {
  if (items_.empty() || Fname.empty()) return;
  writeFileAtomic(system_.ScriptFolder / std::filesystem::path(Fname), fileBytes());
}

// The script counts as modified when it is empty or unnamed, when the file cannot be read, or when
// any encoded line differs from the file's line or the line counts differ.
bool Tuserscript::modified() const {
  if (items_.empty() || Fname.empty()) return true;
  std::string bytes;
  if (!readWholeFile(system_.ScriptFolder / std::filesystem::path(Fname), bytes)) return true;
  std::vector<std::string> onDisk = splitTextLines(bytes);
  std::vector<std::string> current = saveLines();
  if (onDisk.size() != current.size()) return true;
  for (size_t i = 0; i < current.size(); ++i)
    if (onDisk[i] != encodeScriptText(current[i])) return true;
  return false;
}

// ---- Blocks and schedule ----

void Tuserscript::LinkBeginEnd() {
  for (int i = 0; i < Count(); ++i)
    if (auto* b = dynamic_cast<TRepeat_Begin*>(&Items(i))) {
      b->linked = false;
      b->LoopCounter = 0;
      b->Index = b->End_Index = i;
    }
  for (int i = 0; i < Count(); ++i) {
    int* beginIndex = nullptr;
    if (auto* e = dynamic_cast<TRepeat_End*>(&Items(i))) {
      e->LoopCounter = 0;
      beginIndex = &e->Begin_Index;
    } else if (auto* u = dynamic_cast<TRepeat_EndUntilDouble*>(&Items(i))) {
      u->LoopCounter = 0;
      beginIndex = &u->Begin_Index;
    }
    if (!beginIndex) continue;
    *beginIndex = -1;  // no begin before it: the end does nothing when run
    for (int j = i - 1; j >= 1; --j)
      if (auto* b = dynamic_cast<TRepeat_Begin*>(&Items(j)); b && !b->linked) {
        b->linked = true;
        b->End_Index = i;
        *beginIndex = j;
        break;
      }
  }
}

void Tuserscript::calcExeTimes() {
  if (items_.empty()) return;
  Items(0).exe_sec = 0;
  int sum = 0;
  for (int i = 1; i < Count(); ++i) {
    if (auto* ts = dynamic_cast<const TTimeStep*>(&Items(i - 1)); ts && ts->Enabled) sum += ts->TS_duration;
    Items(i).exe_sec = sum;
  }
}

// The last line's start time plus its own duration.
int Tuserscript::TotalTime() const {
  if (items_.empty()) return 0;
  return items_.back()->exe_sec + items_.back()->duration;
}

void Tuserscript::shiftTimes(int seconds) {
  for (auto& c : items_) c->exe_sec += seconds;
}

void Tuserscript::setTime(int i, int t) {
  if (i >= 0 && i < Count()) Items(i).exe_sec = t;
}

int Tuserscript::getTime(int i) const { return i >= 0 && i < Count() ? static_cast<int>(Items(i).exe_sec) : -1; }

int Tuserscript::getDuration(int i) const { return i >= 0 && i < Count() ? Items(i).duration : 0; }

// Recomputes the start times and zeroes every loop counter. The start is taken as the tick time
// divided by 10, and exe_Index 1 skips the start line at index 0.
void Tuserscript::Reset() {
  calcExeTimes();
  for (auto& c : items_) {
    if (auto* b = dynamic_cast<TRepeat_Begin*>(c.get())) b->LoopCounter = 0;
    if (auto* e = dynamic_cast<TRepeat_End*>(c.get())) e->LoopCounter = 0;
    if (auto* u = dynamic_cast<TRepeat_EndUntilDouble*>(c.get())) u->LoopCounter = 0;
  }
  exe_StartSec = static_cast<int>(system_.getTickTime() / 10);
  exe_SystemSec = 0;
  exe_Index = 1;
}

}  // namespace zovo
