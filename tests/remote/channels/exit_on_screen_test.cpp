// The whole program on a display (run under Xvfb) with its command socket.
// A peer's "EXIT" while someone is at the program (no "HiVode" holds it):
// the user is asked "Save previous Record?" before anything is answered, and
// the reply follows the answer: "-" and the reason on Cancel and on a Yes
// that saved nothing, "+EXIT" on No, once the program is ending. A peer's
// script run leaves the program as unattended as the peer's "HiVode" made
// it: no box opens after the run. An "EXIT" the busy program answers
// "busy" (a save writing the set, the start) does nothing, and a close a
// client asks for during a save follows the save, and so does the user's
// close at the window's close box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#ifdef ZOVO_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/program.h"
#include "main/program_events.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "main/ui/remote_channels.h"
#include "main/xvfb/program_on_screen.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "model/record_set_file.h"
#include "model/video_record_set.h"
#include "support/screen_shots.h"
#include "support/shown_dialogs.h"
#include "support/temp_dir.h"
#include "widgets/timer_form.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;
using test::waitFor;

// A peer of the command socket in the test's own thread: its line goes out
// at once, its reply is read while the program's events are processed.
class SocketPeer {
 public:
  explicit SocketPeer(const fs::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~SocketPeer() { ::close(fd_); }
  bool connected() const { return connected_; }
  /// The program has written a reply this peer has not read yet.
  bool replyWaiting() const {
    char c;
    return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
  }
  std::string ask(const std::string& line) {
    const std::string out = line + "\n";
    if (::send(fd_, out.data(), out.size(), MSG_NOSIGNAL) != ssize_t(out.size())) return "<send failed>";
    std::string reply;
    bool closed = false;
    const bool came = waitFor([&] {
      char buf[256];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0) closed = true;
      if (n > 0) reply.append(buf, size_t(n));
      return closed || reply.find('\n') != std::string::npos;
    });
    if (!came) return reply + "<no reply>";
    if (closed && reply.find('\n') == std::string::npos) return reply + "<closed>";
    return reply.substr(0, reply.find('\n'));
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The program with its window and its command socket in `runtime`, the
// channels as the program's main makes them.
struct ProgramWithSocket {
  ProgramWithSocket(const fs::path& home, const fs::path& runtime)
      : app(env(home)),
        remote(app.program().run(), app.program().remoteHandler(), app.program().measurement(), app.window(),
               [this](TDarovHeadTyp head) { app.program().setHeadByClient(head); }),
        socketPath(runtime / "Zovozarad") {}

  static ProgramEnv env(const fs::path& home) {
    ProgramEnv e;
    e.programFolder = home;
    e.chooseHead = [](TVovozuzi& device) { device.setHead(RODUD); };
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return e;
  }

  /// Opens the socket and starts the program; false where it did not start.
  bool start() {
    remote.start(QString::fromStdString(socketPath.string()));
    if (!app.start()) return false;
    remote.startupEnded();
    return true;
  }

  ProgramApp app;
  RemoteChannels remote;
  const fs::path socketPath;
};

// The program on the display with its command socket and a peer of it, in
// a home of its own on the process's bench. Message boxes are answered as
// they come: the save question ("Save previous Record?") as `saveAnswer`
// says, once the test has seen whether a reply had gone out before it;
// every other box closes at once. The actinic-light table of the first
// start and every file dialog (the save dialog after a Yes) are closed as a
// user cancels them.
class ExitOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    bench_ = test::processBench(sim::BenchConfig{});
    test::timedMessageShown() = [this](QMessageBox& box) {
      boxes.push_back(box.text().toStdString());
      if (box.text() != "Save previous Record?") {
        QTimer::singleShot(0, &box, [&box] { box.done(0); });
        return;
      }
      ++saveAsked;
      replyBeforeAnswer = replyBeforeAnswer || (peer && peer->replyWaiting());
      QTimer::singleShot(0, &box, [&box, answer = saveAnswer] { box.button(answer)->click(); });
    };
    QObject::connect(&closer_, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (auto* f = qobject_cast<QFileDialog*>(w)) {
        ++fileDialogs;
        f->reject();
      } else if (w && w->objectName() == "PARtableForm") {
        static_cast<QDialog*>(w)->reject();
      }
    });
    closer_.start(50);
    program.emplace(home_.path(), runtime_.path());
    ASSERT_TRUE(program->start());
    peer.emplace(program->socketPath);
    ASSERT_TRUE(peer->connected());
  }
  void TearDown() override { closer_.stop(); }

 private:
  test::TempHome home_;
  test::TempDir runtime_;
  std::shared_ptr<sim::Bench> bench_;
  test::OnScreenRestore restore_;

 protected:
  // What the answers note outlives the program, which may show a box as it
  // ends, and the peer the save question looks at.
  QMessageBox::StandardButton saveAnswer = QMessageBox::Cancel;
  int saveAsked = 0;
  bool replyBeforeAnswer = false;
  std::vector<std::string> boxes;  ///< the text of every box shown
  int fileDialogs = 0;
  std::optional<SocketPeer> peer;

 private:
  QTimer closer_;

 protected:
  std::optional<ProgramWithSocket> program;
};

TEST_F(ExitOnScreen, APeersExitWaitsForTheUsersAnswer) {
  ProgramApp& run = program->app;
  Program& p = run.program();
  ASSERT_TRUE(p.controls().measure.checked());
  SocketPeer& c = *peer;
  // Two records, then the peer lets go: dialogs are the user's again.
  EXPECT_EQ(c.ask("HiVode"), "+");
  EXPECT_EQ(c.ask("f0"), "+f0");
  EXPECT_EQ(c.ask("a0000"), "+a0000");
  EXPECT_EQ(c.ask("ByVode"), "+");
  ASSERT_EQ(p.recordSet().Anzahl(), 2);
  ASSERT_FALSE(p.NoDialog);

  struct Round {
    QMessageBox::StandardButton answer;
    const char* reply;
    int fileDialogs;  // the save dialog a Yes opens
  };
  const Round rounds[] = {
      {QMessageBox::Cancel, "-The exit was cancelled at the program: it stays open", 0},
      {QMessageBox::Yes, "-The record set was not saved: the program stays open", 1},
      {QMessageBox::No, "+EXIT", 1},
  };
  int round = 0;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.reply);
    saveAnswer = r.answer;
    EXPECT_EQ(c.ask("EXIT"), r.reply);
    EXPECT_EQ(saveAsked, ++round) << "the user was asked";
    EXPECT_FALSE(replyBeforeAnswer) << "the peer had its reply before the user answered";
    EXPECT_EQ(fileDialogs, r.fileDialogs);
    const bool ends = r.answer == QMessageBox::No;
    EXPECT_EQ(run.window().isVisible(), !ends);
    EXPECT_EQ(p.camera()->thread() == nullptr, ends) << "the closing work ran only for the close";
    EXPECT_EQ(p.recordSet().Anzahl(), 2) << "the records stay with the program";
  }
}

// The record files an exit kept unsaved records in.
int keptFiles(const fs::path& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.path().filename().string().rfind("Unsaved_", 0) == 0;
  return n;
}

// The records of a record file.
int recordsIn(const fs::path& file) {
  TVideoHeader header;
  TVideoRptSet set(nullptr);
  set.setNotice([](const std::string&) {});
  loadRecordSet(file, set, header, [](int32_t) -> RingMess* { return nullptr; });
  return set.Anzahl();
}

// While a peer's save writes the record set to its file, the window's
// events go on. A second peer's "EXIT" then is answered "busy", as every
// command meanwhile, and nothing is done; a close a client asks for (the
// automation "STOP") waits for the end of the save and then goes through,
// answered once the program is ending. No file of the unsaved records is
// written beside the saved one. Before, the "EXIT" was answered "busy" and
// the program ended anyway, and the close ran inside the save: it wrote the
// set being saved once more, as "Unsaved_...", and ended the program.
TEST_F(ExitOnScreen, AnExitWhileTheSetIsWrittenIsBusyAndACloseFollowsTheSave) {
  ProgramApp& run = program->app;
  Program& p = run.program();
  SocketPeer& c = *peer;
  EXPECT_EQ(c.ask("HiVode"), "+");
  EXPECT_EQ(c.ask("f0"), "+f0");
  EXPECT_EQ(c.ask("a0000"), "+a0000");
  SocketPeer second(program->socketPath);
  ASSERT_TRUE(second.connected());
  // What the second peer does once a save begins to write (the program
  // outlives this test's locals: the hook keeps its own state).
  auto whileWriting = std::make_shared<std::function<void()>>();
  p.events().recordSetWriting.add([whileWriting](bool writing) {
    if (writing && *whileWriting) std::exchange(*whileWriting, nullptr)();
  });
  const fs::path data = p.dataPath();

  std::string exitReply;
  *whileWriting = [&] { exitReply = second.ask("EXIT"); };
  EXPECT_EQ(c.ask("_saveVuv_x"), "+_saveVuv_x");
  EXPECT_EQ(exitReply, "+busy");
  EXPECT_EQ(second.ask("_status"), "+ready") << "the events after the save have run";
  EXPECT_TRUE(run.window().isVisible()) << "an exit answered busy was carried out";
  EXPECT_EQ(recordsIn(data / "x.xzvk"), 2);
  EXPECT_EQ(keptFiles(data), 0);

  EXPECT_EQ(c.ask("a0000"), "+a0000");
  std::optional<std::string> closed;
  std::string statusWhileWriting;
  *whileWriting = [&] {
    program->remote.closeWindow([&closed](const std::string& refusal) { closed = refusal; });
    // A peer waits for its answer meanwhile, as the save's progress lets
    // the window's events in on a longer set.
    statusWhileWriting = second.ask("_status");
    EXPECT_FALSE(closed.has_value()) << "the close ran inside the save";
  };
  EXPECT_EQ(c.ask("_saveVuv_y"), "+_saveVuv_y");
  EXPECT_EQ(statusWhileWriting, "+busy");
  ASSERT_TRUE(waitFor([&] { return closed.has_value(); })) << "the close did not follow the save";
  EXPECT_EQ(*closed, "") << "the program ends";
  EXPECT_FALSE(run.window().isVisible());
  EXPECT_EQ(recordsIn(data / "y.xzvk"), 3);
  EXPECT_EQ(keptFiles(data), 0) << "the saved set was written again at the close";
}

#ifdef ZOVO_HAVE_XCB
// The window manager's request to close `window` (WM_DELETE_WINDOW), as its
// close box sends it: from a client of the display of its own.
void closeBoxClicked(QWidget& window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0) << "no display";
  const auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
  };
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = xcb_window_t(window.winId());
  e.type = atom("WM_PROTOCOLS");
  e.data.data32[0] = atom("WM_DELETE_WINDOW");
  e.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, e.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
  // A round trip: the display has sent the request on before it goes.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
}

// On screen, a peer's save writes the record set (its progress window up,
// as on a longer set) and the user closes the window with its close box
// meanwhile, and chooses "Exit": the window says it closes after the save
// and stays open, and once the save ended the close runs as any close after
// a save (the set is saved: nothing is asked) and the program ends. The
// records are in the saved file, none in a file of unsaved records. Before,
// the window manager's request was dropped while the progress window held
// the window: the save ended and the window stayed open, and nobody was
// told; and "Exit" closed the program inside the save, keeping the set
// being saved in a file of unsaved records.
TEST_F(ExitOnScreen, TheCloseBoxWhileTheSetIsWrittenClosesAfterTheSave) {
  ProgramApp& run = program->app;
  MainWindow& window = run.window();
  Program& p = run.program();
  SocketPeer& c = *peer;
  EXPECT_EQ(c.ask("HiVode"), "+");
  EXPECT_EQ(c.ask("f0"), "+f0");
  EXPECT_EQ(c.ask("a0000"), "+a0000");
  EXPECT_EQ(c.ask("a0000"), "+a0000");
  EXPECT_EQ(c.ask("ByVode"), "+");
  ASSERT_FALSE(p.NoDialog) << "the user is at the program";
  const int records = p.recordSet().Anzahl();
  ASSERT_EQ(records, 3);
  const fs::path data = p.dataPath();

  // What the test sees while the save writes (the program outlives this
  // test's locals: the hook keeps its own state).
  auto whileWriting = std::make_shared<std::function<void()>>();
  p.events().recordSetWriting.add([whileWriting](bool writing) {
    if (writing && *whileWriting) std::exchange(*whileWriting, nullptr)();
  });
  bool held = false, toldBeforeTheEnd = false, openWhileWriting = false;
  *whileWriting = [&] {
    // The save's progress window shows, as it does once a save lasts.
    auto* progress = window.findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    progress->show();
    held = QApplication::activeModalWidget() == progress;
    ASSERT_NO_FATAL_FAILURE(closeBoxClicked(window));
    toldBeforeTheEnd = waitFor([&] { return window.windowTitle().endsWith(MainWindow::kClosesAfterTheSave); },
                               std::chrono::seconds(10));
    // The window's own "Exit" meanwhile waits for the save too.
    p.controls().exitItem.click();
    openWhileWriting = window.isVisible();
  };
  EXPECT_EQ(c.ask("_saveVuv_big"), "+_saveVuv_big");
  EXPECT_TRUE(held) << "the progress window did not hold the window";
  EXPECT_TRUE(toldBeforeTheEnd) << "the window did not say it closes after the save: " << window.windowTitle().toStdString();
  EXPECT_TRUE(openWhileWriting) << "the window closed inside the save";
  ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }, std::chrono::seconds(20)))
      << "the window stayed open after the save: " << p.closeRefusal() << "; "
      << window.windowTitle().toStdString() << "; " << testing::PrintToString(boxes);
  EXPECT_EQ(saveAsked, 0) << "a saved set was asked for";
  EXPECT_EQ(p.camera()->thread(), nullptr) << "the closing work ran";
  EXPECT_EQ(recordsIn(data / "big.xzvk"), records);
  EXPECT_EQ(keptFiles(data), 0) << "the set was written once more at the close";
}
#endif

// A peer that said "HiVode" runs a script: while the run lasts and after
// its end nobody is asked, so a message the program gives after the run
// opens no box (it set NoDialog to what an automation client holds, which a
// socket peer is not, and a lost pulse then waited for a click).
TEST_F(ExitOnScreen, APeersRunLeavesTheProgramUnattended) {
  Program& p = program->app.program();
  SocketPeer& c = *peer;
  EXPECT_EQ(c.ask("HiVode"), "+");
  ASSERT_TRUE(p.NoDialog);
  {
    std::ofstream(p.dataPath() / "y.prg", std::ios::binary) << "-- Program Start -- |\r\nYield|\r\n";
  }
  EXPECT_EQ(c.ask("_loadScript_y"), "+_loadScript_y");
  EXPECT_EQ(c.ask("_runScript"), "+_runScript");
  std::string status;
  ASSERT_TRUE(waitFor([&] { return (status = c.ask("_status")) == "+ready"; })) << status;
  // The run went to its end; a pulse it asked for that was lost is told
  // as the line's refusal.
  const std::string ended = c.ask("_scriptError");
  EXPECT_TRUE(ended == "+none" || ended.rfind("+Script \"y.prg\", line 2 (Yield|): ", 0) == 0) << ended;
  EXPECT_TRUE(p.NoDialog) << "the peer's HiVode holds after the run";
  boxes.clear();
  p.run().timeMessage("After the run", MsgType::Warning, mbOK, 10000, kResultOk);
  EXPECT_EQ(boxes, std::vector<std::string>{}) << "a box opened after the peer's run";
  EXPECT_EQ(fileDialogs, 0) << "a file dialog opened";
}

// A peer's "EXIT" while the start asks for the actinic-light table (a box
// the start waits on): answered "busy", as every command while the program
// starts, and the program starts and serves. Before, the "busy" reply was
// followed by the close once the start had ended.
TEST(ExitWhileStarting, IsAnsweredBusyAndTheProgramStarts) {
  test::TempHome home;
  test::TempDir runtime;
  const auto bench = test::processBench(sim::BenchConfig{});
  const test::OnScreenRestore restore;
  test::timedMessageShown() = [](QMessageBox& box) { QTimer::singleShot(0, &box, [&box] { box.done(0); }); };
  ProgramWithSocket program(home.path(), runtime.path());
  program.remote.start(QString::fromStdString(program.socketPath.string()));
  SocketPeer peer(program.socketPath);
  ASSERT_TRUE(peer.connected());
  // The table's window: the peer's "EXIT" while it is open, then closed as
  // a user cancels it.
  std::string exitReply;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != "PARtableForm") return;
    if (exitReply.empty()) exitReply = peer.ask("EXIT");
    static_cast<QDialog*>(w)->reject();
  });
  closer.start(50);
  ASSERT_TRUE(program.app.start());
  program.remote.startupEnded();
  closer.stop();
  EXPECT_EQ(exitReply, "+busy");
  EXPECT_EQ(peer.ask("_status"), "+ready");
  EXPECT_TRUE(program.app.window().isVisible()) << "an exit answered busy was carried out";
}

}  // namespace
}  // namespace zovo
