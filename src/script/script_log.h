// "script.log": the run log, appended to at every run.
//
//     (empty line)
//     Session created 01.01.10 10:00:00
//     10:00:10   100   100   TimeStep(s) =
//     10:00:11   110   10   Yield
//     10:00:12   118   8   Yield refused: Measure is off: no record was made
//     10:00:13   126   8   Save Vuv File = failed: Cannot write file ...: File name too long
//     10:00:13   126   Script end
//     Script duration 120
//
//     Session created 01.01.10 10:05:00
//     10:05:00   Start refused: Measure is off: the script does not run
//
// Times of day are local wall time; the numbers count tenths of a second.
// Texts are written in Windows-1252 with CR LF line ends. At 8 MB the file
// moves to "script.log.1" (three older parts kept) and the log goes on in a
// new one, also in the middle of a run ("Continued from script.log.1").
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/clock.h"

namespace zovo {

/// The fixed name of the run log (in the program's log folder).
inline constexpr const char* kScriptLogName = "script.log";

class ScriptLog {
 public:
  /// Opens (or creates) the log and writes its session header; a file that
  /// has reached the size is rotated first. Answers false, without a
  /// message, when that fails.
  bool open(const std::filesystem::path& path, const Clock& clock);
  ~ScriptLog();

  bool isOpen() const { return file_ != nullptr; }
  /// One executed line: time, elapsed tenths, tenths since the previous
  /// log line, keyword (and, for a line refused or one whose error ended
  /// the run, why). A write error closes the log.
  void line(uint32_t elapsedTenths, uint32_t sincePrevious, const std::string& keyword);
  /// The two end lines; then the log is closed.
  void end(uint32_t elapsedTenths, uint32_t runTenths);
  /// A run that did not start: the time and why ("Start refused: ...");
  /// then the log is closed.
  void startRefused(const std::string& why);

 private:
  void write(const std::string& text);
  void rotate();
  std::filesystem::path path_;
  const Clock* clock_ = nullptr;
  std::FILE* file_ = nullptr;
  uintmax_t bytes_ = 0;
};

}  // namespace zovo
