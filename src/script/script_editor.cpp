// The script editor's logic.
#include "script/script_editor.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "model/date_hex.h"
#include "platform/atomic_file.h"
#include "script/flow_cmds.h"
#include "script/script_dialogs.h"
#include "script/script_system.h"
#include "script/script_text.h"
#include "script/user_script.h"

namespace zovo {

namespace fs = std::filesystem;

namespace {

// equivalent() needs both paths to exist; when it fails or errs, the weakly canonical forms are
// compared instead, so a chosen folder that does not exist yet can still match the script folder.
bool sameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

}  // namespace

// The control-command list is fixed here, from the table's group-0 entries, with group captions
// flagged. The group lists follow groupChecked_ through rebuildCommands().
ScriptEditor::ScriptEditor(ScriptSystem& sys, ScriptDialogs& dlg, Tuserscript& script, bool isMain)
    : sys_(sys), dlg_(dlg), script_(script), isMain_(isMain), fileNameLabel_(script.Fname) {
  TCmdList& t = sys_.CommandTable();
  for (int i = 0; i < t.Count(); ++i)
    if (t.Items(i).GroupIndex == 0)
      controlCommands_.push_back({t.Items(i).text, dynamic_cast<const TGroupCaption*>(&t.Items(i)) != nullptr});
  rebuildCommands();
}

std::string ScriptEditor::caption() const { return isMain_ ? "Edit Script" : "Edit " + script_.Fname; }

bool ScriptEditor::show() {
  // Each opening starts with every group ticked and the second entry of each list selected (-1
  // when a list has fewer than two entries).
  for (size_t g = 0; g < groupChecked_.size(); ++g) groupChecked_[g] = true;
  rebuildCommands();
  selectedControlCommand_ = controlCommands_.size() > 1 ? 1 : -1;
  fileNameLabel_ = script_.Fname;
  // With no script named, the open dialog comes first; cancelling it leaves the name empty, and
  // show() returns false.
  if (script_.Fname.empty()) openFile();
  return !script_.Fname.empty();
}

// Entry g here belongs to the table's group g+1 and to groupChecked_[g], the index that
// setGroupChecked() and groupClicked() take.
std::vector<std::string> ScriptEditor::groupCaptions() const {
  std::vector<std::string> out;
  TCmdList& t = sys_.CommandTable();
  for (int i = 0; i < t.Count(); ++i)
    if (t.Items(i).GroupIndex >= 1 && dynamic_cast<const TGroupCaption*>(&t.Items(i))) out.push_back(t.Items(i).text);
  return out;
}

void ScriptEditor::rebuildCommands() {
  commands_.clear();
  TCmdList& t = sys_.CommandTable();
  for (int i = 0; i < t.Count(); ++i) {
    const TRunCmd& c = t.Items(i);
    const int g = c.GroupIndex;
    // A table group g maps to groupChecked_[g-1]; a group beyond that vector is never listed.
    if (g >= 1 && g <= static_cast<int>(groupChecked_.size()) && groupChecked_[static_cast<size_t>(g - 1)])
      commands_.push_back({c.text, dynamic_cast<const TGroupCaption*>(&c) != nullptr});
  }
  selectedCommand_ = commands_.size() > 1 ? 1 : -1;
}

void ScriptEditor::setGroupChecked(int g, bool on) {
  if (g < 0 || g >= static_cast<int>(groupChecked_.size())) return;
  groupChecked_[static_cast<size_t>(g)] = on;
  rebuildCommands();
}

// Only a caption still in commands_ can be selected: for an unticked group the selection stays
// where it was. With equal captions the last one wins.
void ScriptEditor::groupClicked(int g) {
  const std::vector<std::string> captions = groupCaptions();
  if (g < 0 || g >= static_cast<int>(captions.size())) return;
  for (size_t i = 0; i < commands_.size(); ++i)
    if (commands_[i].caption && commands_[i].keyword == captions[static_cast<size_t>(g)])
      selectedCommand_ = static_cast<int>(i);
}

bool ScriptEditor::insertCommand() {
  if (selectedCommand_ < 0 || selectedCommand_ >= static_cast<int>(commands_.size())) return false;
  return insert(commands_[static_cast<size_t>(selectedCommand_)].keyword);
}

bool ScriptEditor::insertControlCommand() {
  if (selectedControlCommand_ < 0 || selectedControlCommand_ >= static_cast<int>(controlCommands_.size()))
    return false;
  return insert(controlCommands_[static_cast<size_t>(selectedControlCommand_)].keyword);
}

bool ScriptEditor::insert(const std::string& keyword) {
  const TRunCmd& proto = sys_.CommandTable().findCmd(keyword);
  if (TCmdList::isUnknown(proto)) return false;
  std::unique_ptr<TRunCmd> c = proto.Klone();
  // The check looks at the script's last line, not at the insertion point. Example: a last line
  // with LoopDepth 0 and LoopDepthChange 0 refuses an end; one with LoopDepthChange 1 lets it in.
  if (c->LoopDepthChange < 0 && script_.Count() > 0) {
    // A block end needs an open block.
    const TRunCmd& last = script_.Items(script_.Count() - 1);
    if (last.LoopDepth == 0 && last.LoopDepthChange <= 0) return false;
  }
  // The edited script is the current one while the command's dialog runs, and again when the scope
  // ends.
  CurrentScriptScope current(sys_, script_);
  // An empty result means the dialog was left without a line; nothing is inserted.
  if (c->edit(dlg_).empty()) return false;
  const int at = script_.itemIndex();
  // The new line goes after the selected line, or at the end when nothing is selected or the last
  // line is.
  if (at < 0 || at == script_.Count() - 1)
    script_.Append(std::move(c));
  else
    script_.Insert(at + 1, std::move(c));
  return true;
}

void ScriptEditor::editLine(int i) {
  if (i <= 0) return;  // the start line has nothing to edit
  CurrentScriptScope current(sys_, script_);
  script_.editItem(i, dlg_);
}

void ScriptEditor::deleteSelected() {
  script_.deleteSelected();
  // Undo is offered only when the deletion left something in the shared undo buffer.
  undoEnabled_ = !sys_.UndoBuffer.empty();
}

void ScriptEditor::undoDelete() {
  if (!undoEnabled_) return;
  CurrentScriptScope current(sys_, script_);
  try {
    script_.Paste(sys_.UndoBuffer, true);
  } catch (const EConvertError& e) {
    showError(e);
  }
  // Cleared even after a failed paste: one deletion can be undone once.
  undoEnabled_ = false;
}

void ScriptEditor::enableDisable() { script_.EnableDisableSelected(); }

void ScriptEditor::copyLines() { script_.copySelected(); }

void ScriptEditor::pasteLines() {
  CurrentScriptScope current(sys_, script_);
  try {
    script_.Paste(sys_.CopyBuffer, false);
  } catch (const EConvertError& e) {
    showError(e);
  }
}

void ScriptEditor::renameRoot(const std::string& name) {
  // Only the main script names the program tree's root; a sub-program's editor leaves the tree as
  // it is.
  if (!isMain_) return;
  sys_.tree().root().text = name;
  sys_.tree().select(&sys_.tree().root());
}

void ScriptEditor::newFile() {
  TextAnswer ans = dlg_.lineEdit("Enter name of new Script File", "Noname");
  const std::string name = (ans.ok ? ans.text : std::string()) + ".prg";
  // A cancelled dialog or an empty name gives ".prg", which this test turns away before the script
  // is touched.
  if (name <= std::string(".prg")) return;
  fileNameLabel_ = name;
  renameRoot(name);
  script_.newFile(name);
}

void ScriptEditor::openFile() {
  std::optional<fs::path> chosen = dlg_.openScriptFile(sys_.ScriptFolder);
  if (!chosen) return;
  const std::string name = chosen->filename().string();
  std::error_code ec;
  const bool exists = fs::exists(*chosen, ec);
  // On an error nothing is changed: tree, label and script folder stay as they were.
  if (ec) {  // a name the file system does not take: the editor stays as it was
    dlg_.showError("Script \"" + name + "\" cannot be read: " + ec.message());
    return;
  }
  if (ProgramNode* sel = sys_.tree().selected()) sys_.tree().removeChildren(*sel);
  fileNameLabel_ = name;
  renameRoot(name);
  if (exists) {
    // The script folder moves to the chosen file's folder before the load, which is then given the
    // file name only.
    sys_.ScriptFolder = chosen->parent_path();
    CurrentScriptScope current(sys_, script_);
    try {
      script_.loadFromFile(name);
    } catch (const EScriptError& e) {
      showError(e);
    } catch (const EConvertError& e) {
      showError(e);
    }
  } else {
    // A name typed in the dialog for a file that does not exist starts an empty script under that
    // name.
    script_.newFile(name);
  }
}

void ScriptEditor::saveFile() {
  std::optional<fs::path> chosen = dlg_.saveScriptFile(sys_.ScriptFolder, script_.Fname);
  if (!chosen) return;
  const fs::path folder = chosen->parent_path();
  // An empty parent (a bare name) or the same folder keeps the script folder as it is.
  if (!folder.empty() && !sameFolder(folder, sys_.ScriptFolder)) {
    // Sub-programs are found in the script folder only.
    if (!isMain_) {
      dlg_.showError("Sub-programs are kept in the script folder " + sys_.ScriptFolder.string());
      return;
    }
    sys_.ScriptFolder = folder;
  }
  // The name is set before saveToFile(), which writes under Fname; after a failed write the script
  // keeps the new name.
  script_.Fname = chosen->filename().string();
  fileNameLabel_ = script_.Fname;
  try {
    script_.saveToFile();
  } catch (const EFileWriteError& e) {
    showError(e);
  }
}

void ScriptEditor::showCommentFile() {
  // The comment file shares the script's name with ".txt" in the script folder; a file that cannot
  // be read opens as an empty memo.
  const std::string name = fs::path(fs::path(script_.Fname)).replace_extension(".txt").string();
  const fs::path path = sys_.ScriptFolder / fs::path(name);
  std::vector<std::string> lines;
  std::string bytes;
  if (readWholeFile(path, bytes))
    for (const std::string& l : splitTextLines(bytes)) lines.push_back(decodeScriptText(l));
  MemoAnswer ans = dlg_.memo(name, lines, false);
  if (!ans.changed) return;
  std::string out;
  // Each line is written back encoded and ended with CR LF; nothing is written unless the user
  // changed the memo.
  for (const std::string& l : ans.lines) out += encodeScriptText(l) + "\r\n";
  try {
    writeFileAtomic(path, out);
  } catch (const EFileWriteError& e) {
    showError(e);
  }
}

void ScriptEditor::exportCommandList() {
  try {
    sys_.CommandTable().ExportToFile(false, sys_.ScriptFolder, dlg_);
  } catch (const EFileWriteError& e) {
    showError(e);
  }
}

void ScriptEditor::close() {
  if (script_.Fname.empty()) return;
  // The blocks are linked on every close of a named script, before the modified test.
  script_.LinkBeginEnd();
  if (!script_.modified()) {
    fileNameLabel_ = script_.Fname;
    return;
  }
  if (dlg_.askYesNo("Sript file " + script_.Fname + " not saved on disk! Save Script now?")) {
    try {
      script_.saveToFile();
      fileNameLabel_ = script_.Fname;
    } catch (const EFileWriteError& e) {
      showError(e);
      // A trailing "*" in the label marks a script whose changes are not on disk.
      fileNameLabel_ = script_.Fname + "*";
    }
  } else {
    fileNameLabel_ = script_.Fname + "*";
  }
}

void ScriptEditor::showError(const std::exception& e) { dlg_.showError(e.what()); }

}  // namespace zovo
