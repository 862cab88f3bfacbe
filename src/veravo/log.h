// The library's plain-text log: lines to standard output and to one file.
#pragma once

#include <atomic>
#include <charconv>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace veravo {

#ifdef VERAVO_NO_LOG
inline constexpr bool kLogging = false;
#else
inline constexpr bool kLogging = true;
#endif

/// The one log of the library. Lines carry no time stamp and no prefix; while
/// the log is closed nothing is written anywhere.
/// Thread context: any thread; each line arrives whole.
class LogFile {
 public:
  /// The instance, created on first use and destroyed (flushed, closed) at unload.
  static LogFile& instance();

  /// Closes the current file, then opens folder + name for appending and
  /// writes the banner stamped with `now`. Answers 0, or 1 when a text is
  /// empty or the file cannot be opened (the log then stays closed).
  uint8_t open(std::string_view folder, std::string_view name, std::time_t now);
  /// Flushes and closes; harmless when closed.
  void close();
  bool isOpen() const;
  /// Writes one line to standard output and to the file, flushing the file.
  void line(std::string_view text);

 private:
  LogFile() = default;
  void lineLocked(std::string_view text);

  mutable std::mutex mutex_;  // guards every field below
  std::string directory_;
  std::string fileName_;
  std::ofstream stream_;
  bool open_ = false;  // every line depends on it
};

/// "##### [Montag, 05.03.2024 - 14:03:07] NEW LOGGING SESSION STARTED ######"
/// for the local time `now`.
std::string logBanner(std::time_t now);

/// Real numbers in log lines: six decimals, "." whatever the locale.
std::string fixed6(double v);

namespace detail {
inline void appendPart(std::string& out, std::string_view s) { out += s; }
inline void appendPart(std::string& out, const char* s) { out += s ? s : ""; }
inline void appendPart(std::string& out, const std::string& s) { out += s; }
inline void appendPart(std::string& out, char c) { out += c; }
inline void appendPart(std::string& out, double v) { out += fixed6(v); }
inline void appendPart(std::string& out, float v) { out += fixed6(v); }
template <std::integral T>
void appendPart(std::string& out, T v) {
  // Integers in plain decimal; bytes too (never as characters).
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}
}  // namespace detail

/// The parts joined into one text: texts as they stand, integers in decimal,
/// reals with six decimals.
template <typename... Parts>
std::string joinText(const Parts&... parts) {
  std::string s;
  (detail::appendPart(s, parts), ...);
  return s;
}

/// One log line made of the parts; nothing is formatted while the log is
/// closed or in the build without logging.
template <typename... Parts>
void log(const Parts&... parts) {
  if constexpr (kLogging) {
    LogFile& l = LogFile::instance();
    if (l.isOpen()) l.line(joinText(parts...));
  }
}

/// Start and end of a detection job, for "processing time: N ms" lines. The
/// plant and leaf detections share it (a save times everything since the
/// last start of either), each under its own lock: the times are atomic.
class JobTimer {
 public:
  void start() { start_ = now(); }
  /// Stores the end time and logs the whole milliseconds since the start.
  void stopAndLog();

 private:
  static int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::atomic<int64_t> start_{now()};  // steady clock, nanoseconds
  std::atomic<int64_t> end_{start_.load()};
};

}  // namespace veravo
