// TLog: the program's time-stamped plain-text log, and the program-wide log
// switch with its one log.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/date_hex.h"
#include "platform/clock.h"
#include "platform/log_limit.h"

namespace zovo {

/// A log file that cannot be created or written ("Cannot create log file
/// <path>: <reason>").
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One log file:
///
///     (empty line)
///     Session created 01.01.10 10:00:00
///     10:00:00 120 Frame 17
///     10:00:01 000 start FvFm
///     10:00:02 250 stop  FvFm, duration 01 250
///     10:00:03 Session end
///
/// Times are local wall time from the clock; durations are measured on the
/// monotonic clock and show total seconds (at least two digits) and
/// milliseconds. Texts are UTF-8 and written in Windows-1252. Every line is
/// written whole under one lock, so any thread may call print, start and stop.
///
/// The file is rotated when it reaches kRotateBytes ("<name>.1", older parts
/// one up, kKeptParts kept; the new file begins with "Continued from
/// <name>.1"). With countRepeats, a line that comes again and again (a
/// frame's) is written at the start of its run and then counted, the counts
/// going into a summary line at most once a minute (see RepeatedLines).
class TLog {
 public:
  /// Replaces the file with a new one and writes the header; `flush` makes
  /// every line reach the file before its call returns. Throws EInOutError
  /// when the file cannot be created or the header not written.
  TLog(const std::filesystem::path& filename, bool flush, Clock& clock = defaultClock());
  /// Writes "hh:nn:ss Session end" and closes the file (also when that
  /// line cannot be written).
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  /// "hh:nn:ss zzz text". Throws EInOutError when the line cannot be written.
  void print(std::string_view str);
  /// Remembers the time and the text; "hh:nn:ss zzz start text".
  void start(std::string_view str);
  /// "hh:nn:ss zzz stop  text, duration ss zzz", measured from the last
  /// start (without one: an empty text and "00 000").
  void stop();

  const std::filesystem::path& fileName() const { return path_; }

  /// Counts repeated lines instead of writing them (off at construction).
  void countRepeats(bool on);

  static constexpr uintmax_t kRotateBytes = 8u << 20;
  static constexpr int kKeptParts = 3;

 private:
  void writeLine(const std::string& line);  // caller holds mu_
  /// A time-stamped line, or its count (caller holds mu_).
  void emit(Clock::WallTime wall, Clock::Duration mono, const std::string& text);

  std::filesystem::path path_;
  Clock& clock_;
  bool doFlush_;
  std::mutex mu_;  // guards file_ and the fields below
  std::FILE* file_ = nullptr;
  std::string proc_;  // the text of the last start
  bool started_ = false;
  Clock::Duration procStartMono_{};
  uintmax_t bytes_ = 0;
  bool countRepeats_ = false;
  RepeatedLines repeats_;
};

/// The program's log switch; off at start, and nothing in the program turns
/// it on (tests and diagnostics do through setLoggingOn). Any thread.
bool loggingOn();
void setLoggingOn(bool on);

/// Opens the program log "Zovozarad.log" in the log folder (without flushing
/// after each line, counting repeated lines), replacing an open one and the
/// older parts of the last, and attaches it to the program's messages
/// (platform/message_log.h); does nothing while logging is off. Throws
/// EInOutError. Main thread.
void openProgramLog(Clock& clock = defaultClock());
/// Closes the program log (closing line); nothing when none is open.
void closeProgramLog();
/// print, start and stop of the program log; each does nothing while logging
/// is off or no log is open. Any thread.
void programLogPrint(std::string_view str);
void programLogStart(std::string_view str);
void programLogStop();

}  // namespace zovo
