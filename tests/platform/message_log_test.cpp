// The program's messages: each line with its area's category, a notice on
// the standard error output and in the attached log file, an info line only
// in the file.
#include "platform/message_log.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zovo {
namespace {

TEST(MessageLog, ALineCarriesItsCategoryToTheStandardErrorOutputAndTheLogFile) {
  std::vector<std::string> file;
  attachLogFile([&file](std::string_view line) { file.emplace_back(line); });
  testing::internal::CaptureStderr();
  logNotice(LogCategory::Settings, "Settings: [Head] Fm=x is no number: the default 1 is taken");
  logInfo(LogCategory::Records, "Plant detection not available: AOI masks from Fo");
  logNotice(LogCategory::Remote, "no command socket: address in use");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "Zovozarad: [settings] Settings: [Head] Fm=x is no number: the default 1 is taken\n"
            "Zovozarad: [remote] no command socket: address in use\n")
      << "an info line stays in the file";
  EXPECT_EQ(file, (std::vector<std::string>{"[settings] Settings: [Head] Fm=x is no number: the default 1 is taken",
                                            "[records] Plant detection not available: AOI masks from Fo",
                                            "[remote] no command socket: address in use"}));

  // Without a log file a notice is still told; an info line goes nowhere.
  attachLogFile(nullptr);
  testing::internal::CaptureStderr();
  logInfo(LogCategory::Script, "nowhere");
  logNotice(LogCategory::Script, "Script \"t.prg\", line 3: No Vovozuzi file.");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zovozarad: [script] Script \"t.prg\", line 3: No Vovozuzi file.\n");
  EXPECT_EQ(file.size(), 3u);
}

TEST(MessageLog, ALogFileThatCannotBeWrittenLeavesTheNoticeAndTheCallerAlone) {
  attachLogFile([](std::string_view) { throw std::runtime_error("Cannot write log file: disk full"); });
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(logNotice(LogCategory::Curves, "Light curve not measured: Measure is off"));
  EXPECT_NO_THROW(logInfo(LogCategory::Records, "Plant detection not available: AOI masks from Fo"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zovozarad: [curves] Light curve not measured: Measure is off\n");
  attachLogFile(nullptr);
}

// Memory and threads the system refused are named in words a reader of the
// log or a peer understands, not as the library's class name; other
// exceptions keep their own text.
TEST(MessageLog, AnExceptionsTextNamesTheResourceTheSystemRefused) {
  const struct {
    std::exception_ptr e;
    std::string text;
  } cases[] = {
      {std::make_exception_ptr(std::bad_alloc()), "not enough memory"},
      {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
       "no thread could be started: " + std::make_error_code(std::errc::resource_unavailable_try_again).message()},
      {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::invalid_argument), "lock")),
       "lock: " + std::make_error_code(std::errc::invalid_argument).message()},
      {std::make_exception_ptr(std::runtime_error("Range check error")), "Range check error"},
      {std::make_exception_ptr(42), "unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(exceptionText(c.e, "unknown"), c.text);
}

}  // namespace
}  // namespace zovo
