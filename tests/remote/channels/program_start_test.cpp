// A fresh start driven by an automation client alone, nobody at the screen:
// the program (its binary, offscreen, on the default simulated controller,
// whose head is asked at start) serves its command socket and its automation
// service while the start-up waits for the head; the client names the head,
// and INIT, once the instrument stands, brings it to the live picture. Runs
// on a session bus of its own (dbus-run-session).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_process.h"

namespace zovo {
namespace {

const QString kService = "org.zovozarad.Zovozarad";

// A client that holds its connection (and so its automation object) for
// the whole test.
class Client {
 public:
  Client() : bus_(QDBusConnection::sessionBus()) {}
  bool serviceUp() { return bus_.isConnected() && bus_.interface()->isServiceRegistered(kService).value(); }
  QDBusMessage create() {
    return bus_.call(QDBusMessage::createMethodCall(kService, "/AutoDarov", "org.zovozarad.AutoDarovFactory", "Create"),
                     QDBus::Block, 60000);
  }
  QDBusMessage call(const QString& member, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, path, "org.zovozarad.AutoDarov", member);
    m.setArguments(args);
    return bus_.call(m, QDBus::Block, 60000);
  }
  QVariant value(const QString& member, const QVariantList& args = {}) {
    const QDBusMessage r = call(member, args);
    return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty() ? r.arguments().first() : QVariant();
  }
  QString path;

 private:
  QDBusConnection bus_;
};

/// The client's application object, once for the whole run.
void clientApplication() {
  static int argc = 1;
  static char name[] = "test_program_start";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

/// Makes the client's own object once the program offers its service.
void holdAnObject(Client& client, test::ProgramProcess& program) {
  bool up = false;
  for (int i = 0; i < test::kStartPolls && !up && program.running(); ++i) {
    up = client.serviceUp();
    if (!up) ::usleep(50'000);
  }
  ASSERT_TRUE(up) << "the automation service is offered while the program starts";
  const QDBusMessage created = client.create();
  ASSERT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage().toStdString();
  client.path = created.arguments().first().value<QDBusObjectPath>().path();
}

TEST(ProgramStart, AnAutomationClientAloneBringsAFreshStartToTheLivePicture) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "runs under dbus-run-session";
  clientApplication();

  test::RunFolders run;
  test::ProgramProcess program(ZOVO_PROGRAM, run, "[Network]\r\nEnabled=0\r\n");
  ASSERT_TRUE(program.started());
  Client client;
  ASSERT_NO_FATAL_FAILURE(holdAnObject(client, program));

  // The start-up cannot end before the head is named; meanwhile both
  // channels answer: busy.
  test::LineClient socket;
  ASSERT_TRUE(socket.connectWhenUp(program, run.socket()));
  EXPECT_EQ(socket.ask("i"), "+busy");
  EXPECT_EQ(client.value("BUSY"), QVariant(true));
  EXPECT_EQ(client.value("sendCmd", {QString("i")}), QVariant(QString("busy\u0013")));

  // The head (3: the ZUZE head in red) answers the start-up's question; INIT
  // fails with a message until the instrument stands, then reports ready.
  const QDBusMessage head = client.call("MEASURING_HEAD", {3});
  ASSERT_EQ(head.type(), QDBusMessage::ReplyMessage) << head.errorMessage().toStdString();
  QDBusMessage init;
  for (int i = 0; i < test::kStartPolls; ++i) {
    init = client.call("INIT", {true});
    if (init.type() == QDBusMessage::ReplyMessage) break;
    ASSERT_NE(init.errorMessage().indexOf("still starting"), -1) << init.errorMessage().toStdString();
    ::usleep(50'000);
  }
  ASSERT_EQ(init.type(), QDBusMessage::ReplyMessage) << init.errorMessage().toStdString();
  EXPECT_EQ(client.value("ERROR_NO"), QVariant(0));
  bool idle = false;
  for (int i = 0; i < 1200 && !idle; ++i) {
    idle = client.value("BUSY") == QVariant(false);
    if (!idle) ::usleep(50'000);
  }
  EXPECT_TRUE(idle) << "the first pass after INIT ends";

  // The live picture: AOI 1's live value on the leaf ("g", its first four
  // digits), once frames came.
  EXPECT_EQ(client.value("sendCmd", {QString("HiVode")}), QVariant(QString("\u00d6")));
  int live = 0;
  for (int i = 0; i < 600 && live == 0; ++i) {
    const QString g = client.value("sendCmd", {QString("g0000")}).toString();
    ASSERT_GE(g.size(), 4) << g.toStdString();
    live = g.left(4).toInt();
    if (live == 0) ::usleep(50'000);
  }
  EXPECT_GT(live, 0);
  EXPECT_EQ(socket.ask("d"), "+") << "the socket serves the started program too";

  EXPECT_EQ(client.call("STOP", {true}).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(program.waitExit(60), 0);
}

// The head's "default.par" lacks the PAR of AL steps 4 to 20, and an
// automation client holds the program: as for the head, the start-up waits
// for the client to choose the table, and the client's requests that need
// the started program name the refused table and its steps. The client's
// "Load Par File" answers: a name with no table and the refused table are
// refused with their reasons, a whole table is taken and the start goes on
// with it. Before, the start waited for good on "Actinic Light", which
// nobody could see.
TEST(ProgramStart, AnAutomationClientChoosesTheActinicTableTheStartAsksFor) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "runs under dbus-run-session";
  clientApplication();

  test::RunFolders run;
  const std::filesystem::path data = run.home / "Data_RODUD";
  std::filesystem::create_directories(data);
  std::string partial = "3,22\r\n", whole = "3,22\r\n";
  for (int step = 1; step <= 20; ++step) {
    const std::string cell = "2," + std::to_string(step + 1) + "," + std::to_string(1000 + step) + "\r\n";
    whole += cell;
    if (step <= 3) partial += cell;
  }
  std::ofstream(data / "default.par", std::ios::binary) << partial;
  std::ofstream(data / "whole.par", std::ios::binary) << whole;
  // The partner edition names its head: the table is all the start asks.
  test::ProgramProcess program(ZOVO_PROGRAM, run, "[Controller]\r\nOptionByte=21\r\n[Network]\r\nEnabled=0\r\n");
  ASSERT_TRUE(program.started());
  Client client;
  ASSERT_NO_FATAL_FAILURE(holdAnObject(client, program));

  const std::string refused =
      "No PAR for AL steps 4-20 in " + (data / "default.par").string() + ": the table in use stays";
  ASSERT_EQ(client.call("MEASURING_HEAD", {1}).type(), QDBusMessage::ReplyMessage);
  QDBusMessage init;
  for (int i = 0; i < 1200; ++i) {
    init = client.call("INIT", {true});
    if (init.errorMessage().indexOf("AL-List") >= 0) break;
    ASSERT_EQ(init.type(), QDBusMessage::ErrorMessage) << "the start-up asks for the table first";
    ::usleep(50'000);
  }
  EXPECT_EQ(init.errorMessage().toStdString(),
            "The program is still starting: the AL-List is to be chosen (" + refused +
                "): \"Load Par File\" chooses one");
  test::LineClient socket;
  ASSERT_TRUE(socket.connectWhenUp(program, run.socket()));
  EXPECT_EQ(socket.ask("i"), "+busy");

  const QDBusMessage none = client.call("scriptCmd", {QString("Load Par File = "), QString("nothere")});
  EXPECT_EQ(none.errorMessage().toStdString(), "No PAR table \"nothere.par\" to load");
  const QDBusMessage partialRefused = client.call("scriptCmd", {QString("Load Par File = "), QString("default")});
  EXPECT_EQ(partialRefused.errorMessage().toStdString(), refused);
  const QDBusMessage taken = client.call("scriptCmd", {QString("Load Par File = "), QString("whole")});
  ASSERT_EQ(taken.type(), QDBusMessage::ReplyMessage) << taken.errorMessage().toStdString();
  EXPECT_EQ(taken.arguments().value(0), QVariant(0));

  for (int i = 0; i < 1200; ++i) {
    init = client.call("INIT", {true});
    if (init.type() == QDBusMessage::ReplyMessage) break;
    ASSERT_NE(init.errorMessage().indexOf("still starting"), -1) << init.errorMessage().toStdString();
    ::usleep(50'000);
  }
  ASSERT_EQ(init.type(), QDBusMessage::ReplyMessage) << init.errorMessage().toStdString();
  EXPECT_EQ(client.call("STOP", {true}).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(program.waitExit(60), 0);
  std::ifstream in(data / "Zovozarad.INI", std::ios::binary);
  const std::string settings((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(settings.find("PARfile=whole.par\r\n"), std::string::npos) << "the client's table is in use";
}

}  // namespace
}  // namespace zovo
