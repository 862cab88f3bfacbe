// The text log and the program log switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "model/text_log.h"
#include "platform/message_log.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

// Reads in binary so that CR bytes and single-byte encoded characters come back exactly as
// written.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// getline splits on LF only. An empty first line gives an empty entry, and a final LF adds no
// extra one.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A fake clock whose local wall time reads 10:00:00.000 on 01.01.10, whatever
// the machine's time zone.
class LogTest : public ::testing::Test {
 protected:
  // mktime reads the fields as local time, so the clock shows 10:00 in any time zone. tm_isdst =
  // -1 lets mktime work out daylight saving itself, so the hour is not moved by one.
  void SetUp() override {
    std::tm tm{};
    tm.tm_year = 110;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_hour = 10;
    tm.tm_isdst = -1;
    clock_.setWall(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
  }
  FakeClock clock_;
  test::TempDir dir_;
};

// The old contents are gone from the result, so opening the log replaces the file. It starts with
// an empty line and a "Session created" line.
TEST_F(LogTest, LinesHaveTheirExactFormats) {
  const auto path = dir_ / "run.log";
  {
    std::ofstream(path) << "old contents\n";
    TLog log(path, false, clock_);
    clock_.advanceMs(120);
    log.print("Frame 17");
    // 120 + 880 ms makes 1000 ms, so the start line reads 10:00:01 000.
    clock_.advanceMs(880);
    log.start("FvFm");
    clock_.advanceMs(1250);
    // The duration has seconds and milliseconds: 1250 ms prints as "01 250". Note the two spaces
    // after "stop".
    log.stop();
    clock_.advanceMs(63950);
    // 1250 + 63950 = 65200 ms after the start. This prints as "65 200", and seconds are not
    // carried into minutes.
    log.stop();  // each stop measures from the same start
    // The expected line holds byte 0xE4, so text is written in a single-byte encoding rather than
    // UTF-8. The closing "Session end" line has no milliseconds.
    log.print("Käse");
  }
  EXPECT_EQ(linesOf(readFile(path)), (std::vector<std::string>{
                                         "",
                                         "Session created 01.01.10 10:00:00",
                                         "10:00:00 120 Frame 17",
                                         "10:00:01 000 start FvFm",
                                         "10:00:02 250 stop  FvFm, duration 01 250",
                                         "10:01:06 200 stop  FvFm, duration 65 200",
                                         "10:01:06 200 K\xE4se",
                                         "10:01:06 Session end",
                                     }));
}

TEST_F(LogTest, StopWithoutStartShowsNoDuration) {
  const auto path = dir_ / "run.log";
  {
    TLog log(path, true, clock_);
    clock_.advanceMs(5500);
    // With no start, the name is empty and the duration is zero. Line [2] comes after the empty
    // line and the "Session created" line.
    log.stop();
  }
  EXPECT_EQ(linesOf(readFile(path))[2], "10:00:05 500 stop  , duration 00 000");
}

TEST_F(LogTest, FlushedLinesAreOnDiskAtOnce) {
  const auto path = dir_ / "run.log";
  // A true second argument makes each line readable on disk while the log is still open.
  TLog flushed(path, true, clock_);
  flushed.print("now");
  EXPECT_EQ(linesOf(readFile(path)).back(), "10:00:00 000 now");
}

TEST_F(LogTest, AFileThatCannotBeCreatedIsOneClearError) {
  const auto path = dir_ / "missing" / "run.log";
  try {
    // The directory does not exist, so the constructor throws, and the message names the path.
    TLog log(path, false, clock_);
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
  }
}

// The clock never moves here, so every line carries 10:00:00 000. A line that mixed text from both
// threads would fail every match and lower a count.
TEST_F(LogTest, LinesFromTwoThreadsNeverMix) {
  const auto path = dir_ / "run.log";
  constexpr int kLines = 2000;
  {
    TLog log(path, false, clock_);
    std::jthread a([&] {
      for (int i = 0; i < kLines; ++i) log.print("Frame " + std::to_string(i));
    });
    for (int i = 0; i < kLines; ++i) {
      log.start("new record");
      log.stop();
    }
  }
  int frames = 0, starts = 0, stops = 0;
  for (const std::string& line : linesOf(readFile(path))) {
    // "HH:MM:SS mmm" is 12 characters, so " Frame " starts at index 12 only in a whole line.
    if (line.find(" Frame ") == 12) ++frames;
    else if (line == "10:00:00 000 start new record") ++starts;
    else if (line == "10:00:00 000 stop  new record, duration 00 000") ++stops;
  }
  EXPECT_EQ(frames, kLines);
  EXPECT_EQ(starts, kLines);
  EXPECT_EQ(stops, kLines);
}

TEST_F(LogTest, ProgramLogOnlyWhileLoggingIsOn) {
  test::TempHome home;
  const auto path = home.path() / "log" / "Zovozarad.log";
  // While logging is off, opening and printing leave no file at all.
  ASSERT_FALSE(loggingOn());
  openProgramLog(clock_);
  programLogPrint("Frame 1");
  EXPECT_FALSE(std::filesystem::exists(path));

  setLoggingOn(true);
  openProgramLog(clock_);
  programLogStart("new record");
  programLogStop();
  programLogPrint("Frame 2");
  closeProgramLog();
  programLogPrint("Frame 3");  // no log open: nothing
  const auto lines = linesOf(readFile(path));
  // Six lines: the empty line, the session line, start, stop, Frame 2 and the end line. Frame 3 is
  // not there because it came after the close.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], "10:00:00 000 Frame 2");
  EXPECT_EQ(lines[5], "10:00:00 Session end");
}

// The program's messages (platform/message_log.h) come into the program log
// while it is open, each with its category.
TEST_F(LogTest, ProgramLogTakesTheProgramsMessagesWhileItIsOpen) {
  test::TempHome home;
  setLoggingOn(true);
  openProgramLog(clock_);
  // The messages also go to stderr; capturing it keeps that output out of the test run, and the
  // captured text is discarded.
  testing::internal::CaptureStderr();
  logNotice(LogCategory::Settings, "Not saved at exit (the file stays as it was): disk full");
  logInfo(LogCategory::Records, "Plant detection not available: AOI masks from Fo");
  closeProgramLog();
  // Sent after the close, so it must not reach the file.
  logInfo(LogCategory::Records, "after the close");
  testing::internal::GetCapturedStderr();
  setLoggingOn(false);
  const auto lines = linesOf(readFile(home.path() / "log" / "Zovozarad.log"));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "",
                       "Session created 01.01.10 10:00:00",
                       "10:00:00 000 [settings] Not saved at exit (the file stays as it was): disk full",
                       "10:00:00 000 [records] Plant detection not available: AOI masks from Fo",
                       "10:00:00 Session end",
                   }));
}

// The program log of a long live run: a frame's line is written at the start
// of the run and then counted, with a summary a minute; records still show.
TEST_F(LogTest, ProgramLogCountsTheFramesOfALongRun) {
  test::TempHome home;
  setLoggingOn(true);
  openProgramLog(clock_);
  // Frame n comes at (n-1)*50 ms. Frames 1 to 5 are written. Frames 6 to 1200, up to 59950 ms,
  // count as 1195 in the first minute, and 1201 to 2400 count as 1200 in the second. The numbers
  // collapse into "Frame #".
  for (int frame = 1; frame <= 2400; ++frame) {  // two minutes at 20 frames a second
    programLogPrint("Frame " + std::to_string(frame));
    // Frame 1000 falls at 999*50 = 49950 ms, which is the 10:00:49 950 on the start and stop
    // lines.
    if (frame == 1000) {
      programLogStart("new record");
      programLogStop();
    }
    clock_.advanceMs(50);
  }
  // After 2400 steps of 50 ms the clock reads 10:02:00, the time on the last count and on the end
  // line.
  closeProgramLog();
  setLoggingOn(false);
  const auto lines = linesOf(readFile(home.path() / "log" / "Zovozarad.log"));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "",
                       "Session created 01.01.10 10:00:00",
                       "10:00:00 000 Frame 1",
                       "10:00:00 050 Frame 2",
                       "10:00:00 100 Frame 3",
                       "10:00:00 150 Frame 4",
                       "10:00:00 200 Frame 5",
                       "10:00:49 950 start new record",
                       "10:00:49 950 stop  new record, duration 00 000",
                       "10:01:00 000 Repeated lines of the last 60 s, counted instead of written: 1195 x \"Frame #\"",
                       "10:02:00 000 Repeated lines of the last 60 s, counted instead of written: 1200 x \"Frame #\"",
                       "10:02:00 Session end",
                   }));
}

// At its size limit the log goes on in a new file; three older parts stay.
TEST_F(LogTest, RotatesAtItsSizeAndKeepsThreeOlderParts) {
  const auto path = dir_ / "run.log";
  {
    TLog log(path, false, clock_);
    const std::string text(1000, 'x');
    // 5 * kRotateBytes of 1000-byte lines fills the log about five times over. Only the current
    // file and .1 to .3 remain, each within one size limit plus a little slack.
    for (uintmax_t i = 0; i < 5 * TLog::kRotateBytes / 1000; ++i) log.print(text);
  }
  for (const char* part : {"run.log", "run.log.1", "run.log.2", "run.log.3"}) {
    ASSERT_TRUE(std::filesystem::exists(dir_ / part)) << part;
    EXPECT_LE(std::filesystem::file_size(dir_ / part), TLog::kRotateBytes + 2000) << part;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "run.log.4"));
  const auto lines = linesOf(readFile(path));
  // The current file opens by naming the part before it, not with a session header.
  EXPECT_EQ(lines.front(), "10:00:00 000 Continued from run.log.1");
  EXPECT_EQ(lines.back(), "10:00:00 Session end");
}

}  // namespace
}  // namespace zovo
