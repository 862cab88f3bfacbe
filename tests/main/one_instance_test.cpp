// The single-instance guard with real processes: a second start hands its
// command line to the first and ends; a first instance that crashed never
// blocks the next start, whatever its lock file holds; a lock that cannot be
// replaced ends the start with the reason.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "main/command_line.h"
#include "main/ui/one_instance.h"
#include "support/temp_dir.h"
#include "support/test_labels.h"

namespace zovo {
namespace {

ZOVO_TEST_LABELS(OneInstanceGuard, "realtime");

class OneInstanceGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "test_main";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  void TearDown() override {
    for (auto& p : running_)
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(5000);
      }
  }

  // Starts the probe on the test's folder with the arguments.
  QProcess& startProbe(const QStringList& args = {}) {
    running_.push_back(std::make_unique<QProcess>());
    QProcess& p = *running_.back();
    p.setProgram(ZOVO_PROBE_PATH);
    p.setArguments(QStringList{QString::fromStdString(folder_.path().string())} + args);
    p.start();
    EXPECT_TRUE(p.waitForStarted(10000));
    return p;
  }
  // The next line the probe writes (empty after 20 s).
  static QString line(QProcess& p) {
    while (!p.canReadLine())
      if (!p.waitForReadyRead(20000)) return {};
    return QString::fromLocal8Bit(p.readLine()).trimmed();
  }

  test::TempDir folder_;
  std::vector<std::unique_ptr<QProcess>> running_;
};

TEST_F(OneInstanceGuard, TheSecondStartHandsItsCommandLineToTheFirstAndEnds) {
  QProcess& first = startProbe();
  ASSERT_EQ(line(first), "first");
  const QString path = QString("/data/records/") + QString(2000, 'x') + ".xzvk";
  QProcess& second = startProbe({path});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(QString::fromLocal8Bit(second.readAllStandardOutput()).trimmed(), "second");
  // What the first shows: the second's command line, program path included,
  // cut to 1,021 UTF-16 units.
  const std::string whole = commandLineText({ZOVO_PROBE_PATH, folder_.path().string(), path.toStdString()});
  ASSERT_GT(whole.size(), 1021u);
  EXPECT_EQ(line(first), "message 1021 " + QString::fromStdString(whole.substr(0, 1021)));
}

TEST_F(OneInstanceGuard, AKilledFirstInstanceDoesNotBlockTheNextStart) {
  QProcess& first = startProbe();
  ASSERT_EQ(line(first), "first");
  ::kill(pid_t(first.processId()), SIGKILL);
  ASSERT_TRUE(first.waitForFinished(10000));
  QProcess& next = startProbe();
  EXPECT_EQ(line(next), "first") << "the lock and the socket of the killed one are stale";
  QProcess& third = startProbe({"a b"});
  EXPECT_EQ(line(third), "second");
  EXPECT_EQ(line(next), "message " + QString::number(commandLineText({ZOVO_PROBE_PATH, folder_.path().string(), "a b"}).size()) +
                            " " + QString::fromStdString(commandLineText({ZOVO_PROBE_PATH, folder_.path().string(), "a b"})));
}

TEST_F(OneInstanceGuard, AfterTheFirstEndedANewStartIsTheFirstAgain) {
  {
    OneInstance guard(folder_.path());
    ASSERT_TRUE(guard.checkOneInstance("zovozarad"));
    QProcess& second = startProbe();
    EXPECT_EQ(line(second), "second");
  }
  QProcess& again = startProbe();
  EXPECT_EQ(line(again), "first");
}

TEST_F(OneInstanceGuard, AGuardThatCannotBeSetUpSaysWhy) {
  // The program folder's place taken by a file, a folder below a file, and
  // (where the user is not root, whom modes do not stop) a folder without
  // write permission: the message names the lock file and the system's
  // reason.
  const auto taken = folder_.path() / "taken";
  std::ofstream(taken) << "x";
  const auto readOnly = folder_.path() / "read-only";
  std::filesystem::create_directories(readOnly);
  struct Case {
    std::filesystem::path folder;
    int reason;
  };
  std::vector<Case> cases{{taken, ENOTDIR}, {taken / "below", ENOTDIR}};
  if (::geteuid() != 0) {
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    cases.push_back({readOnly, EACCES});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    OneInstance guard(c.folder);
    try {
      guard.checkOneInstance("zovozarad");
      ADD_FAILURE() << "no error";
    } catch (const EOneInstance& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("OneInstance failed to create file mapping, Error #", 0), 0u) << what;
      const std::string tail =
          ": cannot create " + (c.folder / "Zovozarad.lock").string() + ": " + std::strerror(c.reason);
      EXPECT_TRUE(what.size() > tail.size() && what.compare(what.size() - tail.size(), tail.size(), tail) == 0)
          << what;
    }
  }
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

// What a crash or a power cut leaves between the lock file's making and
// its writing (nothing, or a part), or any other text: the owner does not
// answer, so the lock is stale and the start is the first. A lock naming a
// process that ended is stale too.
TEST_F(OneInstanceGuard, ALockFileWhoseOwnerDoesNotAnswerIsReplacedWhateverItHolds) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {{"empty", ""},
               {"cut short", "12"},
               {"garbled", std::string("\0\0\xff\xfe garbage\n\n", 14)},
               {"an ended process", "999999999\none_instance_probe\n\n"}};
  const auto lock = folder_.path() / "Zovozarad.lock";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(lock, std::ios::binary | std::ios::trunc) << c.text;
    QProcess& first = startProbe();
    EXPECT_EQ(line(first), "first");
    // It holds the lock now, and a second start hands over to it.
    QProcess& second = startProbe({"x"});
    EXPECT_EQ(line(second), "second");
    EXPECT_TRUE(line(first).startsWith("message ")) << "the second's command line reached the first";
    first.kill();
    first.waitForFinished(10000);
  }
}

// A lock that cannot be replaced ends the start with a message that names
// the lock file and says why, and a failure status; the file stays: a
// folder in its place; a lock held by a running program that does not
// answer on its socket (the process named); and, where the user is not
// root, whom modes do not stop, a stale lock in a folder without write
// permission.
TEST_F(OneInstanceGuard, ALockThatCannotBeReplacedEndsTheStartSayingWhy) {
  const auto lock = folder_.path() / "Zovozarad.lock";
  const std::string prefix = "error OneInstance failed to create file mapping, Error #";
  const auto endsWith = [](const QString& text, const std::string& tail) {
    return text.toStdString().size() >= tail.size() &&
           text.toStdString().compare(text.toStdString().size() - tail.size(), tail.size(), tail) == 0;
  };
  {
    SCOPED_TRACE("a folder in its place");
    std::filesystem::create_directory(lock);
    QProcess& p = startProbe();
    const QString said = line(p);
    EXPECT_EQ(said.toStdString().rfind(prefix, 0), 0u) << said.toStdString();
    EXPECT_TRUE(endsWith(said, ": cannot replace the stale lock file " + lock.string() +
                                   ": it is no lock file but a folder"))
        << said.toStdString();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(lock));
    std::filesystem::remove(lock);
  }
  {
    SCOPED_TRACE("held by a program that does not answer");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "garbage", 7), 7);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    struct ::flock hold {};
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &hold), 0);
    QProcess& p = startProbe();
    const QString said = line(p);
    EXPECT_EQ(said.toStdString().rfind(prefix, 0), 0u) << said.toStdString();
    EXPECT_TRUE(endsWith(said, ": " + lock.string() + " is held by a running program (process " +
                                   std::to_string(::getpid()) + ") that does not answer"))
        << said.toStdString();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(std::filesystem::exists(lock)) << "a living program's lock stays";
    ::close(fd);
    std::filesystem::remove(lock);
  }
  if (::geteuid() != 0) {
    SCOPED_TRACE("a stale lock in a folder without write permission");
    std::ofstream(lock) << "";
    std::filesystem::permissions(folder_.path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    QProcess& p = startProbe();
    const QString said = line(p);
    std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(said.toStdString().rfind(prefix, 0), 0u) << said.toStdString();
    EXPECT_TRUE(endsWith(said, ": cannot replace the stale lock file " + lock.string() + ": " + std::strerror(EACCES)))
        << said.toStdString();
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
  }
}

TEST(OneInstanceText, IsCutTo1021Units) {
  EXPECT_EQ(OneInstance::cutCommandLine(QString(2000, 'a')).size(), 1021);
  EXPECT_EQ(OneInstance::cutCommandLine("short"), "short");
  // Each folder and user has its own guard.
  EXPECT_NE(OneInstance::serverName("/a"), OneInstance::serverName("/b"));
}

}  // namespace
}  // namespace zovo
