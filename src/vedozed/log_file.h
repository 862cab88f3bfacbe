// The library log: one process-wide text file of call lines and of what
// happens inside the calls, written whole line by line from every thread.
// It stays small however long the library runs: a line that comes again and
// again (every frame's, every poll's) is written at the start of its run and
// then counted, the counts go into a summary line at most once a minute, and
// the file is rotated at a size, with a few older parts kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/log_limit.h"

namespace vedozed {

/// The process-wide log. Lines are formatted and dropped until setFile has
/// opened a file. Any thread; the log mutex is the innermost lock of the
/// library and is held only while one line is formatted and written.
class LogFile {
 public:
  /// The one instance, created on first use (race-free) and kept to the end
  /// of the process.
  static LogFile& instance();

  /// Closes the current file and opens directory + fileName for appending
  /// (the texts are joined as they are). False, with logging off, when a text
  /// is empty or the file cannot be opened.
  bool setFile(const char* directory, const char* fileName);

  /// Writes "(hh:mm:ss,mmm) 0x<thread id> text" and a line end, flushed at
  /// once; with blankLineBefore an empty line first. A repeated line is
  /// counted instead (see RepeatedLines).
  void msg(std::string_view text, bool blankLineBefore = false);

  /// Writes the summary of the lines counted and not yet reported.
  void flushSummary();

  /// Whether repeated lines are counted instead of written (on by default;
  /// off, every line is written, as the tests of the single lines read them).
  void setCountRepeats(bool on);

  /// The file is rotated when it reaches this size; this many older parts
  /// ("Vimba.log.1" ...) are kept.
  static constexpr uint64_t kRotateBytes = 8u << 20;
  static constexpr int kKeptParts = 3;

  /// "<German weekday>, DD.MM.YYYY - hh:mm:ss" of the local time now.
  std::string getDate();

  /// The session banner line.
  void banner();

  /// Whether a file is open for writing.
  bool active() const { return active_.load(std::memory_order_relaxed); }

  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

 private:
  LogFile() = default;
  ~LogFile();
  std::string formatLine(std::string_view text, bool blankLineBefore) const;
  void writeLine(const std::string& line);  // caller holds mutex_
  void rotate();                            // caller holds mutex_

  mutable std::mutex mutex_;  // guards every member below
  std::string directory_;
  std::string fileName_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;  // a write failed: no more lines until setFile
  uint64_t bytes_ = 0;   // size of the open file
  bool countRepeats_ = true;
  zovo::RepeatedLines repeats_;
  std::atomic<bool> active_ = false;  // written under mutex_, read without it
};

/// Shorthand for LogFile::instance().msg(text).
inline void logMsg(std::string_view text) { LogFile::instance().msg(text); }

/// "Exception " ['context' ]"in " function " (" file ":" line ")".
std::string exceptionLine(std::string_view context, std::string_view function,
                          std::string_view file, uint32_t line);

}  // namespace vedozed
