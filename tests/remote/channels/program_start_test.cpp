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

TEST(ProgramStart, AnAutomationClientAloneBringsAFreshStartToTheLivePicture) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "runs under dbus-run-session";
  static int argc = 1;
  static char name[] = "test_program_start";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  test::RunFolders run;
  test::ProgramProcess program(ZOVO_PROGRAM, run, "[Network]\r\nEnabled=0\r\n");
  ASSERT_TRUE(program.started());
  Client client;
  bool up = false;
  for (int i = 0; i < test::kStartPolls && !up && program.running(); ++i) {
    up = client.serviceUp();
    if (!up) ::usleep(50'000);
  }
  ASSERT_TRUE(up) << "the automation service is offered while the program starts";
  const QDBusMessage created = client.create();
  ASSERT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage().toStdString();
  client.path = created.arguments().first().value<QDBusObjectPath>().path();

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

}  // namespace
}  // namespace zovo
