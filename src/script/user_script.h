// Tuserscript: one script (*.prg) with its lines, the state of the editor
// list that shows them (texts, selection, current line), its schedule and
// the link back to a calling script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/atomic_int.h"
#include "script/cmd_list.h"

namespace zovo {

class ScriptDialogs;
class ScriptSystem;
struct ProgramNode;

/// A line as a list shows it.
struct ListLine {
  std::string text;    ///< the depth string and the list entry
  uint32_t color = 0;  ///< the command's colour
  bool enabled = true;
  bool bold = false;   ///< line 0 and call lines
};

/// Lines are edited on the GUI thread; the editor is modal and closed
/// before a run starts, so the script thread reads them without a lock.
/// The schedule fields are atomic: both threads move them.
/// Invariant: line 0 is the start line; every line's list text is the
/// depth string of its LoopDepth followed by its Listentry.
class Tuserscript : public TCmdList {
 public:
  explicit Tuserscript(ScriptSystem& system);

  int Undo_Index = 0;
  static constexpr const char* DepthChars = "| ";
  std::string Fname;             ///< file name with extension, without folder
  AtomicInt exe_Index{1};        ///< the next line to run
  AtomicInt exe_SystemSec{0};    ///< seconds since the script's Reset
  AtomicInt exe_StartSec{0};     ///< the Reset, in whole seconds of the tick clock
  ProgramNode* ReturnTreeNode = nullptr;
  Tuserscript* ReturnUserscript;  ///< the calling script; the main script points to itself

  // ---- The editor list's state ----
  std::string listText(int i) const;
  std::vector<ListLine> listLines() const;
  int itemIndex() const { return itemIndex_; }
  bool selected(int i) const;
  void setSelected(int i, bool on);
  /// Makes line i the current line and the only selected one.
  void selectOnly(int i);
  /// Makes line i the current line; the selection stays.
  void setItemIndex(int i) { itemIndex_ = i >= 0 && i < Count() ? i : -1; }

  // ---- Editing ----
  /// Adds a command at the end, at the depth its predecessor gives it; it
  /// becomes the current line.
  void Append(std::unique_ptr<TRunCmd> cmd);
  /// Inserts a command at `index`; a block begin indents the lines after
  /// it, a block end outdents them. It becomes the current line.
  void Insert(int index, std::unique_ptr<TRunCmd> cmd);
  static std::string DepthString(int depth);
  void AddDepthString(int start);
  void DeleteDepthString(int start);
  void ClearDepthStrings();
  /// Re-edits line i with its dialog.
  void editItem(int i, ScriptDialogs& dlg);
  /// Deletes the selected lines (never line 0) into the undo buffer.
  void deleteSelected();
  /// Flips the selected lines' Enabled; a block begin and its end follow
  /// each other.
  void EnableDisableSelected();
  /// The selected lines' script lines into the copy buffer.
  void copySelected();
  /// Pastes script lines behind the current line, up to the first empty
  /// one. The undo buffer goes back behind the line before the lowest
  /// deleted line. Throws EConvertError for a line whose number does not
  /// convert (the lines before it stay).
  void Paste(const std::vector<std::string>& buffer, bool fromUndoBuffer);
  void Clear();

  // ---- File ----
  /// Empties the script to its start line under a new name.
  void newFile(const std::string& name);
  /// Reads the script folder's file of that name: one line per command,
  /// unknown keywords kept as placeholders, sub-programs loaded. Throws
  /// EScriptError when the file cannot be read (the script then holds only
  /// its start line) and EConvertError for a number that does not convert
  /// (the lines before it stay). loadLine() tells the file line read last,
  /// refusedCalls() the calls of the file that hold no program.
  void loadFromFile(const std::string& name);
  /// The line of the file (from 1) that the last loadFromFile read last:
  /// the line that failed when it threw.
  int loadLine() const { return loadLine_; }
  /// The calls that the last loadFromFile refused (a sub-program missing or
  /// calling back into its callers), as "Line <n>: <line>".
  const std::vector<std::string>& refusedCalls() const { return refusedCalls_; }
  /// The number of the line at `i` as a message names it: its file line
  /// when it was read from the file, else its place in the saved script.
  int lineNumber(int i) const;
  /// Writes the lines to the script folder under Fname (when the script has
  /// lines and a name), through a temporary file. Throws EFileWriteError.
  void saveToFile() const;
  /// The script lines, start line first.
  std::vector<std::string> saveLines() const;
  /// The file's bytes: every line in Windows-1252, each ended by CR LF.
  std::string fileBytes() const;
  /// False only when the file exists and holds exactly these lines.
  bool modified() const;

  // ---- Blocks and schedule ----
  /// Pairs every block end with the nearest unpaired begin before it.
  void LinkBeginEnd();
  /// A line's time is the sum of the enabled time steps before it.
  void calcExeTimes();
  int TotalTime() const;
  void shiftTimes(int seconds);
  void setTime(int i, int t);
  int getTime(int i) const;
  int getDuration(int i) const;
  /// Starts the schedule now: times computed, block counters 0, line 1 next.
  void Reset();

  ScriptSystem& system() const { return system_; }

 private:
  int loadLine_ = 0;
  std::vector<std::string> refusedCalls_;
  void insertLine(int index, std::unique_ptr<TRunCmd> cmd);
  void removeLine(int index);
  int depthFor(int index, const TRunCmd& cmd) const;

  ScriptSystem& system_;
  std::vector<bool> selected_;  ///< parallel to the lines
  int itemIndex_ = -1;
};

}  // namespace zovo
