// The C interface: parameters, the log, the build without logging, and
// loading the library by path.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>

#include "log.h"
#include "veravo_support.h"

namespace veravo::test {
namespace {

constexpr std::array<const char*, 16> kExports = {
    "use_log_file",
    "close_log_file",
    "set_param",
    "get_param",
    "load_image",
    "load_image_height",
    "process_image",
    "save_image",
    "plant_detect_load_image",
    "plant_detect_process",
    "plant_detect_process_from_buffer",
    "plant_detect_save_processed_image",
    "leaf_detect_process_from_buffer",
    "leaf_detect_get_contour",
    "ply_change_colors",
    "ply_change_colors_auto",
};

// Every field, the reserved ones included, differs from the defaults the Loading test expects
// (0.22, 50, 50, 50, 0, 10, 0), so a byte comparison after a round trip catches any field that is
// dropped or reset.
SegmentationParams odd() {
  SegmentationParams p{};
  p.threshold_distance = 0.375;
  p.threshold_binary_mask = 60;
  p.threshold_edge_fluorescence = 51;
  p.threshold_edge_height = 30;
  p.reserved1 = 0xA5;
  p.bounding_rect_expansion_factor = 777;
  p.reserved2 = 0xBEEF;
  return p;
}

class Library {
 public:
  // RTLD_NOW resolves every symbol at load time, so a library with an unresolved symbol fails
  // here, and RTLD_LOCAL keeps its symbols from serving later lookups; on failure handle_ stays
  // null and the tests print dlerror().
  explicit Library(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  // Only a handle that opened is closed.
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  void* handle() const { return handle_; }
  template <typename Fn>
  Fn fn(const char* name) const {
    // Answers null when the name is not exported; the caller must give the exact signature, since
    // the cast is not checked.
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }

 private:
  void* handle_;
};

// set_param answers 0 on success and 252 for a null pointer, and a refused call leaves the stored
// parameters as they were.
TEST(Params, SetAndGetKeepAllSixteenBytes) {
  const SegmentationParams before = get_param();
  const SegmentationParams p = odd();
  ASSERT_EQ(set_param(&p), 0);
  const SegmentationParams back = get_param();
  EXPECT_EQ(std::memcmp(&p, &back, sizeof p), 0);
  EXPECT_EQ(set_param(nullptr), 252);
  const SegmentationParams still = get_param();
  EXPECT_EQ(std::memcmp(&p, &still, sizeof p), 0);
  // The parameters are process-wide, so each test that changes them puts the earlier ones back for
  // the tests after it.
  set_param(&before);
}

TEST(Params, SetLogsEveryField) {
  const SegmentationParams before = get_param();
  LogCapture log;
  const SegmentationParams p = odd();
  set_param(&p);
  get_param();
  // The two reserved fields are not logged, and threshold_distance is printed with six decimals
  // (0.375 gives 0.375000).
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "(set_param) called",
                             "threshold_distance: 0.375000",
                             "threshold_binary_mask: 60",
                             "threshold_edge_fluorescence: 51",
                             "threshold_edge_height: 30",
                             "bounding_rect_expansion_factor: 777",
                             "(get_param) called",
                         }));
  set_param(&before);
}

TEST(Log, BannerNamesTheGermanWeekday) {
  struct Case {
    int day;
    const char* weekday;
  };
  // 3 to 9 March 2024: Sunday to Saturday.
  const Case cases[] = {{3, "Sonntag"}, {4, "Montag"},  {5, "Dienstag"}, {6, "Mittwoch"},
                        {7, "Donnerstag"}, {8, "Freitag"}, {9, "Samstag"}};
  for (const Case& c : cases) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024; tm_isdst of -1
    // lets mktime work out daylight saving itself.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = c.day;
    t.tm_hour = 4;
    t.tm_min = 3;
    t.tm_sec = 7;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    // Every day here is below 10, so prefixing "0" gives two digits, for example 3 gives
    // "03.03.2024".
    EXPECT_EQ(logBanner(when), std::string("##### [") + c.weekday + ", 0" + std::to_string(c.day) +
                                   ".03.2024 - 04:03:07] NEW LOGGING SESSION STARTED ######");
  }
}

TEST(Log, LinesGoToStandardOutputAndFileOnlyWhileOpen) {
  Folder folder;
  const SegmentationParams p = get_param();

  testing::internal::CaptureStdout();
  // set_param writes its lines only while a log is open, so the capture holds exactly the lines of
  // the open log, and the file and standard output must match.
  set_param(&p);  // no log yet: nothing anywhere
  ASSERT_EQ(use_log_file(folder.str().c_str(), "veravo.log"), 0);
  set_param(&p);
  ASSERT_EQ(close_log_file(), 0);
  set_param(&p);
  const std::string out = testing::internal::GetCapturedStdout();

  const std::string file = readText(folder / "veravo.log");
  EXPECT_EQ(out, file);
  const auto lines = splitLines(file);
  // Seven lines: the banner, then "(set_param) called" and its five field lines from the one call
  // made while the log was open.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(##### \[[A-Za-z]+, \d\d\.\d\d\.\d{4} - )"
                                                    R"(\d\d:\d\d:\d\d\] NEW LOGGING SESSION )"
                                                    R"(STARTED ######)")))
      << lines[0];
  EXPECT_EQ(lines[1], "(set_param) called");
  EXPECT_EQ(close_log_file(), 0);  // harmless when closed
}

// Opening a file again appends to it rather than truncating it, so the file holds two banners,
// each followed by the get_param line.
TEST(Log, ReopeningTheSameFileAppendsASecondBanner) {
  Folder folder;
  ASSERT_EQ(use_log_file(folder.str().c_str(), "twice.log"), 0);
  get_param();
  ASSERT_EQ(use_log_file(folder.str().c_str(), "twice.log"), 0);
  get_param();
  close_log_file();
  const auto lines = splitLines(readText(folder / "twice.log"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("NEW LOGGING SESSION STARTED"), std::string::npos);
  EXPECT_EQ(lines[1], "(get_param) called");
  EXPECT_NE(lines[2].find("NEW LOGGING SESSION STARTED"), std::string::npos);
  EXPECT_EQ(lines[3], "(get_param) called");
}

TEST(Log, AFailedOpenLeavesNoLogOpen) {
  Folder folder;
  struct Case {
    const char* folder;
    const char* name;
  };
  const std::string dir = folder.str();
  const std::string missing = folder / "no/such/folder/";
  const Case cases[] = {{"", "a.log"}, {dir.c_str(), ""}, {nullptr, "a.log"},
                        {dir.c_str(), nullptr}, {missing.c_str(), "a.log"}};
  for (const Case& c : cases) {
    // The good log is opened again each round so that every failing open meets an open log;
    // nothing printed after it shows the failure also closed that log.
    ASSERT_EQ(use_log_file(dir.c_str(), "before.log"), 0);
    EXPECT_EQ(use_log_file(c.folder, c.name), 1);
    testing::internal::CaptureStdout();
    get_param();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  // The earlier file got its banners and nothing after the failed opens.
  for (const auto& line : splitLines(readText(folder / "before.log")))
    EXPECT_NE(line.find("NEW LOGGING SESSION STARTED"), std::string::npos) << line;
}

// The build without logging answers 2 from both log calls, creates no file and prints nothing,
// while its parameters still round-trip.
TEST(Log, TheBuildWithoutLoggingAnswers2AndWritesNothing) {
  Library lib(VERAVO_NOLOG_LIBRARY);
  ASSERT_NE(lib.handle(), nullptr) << dlerror();
  auto use = lib.fn<uint8_t (*)(const char*, const char*)>("use_log_file");
  auto close = lib.fn<uint8_t (*)()>("close_log_file");
  auto set = lib.fn<uint8_t (*)(const SegmentationParams*)>("set_param");
  auto get = lib.fn<SegmentationParams (*)()>("get_param");
  // Each pointer is null when its name is missing from this build.
  ASSERT_TRUE(use && close && set && get);
  Folder folder;
  testing::internal::CaptureStdout();
  EXPECT_EQ(use(folder.str().c_str(), "nolog.txt"), 2);
  const SegmentationParams p = odd();
  EXPECT_EQ(set(&p), 0);
  const SegmentationParams back = get();
  EXPECT_EQ(close(), 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(std::filesystem::exists(folder / "nolog.txt"));
  EXPECT_EQ(std::memcmp(&p, &back, sizeof p), 0);
}

TEST(Loading, AllNamesResolveAndTheLibraryStaysLoadedWithItsState) {
  // A copy of its own: a module state apart from the linked library's.
  Folder folder;
  // Each Folder is new, so copy_file, which throws when the target exists, always finds the path
  // free.
  const std::string copy = folder / "libVeravo.so";
  std::filesystem::copy_file(VERAVO_LIBRARY, copy);
  const SegmentationParams p = odd();
  // Round 0 sees the defaults and stores odd(); round 1 opens the same file again after dlclose
  // and must still see odd().
  for (int round = 0; round < 2; ++round) {
    Library lib(copy);
    ASSERT_NE(lib.handle(), nullptr) << dlerror();
    for (const char* name : kExports) EXPECT_NE(dlsym(lib.handle(), name), nullptr) << name;
    auto set = lib.fn<uint8_t (*)(const SegmentationParams*)>("set_param");
    auto get = lib.fn<SegmentationParams (*)()>("get_param");
    const SegmentationParams now = get();
    if (round == 0) {
      EXPECT_EQ(now.threshold_distance, 0.22);
      EXPECT_EQ(now.threshold_binary_mask, 50);
      EXPECT_EQ(now.threshold_edge_fluorescence, 50);
      EXPECT_EQ(now.threshold_edge_height, 50);
      EXPECT_EQ(now.reserved1, 0);
      EXPECT_EQ(now.bounding_rect_expansion_factor, 10);
      EXPECT_EQ(now.reserved2, 0);
      ASSERT_EQ(set(&p), 0);
    } else {
      // dlclose leaves the library mapped: its state is still there.
      EXPECT_EQ(std::memcmp(&now, &p, sizeof p), 0);
    }
  }
}

/// Runs the bare probe process with `args`; answers its exit status, or 128
/// plus the signal that ended it.
int runProbe(const std::vector<std::string>& args) {
  // posix_spawn wants mutable char pointers, so the path and the copied arguments lend their
  // buffers; argv[0] is the probe path and the list ends with a null.
  std::vector<char*> argv;
  std::string probe = VERAVO_PROBE;
  argv.push_back(probe.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // -1 on a failed spawn or wait stays apart from every exit status (0 to 255) and from 128 plus a
  // signal.
  if (posix_spawn(&pid, probe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // For example, a probe ended by SIGABRT (6) gives 134.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Loading, UnloadingAfterAParallelJobLeavesTheProcessRunning) {
  // A picture large enough that processing runs OpenMP teams; the probe
  // process has no OpenMP runtime of its own, so the library brought it in.
  Folder folder;
  // 2200 x 2600 at level 900, with six ellipses from 30000 to 40000, centred from x 500 to 2100
  // and turned 0 to 50 degrees.
  cv::Mat img(2200, 2600, CV_16U, cv::Scalar(900));
  for (int i = 0; i < 6; ++i)
    cv::ellipse(img, cv::RotatedRect({500.f + 320 * i, 1100}, {300, 1500}, 10.f * i),
                cv::Scalar(30000 + 2000 * i), cv::FILLED);
  ASSERT_TRUE(cv::imwrite(folder / "big.png", img));
  const std::string copy = folder / "libVeravo.so";
  std::filesystem::copy_file(VERAVO_LIBRARY, copy);
  // In "unload" mode the probe gets the library copy, the folder and the picture name; 0 means it
  // ran to the end without crashing.
  EXPECT_EQ(runProbe({"unload", copy, folder.str(), "big.png"}), 0);
}

TEST(Loading, EachLibraryWritesItsOwnLogBesideTheCameraLibrary) {
  // Both libraries export use_log_file; loaded into the global scope in
  // either order, each one's calls keep to its own log.
  for (const char* first : {"vedozed", "veravo"}) {
    Folder folder;
    ASSERT_EQ(runProbe({"logs", VERAVO_LIBRARY, VEDOZED_LIBRARY, folder.str(), first}), 0) << first;
    const std::string veravoLog = readText(folder / "veravo.log");
    const std::string vedozedLog = readText(folder / "vedozed.log");
    EXPECT_NE(veravoLog.find("NEW LOGGING SESSION STARTED"), std::string::npos) << first;
    EXPECT_NE(veravoLog.find("(set_param) called"), std::string::npos) << first;
    // Neither log may hold a line from the other library.
    EXPECT_EQ(veravoLog.find("a line of the camera library"), std::string::npos) << first;
    EXPECT_NE(vedozedLog.find("a line of the camera library"), std::string::npos) << first;
    EXPECT_EQ(vedozedLog.find("(set_param) called"), std::string::npos) << first;
  }
}

}  // namespace
}  // namespace veravo::test
