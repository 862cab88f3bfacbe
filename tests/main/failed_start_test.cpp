// A start that cannot go on, as the real program meets it offscreen, where
// nobody can answer a box: it writes why on the standard error output (the
// file and the cause) and ends at once with a failure status. A settings
// file the start cannot rewrite (a full disk) is said, and the start goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/program_process.h"
#include "support/test_labels.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

// The program runs on the system's clock; the tests wait for its end.
ZOVO_TEST_LABELS(FailedStart, "realtime");

// The partner edition names its head: nothing is asked at start.
const std::string kSim = "[Controller]\r\nOptionByte=21\r\n[Network]\r\nEnabled=0\r\n";
// Long enough for a start that ends at once on a loaded machine; a start
// that waits for an answer to a box never ends.
constexpr int kEndSeconds = 60;

std::string textOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A small file system of its own at `at`, which `fill` fills to its last
/// byte: a full disk. Mounting needs the right to (root).
class SmallDisk {
 public:
  explicit SmallDisk(fs::path at) : at_(std::move(at)) {
    fs::create_directories(at_);
    if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0)
      mounted_ = true;
    else
      why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  void fill() {
    const int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string why_;
};

/// The program started on `run`, its standard error in a file: the exit
/// status once it ended (-1 when it did not end in time), and what it wrote.
struct Ended {
  int status;
  std::string errors;
};
Ended startAndWait(const test::RunFolders& run, std::vector<std::string> through = {}) {
  const fs::path errors = run.dir.path() / "errors.txt";
  test::ProgramProcess program(ZOVO_PROGRAM, run, kSim, {}, {errors, std::move(through)});
  EXPECT_TRUE(program.started());
  const int status = program.waitExit(kEndSeconds);
  return {status, textOf(errors)};
}

// What stands in the lock file's place and is no lock file, and a lock that
// a running program holds without answering: the start ends saying so, and
// what was there stays.
TEST(FailedStart, ALockFileThatCannotBeReplacedEndsTheStartSayingWhy) {
  struct Case {
    const char* name;
    std::function<int(const fs::path& lock)> place;  // a descriptor to close after the run, or -1
    std::string said;                                  // what the reason ends with
    fs::file_type stays;
  };
  const Case cases[] = {
      {"a folder",
       [](const fs::path& l) {
         fs::create_directory(l);
         return -1;
       },
       ": it is no lock file but a folder", fs::file_type::directory},
      {"a link that leads nowhere",
       [](const fs::path& l) {
         fs::create_symlink(l.parent_path() / "gone" / "Zovozarad.lock", l);
         return -1;
       },
       ": it is no lock file but a symbolic link", fs::file_type::symlink},
      {"a pipe",
       [](const fs::path& l) {
         EXPECT_EQ(::mkfifo(l.c_str(), 0644), 0);
         return -1;
       },
       ": it is no lock file but a pipe", fs::file_type::fifo},
      {"held by a program that does not answer",
       [](const fs::path& l) {
         const int fd = ::open(l.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
         EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
         return fd;
       },
       " is held by a running program that does not answer", fs::file_type::regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RunFolders run;
    const fs::path lock = run.home / "Zovozarad.lock";
    const int held = c.place(lock);
    const Ended end = startAndWait(run);
    if (held >= 0) ::close(held);
    EXPECT_EQ(end.status, 1) << end.errors;
    EXPECT_NE(end.errors.find("Zovozarad: [start] The program cannot start: OneInstance failed to create file mapping"),
              std::string::npos)
        << end.errors;
    EXPECT_NE(end.errors.find(lock.string() + c.said), std::string::npos) << end.errors;
    EXPECT_EQ(fs::symlink_status(lock).type(), c.stays) << "what was in its place stays";
  }
}

// A program folder the user may not write (as a user whom its modes stop:
// root runs the program as nobody), and a full disk: no lock file can be
// made, and the reason is the system's.
TEST(FailedStart, AFolderThatTakesNoLockFileEndsTheStartWithTheSystemsReason) {
  {
    SCOPED_TRACE("a folder the user may not write");
    test::RunFolders run;
    std::vector<std::string> through;
    if (::geteuid() == 0) {
      // Nobody reaches the folder, and may not write it.
      fs::permissions(run.dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
      through = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    } else {
      fs::permissions(run.home, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const Ended end = startAndWait(run, through);
    fs::permissions(run.home, fs::perms::owner_all);
    EXPECT_EQ(end.status, 1) << end.errors;
    EXPECT_NE(end.errors.find("Zovozarad: [start] The program cannot start: "), std::string::npos) << end.errors;
    EXPECT_NE(end.errors.find("cannot create " + (run.home / "Zovozarad.lock").string() + ": " +
                              std::strerror(EACCES)),
              std::string::npos)
        << end.errors;
  }
  {
    SCOPED_TRACE("a full disk");
    test::RunFolders run;
    SmallDisk disk(run.home);
    if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here: " << disk.why();
    disk.fill();
    const Ended end = startAndWait(run);
    EXPECT_EQ(end.status, 1) << end.errors;
    EXPECT_NE(end.errors.find("Zovozarad: [start] The program cannot start: "), std::string::npos) << end.errors;
    EXPECT_NE(end.errors.find("cannot create " + (run.home / "Zovozarad.lock").string() + ": " +
                              std::strerror(ENOSPC)),
              std::string::npos)
        << end.errors;
  }
}

// Memory that does not hold what the program makes at start: it ends
// saying so. The limit is one of the address space, which the sanitizers'
// own reservations exceed by far.
TEST(FailedStart, TooLittleMemoryEndsTheStartSayingSo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  test::RunFolders run;
  const Ended end = startAndWait(run, {"/usr/bin/prlimit", "--as=500000000", "--"});
  EXPECT_EQ(end.status, 1) << end.errors;
  EXPECT_NE(end.errors.find("Zovozarad: [start] The program cannot start: not enough memory"), std::string::npos)
      << end.errors;
}

// A user of its own for one run, so that a limit on the user's threads
// counts this program's threads only: its folders become the user's.
std::vector<std::string> asUserOfItsOwn(const test::RunFolders& run, uid_t user) {
  for (const auto& entry : fs::recursive_directory_iterator(run.dir.path()))
    EXPECT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
  EXPECT_EQ(::chown(run.dir.path().c_str(), user, user), 0);
  const std::string id = std::to_string(user);
  return {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
}

// Fewer threads than the program needs (a limit on the user's threads):
// whichever thread the system refuses first, Qt's own for painting and the
// session bus, the picture thread or the live acquisition, the start ends
// saying so. Before, the start waited for good (painting waited for the
// piece of a thread that never started).
TEST(FailedStart, AStartTheSystemRefusesThreadsEndsSayingSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "a user of its own, whose threads the limit counts, needs root";
  const test::NoLeakCheckUnderAThreadLimit noLeakCheck;
  for (const int threads : {4, 7, 10}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    test::RunFolders run;
    std::vector<std::string> through = asUserOfItsOwn(run, uid_t(0x5b000000u + (::getpid() & 0xffff) * 16 + threads));
    through.insert(through.end(), {"/usr/bin/prlimit", "--nproc=" + std::to_string(threads), "--"});
    const Ended end = startAndWait(run, through);
    EXPECT_EQ(end.status, 1) << end.errors;
    EXPECT_NE(end.errors.find("Zovozarad: [start] The program cannot start: no thread could be started: " +
                              std::make_error_code(std::errc::resource_unavailable_try_again).message()),
              std::string::npos)
        << end.errors;
  }
}

// An address space that holds the start but leaves too little for the work
// after it (a pulse, a save, painting the window): the start ends saying
// so. Before, painting waited for good on a thread the limit refused, or
// Qt, out of memory while painting, ended the process.
TEST(FailedStart, AnAddressSpaceTooSmallForTheWorkAfterTheStartEndsItSayingSo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  for (const char* limit : {"--as=1000000000", "--as=1100000000"}) {
    SCOPED_TRACE(limit);
    test::RunFolders run;
    const Ended end = startAndWait(run, {"/usr/bin/prlimit", limit, "--"});
    EXPECT_EQ(end.status, 1) << end.errors;
    EXPECT_NE(end.errors.find("Zovozarad: [start] The program cannot start: not enough memory"), std::string::npos)
        << end.errors;
  }
}

/// A peer of the program started on `run` through `through` (as `user`
/// where not 0), which asks "i" as soon as the socket takes it and again
/// while the answer is "busy": the last reply, the exit status once the
/// program ended (-1 where it started) and what it wrote; `socketUp` where
/// the peer got through before the program ended.
struct PeerOfAStart {
  bool socketUp = false;
  std::string reply;
  Ended end{-1, {}};
};
PeerOfAStart askDuringTheStart(const test::RunFolders& run, std::vector<std::string> through, uid_t user = 0) {
  const fs::path errors = run.dir.path() / "errors.txt";
  test::ProgramProcess program(ZOVO_PROGRAM, run, kSim, {}, {errors, std::move(through)});
  EXPECT_TRUE(program.started());
  PeerOfAStart peer;
  test::LineClient c;
  for (int i = 0; i < test::kStartPolls && program.running() && !peer.socketUp; ++i) {
    if (fs::exists(run.socket())) {
      // The program answers only its own user.
      if (user != 0 && (::setegid(user) != 0 || ::seteuid(user) != 0)) break;
      peer.socketUp = c.connect(run.socket());
      if (user != 0) {
        EXPECT_TRUE(::seteuid(0) == 0 && ::setegid(0) == 0);
      }
    }
    if (!peer.socketUp) ::usleep(20'000);
  }
  if (peer.socketUp) {
    c.replyWithin(kEndSeconds);
    for (int i = 0; i < test::kStartPolls && (peer.reply = c.ask("i")) == "+busy"; ++i) ::usleep(20'000);
  }
  // A program that started is left to the end of the run.
  if (peer.reply != "+i") peer.end.status = program.waitExit(kEndSeconds);
  peer.end.errors = textOf(errors);
  return peer;
}

/// The reason a failed start wrote on the standard error output.
std::string startFailure(const std::string& errors) {
  const std::string lead = "Zovozarad: [start] The program cannot start: ";
  const size_t at = errors.find(lead);
  if (at == std::string::npos) return {};
  const size_t end = errors.find('\n', at);
  return errors.substr(at + lead.size(), end == std::string::npos ? std::string::npos : end - at - lead.size());
}

// A start that fails once its command socket is up (the address space too
// small for the work after the start, the threads refused at its first
// show): the peer that asked meanwhile reads the reason the start writes on
// the standard error output, in the same words, and then the end. Before, it
// read the end alone.
TEST(FailedStart, APeerOfAStartThatFailsAfterItsSocketIsUpReadsWhy) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  {
    SCOPED_TRACE("an address space too small for the work after the start");
    test::RunFolders run;
    const PeerOfAStart peer = askDuringTheStart(run, {"/usr/bin/prlimit", "--as=1000000000", "--"});
    EXPECT_EQ(peer.end.status, 1) << peer.end.errors;
    ASSERT_TRUE(peer.socketUp) << peer.end.errors;
    const std::string why = startFailure(peer.end.errors);
    ASSERT_EQ(why.rfind("not enough memory (its address space is limited", 0), 0u) << peer.end.errors;
    EXPECT_EQ(peer.reply, "-The program cannot start: " + why);
  }
#endif
  if (::geteuid() != 0) GTEST_SKIP() << "a user of its own, whose threads the limit counts, needs root";
  const test::NoLeakCheckUnderAThreadLimit noLeakCheck;
  // Which limit lets the socket come up and refuses a thread of the first
  // show depends on the cores (Qt's painting threads): a few are tried.
  int toldAfterTheSocket = 0;
  for (int threads = 8; threads <= 13; ++threads) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    test::RunFolders run;
    const uid_t user = uid_t(0x5d000000u + (::getpid() & 0xffff) * 16 + threads);
    std::vector<std::string> through = asUserOfItsOwn(run, user);
    through.insert(through.end(), {"/usr/bin/prlimit", "--nproc=" + std::to_string(threads), "--"});
    const PeerOfAStart peer = askDuringTheStart(run, through, user);
    if (peer.end.status != 1 || !peer.socketUp) continue;  // started, or failed before its socket
    const std::string why = startFailure(peer.end.errors);
    EXPECT_EQ(why, "no thread could be started: " +
                       std::make_error_code(std::errc::resource_unavailable_try_again).message())
        << peer.end.errors;
    EXPECT_EQ(peer.reply, "-The program cannot start: " + why);
    ++toldAfterTheSocket;
  }
  EXPECT_GT(toldAfterTheSocket, 0) << "no limit let the socket come up before the start failed";
}

// The program's ".cfg" on a full disk (here a link into one): the camera's
// serial number the start writes back cannot be written. The file stays as
// it was, the log line says why, as at the exit, and the program starts.
TEST(FailedStart, ASettingsFileTheStartCannotRewriteIsSaidAndTheStartGoesOn) {
  test::RunFolders run;
  const fs::path full = run.dir.path() / "full";
  SmallDisk disk(full);
  if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here: " << disk.why();
  const std::string cfgText = "[Camera]\r\nSerNo=0\r\n";
  std::ofstream(full / "Zovozarad.cfg", std::ios::binary) << cfgText;
  disk.fill();
  fs::create_symlink(full / "Zovozarad.cfg", run.home / "Zovozarad.cfg");
  const fs::path errors = run.dir.path() / "errors.txt";
  test::ProgramProcess program(ZOVO_PROGRAM, run, kSim, {}, {errors, {}});
  ASSERT_TRUE(program.started());
  test::LineClient c;
  ASSERT_TRUE(c.connectWhenUp(program, run.socket())) << "the program ended, status " << program.status();
  c.replyWithin(kEndSeconds);
  std::string r;
  for (int i = 0; i < test::kStartPolls && (r = c.ask("i")) == "+busy"; ++i) ::usleep(50'000);
  EXPECT_EQ(r, "+i") << "started";
  // Nobody attends: the exit's files that cannot be written are only logged.
  EXPECT_EQ(c.ask("HiVode"), "+");
  EXPECT_EQ(c.ask("EXIT"), "+EXIT");
  EXPECT_EQ(program.waitExit(kEndSeconds), 0);
  const std::string said = textOf(errors);
  EXPECT_NE(said.find("Zovozarad: [settings] Not saved at start (the file stays as it was): Unable to write to " +
                      (run.home / "Zovozarad.cfg").string() + ": " + std::strerror(ENOSPC)),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("[start]"), std::string::npos) << said;
  EXPECT_EQ(textOf(full / "Zovozarad.cfg"), cfgText);
}

}  // namespace
}  // namespace zovo
