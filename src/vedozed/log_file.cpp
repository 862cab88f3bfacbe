// The library log: one process-wide text file of call lines and of what
// happens inside the calls, written whole line by line from every thread.
#include "vedozed/log_file.h"

#include <unistd.h>

#include <chrono>
#include <ctime>

#include "platform/clock.h"
#include "platform/text_format.h"

namespace vedozed {

namespace {

struct LocalTime {
  std::tm tm{};
  int millis = 0;
};

LocalTime localNow() {
  const auto now = zovo::defaultClock().wallNow();
  const auto sinceEpoch = now.time_since_epoch();
  auto secs = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  LocalTime t;
  t.millis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - secs).count());
  const std::time_t tt = static_cast<std::time_t>(secs.count());
  localtime_r(&tt, &t.tm);
  return t;
}

}  // namespace

LogFile& LogFile::instance() {
  // Kept to the end of the process: threads of the camera system may still
  // write while static objects are destroyed. Every line is flushed, so
  // nothing is lost by not closing the file.
  static LogFile* const log = new LogFile;
  return *log;
}

LogFile::~LogFile() {
  if (file_) std::fclose(file_);
}

namespace {
std::chrono::nanoseconds monotonicNow() { return zovo::defaultClock().monotonic(); }
}  // namespace

bool LogFile::setFile(const char* directory, const char* fileName) {
  try {
    std::lock_guard lock(mutex_);
    if (file_) {
      // What was counted belongs to the file it was counted for.
      if (const std::string summary = repeats_.flush(monotonicNow()); !summary.empty() && active_)
        writeLine(formatLine(summary, false));
      std::fclose(file_);
      file_ = nullptr;
    }
    active_ = false;
    failed_ = false;
    repeats_ = zovo::RepeatedLines();
    directory_ = directory ? directory : "";
    fileName_ = fileName ? fileName : "";
    if (directory_.empty() || fileName_.empty()) return false;
    file_ = std::fopen((directory_ + fileName_).c_str(), "a");
    bytes_ = 0;
    if (file_ && std::fseek(file_, 0, SEEK_END) == 0) {
      const long size = std::ftell(file_);
      bytes_ = size > 0 ? static_cast<uint64_t>(size) : 0;
    }
    active_ = file_ != nullptr;
    return active_;
  } catch (...) {
    // Logging is off at this point, so the line goes nowhere; kept for the
    // same behaviour as every other guarded place.
    msg(exceptionLine("Log file could not be changed", "LogFile::setFile", "logfile", __LINE__));
    return false;
  }
}

std::string LogFile::formatLine(std::string_view text, bool blankLineBefore) const {
  const LocalTime t = localNow();
  std::string line = zovo::formatC("%s(%02d:%02d:%02d,%03d) 0x%08x ", blankLineBefore ? "\n" : "",
                                   t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec, t.millis,
                                   static_cast<unsigned>(::gettid()));
  line.append(text);
  line += '\n';
  return line;
}

void LogFile::writeLine(const std::string& line) {
  if (!active_ || failed_) return;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    failed_ = true;
    return;
  }
  bytes_ += line.size();
  if (bytes_ >= kRotateBytes) rotate();
}

void LogFile::rotate() {
  const std::string path = directory_ + fileName_;
  std::fclose(file_);
  zovo::rotateLogFile(path, kKeptParts);
  file_ = std::fopen(path.c_str(), "a");
  bytes_ = 0;
  if (!file_) {
    active_ = false;
    return;
  }
  writeLine(formatLine("Continued from " + fileName_ + ".1", false));
}

void LogFile::flushSummary() {
  if (!active()) return;
  try {
    std::lock_guard lock(mutex_);
    if (const std::string summary = repeats_.flush(monotonicNow()); !summary.empty())
      writeLine(formatLine(summary, false));
  } catch (...) {
  }
}

void LogFile::setCountRepeats(bool on) {
  std::lock_guard lock(mutex_);
  countRepeats_ = on;
}

void LogFile::msg(std::string_view text, bool blankLineBefore) {
  if (!active()) return;  // the line would be dropped anyway
  try {
    std::lock_guard lock(mutex_);
    std::string summary;
    const bool write = !countRepeats_ || repeats_.take(text, monotonicNow(), summary);
    if (!summary.empty()) writeLine(formatLine(summary, false));
    if (write) writeLine(formatLine(text, blankLineBefore));
  } catch (...) {
    try {
      const std::string line =
          formatLine(exceptionLine("Log message could not be written", "LogFile::msg", "logfile", __LINE__),
                     false);
      std::lock_guard lock(mutex_);
      writeLine(line);
    } catch (...) {
    }
  }
}

std::string LogFile::getDate() {
  try {
    const LocalTime t = localNow();
    return zovo::formatC("%s, %02d.%02d.%d - %02d:%02d:%02d", zovo::germanWeekday(t.tm.tm_wday),
                         t.tm.tm_mday, t.tm.tm_mon + 1, t.tm.tm_year + 1900, t.tm.tm_hour, t.tm.tm_min,
                         t.tm.tm_sec);
  } catch (...) {
    msg(exceptionLine("", "LogFile::getDate", "logfile", __LINE__));
    return {};
  }
}

void LogFile::banner() {
  msg("##### [" + getDate() + "] NEW LOGGING SESSION STARTED #####");
}

std::string exceptionLine(std::string_view context, std::string_view function, std::string_view file,
                          uint32_t line) {
  std::string text = "Exception ";
  if (!context.empty()) {
    text += '\'';
    text.append(context);
    text += "' ";
  }
  text += "in ";
  text.append(function);
  text += " (";
  text.append(file);
  text += ':';
  text += std::to_string(line);
  text += ')';
  return text;
}

}  // namespace vedozed
