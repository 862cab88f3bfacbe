// Repeated lines counted instead of written, and the rotation of log files.
#include "platform/log_limit.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace zovo {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::filesystem::path part(const std::filesystem::path& file, int n) {
  std::filesystem::path p = file;
  p += "." + std::to_string(n);
  return p;
}

}  // namespace

std::string RepeatedLines::kindOf(std::string_view text) {
  std::string kind;
  kind.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '0' && i + 2 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2])) {
      kind += "0x#";
      for (i += 2; i < text.size() && isHex(text[i]); ++i) {
      }
    } else if (isDigit(text[i])) {
      kind += '#';
      while (i < text.size() && isDigit(text[i])) ++i;
    } else {
      kind += text[i++];
    }
  }
  return kind;
}

bool RepeatedLines::take(std::string_view text, Duration now, std::string& summary) {
  summary.clear();
  if (!started_) {
    started_ = true;
    lastSummary_ = now;
  }
  if (countedLines_ > 0 && now - lastSummary_ >= limits_.summaryPeriod) summary = summaryText(now);
  if (kinds_.size() >= limits_.maxKinds) forgetOld(now);
  Kind& k = kinds_[kindOf(text)];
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
  std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : *a.first < *b.first;
  });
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
  for (auto& [kind, k] : kinds_) k.counted = 0;
  countedLines_ = 0;
  lastSummary_ = now;
  return text;
}

void RepeatedLines::forgetOld(Duration now) {
  // Kinds whose run is over go first, then any that has nothing to report.
  std::erase_if(kinds_, [&](const auto& e) { return e.second.counted == 0 && now - e.second.lastSeen >= limits_.quiet; });
  if (kinds_.size() >= limits_.maxKinds) std::erase_if(kinds_, [](const auto& e) { return e.second.counted == 0; });
}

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
  for (int n = 1; n <= keep; ++n) std::filesystem::remove(part(file, n), ec);
}

}  // namespace zovo
