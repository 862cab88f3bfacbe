// The folding of repeated log lines: a line that repeats is written the
// first few times and then counted, the counts come in a summary line at a
// time bound and at the end, and different lines keep their order.
#include "platform/log_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

using namespace zovo;
using namespace std::chrono_literals;

namespace {

// A log that keeps what RepeatedLines lets through: the written lines and
// the summaries, in order.
struct FoldedLog {
  RepeatedLines repeats;
  std::vector<std::string> lines;
  void add(const std::string& text, std::chrono::seconds at) {
    std::string summary;
    const bool write = repeats.take(text, at, summary);
    if (!summary.empty()) lines.push_back(summary);
    if (write) lines.push_back(text);
  }
  void end(std::chrono::seconds at) {
    if (std::string summary = repeats.flush(at); !summary.empty()) lines.push_back(summary);
  }
};

const int kBurst = RepeatedLines::Limits{}.burst;

}  // namespace

// A number, or a list of numbers of any length, is one '#'.
TEST(RepeatedLines, ANumberOrAListOfNumbersIsOneMark) {
  const std::pair<const char*, const char*> cases[] = {
      {"ID: 17", "ID: #"},
      {"? POP_TRY OK (1207)", "? POP_TRY OK (#)"},
      {"! checking (82+1=>83): 83 (0x08), 84 (0x48), ", "! checking (#), "},
      {"! checking (320+1=>321): 321 (0x08), 322 (0x48), 323 (0x08), 324 (0x48), ", "! checking (#), "},
      {"DATA: 0xC4 0x02 ", "DATA: # "},
      {"BUFFER: 0x7C 0x8B 0x09 0x4C 0x48 0x7C", "BUFFER: #"},
      {"! Selecting status byte 0 (id: 2 ts: 4726000000 | diff: 1000000 = 1.000000ms)",
       "! Selecting status byte # (id: # ts: # | diff: #ms)"},
      {"Set status byte extraction: active", "Set status byte extraction: active"},
      {"Frame 7.", "Frame #."},
  };
  for (const auto& [text, kind] : cases) EXPECT_EQ(RepeatedLines::kindOf(text), kind) << text;
}

// The status checks of a backlog of any length are one line that repeats:
// written the first few times, then counted; the count comes at the end,
// and a line of another kind keeps its place.
TEST(RepeatedLines, StatusChecksOfAnyLengthAreCountedAsOneLine) {
  FoldedLog log;
  std::vector<std::string> expected;
  for (int n = 1; n <= 40; ++n) {
    std::string line = "! checking (" + std::to_string(n) + "+1=>" + std::to_string(n + 1) + "): ";
    for (int k = 0; k < n % 7 + 1; ++k) line += std::to_string(n + 1 + k) + " (0x48), ";
    log.add(line, 1s);
    if (n <= kBurst) expected.push_back(line);
    if (n == 20) log.add("[ stopAcquisition ]", 1s), expected.push_back("[ stopAcquisition ]");
  }
  log.end(3s);
  expected.push_back("Repeated lines of the last 2 s, counted instead of written: " + std::to_string(40 - kBurst) +
                     " x \"! checking (#), \"");
  EXPECT_EQ(log.lines, expected);

  FoldedLog once;
  once.add("once", 0s);
  once.end(5s);
  EXPECT_EQ(once.lines, std::vector<std::string>{"once"}) << "nothing counted, no summary";
}

// A measurement's lines come again at its periods, a pulse's every 10 s and
// a save's every 2 minutes: written at the first few periods, then counted,
// their counts once a minute; after a break longer than the quiet time a
// line is written again.
TEST(RepeatedLines, LinesOfEveryPulseAndEverySaveStayFoldedAndAreCountedOnceAMinute) {
  FoldedLog log;
  for (int s = 0; s < 20 * 60; s += 10) {
    log.add("DATA: 0xC4 0x02", std::chrono::seconds(s));
    if (s % 120 == 0) log.add("[ startAcquisition ]", std::chrono::seconds(s));
  }
  int pulses = 0, saves = 0, summaries = 0;
  for (const std::string& line : log.lines) {
    pulses += line == "DATA: 0xC4 0x02";
    saves += line == "[ startAcquisition ]";
    summaries += line.rfind("Repeated lines of the last 60 s, counted instead of written: ", 0) == 0;
  }
  EXPECT_EQ(pulses, kBurst);
  EXPECT_EQ(saves, kBurst);
  EXPECT_EQ(summaries, 20 - 1) << "a summary a minute, with the line after it";
  EXPECT_EQ(log.lines.size(), size_t(pulses + saves + summaries));

  const auto quiet = std::chrono::duration_cast<std::chrono::seconds>(RepeatedLines::Limits{}.quiet);
  log.lines.clear();
  log.add("DATA: 0xC4 0x02", 20min + quiet);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines.back(), "DATA: 0xC4 0x02") << "written again after the break";
}
