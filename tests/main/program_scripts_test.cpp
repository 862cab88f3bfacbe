// The script language in the program, on the simulated instrument: the
// command table over the window's controls, "Load Script" and "Run Script"
// with the script thread handing its work to the GUI thread's queue.
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "main/aoi_editor.h"
#include "main/export_files.h"
#include "main/file_dialogs_fixture.h"
#include "main/par_table.h"
#include "main/program_fixture.h"
#include "main/record_files.h"
#include "main/record_road.h"
#include "model/record_set_file.h"
#include "model/video_record_set.h"
#include "main/ui/script_ui.h"
#include "script/ui/run_control_window.h"
#include "support/qt_app.h"
#include "main/program_scripts.h"
#include "main/remote_handler.h"
#include "remote/ebrin.h"
#include "remote/remote_paths.h"
#include "platform/atomic_file.h"
#include "platform/encoding.h"
#include "main/corrections.h"
#include "main/curve_controls.h"
#include "main/curves.h"
#include "main/light_curve.h"
#include "main/measure_controls.h"
#include "main/measurement_control.h"
#include "script/flow_cmds.h"
#include "script/script_fakes.h"
#include "script/program_tree.h"
#include "script/run_cmd.h"
#include "script/user_script.h"

namespace zovo {
namespace {

class ScriptsInTheProgram : public test::ProgramFixture {
 protected:
  /// An offline program (no controller) with the scripts made before its
  /// first show and a part that binds a gain spin of its own.
  void startWithScripts(std::function<void(ScriptCommandBindings&)> more = {}) {
    sim::BenchConfig config;
    config.controller.present = false;
    makeProgram(config);
    scripts_ = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                                program_->absMeasurement(), scriptDialogs_);
    program_->events().bindScriptCommands.add([this, more](ScriptCommandBindings& b) {
      b.gain = &gain_;
      b.getFilename = [] { return std::string("leaf"); };
      if (more) more(b);
    });
    program_->programInit();
    program_->formShow();
    scripts_->openRunControl = [this](const std::string&, std::function<void(RunAction)>) { return &view_; };
  }
  /// The program on the instrument (Measure on) with its scripts and its
  /// record files (the remote save among them), as a remote peer finds it;
  /// `parTable`: the PAR table's form too (it asks for a table at the show).
  void startOnline(bool parTable = false) {
    makeProgram();
    scripts_ = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                                program_->absMeasurement(), scriptDialogs_);
    program_->programInit();
    files_ = std::make_unique<RecordFiles>(program_->run(), fileDialogs_);
    exports_ = std::make_unique<ExportFiles>(program_->run(), program_->charts(), fileDialogs_);
    // "Save as vuv-file" follows the set, as the window wires it.
    program_->recordRoad().setWindow(&saveFollows_);
    if (parTable) parTable_ = std::make_unique<ParTableForm>(program_->run(), program_->measurement(), fileDialogs_);
    program_->formShow();
    scripts_->openRunControl = [this](const std::string&, std::function<void(RunAction)>) { return &view_; };
  }
  void TearDown() override {
    if (program_) program_->recordRoad().setWindow(nullptr);
    scripts_.reset();
    parTable_.reset();
    exports_.reset();
    files_.reset();
    ProgramFixture::TearDown();
  }
  /// A remote command as the link decodes it: its reply without the end
  /// mark, or "-" and the message it failed with.
  std::string send(const std::string& cmd) {
    TEbrin& r = *program_->remote();
    try {
      r.handleVexocmd(cmd);
    } catch (const RemoteCommandError& e) {
      return std::string("-") + e.what();
    }
    std::string a = r.Antwort;
    if (!a.empty() && a.back() == '\x13') a.pop_back();
    return a;
  }
  /// A remote command as a peer sends it: its reply once it came (a record
  /// command's after its record), the measurement's timers running as the
  /// window runs them; "-" and the message for a failure.
  std::string ask(const std::string& cmd) {
    std::optional<VexmoAnswer> a;
    program_->remote()->handleVexocmd(cmd, [&](const VexmoAnswer& x) { a = x; });
    EXPECT_TRUE(runTimersUntil([&] { return a.has_value(); }, measurementTimers(), 60)) << cmd;
    if (!a) return "no answer";
    std::string t = a->text;
    if (!t.empty() && t.back() == '\x13') t.pop_back();
    return (a->ok ? "" : "-") + t;
  }
  /// Fo, Fm as a peer takes them, at the narrowest measuring light (which
  /// keeps the frames in the camera's range).
  void takeFoFm() {
    send("_setML_1");
    pass(std::chrono::milliseconds(1000));
    EXPECT_EQ(ask("f0"), "f0");
  }
  /// Waits for the end of the run going on, the measurement's timers
  /// running (a line that asks for a record waits for it).
  bool runEndedMeasuring() {
    return runTimersUntil([this] { return scripts_->actions().run() && scripts_->actions().run()->finished(); },
                          measurementTimers(), 300);
  }
  /// Runs one piece of the work other threads posted to the GUI thread;
  /// false when none waits.
  bool runOnePosted() {
    std::function<void()> fn;
    {
      std::lock_guard l(postedMutex_);
      if (posted_.empty()) return false;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
    return true;
  }
  /// Waits for the end of the run going on.
  bool runEnded() {
    return runUntil([this] { return scripts_->actions().run() && scripts_->actions().run()->finished(); }, 120);
  }
  bool loadAndRun(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& l : lines) bytes += l + "\r\n";
    writeFileAtomic(program_->dataPath() / "leaf.prg", bytes);
    program_->NoDialog = true;
    scripts_->loadScript.click();
    if (!scripts_->runScript.enabled()) return false;
    scripts_->runScript.click();
    return runUntil([this] { return scripts_->actions().run() && scripts_->actions().run()->finished(); }, 120);
  }

  test::FakeDialogs scriptDialogs_;
  test::AnsweredFileDialogs fileDialogs_;
  std::unique_ptr<RecordFiles> files_;
  std::unique_ptr<ExportFiles> exports_;
  /// The window's part the tests need: "Save as vuv-file" follows the set.
  struct SaveFollows final : RecordWindow {
    std::unique_ptr<RecordFiles>& files;
    explicit SaveFollows(std::unique_ptr<RecordFiles>& f) : files(f) {}
    void saveButton() override { files->enableButtons(); }
    void storeRgbColour(int) override {}
    void busyCursor(bool) override {}
  } saveFollows_{files_};
  std::unique_ptr<ParTableForm> parTable_;
  test::FakeRunControl view_;
  SpinValue gain_{5, 1, 20};
  std::unique_ptr<ProgramScripts> scripts_;
};

TEST_F(ScriptsInTheProgram, TheCommandTableIsBuiltAtTheFirstShowOverTheWindowsControls) {
  startWithScripts();
  ScriptSystem& sys = scripts_->system();
  EXPECT_EQ(sys.CommandTable().Count(), 59);
  EXPECT_EQ(sys.ScriptFolder, program_->dataPath());
  EXPECT_EQ(sys.CommandTable().findCmd("Set Gain = ").getValidParam(), "[=,+,-] [1..20]");
  EXPECT_EQ(sys.CommandTable().findCmd("Set Meas. Light = ").getValidParam(), "[=,+,-] [0..20]");
  EXPECT_EQ(sys.CommandTable().findCmd("Select Image = ").getValidParam().substr(0, 12), "[Ft,Fo,F,Fm,");
  std::vector<std::string> unbound = scripts_->bindings().unbound();
  EXPECT_EQ(std::count(unbound.begin(), unbound.end(), "gain"), 0) << "bound by its part";
  EXPECT_EQ(std::count(unbound.begin(), unbound.end(), "ML_Intens"), 0) << "the program's own";
  EXPECT_EQ(std::count(unbound.begin(), unbound.end(), "WMMeasureAbs"), 0);
  EXPECT_EQ(std::count(unbound.begin(), unbound.end(), "DetectbyFo1"), 0) << "the AOI editor's menu item";
  EXPECT_FALSE(scripts_->runScript.enabled()) << "until a script is loaded";
}

// The script commands a remote caller runs: a file name holds to the remote
// path policy, and the command gets the file below the data folder it
// stands for (a folder that is not there: the data folder itself).
TEST_F(ScriptsInTheProgram, ARemoteCallersFileCommandsHoldToThePathPolicy) {
  namespace fs = std::filesystem;
  std::vector<std::string> got;
  startWithScripts([&got](ScriptCommandBindings& b) {
    auto note = [&got](const char* what) { return [&got, what](const std::string& p) { got.push_back(what + p); }; };
    b.LoadParfileFromScript = note("par ");
    b.LoadFromScript = note("load ");
    b.SaveFromScript = note("save ");
    b.Export2TiffFromScript = note("tiff ");
    b.Export2CSVFromScript = note("csv ");
    b.Exportall2CSVFromScript = note("csv all ");
  });
  MyVexmoHandler& h = program_->remoteHandler();
  test::TempDir outside;
  const fs::path data = fs::canonical(program_->dataPath());
  fs::create_symlink(outside / "l.tif", data / "lnk.tif");
  const char* commands[] = {"Load Par File = ",       "Load Vuv File = ",      "Save Vuv File = ",
                            "Save NIR File = ",       "Export to Tiff File = ", "Export to CSV File = ",
                            "Export all to CSV File = ", "Save Tiff Image = ",  "Save Jpeg Image = "};
  for (const char* cmd : commands) {
    for (const std::string& bad : {(outside / "x").string(), std::string("../x"), std::string("lnk")}) {
      SCOPED_TRACE(cmd + bad);
      EXPECT_THROW(h.runScriptCommand(cmd, bad), RemotePathError);
    }
  }
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(fs::directory_iterator(outside.path()), fs::directory_iterator()) << "nothing was written outside";
  EXPECT_FALSE(program_->NoDialog) << "as before the commands";

  fs::create_directory(data / "sub");
  writeFileAtomic(data / "leaf.xzvk", "");  // what the load is to find
  h.runScriptCommand("Save Vuv File = ", "sub/leaf");
  h.runScriptCommand("Export to CSV File = ", "missing\\rep");
  h.runScriptCommand("Load Vuv File = ", "leaf$plant");  // no loop counts outside a run
  EXPECT_EQ(got, (std::vector<std::string>{"save " + (data / "sub" / "leaf").string(), "csv " + (data / "rep").string(),
                                           "load " + (data / "leaf").string()}));
  h.runScriptCommand("Save Tiff Image = ", "shown");
  EXPECT_TRUE(fs::exists(data / "shown.tif"));
}

// A remote load of a file that is not there loads nothing: the command
// fails with the files it looked for, and the loader is not called.
TEST_F(ScriptsInTheProgram, ARemoteLoadOfAFileThatIsNotThereFailsWithTheFilesTried) {
  std::vector<std::string> got;
  startWithScripts([&got](ScriptCommandBindings& b) {
    b.LoadParfileFromScript = [&got](const std::string& p) { got.push_back("par " + p); };
    b.LoadFromScript = [&got](const std::string& p) { got.push_back("load " + p); };
  });
  MyVexmoHandler& h = program_->remoteHandler();
  const struct {
    const char* cmd;
    const char* reason;
  } cases[] = {
      {"Load Vuv File = ", "No record file \"nothere.vuv\" or \"nothere.xzvk\" to load"},
      {"Load Par File = ", "No PAR table \"nothere.par\" to load"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    try {
      h.runScriptCommand(c.cmd, "nothere");
      ADD_FAILURE() << "answered as a success";
    } catch (const RemoteCommandError& e) {
      EXPECT_STREQ(e.what(), c.reason);
    }
  }
  EXPECT_TRUE(got.empty());
  writeFileAtomic(program_->dataPath() / "there.par", "");
  h.runScriptCommand("Load Par File = ", "there");
  EXPECT_EQ(got.size(), 1u);
}

// The repros of a script over a remote link: a script that cannot be
// loaded whole fails its command with the reason and leaves nothing to run
// (neither its lines before the one refused nor the script loaded before
// it): "_runScript" and then "_scriptError" say why; a line that throws ends
// the run; no window opens, NoDialog stays, and the program answers "ready"
// after each.
TEST_F(ScriptsInTheProgram, AScriptOverTheRemoteLinkOpensNoWindowAndEndsWithItsReason) {
  namespace fs = std::filesystem;
  startOnline();
  ASSERT_TRUE(program_->controls().measure.checked());
  ASSERT_NE(program_->remote(), nullptr);
  const fs::path data = program_->dataPath();
  writeFileAtomic(data / "good.prg", "-- Program Start -- |\r\nSet Gain = |5,1,20,9,=,0\r\n");
  writeFileAtomic(data / "call_self.prg", "-- Program Start -- |\r\nCall |call_self.prg\r\n");
  writeFileAtomic(data / "call_gone.prg", "-- Program Start -- |\r\nMeasure|On\r\nCall |gone.prg\r\n");
  writeFileAtomic(data / "bad_line.prg",
                  "-- Program Start -- |\r\nMeasure|On\r\nSet Meas. Light = |3,0,20,x,=,0\r\nMeasure|On\r\n");
  writeFileAtomic(data / "bad4.prg",
                  "-- Program Start -- |\r\nMeasure|Off\r\nSave Vuv File = |x\r\nWait(s) =|abc,1,2,3\r\n");
  writeFileAtomic(data / "typo.prg", "-- Program Start -- |\r\nSave Vuv Fille = |x\r\n");
  writeFileAtomic(data / "nothing.prg", "");
  writeFileAtomic(data / "call_long.prg", "-- Program Start -- |\r\nCall |" + std::string(130, '\x87') + "\r\n");
  EXPECT_EQ(send("HiVode"), "\xD6");
  ASSERT_TRUE(program_->NoDialog);
  const struct {
    const char* name;
    std::vector<std::string> loadReason;  // what the load's failure says
  } cases[] = {
      {"call_self", {"Script \"call_self.prg\" not loaded", "Line 2: Call call_self.prg"}},
      {"call_gone", {"Script \"call_gone.prg\" not loaded", "Line 3: Call gone.prg"}},
      {"bad_line", {"Script \"bad_line.prg\" not loaded, line 3: ", "not a valid"}},
      {"bad4", {"Script \"bad4.prg\" not loaded, line 4: 'abc' is not a valid integer value"}},
      {"typo",
       {"Script \"typo.prg\" not loaded: no command is known for line \"typo.prg\", line 2: \"Save Vuv Fille = |x\""}},
      {"nothing", {"Script \"nothing.prg\" not loaded: it holds no line to run"}},
      {"missing", {"No script \"missing.prg\" to load in the script folder"}},
      // A name longer than the file system takes: the loader's own refusal
      // of the line, with the system's word.
      {"call_long", {"Script \"call_long.prg\" not loaded", "Line 2: Call ", "(File name too long)"}},
  };
  const int runsBefore = scripts_->actions().runsStarted();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send("_loadScript_good"), "_loadScript_good");
    const std::string load = send(std::string("_loadScript_") + c.name);
    ASSERT_EQ(load.substr(0, 1), "-");
    for (const std::string& part : c.loadReason) EXPECT_NE(load.find(part), std::string::npos) << load;
    // Nothing runs, and both the reply and how the last run ended say why.
    const std::string why = "No script is loaded to run: " + load.substr(1);
    EXPECT_EQ(send("_runScript"), "-" + why);
    EXPECT_EQ(send("_scriptError"), utf8ToCp1252(why));
    EXPECT_EQ(send("_status"), "ready");
    EXPECT_TRUE(program_->NoDialog) << "the link's setting stays";
  }
  EXPECT_EQ(scripts_->actions().runsStarted(), runsBefore);
  EXPECT_EQ(program_->controls().gain.value(), 5) << "the script loaded before did not run";
  EXPECT_TRUE(program_->controls().measure.checked()) << "nor the lines before the one refused";
  EXPECT_FALSE(fs::exists(data / "x.xzvk"));

  // A line that throws while the script runs: the run ends, its error is
  // logged and kept, and the program is free again.
  writeFileAtomic(data / "empty.xzvk", "");
  writeFileAtomic(data / "t.prg", "-- Program Start -- |\r\nMeasure|Off\r\nLoad Vuv File = |empty\r\n");
  EXPECT_EQ(send("_loadScript_t"), "_loadScript_t");
  testing::internal::CaptureStderr();
  EXPECT_EQ(send("_runScript"), "_runScript");
  EXPECT_EQ(send("_status"), "busy");
  const bool ended =
      runUntil([this] { return scripts_->actions().run() && scripts_->actions().run()->finished(); }, 120);
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_EQ(send("_status"), "ready");
  // The peer reads why the run ended; the log says it in the same words.
  const std::string why = "Script \"t.prg\", line 3 (Load Vuv File = |empty): No Vovozuzi file.";
  EXPECT_EQ(scripts_->actions().runError(), why);
  EXPECT_EQ(send("_scriptError"), why);
  EXPECT_NE(logged.find("Zovozarad: [script] " + why + "\n"), std::string::npos) << logged;
  EXPECT_FALSE(scripts_->runScriptCheck.checked());
  EXPECT_TRUE(program_->NoDialog) << "the link's setting stays after the run";

  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front().kind << ": " << dialogs_.shown.front().text;
}

// A run a peer started ends with NoDialog as the link had it: clear
// without a link; set after "HiVode", so that what comes after the run (a
// pulse the script asked for that fails late, a camera that goes) opens no
// window.
TEST_F(ScriptsInTheProgram, ARemoteRunEndsWithNoDialogAsTheLinkSetIt) {
  startOnline();
  writeFileAtomic(program_->dataPath() / "y.prg", "-- Program Start -- |\r\nSet Gain = |5,1,20,4,=,0\r\n");
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "HiVode" : "no link");
    if (linked) {
      EXPECT_EQ(send("HiVode"), "\xD6");
    }
    ASSERT_EQ(program_->NoDialog, linked);
    EXPECT_EQ(send("_loadScript_y"), "_loadScript_y");
    EXPECT_EQ(send("_runScript"), "_runScript");
    EXPECT_TRUE(program_->NoDialog) << "while the run lasts";
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(program_->NoDialog, linked);
    EXPECT_EQ(send("_scriptError"), "none");
  }
  // What happens after the linked run, outside any command (a camera that
  // goes away), asks nobody.
  program_->handleLostCamera();
  EXPECT_EQ(dialogs_.find("Camera connection lost"), nullptr);
  program_->measurement().cameraWatch().end();
}

// While a run lasts a peer's "_runScript" and "_loadScript" are refused
// with the reason, and the run goes on to its end: stopping it is the
// local user's button.
TEST_F(ScriptsInTheProgram, APeerNeitherStopsNorReplacesARunningScript) {
  startOnline();
  const std::filesystem::path data = program_->dataPath();
  writeFileAtomic(data / "long.prg", "-- Program Start -- |\r\nWait(s) =|10,1,32000,20\r\nSet Gain = |5,1,20,4,=,0\r\n");
  writeFileAtomic(data / "r.prg", "-- Program Start -- |\r\nSet Gain = |5,1,20,9,=,0\r\n");
  EXPECT_EQ(send("HiVode"), "\xD6");
  EXPECT_EQ(send("_loadScript_long"), "_loadScript_long");
  EXPECT_EQ(send("_runScript"), "_runScript");
  pass(std::chrono::seconds(2));
  EXPECT_EQ(send("_runScript"), "-Script \"long.prg\" is running: no script starts until it has ended");
  EXPECT_EQ(send("_loadScript_r"), "-Script \"long.prg\" is running: no script loads until it has ended");
  EXPECT_EQ(send("_status"), "busy");
  EXPECT_EQ(send("_scriptError"), "busy");
  EXPECT_EQ(scripts_->system().mainScript().Fname, "long.prg");
  EXPECT_FALSE(scripts_->loadScript.enabled()) << "nor does the window's Load";
  ASSERT_TRUE(runEnded());
  EXPECT_GE(clock().monotonicMs(), 20'000) << "it waited its 20 s";
  EXPECT_EQ(program_->controls().gain.value(), 4) << "and ran to its end";
  EXPECT_EQ(send("_scriptError"), "none");
  EXPECT_TRUE(scripts_->loadScript.enabled());
  EXPECT_EQ(send("_loadScript_r"), "_loadScript_r");
}

// A load in a run that loads nothing (no such file, a damaged record file)
// ends the run with the reason: the save after it does not write the set
// shown before under the new name.
TEST_F(ScriptsInTheProgram, ALoadInARunThatLoadsNothingEndsTheRun) {
  namespace fs = std::filesystem;
  startOnline(true);
  dialogs_.shown.clear();  // the table the show asked for
  const fs::path data = program_->dataPath();
  EXPECT_EQ(send("HiVode"), "\xD6");
  takeFoFm();  // a set with a record: one the save takes
  EXPECT_EQ(send("_saveVuv_whole"), "_saveVuv_whole");
  std::string bytes = fileText(data / "whole.xzvk");
  ASSERT_GT(bytes.size(), 64u);
  writeFileAtomic(data / "cut.xzvk", bytes.substr(0, bytes.size() / 2));
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"Load Vuv File = |nothere", "No record file \"nothere.vuv\" or \"nothere.xzvk\" to load"},
      {"Load Par File = |nothere", "No PAR table \"nothere.par\" to load"},
      {"Load Vuv File = |cut", "\"cut.xzvk\": Vuv file damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    writeFileAtomic(data / "l.prg", std::string("-- Program Start -- |\r\n") + c.line + "\r\nSave Vuv File = |after\r\n");
    EXPECT_EQ(send("_loadScript_l"), "_loadScript_l");
    EXPECT_EQ(send("_runScript"), "_runScript");
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(send("_scriptError"), std::string("Script \"l.prg\", line 2 (") + c.line + "): " + c.reason);
    EXPECT_FALSE(fs::exists(data / "after.xzvk"));
  }
  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front().text;
}

// A refused record of a run (a pulse whose frames clip) is the line's, not
// the run's: the run goes on, and its log, its run-control window, the
// program log and, after the run, "_scriptError" tell the script, the line
// and why; the set holds the records made and none for the refused pulse.
TEST_F(ScriptsInTheProgram, ARefusedPulseOfARunIsToldToEveryReaderAndTheRunGoesOn) {
  startOnline();
  EXPECT_EQ(send("HiVode"), "\xD6");
  const int gain = program_->controls().gain.value();
  writeFileAtomic(program_->dataPath() / "y.prg",
                  "-- Program Start -- |\r\nSet Meas. Light = |3,0,20,1,=,0\r\nFvFm|\r\n"
                  "Set Gain = |5,1,20,20,=,0\r\nSet Meas. Light = |3,0,20,20,=,0\r\nYield|\r\n"
                  "Set Gain = |5,1,20," + std::to_string(gain) + ",=,0\r\nSet Meas. Light = |3,0,20,1,=,0\r\n"
                  "Wait(s) =|10,1,32000,2\r\nYield|\r\n");
  EXPECT_EQ(send("_loadScript_y"), "_loadScript_y");
  testing::internal::CaptureStderr();
  EXPECT_EQ(send("_runScript"), "_runScript");
  ASSERT_TRUE(runEndedMeasuring());
  const std::string logged = testing::internal::GetCapturedStderr();

  const std::string why = "Pulse frames saturated in AOI 1: lower the measuring light or the gain: no record was made";
  const std::string place = "Script \"y.prg\", line 6 (Yield|)";
  EXPECT_EQ(send("_scriptError"), utf8ToCp1252(place + ": " + why));
  EXPECT_NE(logged.find("Zovozarad: [script] " + place + ": " + why + "\n"), std::string::npos) << logged;
  const std::string log = fileText(program_->progPath() / "log" / "script.log");
  const size_t refusal = log.find("   Yield refused: " + why + "\r\n");
  EXPECT_NE(refusal, std::string::npos) << log;
  EXPECT_LT(refusal, log.find("Script end")) << "told while the run lasted";
  ASSERT_GT(view_.lines.size(), 5u);
  EXPECT_EQ(view_.lines[5], "Yield; refused: " + why);
  // Fo, Fm and the last pulse were made, the clipped pulse was not.
  EXPECT_EQ(program_->recordSet().Anzahl(), 2);
  EXPECT_EQ(program_->controls().mlIntens.value(), 1) << "the lines after the refusal ran";
}

// A switch of Measure the program holds back (an induction curve runs) is
// refused with its cause to every reader of the run, and the run goes on;
// the switch was passed over unheard.
TEST_F(ScriptsInTheProgram, AHeldMeasureSwitchIsToldWithItsCause) {
  startOnline();
  EXPECT_EQ(send("HiVode"), "\xD6");
  takeFoFm();
  writeFileAtomic(program_->dataPath() / "m.prg",
                  "-- Program Start -- |\r\nStart Induction Curve|\r\nMeasure|Off\r\nStop Induction Curve|\r\n"
                  "Wait(s) =|3,1,32000,2\r\n");
  EXPECT_EQ(send("_loadScript_m"), "_loadScript_m");
  testing::internal::CaptureStderr();
  EXPECT_EQ(send("_runScript"), "_runScript");
  ASSERT_TRUE(runEndedMeasuring());
  const std::string logged = testing::internal::GetCapturedStderr();
  const std::string why = "An induction curve is running";
  const std::string place = "Script \"m.prg\", line 3 (Measure|Off)";
  EXPECT_EQ(send("_scriptError"), place + ": " + why);
  EXPECT_NE(logged.find(place + ": " + why), std::string::npos) << logged;
  const std::string log = fileText(program_->progPath() / "log" / "script.log");
  EXPECT_NE(log.find("refused: " + why + "\r\n"), std::string::npos) << log;
  ASSERT_GT(view_.lines.size(), 2u);
  EXPECT_EQ(view_.lines[2], "Measure Off; refused: " + why);
  EXPECT_TRUE(program_->controls().measure.enabled()) << "the line after it ended the curve";
}

// Every line the program refuses is told to every reader in the same words:
// "_scriptError", the program log, script.log and the run-control window's
// line. A record asked for while Measure is off (switched off, or by a
// load) or whose button is disabled (Fo and Fm taken already), a light
// curve started while an induction curve runs, a curve stopped where none
// runs, a clock mode chosen while Measure is off, an export of a set
// without records and an image that is no item of the list are refusals
// of their line and the run goes on; a save whose name the file system
// does not take ends the run. None changes what it was refused: no record,
// no curve, Measure on, no file, the image and the clock mode as before.
TEST_F(ScriptsInTheProgram, EveryRefusedLineIsToldToEveryReaderInTheSameWords) {
  namespace fs = std::filesystem;
  startOnline();
  EXPECT_EQ(send("HiVode"), "\xD6");
  takeFoFm();
  const fs::path data = program_->dataPath();
  const fs::path logFile = program_->progPath() / "log" / "script.log";
  MainControls& c = program_->controls();
  const Choice& clockMode = program_->measurement().controls().utimerAktor;
  const int mode = clockMode.index();
  const std::string otherMode = std::to_string((mode + 2) % 4);
  const std::string longName(256, 'n');  // the line keeps 255 characters of it
  const std::string offWhy = "Measure is off: no record was made";
  const struct {
    const char* name;
    std::vector<std::string> lines;  // after the start line
    int refused;                     // the file's line refused first
    const char* verdict;             // "refused": the run went on; "failed": it ended there
    std::string why;
    std::string more;                // what "_scriptError" adds
    /// What was refused changed nothing (the records and the image type
    /// before the run).
    std::function<void(int, int)> changedNothing;
  } cases[] = {
      // The set holds Fo, Fm: "Fo, Fm" waits for a new set.
      {"fofm_taken", {"FvFm|", "Set Gain = |5,1,20,7,=,0"}, 2, "refused",
       "Fo and Fm of this record set are taken: \"New Record\" starts a new one: no record was made", "",
       [&](int records, int) {
         EXPECT_EQ(program_->recordSet().Anzahl(), records);
         EXPECT_EQ(c.gain.value(), 7) << "the line after it ran";
       }},
      {"no_curve", {"Stop Induction Curve|", "Wait(s) =|1,1,32000,1"}, 2, "refused", "No induction curve is running", "",
       [&](int, int) { EXPECT_TRUE(c.measure.checked()) << "Measure stays on"; }},
      {"clock_off", {"Measure|Off", "Clock Mode = |0,0,3," + otherMode + ",0", "Measure|On"}, 3, "refused",
       "Measure is off", "", [&](int, int) { EXPECT_EQ(clockMode.index(), mode); }},
      {"clock_item", {"Measure|Off", "Clock Mode = |0,0,3,9,0", "Measure|On"}, 3, "refused",
       "No item 9 to choose: the items are 0 (SAT-Pulse) to 3 (Ft only)", "",
       [&](int, int) { EXPECT_EQ(clockMode.index(), mode); }},
      {"measure_off", {"Measure|Off", "Yield|", "FvFm|", "Measure|On"}, 3, "refused", offWhy,
       " (and 1 more refused, named in script.log)",
       [&](int records, int) { EXPECT_EQ(program_->recordSet().Anzahl(), records); }},
      {"long_name", {"Save Vuv File = |" + longName, "Set Gain = |5,1,20,9,=,0"}, 2, "failed",
       "Cannot write file " + (data / (longName.substr(0, 255) + ".xzvk")).string() + ": File name too long", "", [&](int, int) { EXPECT_NE(c.gain.value(), 9) << "the run ended at the save"; }},
      {"after_load", {"Measure|Off", "Load Vuv File = |kept", "Yield|"}, 4, "refused", offWhy, "",
       [&](int, int) { EXPECT_EQ(program_->recordSet().Anzahl(), 1) << "the loaded set's"; }},
      {"curve", {"Start Induction Curve|", "Start Light Curve|", "Stop Induction Curve|", "Wait(s) =|3,1,32000,2"},
       3, "refused", "An induction curve is running", "",
       [&](int, int) { EXPECT_FALSE(program_->curves().light().running()); }},
      // The induction curve's start switches Measure on and waits for the
      // live image: the light curve does not start beside it meanwhile.
      {"curve_wait",
       {"Measure|Off", "Start Induction Curve|", "Start Light Curve|", "Stop Induction Curve|", "Wait(s) =|5,1,32000,2"},
       4, "refused", "An induction curve is running", "",
       [&](int, int) { EXPECT_FALSE(program_->curves().light().running()); }},
      {"image", {"Select Image = |6,0,18,18,0", "Save Tiff Image = |shown"}, 2, "refused",
       "No item 18 to choose: the items are 0 (Ft) to 17 (Inh.)", "",
       [&](int, int image) {
         EXPECT_EQ(c.imageType.index(), image);
         EXPECT_TRUE(fs::exists(data / "shown.tif")) << "the line after it ran";
       }},
      // A new set that holds no record yet.
      {"export_empty", {"Export to CSV File = |table", "Export all to CSV File = |all"}, 2, "refused",
       "The record set holds no record: nothing was exported", " (and 1 more refused, named in script.log)",
       [&](int, int) {
         EXPECT_FALSE(fs::exists(data / "table.csv"));
         EXPECT_FALSE(fs::exists(data / "all.csv"));
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    if (std::string(k.name) == "after_load") {
      // A saved set to load: its records are on the disk.
      ASSERT_EQ(send("_saveVuv_kept"), "_saveVuv_kept");
    }
    if (std::string(k.name) == "export_empty") {
      ASSERT_EQ(send("C0fresh"), "fresh");
      ASSERT_EQ(program_->recordSet().Anzahl(), 0);
    }
    std::string text = "-- Program Start -- |\r\n";
    for (const std::string& l : k.lines) text += l + "\r\n";
    writeFileAtomic(data / (std::string(k.name) + ".prg"), text);
    ASSERT_EQ(send(std::string("_loadScript_") + k.name), std::string("_loadScript_") + k.name);
    const int records = program_->recordSet().Anzahl();
    const int image = c.imageType.index();
    const size_t logBefore = fs::exists(logFile) ? fileText(logFile).size() : 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(send("_runScript"), "_runScript");
    const bool ended = runEndedMeasuring();
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);

    // "_scriptError": the script, the line (its text as far as a message
    // shows it) and why.
    const std::string& line = k.lines[size_t(k.refused - 2)];
    const std::string error = send("_scriptError");
    const std::string place = "Script \"" + std::string(k.name) + ".prg\", line " + std::to_string(k.refused) + " (";
    EXPECT_EQ(error.substr(0, place.size()), place) << error;
    EXPECT_TRUE(error.ends_with("): " + k.why + k.more)) << error;
    EXPECT_NE(error.find(line.substr(0, 40)), std::string::npos) << error;
    EXPECT_NE(logged.find("Zovozarad: [script] " + error.substr(0, error.size() - k.more.size()) + "\n"),
              std::string::npos)
        << logged;
    const std::string keyword = line.substr(0, line.find('|'));
    const std::string runLog = fileText(logFile).substr(logBefore);
    const size_t told = runLog.find(keyword + (keyword.back() == ' ' ? "" : " ") + k.verdict + ": " + k.why + "\r\n");
    EXPECT_NE(told, std::string::npos) << runLog;
    EXPECT_LT(told, runLog.find("Script end"));
    ASSERT_GT(view_.lines.size(), size_t(k.refused - 1));
    EXPECT_NE(view_.lines[size_t(k.refused - 1)].find(std::string("; ") + k.verdict + ": " + k.why),
              std::string::npos)
        << view_.lines[size_t(k.refused - 1)];
    k.changedNothing(records, image);
    if (!c.measure.checked()) {
      c.measure.setChecked(true);  // the failed save left it off
      pass(std::chrono::milliseconds(1500));
    }
  }
}

// Every script command, and every command of a peer (the socket's and the
// bus's), tried once in each state where it cannot do its work: Measure
// off (switched off, or held off: the camera reported an error), an
// induction curve running, a record set without records, the image zoomed
// in, an argument out of range. Each does its work (the effect is
// checked) or is refused with its reason in every reader: a line in the
// run's "_scriptError", the program log, script.log and the run-control
// window's line; a peer's command in its reply. None answers success and
// does nothing. A peer's command before "HiVode" keeps its bare echo.
TEST_F(ScriptsInTheProgram, EveryCommandDoesItsWorkOrIsRefusedWithItsReason) {
  namespace fs = std::filesystem;
  startOnline();
  EXPECT_EQ(send("f0"), "f0") << "before HiVode: the echo";
  EXPECT_EQ(send("a0000"), "a0000");
  EXPECT_EQ(send("zzz"), "zzz");
  EXPECT_EQ(send("_foo"), "_foo");
  EXPECT_EQ(program_->recordSet().Anzahl(), 0) << "the echo made no record";
  EXPECT_EQ(send("HiVode"), "\xD6");
  EXPECT_EQ(send("zzz"), "zzz") << "a line no command knows: the echo";
  EXPECT_EQ(send("_foo"), "_foo");
  takeFoFm();
  const fs::path data = program_->dataPath();
  const fs::path logFile = program_->progPath() / "log" / "script.log";
  MainControls& c = program_->controls();
  MeasureControls& m = program_->measurement().controls();
  const std::string offRecord = "Measure is off: no record was made";
  const std::string curve = "An induction curve is running";
  const std::string empty = "The record set holds no record: nothing was exported";
  enum State { Off, Curve, Empty, Zoomed, On };
  const auto flip = [](const Toggle& t) { return std::string(t.checked() ? "Off" : "On"); };
  const struct {
    State state;
    std::string line;
    std::string why;               // empty: the line does its work
    std::function<bool()> worked;  // its work, or nothing changed where refused
  } lines[] = {
      {Off, "New Record|", "Measure is off", [&] { return program_->recordSet().Anzahl() > 0; }},
      {Off, "FvFm|", offRecord, {}},
      {Off, "Yield|", offRecord, {}},
      {Off, "Ft only|", offRecord, {}},
      {Zoomed, "Abs|", "The image is zoomed in: no absorptivity was measured", {}},
      {Off, "Stop Induction Curve|", "No induction curve is running", {}},
      {Off, "Clock|On", "Measure is off", [&] { return !m.uTimerAktiv.checked(); }},
      {Off, "Clock Time |20,3,3600,60,=,0", "Measure is off", [&] { return m.userTime.value() != 60; }},
      {Off, "Clock Mode = |0,0,3," + std::to_string((m.utimerAktor.index() + 1) % 4) + ",0", "Measure is off", {}},
      {Off, "ML|" + flip(c.mlButton), "Measure is off", {}},
      {Off, "AL|" + flip(c.alButton), "Measure is off", {}},
      {Off, "Ext|" + flip(c.extBox), "Measure is off", {}},
      {Curve, "New Record|", curve, {}},
      {Curve, "FvFm|", curve + ": no record was made", {}},
      {Curve, "Measure|Off", curve, {}},
      {Curve, "Start Light Curve|", curve, [&] { return !program_->curves().light().running(); }},
      {Curve, "Recording Mode = |1,0,2," + std::to_string((program_->curves().controls().IC_autoLight.index() + 1) % 3) + ",0",
       curve, {}},
      {Curve, "ML|Off", curve, [&] { return c.mlButton.checked(); }},
      {Empty, "Export to CSV File = |e1", empty, [&] { return !fs::exists(data / "e1.csv"); }},
      {Empty, "Export all to CSV File = |e2", empty, [&] { return !fs::exists(data / "e2.csv"); }},
      {Empty, "Save Vuv File = |e3", "The record set holds no record: nothing was saved",
       [&] { return !fs::exists(data / "e3.xzvk"); }},
      // A set without records is a new one already.
      {Empty, "New Record|", "", [&] { return program_->recordSet().Anzahl() == 0; }},
      {On, "Select Image = |6,0,18,18,0", "No item 18 to choose: the items are 0 (Ft) to 17 (Inh.)", {}},
      {On, "Recording Mode = |1,0,2,5,0", "No item 5 to choose: the items are 0 (Manual) to 2 (Ind.+Rec.)", {}},
      {On, "Set Meas. Freq. = |3,0,3,7,0", "No item 7 to choose: the items are 0 (8) to 3 (1)", {}},
      {On, "Clock Mode = |0,0,3,9,0", "No item 9 to choose: the items are 0 (SAT-Pulse) to 3 (Ft only)", {}},
      // A value beyond the spin's limits takes the limit, as the spin does.
      {On, "Set Gain = |5,1,20,99,=,0", "", [&] { return c.gain.value() == 20; }},
      {On, "Set Fm Factor = | 1.000; 0.874; 1.127; 5.000", "5.000 is beyond the limits 0.874 to 1.127",
       [&] { return program_->corrections().fmFactor() < 2; }},
      {On, "Stop Induction Curve|", "No induction curve is running", [&] { return c.measure.checked(); }},
  };
  int n = 0;
  for (const auto& k : lines) {
    const std::string name = "survey" + std::to_string(++n);
    SCOPED_TRACE(name + ": " + k.line);
    std::vector<std::string> script;
    if (k.state == Off) script.push_back("Measure|Off");
    if (k.state == Curve) script.push_back("Start Induction Curve|");
    if (k.state == Empty) {
      ASSERT_EQ(send("C0fresh"), "fresh");
    }
    program_->aoiEditor().zoomChoice.setIndex(k.state == Zoomed ? 1 : 0);
    script.push_back(k.line);
    const size_t at = script.size() + 1;  // the file's line
    if (k.state == Curve) script.push_back("Stop Induction Curve|");
    std::string text = "-- Program Start -- |\r\n";
    for (const std::string& l : script) text += l + "\r\n";
    writeFileAtomic(data / (name + ".prg"), text);
    ASSERT_EQ(send("_loadScript_" + name), "_loadScript_" + name);
    const size_t logBefore = fs::exists(logFile) ? fileText(logFile).size() : 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(send("_runScript"), "_runScript");
    const bool ended = runEndedMeasuring();
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    const std::string error = send("_scriptError");
    const std::string runLog = fileText(logFile).substr(logBefore);
    if (k.why.empty()) {
      EXPECT_EQ(error, "none");
    } else {
      const std::string told = "Script \"" + name + ".prg\", line " + std::to_string(at) + " (" + k.line + "): " + k.why;
      EXPECT_EQ(error, utf8ToCp1252(told));
      EXPECT_NE(logged.find("Zovozarad: [script] " + told + "\n"), std::string::npos) << logged;
      const std::string keyword = k.line.substr(0, k.line.find('|'));
      EXPECT_NE(runLog.find(keyword + (keyword.back() == ' ' ? "" : " ") + "refused: " + k.why + "\r\n"),
                std::string::npos)
          << runLog;
      ASSERT_GT(view_.lines.size(), at - 1);
      EXPECT_NE(view_.lines[at - 1].find("; refused: " + k.why), std::string::npos) << view_.lines[at - 1];
    }
    if (k.worked) {
      EXPECT_TRUE(k.worked());
    }
    program_->aoiEditor().zoomChoice.setIndex(0);
    if (!c.measure.checked()) {
      c.measure.setChecked(true);
      pass(std::chrono::milliseconds(1500));
    }
  }

  // A peer's commands, through the socket's handling and the bus's script
  // command: the reply is its reader.
  const auto busLine = [&](const std::string& cmd, const std::string& param) {
    try {
      program_->remoteHandler().runScriptCommand(cmd, param);
    } catch (const std::exception& e) {
      return std::string("-") + e.what();
    }
    return std::string("OK");
  };
  c.gain.setValue(5);
  takeFoFm();
  c.measure.setChecked(false);
  EXPECT_EQ(ask("f0"), "-" + offRecord);
  EXPECT_EQ(ask("a0000"), "-" + offRecord);
  EXPECT_EQ(ask("_measureFoFm"), "-" + offRecord);
  EXPECT_EQ(ask("_measureFt"), "-" + offRecord);
  EXPECT_EQ(busLine("Clock Mode = ", "AL"), "-Measure is off");
  EXPECT_EQ(busLine("Stop Induction Curve", ""), "-No induction curve is running");
  EXPECT_EQ(busLine("Yield", ""), "-" + offRecord);
  EXPECT_EQ(busLine("Set Fm Factor = ", "0.5"), "-0.500 is beyond the limits 0.874 to 1.127");
  c.measure.setChecked(true);
  pass(std::chrono::milliseconds(1500));
  EXPECT_EQ(send("_showPicture_99"), "-No image type 99");
  const int image = c.imageType.index();
  EXPECT_EQ(busLine("Select Image = ", "nothing"), "-No item \"nothing\" to choose: the items are 0 (Ft) to 17 (Inh.)");
  EXPECT_EQ(c.imageType.index(), image);
  ASSERT_EQ(send("C0fresh"), "fresh");
  EXPECT_TRUE(c.measure.checked());
  EXPECT_EQ(send("_saveVuv_e4"), "-The record set holds no record: nothing was saved");
  EXPECT_EQ(busLine("Export to CSV File = ", "e5"), "-" + empty);
  EXPECT_EQ(busLine("Export all to CSV File = ", "e5"), "-" + empty);
  EXPECT_FALSE(fs::exists(data / "e4.xzvk"));
  EXPECT_FALSE(fs::exists(data / "e5.csv"));
  // The camera reported an error: Measure off and held.
  c.measure.setChecked(true);
  pass(std::chrono::milliseconds(1500));
  program_->handleLostCamera();
  EXPECT_EQ(ask("f0"), "-" + offRecord);
  EXPECT_EQ(busLine("FvFm", ""), "-" + offRecord);
  EXPECT_EQ(busLine("ML", "Off"), "-Measure is off");
  EXPECT_EQ(busLine("Clock", "On"), "-Measure is off");
  EXPECT_EQ(busLine("Measure", "On"), "-The camera reported an error");
  EXPECT_EQ(send("_runScript"), "-Measure is off: the script does not run");
  program_->measurement().cameraWatch().end();
}

// A peer's "_runScript" the program refuses (nothing loaded, Measure held
// off: the camera reported an error) is told in the reply, by
// "_scriptError", in the log and in the run log, in the same words.
TEST_F(ScriptsInTheProgram, ARefusedStartIsToldInTheLogAsInTheReply) {
  namespace fs = std::filesystem;
  startOnline();
  EXPECT_EQ(send("HiVode"), "\xD6");
  writeFileAtomic(program_->dataPath() / "on.prg", "-- Program Start -- |\r\nSet Gain = |5,1,20,9,=,0\r\n");
  const fs::path runLog = program_->progPath() / "log" / "script.log";
  const auto refused = [&](const std::string& why) {
    const size_t before = fs::exists(runLog) ? fileText(runLog).size() : 0;
    testing::internal::CaptureStderr();
    const std::string reply = send("_runScript");
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply, "-" + why);
    EXPECT_EQ(send("_scriptError"), why);
    EXPECT_NE(logged.find("Zovozarad: [script] " + why + "\n"), std::string::npos) << logged;
    const std::string added = fs::exists(runLog) ? fileText(runLog).substr(before) : std::string();
    EXPECT_NE(added.find("   Start refused: " + why + "\r\n"), std::string::npos) << added;
  };
  refused("No script is loaded to run");
  EXPECT_EQ(send("_loadScript_on"), "_loadScript_on");
  program_->handleLostCamera();  // Measure off and held
  refused("Measure is off: the script does not run");
  EXPECT_EQ(program_->controls().gain.value(), 5);
  program_->measurement().cameraWatch().end();
}

// A peer reads one state of a run: while "_loadScript" is refused because
// a run lasts, "_status" and "_scriptError" answer "busy", and once they
// answer that it ended, a load goes through. Looked at before every piece of
// the GUI thread's work as the run ends.
TEST_F(ScriptsInTheProgram, StatusScriptErrorAndLoadAgreeWhetherARunLasts) {
  startOnline();
  writeFileAtomic(program_->dataPath() / "s.prg", "-- Program Start -- |\r\nSet Gain = |5,1,20,9,=,0\r\n");
  writeFileAtomic(program_->dataPath() / "other.prg", "-- Program Start -- |\r\nSet Gain = |5,1,20,8,=,0\r\n");
  EXPECT_EQ(send("HiVode"), "\xD6");
  EXPECT_EQ(send("_loadScript_s"), "_loadScript_s");
  EXPECT_EQ(send("_runScript"), "_runScript");
  std::vector<std::string> disagreements;
  int looks = 0;
  bool ended = false;
  const auto look = [&] {
    if (ended) return;
    ++looks;
    const std::string status = send("_status"), error = send("_scriptError");
    const std::string load = send("_loadScript_other");
    const bool lasts = load.find("is running: no script loads until it has ended") != std::string::npos;
    if ((status == "busy") != lasts || (error == "busy") != lasts)
      disagreements.push_back(status + " / " + error + " / " + load);
    ended = !lasts;
  };
  const auto oneByOne = [&] {
    do look();
    while (runOnePosted());
  };
  ASSERT_TRUE(clock_.waitUntil([&] { return ended; }, std::chrono::seconds(30), std::chrono::milliseconds(1),
                                oneByOne));
  EXPECT_GT(looks, 10);
  EXPECT_TRUE(disagreements.empty()) << testing::PrintToString(disagreements);
  EXPECT_EQ(send("_scriptError"), "none");
  EXPECT_EQ(scripts_->system().mainScript().Fname, "other.prg");
}

// Sub-programs that call the same programs again load each program once:
// a chain of files that each call the next twice reads every file once
// (the program tree shows one node per call read), and the run still runs
// every call: the last file's line once for each of the 2^6 paths.
TEST_F(ScriptsInTheProgram, NestedCallsOfTheSameProgramsLoadEachProgramOnce) {
  startWithScripts();
  constexpr int kLevels = 6;
  for (int k = 1; k < kLevels; ++k) {
    const std::string next = "n" + std::to_string(k + 1) + ".prg";
    writeFileAtomic(program_->dataPath() / ("n" + std::to_string(k) + ".prg"),
                    "-- Program Start -- |\r\nCall |" + next + "\r\nCall |" + next + "\r\n");
  }
  writeFileAtomic(program_->dataPath() / ("n" + std::to_string(kLevels) + ".prg"),
                  "-- Program Start -- |\r\nRemark = |leaf\r\n");
  ASSERT_TRUE(loadAndRun({"-- Program Start -- |", "Call |n1.prg", "Call |n1.prg"}));
  EXPECT_EQ(scripts_->actions().runError(), "");
  std::function<int(const ProgramNode&)> nodes = [&](const ProgramNode& n) {
    int count = 0;
    for (const auto& c : n.children) count += 1 + nodes(*c);
    return count;
  };
  // The main script's two calls, and under the first every file's two.
  EXPECT_EQ(nodes(scripts_->system().tree().root()), 2 * kLevels);
  // Loaded again, the tree is the script's alone.
  scripts_->loadScript.click();
  EXPECT_EQ(nodes(scripts_->system().tree().root()), 2 * kLevels);
  const std::string log = fileText(program_->progPath() / "log" / "script.log");
  size_t leaves = 0;
  for (size_t at = log.find("   Remark = "); at != std::string::npos; at = log.find("   Remark = ", at + 1)) ++leaves;
  EXPECT_EQ(leaves, size_t(1) << kLevels);
}

// A chain of calls, each file calling the next, loads in the time of its
// files: every file is opened once (the cycle test and the load read the
// same bytes), where the test read the rest of the chain again at every
// call. A chain that closes on itself, through the first file or deep
// inside, is still refused at the call that leads into it, naming the call
// that closes the cycle: the file that makes it and the file it calls.
TEST_F(ScriptsInTheProgram, AChainOfCallsOpensEachFileOnce) {
  namespace fs = std::filesystem;
  startWithScripts();
  const fs::path data = program_->dataPath();
  constexpr int kFiles = 150;
  const auto name = [](int i) { return "c_" + std::to_string(i) + ".prg"; };
  const auto chain = [&](const std::string& last) {
    for (int i = 0; i + 1 < kFiles; ++i)
      writeFileAtomic(data / name(i), "-- Program Start -- |\r\nCall |" + name(i + 1) + "\r\n");
    writeFileAtomic(data / name(kFiles - 1), "-- Program Start -- |\r\n" + last + "\r\n");
  };
  writeFileAtomic(data / "leaf.prg", "-- Program Start -- |\r\nCall |c_0.prg\r\n");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, data.c_str(), IN_OPEN), 0);
  const auto opened = [watch] {
    std::map<std::string, int> count;
    alignas(inotify_event) char buf[65536];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
      for (char* at = buf; at < buf + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(at);
        count[e->mask & IN_Q_OVERFLOW ? std::string("overflow") : std::string(e->len ? e->name : "")] += 1;
        at += sizeof(inotify_event) + e->len;
      }
    return count;
  };

  chain("Remark = |end");
  opened();
  program_->NoDialog = true;
  scripts_->loadScript.click();
  EXPECT_EQ(scripts_->actions().loadError(), "");
  const std::map<std::string, int> count = opened();
  EXPECT_EQ(count.count("overflow"), 0u);
  for (int i = 0; i < kFiles; ++i) {
    const auto it = count.find(name(i));
    EXPECT_EQ(it == count.end() ? 0 : it->second, 1) << name(i);
  }
  const Tuserscript* s = &scripts_->system().mainScript();
  int depth = 0;
  for (const TCall* call; (call = dynamic_cast<const TCall*>(&s->Items(1))) && call->SubUserscript; ++depth)
    s = call->SubUserscript;
  EXPECT_EQ(depth, kFiles) << "every call holds its program";

  const std::string last = name(kFiles - 1);
  const struct {
    std::string back;
    std::string why;
  } cycles[] = {
      {name(0), "it calls itself: " + last + " calls c_0.prg"},
      {name(kFiles / 2), "it leads into a cycle of calls: " + last + " calls " + name(kFiles / 2)},
      {"leaf.prg", "it calls its caller: " + last + " calls leaf.prg"},
  };
  for (const auto& [back, why] : cycles) {
    SCOPED_TRACE(back);
    chain("Call |" + back);
    opened();
    scripts_->loadScript.click();
    EXPECT_NE(scripts_->actions().loadError().find("Line 2: Call c_0.prg (" + why + ")"), std::string::npos)
        << scripts_->actions().loadError();
    EXPECT_FALSE(scripts_->runScript.enabled());
    for (const auto& [file, times] : opened()) EXPECT_LE(times, 1) << file;
  }
  close(watch);
}

// "script.log" moves to "script.log.1" at 8 MB, the older parts one further
// on: a run that finds it full starts a new one, and a run that fills it
// goes on in a new one that says where it continues from.
TEST_F(ScriptsInTheProgram, TheRunLogRotatesAtEightMegabytes) {
  namespace fs = std::filesystem;
  startWithScripts();
  const fs::path log = program_->progPath() / "log" / "script.log";
  fs::create_directories(log.parent_path());
  constexpr size_t kFull = size_t(8) << 20;
  const std::string full(kFull, 'x');
  writeFileAtomic(log, full);
  const std::vector<std::string> script = {"-- Program Start -- |", "Set Gain = |5,1,20,9,=,0",
                                           "Set Gain = |5,1,20,8,=,0"};
  ASSERT_TRUE(loadAndRun(script));
  EXPECT_EQ(fileText(fs::path(log.string() + ".1")), full);
  std::string text = fileText(log);
  EXPECT_EQ(text.rfind("\r\nSession created ", 0), 0u) << text;
  EXPECT_NE(text.find("Script end"), std::string::npos);

  // Filled in the middle of a run: its lines go on in the new file.
  ASSERT_LT(text.size(), 1000u);
  const std::string nearlyFull(kFull - text.size() - 10, 'y');
  writeFileAtomic(log, text + nearlyFull);
  ASSERT_TRUE(loadAndRun(script));
  EXPECT_EQ(fileText(fs::path(log.string() + ".2")), full);
  const std::string older = fileText(fs::path(log.string() + ".1"));
  EXPECT_GE(older.size(), kFull);
  EXPECT_LT(older.size(), kFull + 200);
  EXPECT_EQ(older.find("Script end"), older.rfind("Script end")) << "the second run did not end there";
  text = fileText(log);
  EXPECT_NE(text.find("   Continued from script.log.1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Script end"), std::string::npos) << text;
  EXPECT_LT(text.size(), 1000u);
}

// An empty set is never saved over a full one: the window's "Save as
// vuv-file" is grey for it, and the remote save and the script's "Save Vuv
// File = " keep the same rule and say why; the file keeps its records.
TEST_F(ScriptsInTheProgram, AnEmptySetIsNotSavedOverAFullOne) {
  namespace fs = std::filesystem;
  startOnline();
  EXPECT_EQ(send("HiVode"), "\xD6");
  takeFoFm();
  pass(std::chrono::milliseconds(1500));
  EXPECT_EQ(ask("a0000"), "a0000");
  EXPECT_TRUE(files_->saveButton.enabled());
  EXPECT_EQ(send("_saveVuv_keep"), "_saveVuv_keep");
  const fs::path file = program_->dataPath() / "keep.xzvk";
  const std::string saved = fileText(file);
  const auto records = [&file] {
    TVideoHeader header;
    TVideoRptSet set(nullptr);
    set.setNotice([](const std::string&) {});
    return loadRecordSet(file, set, header, {}).report.recordsRead;
  };
  ASSERT_EQ(records(), 2);

  EXPECT_EQ(send("C0next"), "next");
  ASSERT_EQ(program_->recordSet().Anzahl(), 0);
  EXPECT_FALSE(files_->saveButton.enabled());
  const std::string why = "The record set holds no record: nothing was saved";
  EXPECT_EQ(send("_saveVuv_keep"), "-" + why);
  EXPECT_EQ(ask("f1"), "f1") << "a save after a record has one to save";
  EXPECT_EQ(send("C0next"), "next");
  // A script's save is the line's refusal; the run goes on past it.
  writeFileAtomic(program_->dataPath() / "s.prg",
                  "-- Program Start -- |\r\nSave Vuv File = |keep\r\nSet Gain = |5,1,20,9,=,0\r\n");
  EXPECT_EQ(send("_loadScript_s"), "_loadScript_s");
  EXPECT_EQ(send("_runScript"), "_runScript");
  ASSERT_TRUE(runEndedMeasuring());
  EXPECT_EQ(send("_scriptError"), "Script \"s.prg\", line 2 (Save Vuv File = |keep): " + why);
  EXPECT_EQ(program_->controls().gain.value(), 9);
  EXPECT_THROW(program_->remoteHandler().runScriptCommand("Save Vuv File = ", "keep"), EScriptError);
  EXPECT_EQ(fileText(file), saved);
  EXPECT_EQ(records(), 2);
}

// A save that fails leaves Measure off; a peer switches it on again with a
// script of "Measure|On", which "_runScript" starts while Measure is off
// (not where nothing can switch it on).
TEST_F(ScriptsInTheProgram, APeerSwitchesMeasureOnAgainAfterASaveThatFailed) {
  namespace fs = std::filesystem;
  startOnline();
  const fs::path data = program_->dataPath();
  MainControls& c = program_->controls();
  fs::create_directory(data / "taken.xzvk");  // no file can replace a folder
  writeFileAtomic(data / "on.prg", "-- Program Start -- |\r\nMeasure|On\r\n");
  EXPECT_EQ(send("HiVode"), "\xD6");
  EXPECT_EQ(send("_loadScript_on"), "_loadScript_on");
  takeFoFm();  // a set the save takes, and fails to write
  EXPECT_EQ(send("_saveVuv_taken").substr(0, 1), "-");
  ASSERT_FALSE(c.measure.checked()) << "as after every failed save";
  EXPECT_EQ(send("_runScript"), "_runScript");
  ASSERT_TRUE(runEnded());
  EXPECT_TRUE(c.measure.checked());
  EXPECT_EQ(send("_scriptError"), "none");
}

// "Load" with Measure on: the script chosen in the editor can run from
// the menu item and from the "Run" button at once.
TEST_F(ScriptsInTheProgram, TheRunButtonFollowsAScriptChosenInTheEditor) {
  startOnline();
  ASSERT_TRUE(program_->controls().measure.checked());
  writeFileAtomic(program_->dataPath() / "chosen.prg", "-- Program Start -- |\r\nSet Gain = |5,1,20,4,=,0\r\n");
  scripts_->showEditor = [this] { scripts_->system().mainScript().loadFromFile("chosen.prg"); };
  ASSERT_FALSE(program_->NoDialog);
  EXPECT_FALSE(scripts_->runButton.enabled());
  scripts_->loadScript.click();
  EXPECT_TRUE(scripts_->runScript.enabled());
  EXPECT_TRUE(scripts_->runButton.enabled());
}

// A run the user started at the window still shows its error.
TEST_F(ScriptsInTheProgram, AnErrorOfARunTheUserStartedIsShown) {
  startWithScripts([](ScriptCommandBindings& b) { b.SP_Button = nullptr; });
  writeFileAtomic(program_->dataPath() / "leaf.prg", "-- Program Start -- |\r\nYield|\r\n");
  program_->NoDialog = true;
  scripts_->loadScript.click();
  program_->NoDialog = false;
  scripts_->runScript.click();
  ASSERT_TRUE(runUntil([this] { return scripts_->actions().run() && scripts_->actions().run()->finished(); }, 120));
  const test::AnsweredDialogs::Shown* shown = dialogs_.find("\"Yield\" is not available in this program");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->kind, "exception");
}

TEST_F(ScriptsInTheProgram, DetectByFoOfAScriptSwitchesTheAoisToTheirFoMask) {
  startWithScripts();
  MainControls& c = program_->controls();
  c.meanOverAoi.setChecked(true);
  ASSERT_TRUE(loadAndRun({"-- Program Start -- |", "Detect by Fo|On"}));
  EXPECT_TRUE(program_->aoiEditor().detectByFo.checked());
  EXPECT_FALSE(c.meanOverAoi.checked()) << "the masked evaluation replaces the mean over the AOI";
}

TEST_F(ScriptsInTheProgram, AScriptRunsOnItsThreadAndSetsTheWindowsControls) {
  startWithScripts();
  MainControls& c = program_->controls();
  c.screenPage.setIndex(int(ScreenPage::Settings));
  c.mlButton.setChecked(false);
  ASSERT_TRUE(loadAndRun({"-- Program Start -- |", "Set Meas. Light = |3,0,20,5,=,0", "Select Image = |0,0,17,5,0",
                          "TimeStep(s) =|10,1,32000,2", "Set Gain = |5,1,20,9,=,-1", "Abs|"}));
  EXPECT_EQ(scripts_->system().mainScript().Fname, "leaf.prg");
  EXPECT_EQ(c.mlIntens.value(), 5);
  EXPECT_TRUE(c.mlButton.checked());
  EXPECT_EQ(c.imageType.index(), 5);
  EXPECT_EQ(c.screenPage.index(), int(ScreenPage::Image)) << "\"Abs\" shows the image page";
  EXPECT_EQ(gain_.value(), 5) << "restored at the end";
  EXPECT_FALSE(scripts_->runScriptCheck.checked());
  EXPECT_TRUE(program_->NoDialog) << "as before the run";
  EXPECT_TRUE(view_.released);
  std::string log = fileText(program_->progPath() / "log" / "script.log");
  EXPECT_NE(log.find("Set Meas. Light = "), std::string::npos) << log;
  EXPECT_NE(log.find("Script end"), std::string::npos);
}

TEST_F(ScriptsInTheProgram, AMeasuringScriptTakesFoFmThreePulsesTenSecondsApartAndSavesTheSet) {
  // The record buttons and the save as a part binds them; each call notes
  // the program's (virtual) time.
  std::vector<std::pair<std::string, int64_t>> calls;
  Action fm, pulse;
  fm.onClick = [&] { calls.emplace_back("FvFm", program_->clock().monotonicMs()); };
  pulse.onClick = [&] { calls.emplace_back("Yield", program_->clock().monotonicMs()); };
  sim::BenchConfig config;
  config.controller.present = false;
  makeProgram(config);
  scripts_ = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                              program_->absMeasurement(), scriptDialogs_);
  program_->events().bindScriptCommands.add([&](ScriptCommandBindings& b) {
    b.Fm_Button = &fm;
    b.SP_Button = &pulse;
    b.SaveFromScript = [&](const std::string& name) {
      calls.emplace_back("save " + name, program_->clock().monotonicMs());
    };
    b.getFilename = [] { return std::string("leaf"); };
  });
  program_->programInit();
  program_->formShow();
  scripts_->openRunControl = [this](const std::string&, std::function<void(RunAction)>) { return &view_; };

  ASSERT_TRUE(loadAndRun({"-- Program Start -- |", "FvFm|", "TimeStep(s) =|10,1,32000,10", "Yield|",
                          "TimeStep(s) =|10,1,32000,10", "Yield|", "TimeStep(s) =|10,1,32000,10", "Yield|",
                          "Save Vuv File = |leaf"}));
  ASSERT_EQ(calls.size(), 5u) << ::testing::PrintToString(calls);
  const char* order[] = {"FvFm", "Yield", "Yield", "Yield", "save leaf"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(calls[i].first, order[i]);
  // Fo/Fm's 3 s move the first time step to 3 s, where it is due, so the
  // grid stays on the run's start: the first pulse 10 s in (the script
  // counts whole seconds of the tick clock, so up to a second early), then
  // 10 s apart, each within one step of 100 ms, and the save a second after
  // the last pulse.
  auto at = [&](size_t i) { return calls[i].second - calls[0].second; };
  EXPECT_GE(at(1), 9000);
  EXPECT_LE(at(1), 10200);
  EXPECT_NEAR(at(2) - at(1), 10000, 200);
  EXPECT_NEAR(at(3) - at(2), 10000, 200);
  EXPECT_NEAR(at(4) - at(3), 1000, 200);
  scripts_.reset();  // before the controls it binds
}

TEST_F(ScriptsInTheProgram, ACommandThisProgramCannotRunEndsTheRunWithItsMessage) {
  // A program whose "SAT-Pulse" is not bound.
  startWithScripts([](ScriptCommandBindings& b) { b.SP_Button = nullptr; });
  testing::internal::CaptureStderr();
  const bool ran = loadAndRun({"-- Program Start -- |", "Yield|", "Set Meas. Light = |3,0,20,7,=,0"});
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ran);
  // Loaded and started under NoDialog, as a remote caller does: no window.
  const std::string why = "Script \"leaf.prg\", line 2 (Yield|): \"Yield\" is not available in this program";
  EXPECT_EQ(scripts_->actions().runError(), why);
  EXPECT_NE(logged.find("Zovozarad: [script] " + why + "\n"), std::string::npos) << logged;
  EXPECT_EQ(dialogs_.find("\"Yield\" is not available in this program"), nullptr);
  EXPECT_NE(program_->controls().mlIntens.value(), 7);
  EXPECT_FALSE(scripts_->runScriptCheck.checked());
}

TEST_F(ScriptsInTheProgram, TheScriptMenuLoadsAndRunsWithItsRunControlWindow) {
  test::qtApp();
  sim::BenchConfig config;
  config.controller.present = false;
  makeProgram(config);
  QMainWindow window;
  auto ui = std::make_unique<ScriptUi>(program_->run(), window, [this](ScriptDialogs& d) {
    return std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                            program_->absMeasurement(), d);
  });
  program_->events().bindScriptCommands.add([](ScriptCommandBindings& b) { b.getFilename = [] { return std::string("leaf"); }; });
  program_->programInit();
  program_->formShow();

  QAction *load = nullptr, *run = nullptr;
  for (QAction* menu : window.menuBar()->actions())
    if (menu->text() == "&Script")
      for (QAction* a : menu->menu()->actions()) (a->text() == "Load Script" ? load : run) = a;
  ASSERT_TRUE(load && run);
  EXPECT_FALSE(run->isEnabled());

  writeFileAtomic(program_->dataPath() / "leaf.prg", "-- Program Start -- |\r\nTimeStep(s) =|10,1,32000,1\r\nSelect Image = |0,0,17,6,0\r\n");
  program_->NoDialog = true;
  load->trigger();
  ASSERT_TRUE(run->isEnabled());
  run->trigger();
  EXPECT_TRUE(run->isChecked());
  QPointer<RunControlWindow> control = window.findChild<RunControlWindow*>();
  ASSERT_FALSE(control.isNull());
  EXPECT_EQ(control->ProgContListBox->count(), 3);
  ASSERT_TRUE(runUntil([&] {
    QApplication::processEvents();
    return ui->scripts().actions().run()->finished();
  }));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(control.isNull()) << "released at the run's end";
  EXPECT_FALSE(run->isChecked());
  EXPECT_EQ(program_->controls().imageType.index(), 6);
  ui.reset();
}

}  // namespace
}  // namespace zovo
