// The running program when the system lets it start no more threads (a
// limit on the user's threads, lowered while it runs): each step that needs
// a thread ends with that reason and leaves the program as it was; the steps
// that need none go on; the exit keeps the unsaved records whole.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "main/live_series.h"
#include "model/record_set_file.h"
#include "model/video_record_set.h"
#include "support/program_process.h"
#include "support/test_labels.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

// The program runs on the system's clock.
ZOVO_TEST_LABELS(ThreadsRefused, "realtime");

const std::string kSim = "[Controller]\r\nOptionByte=21\r\n[Network]\r\nEnabled=0\r\n";
constexpr int kReplySeconds = 60;

std::string textOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A user of its own, whom a limit on the user's threads counts alone.
class OwnUser {
 public:
  explicit OwnUser(const test::RunFolders& run) : uid_(uid_t(0x5c000000u + (::getpid() & 0xffff))) {
    for (const auto& entry : fs::recursive_directory_iterator(run.dir.path()))
      EXPECT_EQ(::lchown(entry.path().c_str(), uid_, uid_), 0) << entry.path();
    EXPECT_EQ(::chown(run.dir.path().c_str(), uid_, uid_), 0);
  }
  /// The command it starts a program through.
  std::vector<std::string> through() const {
    const std::string id = std::to_string(uid_);
    return {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
  }
  /// Connects as the user: the program answers only its own user.
  bool connect(test::LineClient& c, const fs::path& socket) const {
    if (::setegid(uid_) != 0 || ::seteuid(uid_) != 0) return false;
    const bool connected = c.connect(socket);
    const bool back = ::seteuid(0) == 0 && ::setegid(0) == 0;
    return connected && back;
  }
  /// Sets the limit on the user's threads of the program `pid` (a process
  /// may change the limits of its own user's processes).
  bool limitThreads(pid_t pid, rlim_t threads) const {
    const pid_t child = ::fork();
    if (child == 0) {
      rlimit limit{};
      const bool ok = ::setgroups(0, nullptr) == 0 && ::setresgid(uid_, uid_, uid_) == 0 &&
                      ::setresuid(uid_, uid_, uid_) == 0 && ::prlimit(pid, RLIMIT_NPROC, nullptr, &limit) == 0;
      limit.rlim_cur = std::min(threads, limit.rlim_max);
      ::_exit(ok && ::prlimit(pid, RLIMIT_NPROC, &limit, nullptr) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  uid_t uid_;
};

int threadsOf(pid_t pid) {
  std::error_code ec;
  return int(std::distance(fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec), {}));
}

// The records of a record file (-1 when it does not load whole).
int recordsIn(const fs::path& file) {
  TVideoHeader header;
  TVideoRptSet set(nullptr);
  set.setNotice([](const std::string&) {});
  const LiveSeriesLookup none = [](int32_t) -> RingMess* { return nullptr; };
  try {
    if (loadRecordSet(file, set, header, none).damaged()) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  return set.Anzahl();
}

// A script's run and the absorptivity's camera switch need a thread each:
// they are refused with the system's reason, and the script runs once the
// limit is lifted; the exit under the limit compresses the unsaved records
// on its own thread and keeps them whole, and the program ends. Before, the
// script's refused thread left it "running" for good (every later run
// refused, the status busy), the replies said only "Resource temporarily
// unavailable", and the exit's save, with no thread to start, kept nothing
// and left the program open.
TEST(ThreadsRefused, EachStepThatNeedsAThreadSaysSoAndTheExitKeepsTheRecords) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own threads count against the thread limit";
#endif
  if (::geteuid() != 0) GTEST_SKIP() << "a user of its own, whose threads the limit counts, needs root";
  const test::NoLeakCheckUnderAThreadLimit noLeakCheck;
  test::RunFolders run;
  const OwnUser user(run);
  const fs::path errors = run.dir.path() / "errors.txt";
  test::ProgramProcess program(ZOVO_PROGRAM, run, kSim, {}, {errors, user.through()});
  ASSERT_TRUE(program.started());
  test::LineClient c;
  bool up = false;
  for (int i = 0; i < test::kStartPolls && program.running() && !up; ++i) {
    up = fs::exists(run.socket()) && user.connect(c, run.socket());
    if (!up) ::usleep(50'000);
  }
  ASSERT_TRUE(up) << textOf(errors);
  c.replyWithin(kReplySeconds);
  std::string r;
  for (int i = 0; i < test::kStartPolls && (r = c.ask("i")) == "+busy"; ++i) ::usleep(50'000);
  ASSERT_EQ(r, "+i") << textOf(errors);
  ASSERT_EQ(c.ask("HiVode"), "+");
  ASSERT_EQ(c.ask("f0"), "+f0");
  ASSERT_EQ(c.ask("a0000"), "+a0000");
  std::ofstream(run.home / "Data_RODUD" / "image.prg", std::ios::binary)
      << "-- Program Start -- |\r\nSelect Image = |0,0,17,5,0\r\n";
  ASSERT_EQ(c.ask("_loadScript_image"), "+_loadScript_image");

  // No thread beyond those it has: the limit is below what it runs.
  const pid_t pid = program.pid();  // setpriv became the program
  ASSERT_GT(threadsOf(pid), 1);
  ASSERT_TRUE(user.limitThreads(pid, 1));
  const std::string noThread =
      "no thread could be started: " + std::make_error_code(std::errc::resource_unavailable_try_again).message();
  EXPECT_EQ(c.ask("_runScript"), "-The script did not start: " + noThread);
  EXPECT_NE(c.ask("_status"), "+busy") << "no run holds the program";
  EXPECT_EQ(c.ask("c0001"), "-" + noThread);

  ASSERT_TRUE(user.limitThreads(pid, RLIM_INFINITY));
  EXPECT_EQ(c.ask("_runScript"), "+_runScript") << "the script runs once threads are to be had";
  for (int i = 0; i < 200 && (r = c.ask("_scriptError")) == "+busy"; ++i) ::usleep(50'000);
  EXPECT_NE(r, "+busy") << "the run ended";

  ASSERT_TRUE(user.limitThreads(pid, 1));
  EXPECT_EQ(c.ask("EXIT"), "+EXIT");
  EXPECT_EQ(program.waitExit(kReplySeconds), 0) << textOf(errors);
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(run.home / "Data_RODUD"))
    if (e.path().filename().string().rfind("Unsaved_", 0) == 0) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u) << textOf(errors);
  EXPECT_EQ(kept[0].extension(), ".xzvk") << "no temporary file is left";
  EXPECT_EQ(recordsIn(kept[0]), 2) << "the Fo, Fm record and the pulse's";
}

}  // namespace
}  // namespace zovo
