// The single-instance guard with real processes: a second start hands its
// command line to the first and ends; a first instance that crashed never
// blocks the next start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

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

TEST(OneInstanceText, IsCutTo1021Units) {
  EXPECT_EQ(OneInstance::cutCommandLine(QString(2000, 'a')).size(), 1021);
  EXPECT_EQ(OneInstance::cutCommandLine("short"), "short");
  // Each folder and user has its own guard.
  EXPECT_NE(OneInstance::serverName("/a"), OneInstance::serverName("/b"));
}

}  // namespace
}  // namespace zovo
