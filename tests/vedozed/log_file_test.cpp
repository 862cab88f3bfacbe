// The library log: line format, session banner, file switching, whole lines
// under concurrent writers, repeated lines counted, rotation.
#include "vedozed/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "log_capture.h"
#include "platform/clock.h"
#include "platform/text_format.h"

namespace vedozed {
namespace {

using test::LogCapture;

// The wall time of a local date and time (whatever the time zone).
zovo::Clock::WallTime localWall(int year, int month, int day, int h, int m, int s, int ms) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

std::string threadId() { return zovo::formatC("0x%08x", static_cast<unsigned>(::gettid())); }

TEST(LogFile, WritesTimeThreadAndTextWithAnEmptyLineBeforeCallLines) {
  zovo::FakeClock clock(zovo::FakeClock::Mode::AutoAdvance, localWall(2023, 3, 5, 7, 5, 9, 45));
  zovo::ScopedDefaultClock useClock(clock);
  LogCapture log;
  LogFile::instance().msg("plain");
  LogFile::instance().msg("[ getHnd ]", true);
  const std::vector<std::string> expected = {
      "(07:05:09,045) " + threadId() + " plain",
      "",
      "(07:05:09,045) " + threadId() + " [ getHnd ]",
  };
  EXPECT_EQ(log.lines(), expected);
}

TEST(LogFile, BannerNamesTheGermanWeekdayFromItsOwnTable) {
  struct Case {
    int day;
    const char* weekday;
  } cases[] = {{5, "Sonntag"}, {6, "Montag"}, {7, "Dienstag"}, {8, "Mittwoch"},
               {9, "Donnerstag"}, {10, "Freitag"}, {11, "Samstag"}};
  for (const Case& c : cases) {
    zovo::FakeClock clock(zovo::FakeClock::Mode::AutoAdvance, localWall(2023, 3, c.day, 7, 5, 9, 0));
    zovo::ScopedDefaultClock useClock(clock);
    EXPECT_EQ(LogFile::instance().getDate(), zovo::formatC("%s, %02d.03.2023 - 07:05:09", c.weekday, c.day));
  }
  zovo::FakeClock clock(zovo::FakeClock::Mode::AutoAdvance, localWall(2023, 3, 5, 7, 5, 9, 45));
  zovo::ScopedDefaultClock useClock(clock);
  LogCapture log;
  LogFile::instance().banner();
  EXPECT_EQ(log.lines().at(0), "(07:05:09,045) " + threadId() +
                                   " ##### [Sonntag, 05.03.2023 - 07:05:09] NEW LOGGING SESSION STARTED #####");
}

TEST(LogFile, AppendsToAnExistingFileAndJoinsDirectoryAndNameAsGiven) {
  zovo::test::TempDir dir;
  {
    std::ofstream old(dir / "Vimba.log");
    old << "old content\n";
  }
  const std::string folder = dir.path().string();
  ASSERT_TRUE(LogFile::instance().setFile((folder + "/").c_str(), "Vimba.log"));
  LogFile::instance().msg("new");
  // Without a trailing separator the file name joins the folder's name.
  ASSERT_TRUE(LogFile::instance().setFile(folder.c_str(), "-joined.log"));
  LogFile::instance().msg("joined");
  LogFile::instance().setFile("", "");

  std::ifstream in(dir / "Vimba.log");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "old content");
  EXPECT_EQ(LogCapture::stripPrefix(second), "new");
  std::ifstream joined(folder + "-joined.log");
  std::string line;
  ASSERT_TRUE(std::getline(joined, line));
  EXPECT_EQ(LogCapture::stripPrefix(line), "joined");
  std::filesystem::remove(folder + "-joined.log");
}

TEST(LogFile, EmptyNamesOrAMissingFolderSwitchLoggingOff) {
  LogCapture log;
  EXPECT_TRUE(LogFile::instance().active());
  EXPECT_FALSE(LogFile::instance().setFile("", "Vimba.log"));
  EXPECT_FALSE(LogFile::instance().active());
  LogFile::instance().msg("dropped");
  EXPECT_FALSE(LogFile::instance().setFile((log.dir().string() + "/no/such/folder/").c_str(), "Vimba.log"));
  EXPECT_FALSE(LogFile::instance().active());
  LogFile::instance().msg("dropped too");
  EXPECT_TRUE(log.lines().empty());
}

TEST(LogFile, LinesOfEightThreadsWritingAtOnceStayWhole) {
  LogCapture log;
  log.writeEveryLine();
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  {
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([t] {
        const std::string text = "writer " + std::to_string(t) + " " + std::string(200, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i) LogFile::instance().msg(text, i % 2 == 0);
      });
    }
  }
  static const std::regex whole(R"(^\(\d\d:\d\d:\d\d,\d{3}\) 0x[0-9a-f]{8} writer (\d) ([a-h]{200})$)");
  std::vector<int> counts(kThreads, 0);
  for (const std::string& line : log.lines()) {
    if (line.empty()) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    const int t = std::stoi(m[1]);
    EXPECT_EQ(m[2].str(), std::string(200, static_cast<char>('a' + t)));
    ++counts[t];
  }
  for (int c : counts) EXPECT_EQ(c, kLines);
}

// A line that comes again and again is written at the start of its run and
// then counted; the counts come once a minute in a summary; a line that
// comes now and then is written every time; a run ends after a quiet spell.
TEST(LogFile, RepeatedLinesAreCountedAndSummedUpOnceAMinute) {
  zovo::FakeClock clock(zovo::FakeClock::Mode::AutoAdvance, localWall(2023, 3, 5, 7, 0, 0, 0));
  zovo::ScopedDefaultClock useClock(clock);
  LogCapture log;
  LogFile& f = LogFile::instance();
  for (int frame = 1; frame <= 1200; ++frame) {  // a minute at 20 frames a second
    f.msg("[ getFrame ]", true);
    f.msg("ID: " + std::to_string(frame));
    f.msg("? POP_TRY OK (" + std::to_string(frame) + ")");
    if (frame % 400 == 0) f.msg("Set status byte extraction: active");  // every 20 s
    clock.advanceMs(50);
  }
  f.msg("[ stopAcquisition ]", true);
  const std::vector<std::string> texts = log.texts();
  const std::vector<std::string> expected = {
      "", "[ getFrame ]", "ID: 1", "? POP_TRY OK (1)", "", "[ getFrame ]", "ID: 2", "? POP_TRY OK (2)",
      "", "[ getFrame ]", "ID: 3", "? POP_TRY OK (3)", "", "[ getFrame ]", "ID: 4", "? POP_TRY OK (4)",
      "", "[ getFrame ]", "ID: 5", "? POP_TRY OK (5)",
      "Set status byte extraction: active", "Set status byte extraction: active", "Set status byte extraction: active",
      "Repeated lines of the last 60 s, counted instead of written: 1195 x \"? POP_TRY OK (#)\", "
      "1195 x \"ID: #\", 1195 x \"[ getFrame ]\"",
      "", "[ stopAcquisition ]"};
  EXPECT_EQ(texts, expected);

  // After a quiet spell the kind starts a new run, written again.
  clock.advance(zovo::RepeatedLines::Limits{}.quiet);
  f.msg("[ getFrame ]", true);
  EXPECT_EQ(log.texts().back(), "[ getFrame ]");
}

// A flood of one error is written a few times, then counted; the summary of
// the last counts goes into the file when it is closed.
TEST(LogFile, AFloodOfOneErrorIsCountedAndTheLastCountsReachTheFileAtItsEnd) {
  zovo::FakeClock clock;
  zovo::ScopedDefaultClock useClock(clock);
  LogCapture log;
  for (int i = 0; i < 100000; ++i) logMsg("Warning! Unable to acquire the current frame. Please try again!");
  EXPECT_EQ(log.lines().size(), 5u);
  LogFile::instance().flushSummary();
  EXPECT_EQ(log.texts().back(),
            "Repeated lines of the last 0 s, counted instead of written: 99995 x \"Warning! Unable to acquire the "
            "current frame. Please try again!\"");
  LogFile::instance().flushSummary();
  EXPECT_EQ(log.lines().size(), 6u) << "nothing new to sum up";
}

// At its size limit the file moves to "Vimba.log.1" (older parts one up,
// three kept) and the log goes on in a new file that says where it went on
// from.
TEST(LogFile, RotatesAtItsSizeAndKeepsThreeOlderParts) {
  LogCapture log;
  log.writeEveryLine();
  const std::string line(1000, 'x');
  const uint64_t linesPerFile = LogFile::kRotateBytes / 1000;
  for (uint64_t i = 0; i < 4 * linesPerFile + 10; ++i) LogFile::instance().msg(line + std::to_string(i % 10));
  const std::filesystem::path dir = log.dir();
  for (const char* name : {"Vimba.log", "Vimba.log.1", "Vimba.log.2", "Vimba.log.3"}) {
    ASSERT_TRUE(std::filesystem::exists(dir / name)) << name;
    EXPECT_LE(std::filesystem::file_size(dir / name), LogFile::kRotateBytes + 2000) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "Vimba.log.4"));
  EXPECT_EQ(log.texts().front(), "Continued from Vimba.log.1");
}

TEST(ExceptionLine, QuotesTheContextAndNamesFunctionFileAndLine) {
  EXPECT_EQ(exceptionLine("", "cameraOpen", "Vedozed", 120), "Exception in cameraOpen (Vedozed:120)");
  EXPECT_EQ(exceptionLine("mQueueFramePtr.clear()", "FrameObserver::clearFrameQueue", "FrameObserver", 120),
            "Exception 'mQueueFramePtr.clear()' in FrameObserver::clearFrameQueue (FrameObserver:120)");
}

}  // namespace
}  // namespace vedozed
