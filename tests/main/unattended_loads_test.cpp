// What a peer's scripts that load record files do to the record set, on the
// simulated instrument as the program is wired: a "Load Vuv File = " over
// unsaved records keeps them in a record file of their own and names it to
// the run's readers, and the exit after it keeps what came since and is
// answered as it went; whatever else leaves a set on its own (Measure going
// on again after a load, a curve's start) keeps its unsaved records the same
// way; a load while a curve records is refused, and one whose records cannot
// be kept leaves the program as it was; a loaded set whose masks hold none
// of the leaf leaves the next records to measure the leaf.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instrument/camera.h"
#include "main/camera_watch.h"
#include "main/curve_controls.h"
#include "main/curves.h"
#include "main/file_dialogs_fixture.h"
#include "main/induction_curve.h"
#include "main/leaf_watch.h"
#include "main/light_curve.h"
#include "main/measure_controls.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program_fixture.h"
#include "main/program_scripts.h"
#include "main/record_files.h"
#include "main/record_road.h"
#include "model/record_set_file.h"
#include "model/video_record_set.h"
#include "remote/ebrin.h"
#include "script/script_fakes.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

// A record as the set holds it: what a record file must give back whole.
struct Kept {
  int32_t no = 0, par = 0;
  std::string date, time;
  std::vector<uint16_t> f, fm;
  bool operator==(const Kept&) const = default;
};
void PrintTo(const Kept& k, std::ostream* os) {
  *os << "{No " << k.no << ", PAR " << k.par << ", " << k.date << " " << k.time << ", " << k.f.size() << "/"
      << k.fm.size() << " pixels}";
}

std::vector<uint16_t> pixels(const std::shared_ptr<WorkingFrame>& frame) {
  if (!frame) return {};
  return std::vector<uint16_t>(frame->begin(), frame->begin() + kImagePixels);
}

std::vector<Kept> recordsOf(const TVideoRptSet& set) {
  std::vector<Kept> v;
  for (int32_t i = 1; i <= set.Anzahl(); ++i) {
    const TVideoFldat& r = *set.record(i);
    v.push_back({r.data.No, r.data.PAR, r.Date, r.Time, pixels(r.data.FoStrFrame), pixels(r.data.FmStrFrame)});
  }
  return v;
}

// The records of a record file, read back as a fresh program reads them.
std::vector<Kept> recordsIn(const fs::path& file) {
  TVideoHeader header;
  TVideoRptSet set(nullptr);
  set.setNotice([](const std::string&) {});
  const LiveSeriesLookup none = [](int32_t) -> RingMess* { return nullptr; };
  loadRecordSet(file, set, header, none);
  return recordsOf(set);
}

// The files an unattended program kept unsaved records in, oldest first.
std::vector<fs::path> keptFiles(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind("Unsaved_", 0) == 0 && e.path().extension() == ".xzvk")
      found.push_back(e.path());
  std::sort(found.begin(), found.end());
  return found;
}

class UnattendedLoads : public test::ProgramFixture {
 protected:
  void TearDown() override {
    stop();
    ProgramFixture::TearDown();
  }
  // The program with its record files and scripts, as the window makes
  // them, measuring at the narrowest light without damping, its one AOI on
  // the healthy leaf, and held by a peer ("HiVode").
  void startProgram(sim::BenchConfig config = {}) {
    makeProgram(std::move(config));
    files_ = std::make_unique<RecordFiles>(program_->run(), fileDialogs_);
    scripts_ = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                                program_->absMeasurement(), scriptDialogs_);
    program_->programInit();
    program_->formShow();
    scripts_->openRunControl = [this](const std::string&, std::function<void(RunAction)>) { return &runView_; };
    ASSERT_TRUE(program_->controls().measure.checked());
    ASSERT_TRUE(liveWithOneAoiOnTheHealthyLeaf());
    ASSERT_EQ(ask("HiVode"), "+");
  }
  void stop() {
    scripts_.reset();
    files_.reset();
  }
  std::vector<TimerState*> windowTimers() {
    std::vector<TimerState*> t = ProgramFixture::windowTimers();
    CurveControls& c = program_->curves().controls();
    for (TimerState* curve : {&c.icWait, &c.IcurveTimer, &c.lcWait, &c.LcurveTimer}) t.push_back(curve);
    return t;
  }
  // A peer's command through the remote-command object the channels
  // address, answered as the command socket answers it: "+" and the item,
  // or "-" and the error.
  std::string ask(const std::string& line) {
    std::optional<VexmoAnswer> answer;
    program_->remote()->handleVexocmd(line, [&](const VexmoAnswer& a) { answer = a; });
    EXPECT_TRUE(runTimersUntil([&] { return answer.has_value(); }, windowTimers(), 60)) << line;
    if (!answer) return "<no answer>";
    if (!answer->ok) return "-" + answer->text;
    // The item drops the reply's last character: the end mark, or the link
    // reply itself.
    const std::string& text = answer->text;
    return "+" + text.substr(0, text.empty() ? 0 : text.size() - 1);
  }
  // A script of the data folder loaded and run by the peer to its end;
  // how it ended ("_scriptError").
  std::string runScript(const std::string& name, const std::string& text) {
    std::ofstream(program_->dataPath() / (name + ".prg"), std::ios::binary) << text;
    EXPECT_EQ(ask("_loadScript_" + name), "+_loadScript_" + name);
    EXPECT_EQ(ask("_runScript"), "+_runScript");
    EXPECT_TRUE(runTimersUntil([&] { return !scripts_->actions().running(); }, windowTimers(), 120));
    return ask("_scriptError");
  }
  std::string scriptLog() const { return fileText(program_->progPath() / "log" / "script.log"); }

  test::AnsweredFileDialogs fileDialogs_;
  test::FakeDialogs scriptDialogs_;
  test::FakeRunControl runView_;
  std::unique_ptr<RecordFiles> files_;
  std::unique_ptr<ProgramScripts> scripts_;
};

// A script's load over three unsaved records keeps them, byte for byte, in
// a record file of its own, which the log, script.log, the run-control
// window's line and "_scriptError" name; the set is the file's. Two records
// made into it, the exit keeps those four the same way and is answered "+"
// (the program ends). Before, the load dropped the three records in
// silence, and the exit said it could not save what it had saved: the save
// switched Measure on again, which gave the loaded set way to a new one
// that counted as unsaved.
TEST_F(UnattendedLoads, AScriptsLoadAndTheExitKeepTheUnsavedRecordsWhole) {
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const fs::path data = program_->dataPath();
  for (const char* line : {"f0", "a0000", "_saveVuv_old", "f0", "a0000", "a0000"}) ASSERT_EQ(ask(line), "+" + std::string(line));
  const std::vector<Kept> unsaved = recordsOf(program_->recordSet());
  ASSERT_EQ(unsaved.size(), 3u);
  ASSERT_TRUE(keptFiles(data).empty());

  const std::string ended = runScript("lv", "-- Program Start -- |\r\nLoad Vuv File = |old\r\n");
  std::vector<fs::path> kept = keptFiles(data);
  ASSERT_EQ(kept.size(), 1u) << "the unsaved records were dropped; " << ended;
  EXPECT_EQ(recordsIn(kept[0]), unsaved);
  EXPECT_EQ(recordsIn(data / "old.xzvk"), recordsOf(program_->recordSet())) << "the set is the file loaded";
  const std::string told = "The unsaved records were saved as " + kept[0].string() + " before the load";
  EXPECT_EQ(ended, "+Script \"lv.prg\", line 2 (Load Vuv File = |old): " + told);
  EXPECT_NE(scriptLog().find("Load Vuv File = note: " + told), std::string::npos) << scriptLog();
  EXPECT_NE(std::find(runView_.events.begin(), runView_.events.end(), "text:Load Vuv File = old; note: " + told),
            runView_.events.end())
      << testing::PrintToString(runView_.events);
  EXPECT_EQ(dialogs_.find("Script \"lv.prg\", line 2 (Load Vuv File = |old): " + told), nullptr)
      << "a box for a peer's run";

  // Records made into the loaded set; the peer's exit.
  ASSERT_EQ(ask("a0000"), "+a0000");
  ASSERT_EQ(ask("a0000"), "+a0000");
  const std::vector<Kept> atExit = recordsOf(program_->recordSet());
  ASSERT_EQ(atExit.size(), 4u);
  EXPECT_TRUE(program_->formClose()) << program_->closeRefusal();
  EXPECT_EQ(program_->closeRefusal(), "");
  kept = keptFiles(data);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(recordsIn(kept[1]), atExit);
  // The ending program's save left Measure off: no live picture starts, and
  // no new set takes the place of the one kept.
  EXPECT_FALSE(program_->controls().measure.checked());
  EXPECT_EQ(recordsOf(program_->recordSet()), atExit);
}

// Records added to a set a script loaded are unsaved as long as they are in
// no file. Measure going on again gives the loaded set way to a new one:
// without dialogs the five records (the three loaded and the two added) are
// first kept, byte for byte, in a record file of their own, whatever
// switched Measure (the pause of a script's load, also of a load refused,
// or the window's Measure while a peer holds the program); the exit after
// it has nothing left to keep, and a further script load loads. Before, the
// new set dropped them in silence, and the exit found nothing to keep.
enum class MeasureAgain { ScriptLoaded, ScriptRefused, WindowSwitch };
class MeasureOnAfterALoad : public UnattendedLoads, public testing::WithParamInterface<MeasureAgain> {};

TEST_P(MeasureOnAfterALoad, KeepsTheRecordsAddedToTheLoadedSet) {
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const fs::path data = program_->dataPath();
  for (const char* line : {"f0", "a0000", "a0000", "_saveVuv_old", "f0"}) ASSERT_EQ(ask(line), "+" + std::string(line));
  runScript("lv", "-- Program Start -- |\r\nLoad Vuv File = |old\r\n");
  ASSERT_EQ(keptFiles(data).size(), 1u) << "the Fo, Fm record kept before the load";
  ASSERT_EQ(ask("a0000"), "+a0000");
  ASSERT_EQ(ask("a0000"), "+a0000");
  const std::vector<Kept> added = recordsOf(program_->recordSet());
  ASSERT_EQ(added.size(), 5u);
  ASSERT_EQ(std::vector<Kept>(added.begin(), added.begin() + 3), recordsIn(data / "old.xzvk"));

  Toggle& measure = program_->controls().measure;
  switch (GetParam()) {
    case MeasureAgain::ScriptLoaded:
      std::ofstream(data / "mon.prg", std::ios::binary) << "-- Program Start -- |\r\nMeasure|On\r\n";
      EXPECT_EQ(ask("_loadScript_mon"), "+_loadScript_mon");
      break;
    case MeasureAgain::ScriptRefused:
      EXPECT_EQ(ask("_loadScript_absent"), "-No script \"absent.prg\" to load in the script folder");
      break;
    case MeasureAgain::WindowSwitch:
      measure.setChecked(false);
      measure.setChecked(true);
      break;
  }
  std::vector<fs::path> kept = keptFiles(data);
  ASSERT_EQ(kept.size(), 2u) << "the records added to the loaded set were dropped";
  EXPECT_EQ(recordsIn(kept[1]), added);
  EXPECT_TRUE(measure.checked());
  EXPECT_TRUE(program_->recordSet().isOnlineSet()) << "the loaded set gave way to a new one";
  EXPECT_EQ(program_->recordSet().Anzahl(), 0);

  switch (GetParam()) {
    case MeasureAgain::ScriptLoaded:
      EXPECT_TRUE(program_->formClose()) << program_->closeRefusal();
      EXPECT_EQ(program_->closeRefusal(), "");
      break;
    case MeasureAgain::ScriptRefused:
      EXPECT_EQ(runScript("lv2", "-- Program Start -- |\r\nLoad Vuv File = |old\r\n"), "+none");
      EXPECT_EQ(recordsIn(data / "old.xzvk"), recordsOf(program_->recordSet()));
      break;
    case MeasureAgain::WindowSwitch:
      EXPECT_EQ(ask("a0000"), "+a0000");
      EXPECT_EQ(program_->recordSet().Anzahl(), 1) << "measured into the new set";
      break;
  }
  EXPECT_EQ(keptFiles(data).size(), 2u) << "nothing was left to keep";
}

INSTANTIATE_TEST_SUITE_P(UnattendedLoads, MeasureOnAfterALoad,
                         testing::Values(MeasureAgain::ScriptLoaded, MeasureAgain::ScriptRefused,
                                         MeasureAgain::WindowSwitch));

// Where someone attends the program, Measure going on after a load asks
// "Save previous Record?" about the records added to the loaded set once:
// Cancel keeps the set, which Measure then measures into. Before, Measure
// switched on again by the cancelled question asked again, until the user
// gave in.
TEST_F(UnattendedLoads, ACancelledQuestionAtMeasureAsksOnce) {
  ASSERT_NO_FATAL_FAILURE(startProgram());
  for (const char* line : {"f0", "a0000", "_saveVuv_old", "f0"}) ASSERT_EQ(ask(line), "+" + std::string(line));
  runScript("lv", "-- Program Start -- |\r\nLoad Vuv File = |old\r\n");
  ASSERT_EQ(ask("a0000"), "+a0000");
  const std::vector<Kept> added = recordsOf(program_->recordSet());
  ASSERT_EQ(added.size(), 3u);
  ASSERT_EQ(ask("ByVode"), "+");
  ASSERT_FALSE(program_->NoDialog);
  int asked = 0;
  dialogs_.answer = [&asked](const test::AnsweredDialogs::Shown& s) {
    if (s.text != "Save previous Record?") return kResultOk;
    return ++asked <= 3 ? kResultCancel : kResultNo;
  };
  Toggle& measure = program_->controls().measure;
  measure.setChecked(false);
  measure.setChecked(true);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(measure.checked());
  EXPECT_FALSE(program_->recordSet().isOnlineSet()) << "the loaded set stays";
  EXPECT_EQ(recordsOf(program_->recordSet()), added);
  EXPECT_EQ(keptFiles(program_->dataPath()).size(), 1u) << "only the load's";
}

// A curve's start leaves the set for a new one of its own: without dialogs
// its unsaved records are kept first, byte for byte, in a record file of
// their own, and the curve records into the new set. Before, they were
// dropped in silence.
enum class RunningCurve { Induction, Light };
class ACurvesStart : public UnattendedLoads, public testing::WithParamInterface<RunningCurve> {};

TEST_P(ACurvesStart, KeepsTheUnsavedRecordsOfTheSetItLeaves) {
  const bool induction = GetParam() == RunningCurve::Induction;
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const fs::path data = program_->dataPath();
  for (const char* line : {"f0", "a0000"}) ASSERT_EQ(ask(line), "+" + std::string(line));
  const std::vector<Kept> unsaved = recordsOf(program_->recordSet());
  ASSERT_EQ(unsaved.size(), 2u);

  EXPECT_EQ(runScript("start", induction ? "-- Program Start -- |\r\nStart Induction Curve|\r\n"
                                         : "-- Program Start -- |\r\nStart Light Curve|\r\n"),
            "+none");
  const std::vector<fs::path> kept = keptFiles(data);
  ASSERT_EQ(kept.size(), 1u) << "the unsaved records were dropped";
  EXPECT_EQ(recordsIn(kept[0]), unsaved);
  // The curve's Fo, Fm record opens its own set.
  const TVideoRptSet& set = program_->recordSet();
  EXPECT_EQ(set.Anzahl(), 0);
  ASSERT_TRUE(runTimersUntil([&] { return set.Anzahl() == 1; }, windowTimers(), 30));
  EXPECT_NE(recordsOf(set)[0], unsaved[0]);
  EXPECT_EQ(set.record(1)->data.No, 1);
}

INSTANTIATE_TEST_SUITE_P(UnattendedLoads, ACurvesStart, testing::Values(RunningCurve::Induction, RunningCurve::Light));

// A script's load while a curve records into the set is refused with the
// curve as its reason, as a second curve is: the run goes on, the set and
// its records stay the curve's, and nothing is kept beside them. The curve
// records on into its set, its stop keeps every record, and the save after
// it holds them all, byte for byte. Before, the load kept the curve's first
// records in a file of their own and the curve went on recording into the
// loaded set of another measurement.
class ALoadDuringACurve : public UnattendedLoads, public testing::WithParamInterface<RunningCurve> {};

TEST_P(ALoadDuringACurve, IsRefusedAndTheCurveKeepsItsRecords) {
  const bool induction = GetParam() == RunningCurve::Induction;
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const fs::path data = program_->dataPath();
  for (const char* line : {"f0", "a0000", "_saveVuv_old"}) ASSERT_EQ(ask(line), "+" + std::string(line));
  CurveControls& curves = program_->curves().controls();
  curves.IC_delay.setValue(10);
  const TVideoRptSet& set = program_->recordSet();
  const auto running = [&] {
    return induction ? program_->curves().induction().running() : program_->curves().light().running();
  };
  runScript("start", induction ? "-- Program Start -- |\r\nStart Induction Curve|\r\n"
                               : "-- Program Start -- |\r\nStart Light Curve|\r\n");
  ASSERT_TRUE(running());
  ASSERT_TRUE(runTimersUntil([&] { return set.Anzahl() >= 2; }, windowTimers(), 60)) << "the curve's first records";
  const std::vector<Kept> before = recordsOf(set);
  // The curve holds Measure and the window's record buttons; the script's
  // load leaves them so (switched off and on, Measure gave them back).
  const Toggle& measure = program_->controls().measure;
  const MeasureControls& mc = program_->measurement().controls();
  ASSERT_FALSE(measure.enabled());
  const bool newRecordBefore = mc.newRecord.enabled(), fmBefore = mc.fmButton.enabled();

  const std::string why = induction ? "An induction curve is running" : "A light curve is running";
  EXPECT_EQ(runScript("lv", "-- Program Start -- |\r\nLoad Vuv File = |old\r\n"),
            "+Script \"lv.prg\", line 2 (Load Vuv File = |old): " + why + ": nothing was loaded");
  EXPECT_TRUE(keptFiles(data).empty());
  ASSERT_TRUE(running());
  EXPECT_EQ(recordsOf(set), before) << "the set is the curve's";
  EXPECT_TRUE(measure.checked());
  EXPECT_FALSE(measure.enabled()) << "the load gave Measure back during the curve";
  EXPECT_EQ(mc.newRecord.enabled(), newRecordBefore) << "the load gave \"New Record\" back during the curve";
  EXPECT_EQ(mc.fmButton.enabled(), fmBefore);

  // The curve records on into its set, and stops.
  const int32_t more = set.Anzahl() + 1;
  ASSERT_TRUE(runTimersUntil([&] { return set.Anzahl() >= more; }, windowTimers(), 60)) << "the curve's next record";
  if (induction)
    runScript("stop", "-- Program Start -- |\r\nStop Induction Curve|\r\n");
  else
    curves.lcStop.click();
  ASSERT_FALSE(running());
  const std::vector<Kept> curve = recordsOf(set);
  ASSERT_GE(curve.size(), size_t(more));
  EXPECT_EQ(std::vector<Kept>(curve.begin(), curve.begin() + 2), std::vector<Kept>(before.begin(), before.begin() + 2));
  EXPECT_EQ(ask("_saveVuv_after"), "+_saveVuv_after");
  EXPECT_EQ(recordsIn(data / "after.xzvk"), curve);
  EXPECT_TRUE(program_->formClose()) << program_->closeRefusal();
  EXPECT_TRUE(keptFiles(data).empty()) << "nothing was left unsaved";
}

INSTANTIATE_TEST_SUITE_P(UnattendedLoads, ALoadDuringACurve,
                         testing::Values(RunningCurve::Induction, RunningCurve::Light));

// Where the unsaved records cannot be kept (the data folder gone, as on a
// disk that takes nothing) a script's load over them is refused with the
// reason, and the program is as it was: the set, its name, and Measure,
// into which the peer's next record is made. Before, the save that failed
// left Measure off, and the next record was refused "Measure is off".
TEST_F(UnattendedLoads, ALoadRefusedForWantOfRoomLeavesTheProgramAsItWas) {
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const fs::path data = program_->dataPath();
  const fs::path folder = data.has_filename() ? data : data.parent_path();
  const fs::path away = folder.string() + ".away";
  const fs::path outside = home_.path() / "outside";
  for (const char* line : {"f0", "a0000", "_saveVuv_old", "f0", "a0000"}) ASSERT_EQ(ask(line), "+" + std::string(line));
  fs::create_directories(outside);
  fs::copy_file(data / "old.xzvk", outside / "old.xzvk");
  const std::vector<Kept> unsaved = recordsOf(program_->recordSet());
  ASSERT_EQ(unsaved.size(), 2u);
  const std::string load = "Load Vuv File = |" + (outside / "old").string();
  std::ofstream(data / "lv.prg", std::ios::binary) << "-- Program Start -- |\r\n" << load << "\r\n";
  ASSERT_EQ(ask("_loadScript_lv"), "+_loadScript_lv");

  fs::rename(folder, away);
  ASSERT_EQ(ask("_runScript"), "+_runScript");
  ASSERT_TRUE(runTimersUntil([&] { return !scripts_->actions().running(); }, windowTimers(), 60));
  const std::string ended = ask("_scriptError");
  EXPECT_EQ(ended.rfind("+Script \"lv.prg\", line 2 (" + load + "): The unsaved records could not be saved (", 0), 0u)
      << ended;
  EXPECT_NE(ended.find("): nothing was loaded; save them, or start a new record set, and load again"),
            std::string::npos)
      << ended;
  EXPECT_TRUE(program_->controls().measure.checked());
  EXPECT_EQ(recordsOf(program_->recordSet()), unsaved);
  EXPECT_EQ(program_->recordHeader().get_Fname(), "") << "the set keeps its name";
  EXPECT_EQ(ask("a0000"), "+a0000");

  fs::rename(away, folder);
  const std::vector<Kept> measured = recordsOf(program_->recordSet());
  ASSERT_EQ(measured.size(), 3u);
  EXPECT_EQ(std::vector<Kept>(measured.begin(), measured.begin() + 2), unsaved);
  ASSERT_EQ(ask("_saveVuv_kept"), "+_saveVuv_kept");
  EXPECT_EQ(recordsIn(data / "kept.xzvk"), measured);
  EXPECT_TRUE(keptFiles(data).empty());
}

// A script the user loads and runs at the window, whose load keeps the
// unsaved records in a file of their own: once the run ended (and its
// run-control window with it), a box tells the user which, in the words
// script.log and the run-control line have, and the file holds the records
// byte for byte. Before, only the standard error output, script.log and
// the line of the run-control window, gone with the run, said it.
TEST_F(UnattendedLoads, AScriptRunAtTheWindowTellsTheRecordsItsLoadKeptOnScreen) {
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const fs::path data = program_->dataPath();
  for (const char* line : {"f0", "_saveVuv_old", "f0", "a0000"}) ASSERT_EQ(ask(line), "+" + std::string(line));
  ASSERT_EQ(ask("ByVode"), "+");
  ASSERT_FALSE(program_->NoDialog) << "the user is at the program";
  const std::vector<Kept> unsaved = recordsOf(program_->recordSet());
  ASSERT_EQ(unsaved.size(), 2u);

  std::ofstream(data / "lv.prg", std::ios::binary) << "-- Program Start -- |\r\nLoad Vuv File = |old\r\n";
  scripts_->showEditor = [this] { scripts_->system().mainScript().loadFromFile("lv.prg"); };
  scripts_->loadScript.click();
  ASSERT_TRUE(scripts_->runScript.enabled());
  scripts_->runScript.click();
  ASSERT_TRUE(runTimersUntil([&] { return !scripts_->actions().running(); }, windowTimers(), 120));

  const std::vector<fs::path> kept = keptFiles(data);
  ASSERT_EQ(kept.size(), 1u) << "the unsaved records were dropped";
  EXPECT_EQ(recordsIn(kept[0]), unsaved);
  const std::string told = "The unsaved records were saved as " + kept[0].string() + " before the load";
  EXPECT_NE(scriptLog().find("Load Vuv File = note: " + told), std::string::npos) << scriptLog();
  const std::string shown = "Script \"lv.prg\", line 2 (Load Vuv File = |old): " + told;
  EXPECT_TRUE(runTimersUntil([&] { return dialogs_.find(shown) != nullptr; }, windowTimers(), 5));
  const test::AnsweredDialogs::Shown* box = dialogs_.find(shown);
  ASSERT_NE(box, nullptr) << testing::PrintToString(dialogs_.texts());
  EXPECT_EQ(box->kind, "timed");
  EXPECT_FALSE(program_->NoDialog);
}

// A set whose Fo and Fm lie a count above the dark (the records of a leaf
// seen at a 64th of its light), loaded by a script while measuring: its
// masks hold no pixel of the leaf under the camera now. The records after
// it, into the loaded set and into new sets, are made and hold the leaf's
// Y(II) just before their pulse. Before, every one was refused "Saturation
// pulse frames out of step with the measuring light": the pulse was judged
// over the masks the loaded records left on the AOIs, where F and Fm' summed
// to nothing.
TEST_F(UnattendedLoads, ASetLoadedWithMasksOfNoLeafLetsTheNextRecordsMeasureTheLeaf) {
  ASSERT_NO_FATAL_FAILURE(startProgram());
  const fs::path data = program_->dataPath();
  for (const char* line : {"f0", "_saveVuv_leaf"}) ASSERT_EQ(ask(line), "+" + std::string(line));
  {
    TVideoHeader header;
    TVideoRptSet dim(nullptr);
    dim.setNotice([](const std::string&) {});
    const LiveSeriesLookup none = [](int32_t) -> RingMess* { return nullptr; };
    loadRecordSet(data / "leaf.xzvk", dim, header, none);
    ASSERT_EQ(dim.Anzahl(), 1);
    auto dimmed = [](auto& frame) {
      for (auto& v : frame) v = uint16_t(v / 64);
    };
    dimmed(*header.FoFrame);
    dimmed(*header.FmFrame);
    dimmed(*dim.record(1)->data.FoStrFrame);
    dimmed(*dim.record(1)->data.FmStrFrame);
    saveRecordSet(data / "dim.xzvk", dim, none);
  }
  test::LeafWatch leaf(*bench_);
  runScript("ld", "-- Program Start -- |\r\nLoad Vuv File = |dim\r\n");
  const TVideoRptSet& set = program_->recordSet();
  ASSERT_EQ(set.Anzahl(), 1) << "the dim set is loaded";
  ASSERT_NE(set.record(1)->data.gap[0], AoiGap::None) << "its record has no values on the leaf's AOI";

  // Into the loaded set, a new set, the next record of it, and after the
  // measuring light went off and on.
  for (const char* line : {"a0000", "f0", "a0000", "_switchML_off", "_switchML_on", "a0000"}) {
    SCOPED_TRACE(line);
    ASSERT_EQ(ask(line), "+" + std::string(line));
    if (line[0] == '_') continue;
    const VideoDataRec& d = set.record(set.Anzahl())->data;
    const auto [lo, hi] = leaf.yieldBeforePulse(bench_->nowNs() / 1000000, 300);
    ASSERT_LE(lo, hi) << "a pulse lit";
    EXPECT_GE(d.Yield[0], lo - 0.01) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
    EXPECT_LE(d.Yield[0], hi + 0.01) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
  }
  EXPECT_EQ(set.Anzahl(), 3) << "the new set and its two pulses";
}

}  // namespace
}  // namespace zovo
