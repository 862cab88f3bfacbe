// The program's start as a user meets it: a fresh start on the simulated
// instrument asks for the head and nothing else, and a program folder that a
// first session left (its start-up windows closed each way a user can, then
// Exit) starts the real program again, twice. The first sessions run in the
// test's own process, their windows answered as they come; the starts after
// them are the program's binary, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "main/program.h"
#include "main/script_command_bindings.h"
#include "main/ui/head_choice_dialog.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "model/record_set_fixture.h"
#include "instrument/device.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "sim/bench.h"
#include "support/program_process.h"
#include "support/qt_app.h"
#include "support/shown_dialogs.h"
#include "support/temp_dir.h"
#include "support/test_labels.h"
#include "widgets/info_btn_dialog.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

/// How a user closes a window.
enum class Close { Ok, Cancel, Window };

/// Records every modal window the program shows ("<title>: <text>" for
/// message boxes) and closes it as `how` says; the head choice's windows take
/// their preselected item. Whether the camera search's box (not modal) was
/// still open when the head was asked is noted.
class WindowWatch : public QObject {
 public:
  explicit WindowWatch(Close how = Close::Ok) : how_(how) {
    test::qtApp().installEventFilter(this);
    test::dialogShown<SelectDialog>() = [this](SelectDialog& d) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TInfoBtnDialog*>(w) && w->isVisible()) infoOpenAtHead = true;
      QTimer::singleShot(0, &d, [&d] { d.accept(); });
    };
  }
  ~WindowWatch() override {
    test::dialogShown<SelectDialog>() = nullptr;
    test::qtApp().removeEventFilter(this);
  }

  std::vector<std::string> shown;
  bool infoOpenAtHead = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* d = qobject_cast<QDialog*>(o);
    if (e->type() != QEvent::Show || !d || !d->isWindow() || !d->isModal()) return false;
    std::string name = d->windowTitle().toStdString();
    if (auto* box = qobject_cast<QMessageBox*>(d)) name += ": " + box->text().toStdString();
    shown.push_back(name);
    if (!qobject_cast<SelectDialog*>(d)) QTimer::singleShot(0, d, [d, how = how_] { close(*d, how); });
    return false;
  }

 private:
  static void close(QDialog& d, Close how) {
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
      const QString text = b->text().remove('&');
      if ((how == Close::Ok && text == "OK") || (how == Close::Cancel && text == "Cancel")) {
        b->click();
        return;
      }
    }
    d.close();
  }
  Close how_;
};

/// Runs the event loop until `done`, for at most a minute.
bool waitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

/// The start-up windows a test expects, as WindowWatch names them.
bool shows(const std::vector<std::string>& shown, const std::string& prefix) {
  for (const std::string& s : shown)
    if (s.rfind(prefix, 0) == 0) return true;
  return false;
}

std::string listed(const std::vector<std::string>& shown) {
  std::string t;
  for (const std::string& s : shown) t += "[" + s + "] ";
  return t;
}

/// The file's text ("" where it cannot be read).
std::string fileText(const fs::path& file) {
  std::string text;
  return readWholeFile(file, text) ? text : std::string();
}

/// A table file with a PAR for the AL steps `first` .. `last` (1000 + step).
std::string parTableText(int first, int last) {
  std::string t = "3,22\r\n";
  for (int step = first; step <= last; ++step)
    t += "2," + std::to_string(step + 1) + "," + std::to_string(1000 + step) + "\r\n";
  return t;
}

/// A fresh program folder, and the simulated instrument as the program finds
/// it by itself: the process's bench built from ZOVOZARAD_SIM (its network
/// off), which delivers its heads' files.
class FreshFolder {
 public:
  FreshFolder() {
    writeFileAtomic(simDir_ / "sim.ini", "[Network]\r\nEnabled=0\r\n");
    ::setenv("ZOVOZARAD_SIM", (simDir_ / "sim.ini").c_str(), 1);
    sim::setProcessBench(nullptr);
  }
  ~FreshFolder() {
    sim::setProcessBench(nullptr);
    ::unsetenv("ZOVOZARAD_SIM");
  }
  const fs::path& path() const { return home_.path(); }

 private:
  test::TempHome home_;
  test::TempDir simDir_;
};

// The start as a user meets it: the program on the system clock, and the
// real program in a process of its own.
ZOVO_TEST_LABELS(Start, "realtime");

// A fresh program folder on the simulated instrument as `./run` finds it
// (the default controller, whose head the user names): the instrument brings
// its heads' files, so "Select Unit" (with the ZUZE head's colour) is all
// that is asked before the live leaf; no help, no information, no table to
// choose. Exit asks nothing of a set without records. A second start asks
// the head again (the controller's heads are always asked) and nothing else.
TEST(Start, AFreshStartAsksOnlyForTheHead) {
  test::qtApp();
  FreshFolder home;
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    WindowWatch watch;
    {
      ProgramEnv env;
      env.programFolder = home.path();
      ProgramApp run(std::move(env));
      ASSERT_TRUE(run.start());
      Program& p = run.program();
      ASSERT_EQ(p.runMode(), RunMode::Measuring);
      EXPECT_TRUE(p.controls().measure.checked());
      ASSERT_TRUE(waitFor([&] { return p.pictureThread() && p.pictureThread()->refreshes() >= 3; }))
          << "the live picture";
      EXPECT_EQ(watch.shown, (std::vector<std::string>{"Select Unit", "Select"})) << listed(watch.shown);
      EXPECT_FALSE(watch.infoOpenAtHead) << "the camera search's box closes before the head is asked";
      EXPECT_NE(p.controls().caption.text().find("AL-List: default.par"), std::string::npos)
          << p.controls().caption.text();
      watch.shown.clear();
      run.window().close();  // File - Exit
      EXPECT_TRUE(watch.shown.empty()) << "Exit asks nothing without records: " << listed(watch.shown);
    }
  }
}

// The head an automation client names answers the start-up's head question:
// named before the question comes, it is taken without asking; named while
// "Select Unit" is open, the window closes and the start-up goes on with it.
// Either way the ".cfg" keeps the user's last choice.
TEST(Start, TheHeadAClientNamesAnswersTheHeadQuestion) {
  test::qtApp();
  FreshFolder home;
  for (const bool whileAsked : {false, true}) {
    SCOPED_TRACE(whileAsked ? "while asked" : "before");
    WindowWatch watch;
    ProgramEnv env;
    env.programFolder = home.path();
    ProgramApp run(std::move(env));
    Program& p = run.program();
    if (whileAsked)
      test::dialogShown<SelectDialog>() = [&p](SelectDialog& d) {
        QTimer::singleShot(0, &d, [&p] { p.setHeadByClient(FENNred); });
      };
    else
      p.setHeadByClient(FENNred);
    ASSERT_TRUE(run.start());
    ASSERT_NE(p.device(), nullptr);
    EXPECT_EQ(p.device()->getHead(), FENNred);
    EXPECT_EQ(watch.shown, whileAsked ? std::vector<std::string>{"Select Unit"} : std::vector<std::string>{})
        << listed(watch.shown);
    EXPECT_EQ(p.dataPath().parent_path().filename(), "Data_ZUZE");
    EXPECT_TRUE(p.controls().measure.checked());
    run.window().close();
  }
  EXPECT_EQ(IniFile(home.path() / "Zovozarad.cfg").readInteger("Unit", "Head", -1), -1)
      << "the client's head is not the user's choice";
}

// Where someone may be at the screen, the start-up asks for the
// actinic-light table the data folder lacks, and a client's "Load Par File"
// answers the question as a client's head answers "Select Unit": a name
// with no table is refused and the question stays, a table is taken, the
// box closes, "Actinic Light" does not open and the start goes on with it.
TEST(Start, AClientsTableAnswersTheTableQuestion) {
  test::qtApp();
  test::TempHome home;
  // The partner edition names its head; the bench brings no table.
  sim::BenchConfig config;
  config.controller.optionByte = 21;
  config.network.enabled = false;
  sim::setProcessBench(std::make_shared<sim::Bench>(config));
  fs::create_directories(home.path() / "Data_RODUD");
  writeFileAtomic(home.path() / "Data_RODUD" / "whole.par", parTableText(1, 20));
  ProgramEnv env;
  env.programFolder = home.path();
  ProgramApp run(std::move(env));
  Program& p = run.program();

  // The question answered by the client; any other window closed.
  struct Answer : QObject {
    explicit Answer(Program& program) : p(program) { test::qtApp().installEventFilter(this); }
    ~Answer() override { test::qtApp().removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
      auto* d = qobject_cast<QDialog*>(o);
      if (e->type() != QEvent::Show || !d || !d->isWindow() || !d->isModal()) return false;
      auto* box = qobject_cast<QMessageBox*>(d);
      shown.push_back(d->windowTitle().toStdString() + (box ? ": " + box->text().toStdString() : std::string()));
      if (!box || box->text() != QLatin1String(ParTableChoice::kAskForTable)) {
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return false;
      }
      QTimer::singleShot(0, d, [this, box] {
        asked = p.parTableAsked();
        try {
          p.setParTableByClient("nothere");
        } catch (const std::exception& ex) {
          refusal = ex.what();
        }
        p.setParTableByClient("whole");
        boxClosed = !box->isVisible();
        if (!boxClosed) box->done(0);
      });
      return false;
    }
    Program& p;
    std::vector<std::string> shown;
    bool asked = false, boxClosed = false;
    std::string refusal;
  } answer(p);

  ASSERT_TRUE(run.start());
  EXPECT_TRUE(answer.asked);
  EXPECT_EQ(answer.refusal, "No PAR table \"nothere.par\" to load");
  EXPECT_TRUE(answer.boxClosed) << "the client's table closes the question";
  EXPECT_TRUE(shows(answer.shown, std::string("Information: ") + ParTableChoice::kAskForTable)) << listed(answer.shown);
  EXPECT_FALSE(shows(answer.shown, "Actinic Light")) << listed(answer.shown);
  EXPECT_EQ(p.events().parTable->parTableFile(), "whole.par");
  EXPECT_FALSE(p.parTableAsked());
  EXPECT_TRUE(p.controls().measure.checked());
  run.window().close();
  sim::setProcessBench(nullptr);
}

// The real program on a folder: it keeps running, serves its command socket,
// shows the live picture and ends on EXIT. `partner`: the client says HiVode
// first (dialogs off) and reads the live value; without it EXIT comes right
// after the start, as from a client that never connected, and must not wait
// for a question nobody answers.
void startTheProgram(test::RunFolders& run, const std::string& simIni, bool partner) {
  test::ProgramProcess program(ZOVO_PROGRAM, run, simIni);
  ASSERT_TRUE(program.started());
  test::LineClient c;
  ASSERT_TRUE(c.connectWhenUp(program, run.socket())) << "the program ended, status " << program.status();
  std::string r;
  for (int i = 0; i < test::kStartPolls && (r = c.ask("i")) == "+busy"; ++i) ::usleep(50'000);
  ASSERT_EQ(r, "+i") << "started, a command before HiVode is echoed";
  if (partner) {
    EXPECT_EQ(c.ask("HiVode"), "+");
    EXPECT_EQ(c.ask("i"), "+2.56va");
    // The live value of AOI 1 (the first four digits of "g"): the leaf under
    // the camera, once frames came.
    int live = 0;
    for (int i = 0; i < 600 && live == 0; ++i) {
      const std::string g = c.ask("g0000");
      ASSERT_GE(g.size(), 5u) << g;
      live = std::atoi(g.substr(1, 4).c_str());
      if (live == 0) ::usleep(50'000);
    }
    EXPECT_GT(live, 0) << "the live picture";
  }
  EXPECT_EQ(c.ask("EXIT"), "+EXIT");
  EXPECT_EQ(program.waitExit(60), 0);
}

// Each way a user closes the first start's windows (the actinic-light table
// "Actinic Light" the folder lacks, the information before it, the image
// correction's help): with OK, with Cancel, or the window's own close. The
// first session ends with File - Exit; it leaves "[ALInt] PARfile=" empty.
// The real program then starts on the folder twice and runs each time.
TEST(Start, AFolderLeftByAFirstSessionStartsTheProgramTwice) {
  test::qtApp();
  // The partner edition names its head (RODUD): the starts ask no head.
  const std::string simIni = "[Controller]\r\nOptionByte=21\r\n[Network]\r\nEnabled=0\r\n";
  for (Close how : {Close::Ok, Close::Cancel, Close::Window}) {
    SCOPED_TRACE("closed with " + std::string(how == Close::Ok ? "OK" : how == Close::Cancel ? "Cancel" : "its close"));
    test::RunFolders run;
    // The first session, in this process: the bench is the test's, and it
    // brings no files.
    sim::BenchConfig config;
    config.controller.optionByte = 21;
    config.network.enabled = false;
    sim::setProcessBench(std::make_shared<sim::Bench>(config));
    {
      WindowWatch watch(how);
      ProgramEnv env;
      env.programFolder = run.home;
      ProgramApp first(std::move(env));
      ASSERT_TRUE(first.start());
      EXPECT_TRUE(shows(watch.shown, "Actinic Light")) << listed(watch.shown);
      first.window().close();  // File - Exit
    }
    sim::setProcessBench(nullptr);
    std::string ini;
    ASSERT_TRUE(readWholeFile(run.home / "Data_RODUD" / "Zovozarad.INI", ini));
    ASSERT_NE(ini.find("[ALInt]\r\nPARfile=\r\n"), std::string::npos) << "no table was chosen";

    startTheProgram(run, simIni, false);
    startTheProgram(run, simIni, true);
  }
}

// The actinic-light table the head's settings file names, where the start
// cannot take it: a name that names no file, or a head's "default.par" that
// lacks the PAR of some AL steps (a table older sessions took). The real
// program offscreen, where nobody reads a box: the refusal is said on the
// standard error output in the box's words, and the start goes on, with the
// head's table or, where that is the table refused, with the head's default
// table, which it says too. A peer's "Load Par File" then chooses the
// table; the refused one is refused to it in the same words. The exit keeps
// the name of the table in use. Before, the first start waited out its 10 s
// box and said nothing; the second stopped at "Please select the
// appropriate AL-List for your application" for good, every command
// answered "busy".
TEST(Start, AnActinicTableTheStartCannotTakeIsSaidAndAStartNobodyAttendsGoesOn) {
  const std::string simIni = "[Controller]\r\nOptionByte=21\r\n[Network]\r\nEnabled=0\r\n";
  struct Case {
    const char* name;
    std::string settings;  // the head's settings file ("" : none)
    std::string table;     // the head's "default.par" ("" : the instrument's own)
    std::vector<std::string> said;  // after "Zovozarad: ", the data folder in place of %
    std::string inUse;              // the table the exit names
  };
  const Case cases[] = {
      {"a name that names no file", "[ALInt]\r\nPARfile=gone.par\r\n", "",
       {"[settings] File contains no data or corrupt file %gone.par"}, "default.par"},
      {"a table without the PAR of AL 4 to 20", "", parTableText(1, 3),
       {"[settings] No PAR for AL steps 4-20 in %default.par: the table in use stays",
        "[start] No AL-List is chosen: the start goes on with the head's default table until \"Load Par File\" "
        "loads one"},
       "whole.par"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RunFolders run;
    const fs::path data = run.home / "Data_RODUD";
    fs::create_directories(data);
    if (!c.settings.empty()) writeFileAtomic(data / "Zovozarad.INI", c.settings);
    if (!c.table.empty()) writeFileAtomic(data / "default.par", c.table);
    writeFileAtomic(data / "whole.par", parTableText(1, 20));
    const fs::path errors = run.dir.path() / "errors.txt";
    test::ProgramProcess program(ZOVO_PROGRAM, run, simIni, {}, {errors, {}});
    ASSERT_TRUE(program.started());
    test::LineClient peer;
    ASSERT_TRUE(peer.connectWhenUp(program, run.socket())) << "the program ended, status " << program.status();
    peer.replyWithin(60);
    std::string r;
    for (int i = 0; i < 1200 && (r = peer.ask("i")) == "+busy"; ++i) ::usleep(50'000);
    ASSERT_EQ(r, "+i") << "the start went on: " << fileText(errors);
    const std::string said = fileText(errors);
    for (std::string line : c.said) {
      if (const size_t at = line.find('%'); at != std::string::npos) line.replace(at, 1, (data / "").string());
      EXPECT_NE(said.find("Zovozarad: " + line + "\n"), std::string::npos) << line << "\n" << said;
    }

    // The peer's tables, by script: the refused one told in the same words,
    // then a whole one taken.
    ASSERT_EQ(peer.ask("HiVode"), "+");
    const auto runScript = [&](const std::string& table) {
      writeFileAtomic(data / "lp.prg", "-- Program Start -- |\r\nLoad Par File = |" + table + "\r\n");
      EXPECT_EQ(peer.ask("_loadScript_lp"), "+_loadScript_lp");
      EXPECT_EQ(peer.ask("_runScript"), "+_runScript");
      std::string error;
      for (int i = 0; i < 1200 && (error = peer.ask("_scriptError")) == "+busy"; ++i) ::usleep(50'000);
      return error;
    };
    if (!c.table.empty()) {
      const std::string refused = runScript("default");
      EXPECT_NE(refused.find("No PAR for AL steps 4-20 in " + (data / "default.par").string() +
                             ": the table in use stays"),
                std::string::npos)
          << refused;
      EXPECT_EQ(runScript("whole"), "+none");
    }
    EXPECT_EQ(peer.ask("EXIT"), "+EXIT");
    EXPECT_EQ(program.waitExit(60), 0);
    EXPECT_NE(fileText(data / "Zovozarad.INI").find("PARfile=" + c.inUse + "\r\n"), std::string::npos)
        << fileText(data / "Zovozarad.INI");
  }
}

/// The real program offscreen on the simulated instrument `simIni`, its
/// standard error output in the run's "errors.txt", and a peer of its
/// command socket.
struct PeerStart {
  explicit PeerStart(const std::string& simIni)
      : program(ZOVO_PROGRAM, run, simIni, {}, {run.dir.path() / "errors.txt", {}}) {
    connected = program.started() && peer.connectWhenUp(program, run.socket());
    peer.replyWithin(60);
  }
  std::string errors() const { return fileText(run.dir.path() / "errors.txt"); }
  /// The reply to `line` once the start-up is past its busy phase (the
  /// camera search, the building of the instrument).
  std::string askPastBusy(const std::string& line) {
    std::string r;
    for (int i = 0; i < test::kStartPolls && (r = peer.ask(line)) == "+busy"; ++i) ::usleep(50'000);
    return r;
  }
  test::RunFolders run;
  test::ProgramProcess program;
  test::LineClient peer;
  bool connected = false;
};

constexpr const char* kHeadAsked =
    "-The program is still starting: the measuring head is to be chosen (\"Select Unit\"): \"_selectUnit_<head>\" "
    "(RODUD, ZUZE Blue, ZUZE Red, ZUZE Special, VEDA, RUVIK VOSK-V317, RUVIK RGB) or MEASURING_HEAD answers it";

// The real program on the default controller, whose head "Select Unit"
// asks, with nobody at a screen: the start says on its standard error
// output what it asks and how a peer answers it, tells every line of a peer
// the same, and takes a peer's answer as the dialog takes the user's (an
// item the dialog greys, and no item, are refused naming the answers): the
// head is in use and is the next start's choice. Before, "Select Unit"
// opened where nobody saw it and every line, EXIT too, answered "busy" for
// good.
TEST(Start, AStartNobodyAttendsAsksAPeerForTheHead) {
  PeerStart s("[Network]\r\nEnabled=0\r\n");
  ASSERT_TRUE(s.connected) << "the program ended, status " << s.program.status();
  ASSERT_EQ(s.askPastBusy("i"), kHeadAsked) << s.errors();
  EXPECT_EQ(s.peer.ask("_status"), kHeadAsked);
  EXPECT_NE(s.errors().find("Zovozarad: [start] Nobody is at a screen to answer \"Select Unit\": the start-up waits "
                            "for a peer to name the measuring head, on the command socket with the line "
                            "\"_selectUnit_<head>\", the head one of RODUD, ZUZE Blue, ZUZE Red, ZUZE Special, "
                            "VEDA, RUVIK VOSK-V317, RUVIK RGB (\"ZUZE\" preselected), or with an automation "
                            "client's MEASURING_HEAD; \"EXIT\" ends the program\n"),
            std::string::npos)
      << s.errors();
  const std::string takes = ": it takes RODUD, ZUZE Blue, ZUZE Red, ZUZE Special, VEDA, RUVIK VOSK-V317, RUVIK RGB";
  EXPECT_EQ(s.peer.ask("_selectUnit_Standard"), "-\"Standard\" is not offered for this controller" + takes);
  EXPECT_EQ(s.peer.ask("_selectUnit_ZUZE Green"), "-\"ZUZE Green\" is no answer of \"Select Unit\"" + takes);
  EXPECT_EQ(s.peer.ask("_selectUnit_zuze red"), "+_selectUnit_zuze red");
  ASSERT_EQ(s.askPastBusy("i"), "+i");
  EXPECT_EQ(s.peer.ask("_selectUnit_VEDA"),
            "-The program does not ask for the measuring head: \"_selectUnit_\" answers \"Select Unit\" while a "
            "start nobody is at a screen for waits for it");
  // The red ZUZE head's data folder takes the remote frame buffer's TIFF.
  EXPECT_EQ(s.peer.ask("_saveTiff_first"), "+_saveTiff_first");
  EXPECT_EQ(test::findFile(s.run.home, "first.tif").parent_path().filename(), "Data_ZUZE");
  EXPECT_EQ(s.peer.ask("EXIT"), "+EXIT");
  EXPECT_EQ(s.program.waitExit(60), 0);
  EXPECT_EQ(IniFile(s.run.home / "Zovozarad.cfg").readInteger("Unit", "Head", -1), 5) << "the red ZUZE head";
}

// A peer's answer names the head as the dialog and its further question
// do: each item with each further answer, or without it the one the dialog
// preselects; the head index is the next start's choice.
TEST(Start, APeersAnswerNamesTheHeadAsTheDialogDoes) {
  test::qtApp();
  const struct {
    const char* answer;
    TDarovHeadTyp head;
    int index;
  } cases[] = {
      {"RODUD", RODUD, 0},          {"ZUZE", FENNblue, 2},          {" zuze  special ", FENNkuehl, 6},
      {"VEDA", VEDA, 3},            {"RUVIK RGB", RGBhead, 4},      {"RUVIK", Ruvik, 7},
      {"Ruvik vosk-v317", Ruvik, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    FreshFolder home;
    ProgramEnv env;
    env.programFolder = home.path();
    env.chooseHead = [](TVovozuzi&) { ADD_FAILURE() << "\"Select Unit\" opened"; };
    ProgramApp run(std::move(env));
    run.setNobodyAtScreen(true);
    Program& p = run.program();
    std::string refusal = "not asked";
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (!p.headAskedOfPeers()) return;
      answer.stop();
      try {
        p.selectUnitByPeer(c.answer);
        refusal.clear();
      } catch (const std::exception& e) {
        refusal = e.what();
      }
    });
    answer.start(10);
    ASSERT_TRUE(run.start());
    EXPECT_EQ(refusal, "");
    ASSERT_NE(p.device(), nullptr);
    EXPECT_EQ(p.device()->getHead(), c.head);
    EXPECT_EQ(IniFile(home.path() / "Zovozarad.cfg").readInteger("Unit", "Head", -1), c.index);
    run.window().close();
  }
}

// A peer's EXIT ends a start that waits for the peer's head: the reply
// comes once the program ends, and the program ends without an error.
TEST(Start, AnExitEndsAStartWaitingForAPeersHead) {
  PeerStart s("[Network]\r\nEnabled=0\r\n");
  ASSERT_TRUE(s.connected) << "the program ended, status " << s.program.status();
  ASSERT_EQ(s.askPastBusy("i"), kHeadAsked) << s.errors();
  EXPECT_EQ(s.peer.ask("EXIT"), "+EXIT");
  EXPECT_EQ(s.program.waitExit(60), 0);
  EXPECT_NE(s.errors().find("Zovozarad: [start] A peer's close ended the start-up while it waited for the measuring "
                            "head\n"),
            std::string::npos)
      << s.errors();
}

// A controller the program does not drive, with nobody at a screen: the
// start says so on the standard error output in place of the box nobody
// could close, and goes on offline (its head asked of a peer as on any
// offline start). Before, it stayed "busy" for good.
TEST(Start, AControllerNotDrivenIsSaidAndTheStartGoesOnOffline) {
  const struct {
    int code;
    const char* identity;
  } cases[] = {{18, " Reva"}, {147, " VOROZ_RIZOV"}, {204, " ORBIX GigE"}, {247, "011104"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity);
    PeerStart s("[Controller]\r\nIdentity=" + std::to_string(c.code) + "\r\n[Network]\r\nEnabled=0\r\n");
    ASSERT_TRUE(s.connected) << "the program ended, status " << s.program.status();
    const std::string asked = s.askPastBusy("i");
    ASSERT_EQ(asked.rfind("-The program is still starting: the measuring head is to be chosen", 0), 0u)
        << asked << "\n" << s.errors();
    EXPECT_NE(s.errors().find(std::string("Zovozarad: [start] Firmware not supported! The controller \"") +
                              c.identity +
                              "\" is not driven (only \" ORBIX GigE3b\" is): the program runs offline, without its "
                              "camera and controller\n"),
              std::string::npos)
        << s.errors();
    EXPECT_EQ(s.peer.ask("_selectUnit_RODUD"), "+_selectUnit_RODUD");
    EXPECT_EQ(s.askPastBusy("i"), "+i");
    EXPECT_EQ(s.peer.ask("_status"), "+ready");
    EXPECT_EQ(s.peer.ask("EXIT"), "+EXIT");
    EXPECT_EQ(s.program.waitExit(60), 0);
  }
}

// Where someone is at the screen, a controller the program does not drive
// is the box "Firmware not supported!" as before; what needs Measure then
// names that controller as the cause, not a missing camera.
TEST(Start, AControllerNotDrivenIsTheCauseMeasureIsHeldFor) {
  test::qtApp();
  test::TempHome home;
  sim::BenchConfig config;
  config.controller.identity = 204;
  config.network.enabled = false;
  sim::setProcessBench(std::make_shared<sim::Bench>(config));
  {
    WindowWatch watch;
    ProgramEnv env;
    env.programFolder = home.path();
    ProgramApp run(std::move(env));
    ASSERT_TRUE(run.start());
    Program& p = run.program();
    EXPECT_EQ(p.runMode(), RunMode::Rejected);
    EXPECT_TRUE(shows(watch.shown, "Warning: Firmware not supported!")) << listed(watch.shown);
    EXPECT_FALSE(p.controls().measure.enabled());
    EXPECT_EQ(measureHeldWhy(p.run()),
              "Firmware not supported! The controller \" ORBIX GigE\" is not driven (only \" ORBIX GigE3b\" is): "
              "the program runs offline, without its camera and controller");
    run.window().close();
  }
  sim::setProcessBench(nullptr);
}

// One key of the simulator's file the bench cannot use loses that key
// alone: the partner edition the file names still needs no head, so the
// real program starts with nobody asked, and its standard error output
// names the key left out. Before, the whole file was dropped: no camera,
// and "Select Unit" where nobody saw it.
TEST(Start, ARefusedSimulatorKeyLosesOnlyThatKey) {
  PeerStart s("[Standard]\r\nPlaced=abc\r\n[Controller]\r\nOptionByte=21\r\n[Network]\r\nEnabled=0\r\n");
  ASSERT_TRUE(s.connected) << "the program ended, status " << s.program.status();
  EXPECT_EQ(s.askPastBusy("i"), "+i") << s.errors();
  EXPECT_NE(s.errors().find("Simulated instrument: " + (s.run.dir.path() / "sim.ini").string() +
                            ": [Standard] Placed: not a boolean (1 or 0): the key is left out, its default "
                            "stands\n"),
            std::string::npos)
      << s.errors();
  EXPECT_EQ(s.peer.ask("EXIT"), "+EXIT");
  EXPECT_EQ(s.program.waitExit(60), 0);
}

// What a crash or a power cut leaves of the lock file between its making
// and its writing (nothing, or a part of it) does not keep the real program
// from starting: nobody answers for the lock, so it is stale and replaced.
TEST(Start, AnEmptyOrGarbledLockFileLetsTheProgramStart) {
  for (const std::string& text : {std::string(), std::string("4\n\xff\x01")}) {
    SCOPED_TRACE(text.empty() ? "empty" : "garbled");
    test::RunFolders run;
    writeFileAtomic(run.home / "Zovozarad.lock", text);
    test::ProgramProcess program(ZOVO_PROGRAM, run, "[Controller]\r\nOptionByte=21\r\n[Network]\r\nEnabled=0\r\n");
    ASSERT_TRUE(program.started());
    test::LineClient c;
    ASSERT_TRUE(c.connectWhenUp(program, run.socket())) << "the program ended, status " << program.status();
    std::string r;
    for (int i = 0; i < test::kStartPolls && (r = c.ask("i")) == "+busy"; ++i) ::usleep(50'000);
    EXPECT_EQ(r, "+i") << "started";
    EXPECT_EQ(c.ask("EXIT"), "+EXIT");
    EXPECT_EQ(program.waitExit(60), 0);
  }
}

// The view mode's real program runs on the system clock: its timed boxes
// close by their own timers.
ZOVO_TEST_LABELS(ViewMode, "realtime");

/// A record file of three records, as a measurement left it; with `spoilt`
/// the third record's corrected Fm' of AOI 1 is that value.
fs::path writeRecordFile(const fs::path& folder, const std::string& name = "leaf",
                         std::optional<double> spoilt = std::nullopt) {
  test::Program made;
  test::measure(made);
  if (spoilt) made.set.record(3)->data.FmStr_corr[0] = *spoilt;
  const fs::path file = folder / (name + ".xzvk");
  saveRecordSet(file, made.set, made.lookup());
  return file;
}

bool mentions(const std::vector<std::string>& shown, const std::string& text) {
  for (const std::string& s : shown)
    if (s.find(text) != std::string::npos) return true;
  return false;
}

// A record file on the command line: no camera search, "Running in view
// mode!", then the main window with the file's records. A name that names
// no file, a file that is no record file, or a damaged one (cut short, a
// value that is no number) is said so, as File > Open says it, and the
// window stays with the empty set, its start-up finished (the
// remote-command object made).
TEST(ViewMode, TheWindowShowsTheFilesRecordsOrSaysWhyNot) {
  test::qtApp();
  FreshFolder home;
  test::TempDir files;
  const fs::path file = writeRecordFile(files.path());
  writeFileAtomic(files.path() / "bad.xzvk", "no record file");
  std::string whole;
  ASSERT_TRUE(readWholeFile(file, whole));
  writeFileAtomic(files.path() / "cut.xzvk", whole.substr(0, whole.size() / 2));
  const fs::path nan = writeRecordFile(files.path(), "nan", std::nan(""));
  struct Case {
    fs::path file;
    const char* said;  // the message besides "Running in view mode!" ("": the reader's own)
    int records;
  };
  const Case cases[] = {{file, nullptr, 3},
                        {files.path() / "gone.xzvk", "Sorry, this file cannot be found.", 0},
                        {files.path() / "bad.xzvk", "", 0},
                        {files.path() / "cut.xzvk", "Vuv file damaged", 0},
                        {nan, "Vuv file damaged", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    WindowWatch watch;
    ProgramEnv env;
    env.programFolder = home.path();
    env.params = {c.file.string()};
    ProgramApp run(std::move(env));
    ASSERT_TRUE(run.start());
    EXPECT_TRUE(run.window().isVisible());
    EXPECT_EQ(run.program().runMode(), RunMode::View);
    // The message boxes ("<title>: <text>"; a long load's progress window
    // may show among them).
    std::vector<std::string> boxes;
    for (const std::string& w : watch.shown)
      if (w.find(": ") != std::string::npos) boxes.push_back(w);
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(mentions({boxes[0]}, "Running in view mode!")) << listed(watch.shown);
    EXPECT_EQ(boxes.size(), c.said ? 2u : 1u) << listed(watch.shown);
    if (c.said && *c.said) {
      EXPECT_TRUE(mentions(watch.shown, c.said)) << listed(watch.shown);
    }
    EXPECT_EQ(run.program().recordSet().Anzahl(), c.records);
    EXPECT_FALSE(run.program().NoDialog) << "dialogs are back after the view file";
    EXPECT_NE(run.program().run().remote(), nullptr) << "the start-up ran to its end";
    run.window().close();
  }
}

// The real program with a record file on its command line keeps running
// once the view mode's timed box closed itself: it serves its command
// socket, answers with the shown record of the file (none for a missing
// file), and ends on EXIT.
TEST(ViewMode, TheRealProgramKeepsRunningWithTheFile) {
  test::TempDir files;
  const fs::path file = writeRecordFile(files.path());
  const std::string noRecord = "+000000000000i0000000000000000000";
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "the file" : "a missing file");
    test::RunFolders run;
    test::ProgramProcess program(ZOVO_PROGRAM, run, "[Network]\r\nEnabled=0\r\n",
                                 {(present ? file : files.path() / "gone.xzvk").string()});
    ASSERT_TRUE(program.started());
    test::LineClient c;
    ASSERT_TRUE(c.connectWhenUp(program, run.socket())) << "the program ended, status " << program.status();
    // Commands answer "busy" until the start-up, its timed boxes with it,
    // is over; HiVode opens the partner's commands.
    std::string r;
    for (int i = 0; i < test::kStartPolls && (r = c.ask("i")) == "+busy"; ++i) ::usleep(50'000);
    ASSERT_TRUE(program.running()) << "status " << program.status();
    EXPECT_EQ(c.ask("HiVode"), "+");
    r = c.ask("r");
    if (present) {
      // "+", Fo and Fm of the header (three digits each), "000000", the
      // record's number, its time ("10:1n:00" in the file).
      EXPECT_NE(r, noRecord) << "a record of the file is shown";
      ASSERT_GE(r.size(), 21u) << r;
      EXPECT_EQ(r.substr(7, 6), "000000") << r;
      EXPECT_EQ(r[13], '0') << r;
      EXPECT_NE(std::string("123").find(r[14]), std::string::npos) << "the record's number: " << r;
      EXPECT_EQ(r.substr(15, 3), "101") << "the record's time: " << r;
    } else {
      EXPECT_EQ(r, noRecord);
    }
    EXPECT_TRUE(program.running());
    EXPECT_EQ(c.ask("EXIT"), "+EXIT");
    EXPECT_EQ(program.waitExit(60), 0);
  }
}

}  // namespace
}  // namespace zovo
