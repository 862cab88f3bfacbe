// The library log: one process-wide text file of call lines and of what
// happens inside the calls, written whole line by line from every thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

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
  /// once; with blankLineBefore an empty line first.
  void msg(std::string_view text, bool blankLineBefore = false);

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
  void writeLine(const std::string& line);

  mutable std::mutex mutex_;  // guards every member below
  std::string directory_;
  std::string fileName_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;  // a write failed: no more lines until setFile
  std::atomic<bool> active_ = false;  // written under mutex_, read without it
};

/// Shorthand for LogFile::instance().msg(text).
inline void logMsg(std::string_view text) { LogFile::instance().msg(text); }

/// "Exception " ['context' ]"in " function " (" file ":" line ")".
std::string exceptionLine(std::string_view context, std::string_view function,
                          std::string_view file, uint32_t line);

}  // namespace vedozed
