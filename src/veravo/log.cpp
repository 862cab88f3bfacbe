// The library's plain-text log.
#include "log.h"

#include <cstdio>

namespace veravo {

// A function-local static is built on first use, and the language makes that first construction
// thread-safe, so every caller shares one LogFile.
LogFile& LogFile::instance() {
  static LogFile log;
  return log;
}

uint8_t LogFile::open(std::string_view folder, std::string_view name, std::time_t now) {
  std::lock_guard lock(mutex_);
  if (stream_.is_open()) {
    stream_.flush();
    stream_.close();
  }
  // Clears the error flags from an earlier failed write or open, so they do not carry over to the
  // new file.
  stream_.clear();
  // Marked closed before the checks, so any early return of 1 leaves the log closed.
  open_ = false;
  directory_ = folder;
  fileName_ = name;
  if (directory_.empty() || fileName_.empty()) return 1;
  // The path is a plain concatenation, so the folder must end in its own separator: "logs/" +
  // "run.txt" gives "logs/run.txt".
  stream_.open(directory_ + fileName_, std::ios::out | std::ios::app);
  if (!stream_.is_open()) return 1;
  open_ = true;
  // Uses lineLocked because mutex_ is already held, and std::mutex is not recursive.
  lineLocked(logBanner(now));
  return 0;
}

void LogFile::close() {
  std::lock_guard lock(mutex_);
  if (stream_.good() && stream_.is_open()) {
    stream_.flush();
    stream_.close();
  } else if (stream_.is_open()) {
    stream_.close();
  }
  stream_.clear();
  open_ = false;
}

bool LogFile::isOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void LogFile::line(std::string_view text) {
  std::lock_guard lock(mutex_);
  lineLocked(text);
}

// The caller must hold mutex_; the line goes to stdout first, then to the file.
void LogFile::lineLocked(std::string_view text) {
  if (!open_) return;
  std::string withEnd(text);
  withEnd += '\n';
  std::fwrite(withEnd.data(), 1, withEnd.size(), stdout);
  std::fflush(stdout);
  stream_.write(withEnd.data(), static_cast<std::streamsize>(withEnd.size()));
  stream_.flush();
}

std::string logBanner(std::time_t now) {
  static constexpr const char* kWeekdays[] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                              "Donnerstag", "Freitag", "Samstag"};
  std::tm t{};
  localtime_r(&now, &t);
  char date[64];
  // tm_wday runs 0..6 from Sunday, matching kWeekdays. tm_mon counts from 0 and tm_year from 1900,
  // hence the +1 and +1900.
  std::snprintf(date, sizeof date, "%s, %02d.%02d.%04d - %02d:%02d:%02d", kWeekdays[t.tm_wday % 7],
                t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return std::string("##### [") + date + "] NEW LOGGING SESSION STARTED ######";
}

std::string fixed6(double v) {
  char buf[400];
  // std::to_chars ignores the locale; 400 chars hold the fixed form of the largest double (309
  // digits plus 6 decimals).
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

void JobTimer::stopAndLog() {
  const int64_t end = now();
  end_ = end;
  if constexpr (kLogging) {
    // Truncation: 2,999,999 ns gives 2 ms.
    const long long ms = (end - start_.load()) / 1'000'000;  // whole milliseconds, truncated
    log("processing time: ", ms, "ms");
  }
}

}  // namespace veravo
