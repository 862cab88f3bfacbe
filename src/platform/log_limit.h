// What keeps a text log small while it runs for hours: repeated lines are
// counted instead of written, the counts go into a summary line now and then,
// and the file is rotated at a size with a few older parts kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zovo {

/// Decides which lines of a log are written: a line that repeats is folded
/// into its first few and a count, as system loggers do. A line's kind is its
/// text with every number and list of numbers masked ("ID: 17" and "ID: 18"
/// are one kind, and so are "DATA: 0xC4 0x02" and "DATA: 0x09"). A kind
/// is written the first `burst` times of a run and counted after that; a run
/// ends when the kind has not come for `quiet`. So a line of every frame, of
/// every call, of every pulse or of every save is written when it first
/// comes and again only after a break in which it did not come, a flood of
/// the same error is counted, and different kinds keep their order. The
/// counts are reported in one summary line at most every `summaryPeriod`
/// (with the next line after it) and at the end (flush). Not thread-safe:
/// the log calls it under its own lock.
class RepeatedLines {
 public:
  using Duration = std::chrono::nanoseconds;

  struct Limits {
    int burst = 5;
    /// Longer than the periods of a measurement (a pulse every few seconds,
    /// a save every few minutes), whose lines would else be written anew at
    /// each period.
    Duration quiet = std::chrono::minutes(10);
    Duration summaryPeriod = std::chrono::seconds(60);
    size_t summaryKinds = 16;  ///< kinds named in a summary; the rest are added up
    size_t maxKinds = 1000;    ///< kinds remembered (a kind forgotten starts afresh)
  };

  RepeatedLines() = default;
  explicit RepeatedLines(Limits limits) : limits_(limits) {}

  /// Whether the line with this text, at monotonic time `now`, is written.
  /// When a summary is due, `summary` receives its text (without time or
  /// line end), to be written before the line; else it is left empty.
  bool take(std::string_view text, Duration now, std::string& summary);
  /// The summary of what was counted and not yet reported ("" when
  /// nothing), for the end of a file.
  std::string flush(Duration now);

  /// The kind of a text: a number (decimal digits, or "0x" and hexadecimal
  /// digits), or a list of numbers with only blanks and punctuation between
  /// them, however long, becomes one '#'.
  static std::string kindOf(std::string_view text);

 private:
  struct Kind {
    Duration lastSeen{};
    int run = 0;            // lines of the current run
    uint64_t counted = 0;   // not written since the last summary
  };
  std::string summaryText(Duration now);
  void forgetOld(Duration now);

  Limits limits_;
  std::unordered_map<std::string, Kind> kinds_;
  uint64_t countedLines_ = 0;  // sum of the kinds' counts
  Duration lastSummary_{};
  bool started_ = false;
};

/// The size at which a log file is rotated, and the older parts kept: the
/// same for every log of the program.
inline constexpr uintmax_t kLogRotateBytes = 8u << 20;
inline constexpr int kLogKeptParts = 3;

/// Moves `file` to "<file>.1", an older "<file>.1" to "<file>.2" and so on,
/// keeping `keep` older parts (the oldest is deleted). Errors are ignored:
/// a log that cannot rotate writes on.
void rotateLogFile(const std::filesystem::path& file, int keep);

/// Deletes `file` and its older parts "<file>.1" .. "<file>.<keep>".
void removeLogFile(const std::filesystem::path& file, int keep);

}  // namespace zovo
