// The time-stamped text log and the program log.
#include "model/text_log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/encoding.h"
#include "platform/message_log.h"
#include "platform/paths.h"
#include "platform/program_state.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

// "hh:nn:ss zzz" of a wall-clock instant in local time.
std::string stampOf(Clock::WallTime t) {
  // Milliseconds are padded to three digits, for example 10:00:00 120.
  const DateTimeParts p = decodeDateTime(wallToDateTime(t));
  return formatC("%02d:%02d:%02d %03d", p.hour, p.minute, p.second, p.msec);
}

}  // namespace

TLog::TLog(const std::filesystem::path& filename, bool flush, Clock& clock)
    : path_(filename), clock_(clock), doFlush_(flush) {
  // The error_code overload means a missing file does not throw; removing the old file makes "ab"
  // start empty, which matches bytes_ = 0.
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  file_ = std::fopen(path_.c_str(), "ab");
  if (!file_)
    throw EInOutError("Cannot create log file " + path_.string() + ": " + std::strerror(errno));
  const DateTimeParts p = decodeDateTime(wallToDateTime(clock_.wallNow()));
  // writeLine needs mu_ held. If the constructor throws, the destructor never runs, so the file
  // must be closed here.
  try {
    std::lock_guard lock(mu_);
    writeLine("");
    // The year is printed as two digits (year % 100).
    writeLine(formatC("Session created %02d.%02d.%02d %02d:%02d:%02d", p.day, p.month, p.year % 100,
                      p.hour, p.minute, p.second));
  } catch (...) {
    std::fclose(file_);
    throw;
  }
}

TLog::~TLog() {
  std::lock_guard lock(mu_);
  // Pending repeat counts are written before the closing line; failures are swallowed because a
  // destructor must not throw.
  if (const std::string summary = repeats_.flush(clock_.monotonic()); !summary.empty()) {
    try {
      writeLine(stampOf(clock_.wallNow()) + " " + summary);
    } catch (...) {
      // The file is closed below all the same.
    }
  }
  const DateTimeParts p = decodeDateTime(wallToDateTime(clock_.wallNow()));
  // This line bypasses writeLine: no Windows-1252 conversion, no byte count, no rotation, and any
  // write failure is ignored.
  const std::string line = formatC("%02d:%02d:%02d Session end\n", p.hour, p.minute, p.second);
  // file_ is null after a failed reopen in writeLine.
  if (!file_) return;  // lost when it was rotated
  std::fwrite(line.data(), 1, line.size(), file_);  // closed below whether or not this worked
  std::fclose(file_);
}

void TLog::writeLine(const std::string& line) {
  if (!file_) throw EInOutError("Cannot write log file " + path_.string() + ": it could not be created again");
  const std::string bytes = utf8ToCp1252(line) + '\n';
  // With doFlush_, a failed fflush also counts as a failed write.
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() &&
                  (!doFlush_ || std::fflush(file_) == 0);
  if (!ok) {
    const int err = errno;
    // Clears the error state so later writes can try again.
    std::clearerr(file_);
    throw EInOutError("Cannot write log file " + path_.string() + ": " + std::strerror(err));
  }
  bytes_ += bytes.size();
  // 8u << 20 is 8,388,608 bytes; the line that crosses the limit stays in the old file.
  if (bytes_ < kRotateBytes) return;
  // The full file becomes the first older part; the log goes on in a new one.
  std::fclose(file_);
  rotateLogFile(path_, kKeptParts);
  file_ = std::fopen(path_.c_str(), "ab");
  // Reset before the recursive call, so the "Continued" line counts toward the new file, far below
  // the limit, and cannot rotate again.
  bytes_ = 0;
  if (!file_) throw EInOutError("Cannot create log file " + path_.string() + ": " + std::strerror(errno));
  writeLine(stampOf(clock_.wallNow()) + " Continued from " + path_.filename().string() + ".1");
}

void TLog::emit(Clock::WallTime wall, Clock::Duration mono, const std::string& text) {
  std::string summary;
  // With counting off, every line is written. Otherwise repeats_.take decides, and may hand back a
  // summary that is written first with the same stamp.
  const bool write = !countRepeats_ || repeats_.take(text, mono, summary);
  const std::string stamp = stampOf(wall);
  if (!summary.empty()) writeLine(stamp + " " + summary);
  if (write) writeLine(stamp + " " + text);
}

void TLog::countRepeats(bool on) {
  std::lock_guard lock(mu_);
  countRepeats_ = on;
}

void TLog::print(std::string_view str) {
  // Times are read before the lock, so under contention a line can carry an earlier stamp than the
  // line written just before it.
  const Clock::WallTime wall = clock_.wallNow();
  const Clock::Duration mono = clock_.monotonic();
  std::lock_guard lock(mu_);
  emit(wall, mono, std::string(str));
}

void TLog::start(std::string_view str) {
  const Clock::WallTime wall = clock_.wallNow();
  const Clock::Duration mono = clock_.monotonic();
  std::lock_guard lock(mu_);
  proc_ = std::string(str);
  started_ = true;
  procStartMono_ = mono;
  emit(wall, mono, "start " + proc_);
}

void TLog::stop() {
  const Clock::WallTime wall = clock_.wallNow();
  const Clock::Duration mono = clock_.monotonic();
  std::lock_guard lock(mu_);
  // Without an earlier start, the duration is 0.
  const int64_t ms =
      started_ ? std::chrono::duration_cast<std::chrono::milliseconds>(mono - procStartMono_).count() : 0;
  // For example, 1250 ms prints "01 250" and 61005 ms prints "61 005".
  emit(wall, mono,
       "stop  " + proc_ + ", duration " +
           formatC("%02lld %03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000)));
}

// ---- the program log -------------------------------------------------------

namespace {

// The log switch and the open program log (a part of the program state).
struct ProgramLog {
  // Atomic, so loggingOn can be read from any thread without mu.
  std::atomic<bool> loggingOn{false};
  std::mutex mu;  // guards log
  std::unique_ptr<TLog> log;
};

ProgramLog& programLog() { return programPart<ProgramLog>(); }

}  // namespace

bool loggingOn() { return programLog().loggingOn.load(); }

void setLoggingOn(bool on) { programLog().loggingOn.store(on); }

void openProgramLog(Clock& clock) {
  if (!loggingOn()) return;
  closeProgramLog();  // the old log lets go of the file before it is replaced
  const std::filesystem::path file = logFolder() / "Zovozarad.log";
  removeLogFile(file, TLog::kKeptParts);  // the older parts of the last run's log
  // Built before taking p.mu; if it throws, the program log stays closed from the call above.
  auto log = std::make_unique<TLog>(file, false, clock);
  log->countRepeats(true);
  {
    ProgramLog& p = programLog();
    std::lock_guard lock(p.mu);
    p.log = std::move(log);
  }
  // The program's messages come into it.
  attachLogFile([](std::string_view line) { programLogPrint(line); });
}

void closeProgramLog() {
  // Detached first so that no message reaches the log being destroyed.
  attachLogFile(nullptr);
  std::unique_ptr<TLog> log;
  {
    ProgramLog& p = programLog();
    std::lock_guard lock(p.mu);
    // Moved out under the lock and destroyed when the function returns, after p.mu is released;
    // the destructor then writes the closing line.
    log = std::move(p.log);
  }
}

void programLogPrint(std::string_view str) {
  if (!loggingOn()) return;
  ProgramLog& p = programLog();
  std::lock_guard lock(p.mu);
  // p.mu is held across the call, so closeProgramLog cannot destroy the log mid-print.
  if (p.log) p.log->print(str);
}

void programLogStart(std::string_view str) {
  if (!loggingOn()) return;
  ProgramLog& p = programLog();
  std::lock_guard lock(p.mu);
  if (p.log) p.log->start(str);
}

void programLogStop() {
  if (!loggingOn()) return;
  ProgramLog& p = programLog();
  std::lock_guard lock(p.mu);
  if (p.log) p.log->stop();
}

}  // namespace zovo
