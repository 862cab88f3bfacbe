// Repeated lines counted instead of written, and the rotation of log files.
#include "platform/log_limit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>
#include <vector>

namespace zovo {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Appends to the whole path, so "app.log" with n=2 gives "app.log.2".
std::filesystem::path part(const std::filesystem::path& file, int n) {
  std::filesystem::path p = file;
  p += "." + std::to_string(n);
  return p;
}

// The length of the number at `i` ("0x" and hexadecimal digits, or decimal
// digits), 0 when none starts there.
size_t numberAt(std::string_view text, size_t i) {
  // "0x" counts only when a hex digit follows; in "0xg" the '0' is a one-digit decimal number.
  // Callers pass only i < text.size().
  if (text[i] == '0' && i + 2 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2])) {
    size_t end = i + 2;
    while (end < text.size() && isHex(text[end])) ++end;
    return end - i;
  }
  size_t end = i;
  while (end < text.size() && isDigit(text[end])) ++end;
  return end - i;
}

// What may stand between the numbers of one list: blanks and punctuation.
bool isSeparator(char c) { return c != '\0' && std::strchr(" ,;:()[]+-=<>/|.", c) != nullptr; }

}  // namespace

// A trace: "DATA: 0xC4 0x02" copies "DATA: ", reads 4 chars, skips ' ', reads 4 more, gives "DATA:
// #". Digits inside words are masked too: "v2" gives "v#".
std::string RepeatedLines::kindOf(std::string_view text) {
  std::string kind;
  kind.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = numberAt(text, i);
    if (n == 0) {
      kind += text[i++];
      continue;
    }
    // A list of numbers, however long, is one '#'.
    size_t end = i + n;
    for (;;) {
      size_t next = end;
      while (next < text.size() && isSeparator(text[next])) ++next;
      // The list ends when no separator follows, the text ends, or no number comes next.
      // Separators after the last number are copied as they stand: "1, 2, x" gives "#, x".
      if (next == end || next >= text.size() || (n = numberAt(text, next)) == 0) break;
      end = next + n;
    }
    kind += '#';
    i = end;
  }
  return kind;
}

bool RepeatedLines::take(std::string_view text, Duration now, std::string& summary) {
  summary.clear();
  // The first summary period counts from the first line, not from time zero.
  if (!started_) {
    started_ = true;
    lastSummary_ = now;
  }
  // While nothing is counted, lastSummary_ does not move. After a long calm the first counted line
  // makes a summary due on the very next call, covering the whole span.
  if (countedLines_ > 0 && now - lastSummary_ >= limits_.summaryPeriod) summary = summaryText(now);
  // Pruning comes before the lookup. forgetOld never drops kinds with counts, so the map may stay
  // at or above maxKinds.
  if (kinds_.size() >= limits_.maxKinds) forgetOld(now);
  Kind& k = kinds_[kindOf(text)];
  // A gap of at least quiet restarts the run: with burst 5 the sixth line is counted, but after
  // ten quiet minutes the kind is written again.
  if (k.run > 0 && now - k.lastSeen >= limits_.quiet) k.run = 0;
  k.lastSeen = now;
  if (k.run < limits_.burst) {
    ++k.run;
    return true;
  }
  ++k.counted;
  ++countedLines_;
  return false;
}

std::string RepeatedLines::flush(Duration now) { return countedLines_ > 0 ? summaryText(now) : std::string(); }

std::string RepeatedLines::summaryText(Duration now) {
  std::vector<std::pair<const std::string*, uint64_t>> counted;
  for (const auto& [kind, k] : kinds_)
    if (k.counted > 0) counted.emplace_back(&kind, k.counted);
  // Highest counts come first and ties are ordered by kind text, so the summary is deterministic.
  std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : *a.first < *b.first;
  });
  // The span is truncated to whole seconds.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - lastSummary_).count();
  std::string text = "Repeated lines of the last " + std::to_string(seconds) + " s, counted instead of written:";
  uint64_t rest = 0;
  for (size_t i = 0; i < counted.size(); ++i) {
    if (i < limits_.summaryKinds) {
      text += (i == 0 ? " " : ", ") + std::to_string(counted[i].second) + " x \"" + *counted[i].first + "\"";
    } else {
      rest += counted[i].second;
    }
  }
  if (counted.size() > limits_.summaryKinds)
    text += ", and " + std::to_string(rest) + " of " + std::to_string(counted.size() - limits_.summaryKinds) +
            " other kinds";
  // Counts are reset but runs are kept, so a flood that goes on is still counted after the
  // summary.
  for (auto& [kind, k] : kinds_) k.counted = 0;
  countedLines_ = 0;
  lastSummary_ = now;
  return text;
}

void RepeatedLines::forgetOld(Duration now) {
  // Kinds whose run is over go first, then any that has nothing to report.
  std::erase_if(kinds_, [&](const auto& e) { return e.second.counted == 0 && now - e.second.lastSeen >= limits_.quiet; });
  // Kinds with unreported counts are never dropped, so their counts reach the next summary.
  if (kinds_.size() >= limits_.maxKinds) std::erase_if(kinds_, [](const auto& e) { return e.second.counted == 0; });
}

// keep <= 0 only deletes the file. Otherwise the oldest part is deleted first and renames run from
// the highest number down, so no part is overwritten before it moves. With keep 3: remove .3, then
// .2 to .3, .1 to .2, file to .1. Missing parts only set ec.
void rotateLogFile(const std::filesystem::path& file, int keep) {
  std::error_code ec;
  if (keep <= 0) {
    std::filesystem::remove(file, ec);
    return;
  }
  std::filesystem::remove(part(file, keep), ec);
  for (int n = keep - 1; n >= 1; --n) std::filesystem::rename(part(file, n), part(file, n + 1), ec);
  std::filesystem::rename(file, part(file, 1), ec);
}

void removeLogFile(const std::filesystem::path& file, int keep) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
  // keep <= 0 deletes just the file itself.
  for (int n = 1; n <= keep; ++n) std::filesystem::remove(part(file, n), ec);
}

}  // namespace zovo
