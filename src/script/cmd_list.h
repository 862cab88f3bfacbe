// TCmdList: a list of commands searched by keyword. It serves as the
// command table (one prototype per keyword) and, through Tuserscript, as a
// script.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/run_cmd.h"

namespace zovo {

class ScriptDialogs;

class TCmdList {
 public:
  TCmdList() = default;
  virtual ~TCmdList();
  TCmdList(const TCmdList&) = delete;
  TCmdList& operator=(const TCmdList&) = delete;

  /// The index of the last match; the next search starts behind it.
  int SearchIndex = -1;

  int Count() const { return static_cast<int>(items_.size()); }
  TRunCmd& Items(int i) { return *items_.at(static_cast<size_t>(i)); }
  const TRunCmd& Items(int i) const { return *items_.at(static_cast<size_t>(i)); }
  /// Adds a prototype at the end (the command table).
  void Add(std::unique_ptr<TRunCmd> cmd);

  /// The prototype of a line or keyword. The key is the text before the
  /// first "|" (the whole text without one). The start line's key answers
  /// DummyCommand. Otherwise the search goes round once, starting behind
  /// the last match: an entry matches when its keyword equals the key, or
  /// the key followed by one blank, or when its alias equals the key. No
  /// match answers UnknownCommand. Comparisons are exact.
  const TRunCmd& findCmd(std::string_view lineOrKey);

  /// Runs one command for a remote caller on the caller's thread: a clone of
  /// the keyword's prototype takes `param` and runs when it is remoteable.
  /// Throws what loading the parameter or running it throws.
  void ExtCommand(const std::string& keyword, const std::string& param, RunContext& ctx);

  /// One line per entry, each ended by CR LF: the keyword, a blank and the
  /// valid parameters; `onlyRemoteCmd` leaves out what a remote caller may
  /// not run.
  std::string ExportToString(bool onlyRemoteCmd) const;
  /// Writes ExportToString to "Command List.txt" in `folder` (when the list
  /// has entries), then tells the user so. Throws EFileWriteError.
  void ExportToFile(bool onlyRemoteCmd, const std::filesystem::path& folder, ScriptDialogs& dlg) const;

  /// The list's singletons: the start line "-- Program Start -- ", the
  /// placeholder of unknown keywords (red) and the dummy entry.
  static const TRunCmd& ProgramStartCaption();
  static const TRunCmd& UnknownCommand();
  static const TRunCmd& DummyCommand();
  /// Whether findCmd answered the unknown-keyword placeholder.
  static bool isUnknown(const TRunCmd& c) { return &c == &UnknownCommand(); }

 protected:
  std::vector<std::unique_ptr<TRunCmd>> items_;
};

/// The file name of the command-list export.
inline constexpr const char* kCommandListFile = "Command List.txt";

}  // namespace zovo
