// Measuring comes back after the camera went away, whatever the moment
// Measure was switched on or off around it: the live picture and the pulses
// return by themselves, and every record made after the return holds the
// leaf's Y(II) at the light it had.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/camera_api.h"
#include "main/camera_watch.h"
#include "main/curve_controls.h"
#include "main/curves.h"
#include "main/induction_curve.h"
#include "main/leaf_watch.h"
#include "main/uncaptured_pulse.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program_scripts.h"
#include "main/program_fixture.h"
#include "main/record_road.h"
#include "model/par_sensor.h"
#include "model/video_record_set.h"
#include "platform/atomic_file.h"
#include "platform/controller_protocol.h"
#include "platform/message_log.h"
#include "remote/ebrin.h"
#include "script/script_fakes.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

class CameraReturn : public test::ProgramFixture {
 protected:
  // Runs the window's timers until the bench's clock reaches `ms`.
  bool until(int64_t ms) {
    return runTimersUntil([&] { return bench_->nowNs() >= ms * 1000000; }, windowTimers(), 120);
  }
  // The narrowest measuring light keeps the lit frames in the camera's
  // range; without damping F is the last frames' alone; the one AOI lies
  // on the healthy leaf, whose Fo and Fm are taken.
  void foFmOnTheHealthyLeaf() {
    ASSERT_TRUE(liveWithOneAoiOnTheHealthyLeaf());
    const RecordOutcome made = pulse(RecordKind::FoFm);
    ASSERT_EQ(made.status, RecordOutcome::Made) << testing::PrintToString(made);
  }
  // A record asked for as the window's timers run; its outcome and the
  // bench's time of its answer.
  RecordOutcome pulse(RecordKind kind = RecordKind::Pulse, int64_t* doneMs = nullptr) {
    std::optional<RecordOutcome> out;
    program_->recordRoad().request(kind, [&](const RecordOutcome& o) {
      out = o;
      if (doneMs) *doneMs = bench_->nowNs() / 1000000;
    });
    EXPECT_TRUE(runTimersUntil([&] { return out.has_value(); }, windowTimers(), 60));
    return out.value_or(RecordOutcome{});
  }
  // One remote command through the entry of the channels; its answer.
  VexmoAnswer remote(const std::string& line) {
    std::optional<VexmoAnswer> answer;
    program_->remote()->handleVexocmd(line, [&](const VexmoAnswer& a) { answer = a; });
    EXPECT_TRUE(runTimersUntil([&] { return answer.has_value(); }, windowTimers(), 60)) << line;
    return answer.value_or(VexmoAnswer{false, "no answer"});
  }
  // The program as the window makes it for a peer, with its scripts.
  void startWithScripts(const sim::BenchConfig& config) {
    makeProgram(config);
    scripts_ = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                                program_->absMeasurement(), scriptDialogs_);
    program_->programInit();
    program_->formShow();
  }
  void TearDown() override {
    scripts_.reset();
    ProgramFixture::TearDown();
  }
  // A peer's script of these lines, loaded.
  bool loadScript(const std::string& name, const std::string& lines) {
    writeFileAtomic(program_->dataPath() / (name + ".prg"), "-- Program Start -- |\r\n" + lines);
    return remote("_loadScript_" + name).ok;
  }
  // The script loaded, run: how it ended, as the peer reads it from
  // "_scriptError" once it is no longer busy.
  std::string runScript() {
    const VexmoAnswer run = remote("_runScript");
    if (!run.ok) return run.text;
    return scriptEndAsThePeerReadsIt([this] { return remote("_scriptError").text; }, windowTimers());
  }
  // A pulse is made and its Y(II) is the leaf's just before it, within 0.01.
  void measuresTheLeaf(const test::LeafWatch& leaf) {
    int64_t doneMs = 0;
    const RecordOutcome made = pulse(RecordKind::Pulse, &doneMs);
    ASSERT_EQ(made.status, RecordOutcome::Made) << testing::PrintToString(made);
    const VideoDataRec& d = program_->recordSet().record(made.recordNo)->data;
    const auto [lo, hi] = leaf.yieldBeforePulse(doneMs, 300);
    ASSERT_LE(lo, hi) << "a pulse lit";
    EXPECT_GE(d.Yield[0], lo - 0.01) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
    EXPECT_LE(d.Yield[0], hi + 0.01) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
  }

  std::unique_ptr<ProgramScripts> scripts_;
  test::FakeDialogs scriptDialogs_;
};

// Measure is switched off and on again shortly before the camera goes (at
// 25 s, for 6 s: the reconnection restores it without giving it up): the
// acquisition that starts finds the camera there, and it goes after the
// start or while the first frames are awaited. Once it is back the live picture and the
// pulses come back by themselves, with the leaf's Y(II).
class MeasureOnAroundALoss : public CameraReturn, public ::testing::WithParamInterface<int> {};

TEST_P(MeasureOnAroundALoss, MeasuresAgainOnceTheCameraIsBack) {
  const int64_t onAtMs = 25000 - GetParam();
  sim::BenchConfig config;
  config.faults.unplugged.push_back({25000, 31000});
  start(config);
  ASSERT_NO_FATAL_FAILURE(foFmOnTheHealthyLeaf());
  Program& p = *program_;
  MainControls& c = p.controls();
  TDCAMCamera& cam = *p.camera();
  ASSERT_TRUE(until(onAtMs - 300));
  c.measure.setChecked(false);
  ASSERT_TRUE(until(onAtMs));
  c.measure.setChecked(true);
  ASSERT_TRUE(until(31000));
  ASSERT_TRUE(runTimersUntil([&] { return !cam.cameraLost(); }, windowTimers(), 30)) << "the camera is restored";
  ASSERT_TRUE(until(35000));
  EXPECT_TRUE(c.measure.checked());
  test::LeafWatch leaf(*bench_);
  ASSERT_NO_FATAL_FAILURE(measuresTheLeaf(leaf));
  EXPECT_TRUE(Acquisition::delivering(cam)) << "the live picture runs";
}

INSTANTIATE_TEST_SUITE_P(CameraReturn, MeasureOnAroundALoss, ::testing::Values(1000, 250, 100),
                         [](const auto& param) { return std::to_string(param.param) + "msBefore"; });

// The live image that frames keep coming to but that never becomes current
// again: the frames come all without the measuring light (the controller
// switched it off behind the program's back, as a stream or a controller
// out of order after a stall leaves it). Without a way back every pulse is
// refused, for good, with "Camera frames for F did not come in time" and
// the live image shows 0. The acquisition starts again by itself, which
// brings the measuring light back, and records are made of the leaf.
TEST_F(CameraReturn, ALiveImageThatStaysWithoutFComesBackByItself) {
  start();
  ASSERT_NO_FATAL_FAILURE(foFmOnTheHealthyLeaf());
  Program& p = *program_;
  ASSERT_TRUE(p.controls().mlButton.checked());
  const uint8_t mask = bench_->controllerState().ledMask;
  ASSERT_TRUE(mask & ctrl::led::kMl);
  const uint8_t dark = uint8_t(ctrl::cmd::kLedSwitch + (mask & ~ctrl::led::kMl));
  const int64_t at = bench_->nowNs() / 1000000;
  bench_->controllerReceive(sim::Line::Usb, &dark, 1);
  ASSERT_TRUE(runTimersUntil([&] { return !(bench_->controllerState().ledMask & ctrl::led::kMl); }, windowTimers(), 5));
  ASSERT_TRUE(until(at + 8000));
  EXPECT_TRUE(bench_->controllerState().ledMask & ctrl::led::kMl) << "the measuring light is on again";
  test::LeafWatch leaf(*bench_);
  ASSERT_NO_FATAL_FAILURE(measuresTheLeaf(leaf));
  ASSERT_NO_FATAL_FAILURE(measuresTheLeaf(leaf));
}

// A loss longer than the reconnection waits for (20 s; given up after about
// 12 s, which switches Measure off): while the camera is away every refusal
// names it, the peer's pulse and its script run, where "Measure is off"
// said before; back, Measure is on again as the loss found it, without
// anyone switching it, and the records are the leaf's.
TEST_F(CameraReturn, ALongLossIsToldAsTheCameraAndMeasureComesBackAsItWas) {
  sim::BenchConfig config;
  config.faults.unplugged.push_back({20000, 40000});
  makeProgram(config);
  test::FakeDialogs scriptDialogs;
  ProgramScripts scripts(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                         program_->absMeasurement(), scriptDialogs);
  program_->programInit();
  program_->formShow();
  ASSERT_NO_FATAL_FAILURE(foFmOnTheHealthyLeaf());
  Program& p = *program_;
  MainControls& c = p.controls();
  TDCAMCamera& cam = *p.camera();
  writeFileAtomic(p.dataPath() / "on.prg", "-- Program Start -- |\r\nMeasure|On\r\n");
  ASSERT_TRUE(remote("HiVode").ok);
  ASSERT_TRUE(remote("_loadScript_on").ok);

  ASSERT_TRUE(until(34000));
  ASSERT_TRUE(cam.cameraGivenUp());
  EXPECT_FALSE(c.measure.checked());
  EXPECT_TRUE(p.measurement().cameraWatch().measureOnReturn());
  const VexmoAnswer pulse = remote("a0000");
  EXPECT_FALSE(pulse.ok);
  EXPECT_EQ(pulse.text, "Camera connection lost: no record was made");
  const VexmoAnswer script = remote("_runScript");
  EXPECT_FALSE(script.ok);
  EXPECT_EQ(script.text, "Camera connection lost: the script does not run");

  ASSERT_TRUE(until(40000));
  ASSERT_TRUE(runTimersUntil([&] { return !cam.cameraLost() && c.measure.checked(); }, windowTimers(), 30))
      << "Measure is on again by itself";
  ASSERT_TRUE(until(45000));
  test::LeafWatch leaf(*bench_);
  ASSERT_NO_FATAL_FAILURE(measuresTheLeaf(leaf));
  const VexmoAnswer made = remote("a0000");
  EXPECT_TRUE(made.ok) << made.text;
}

// A peer switches Measure by script while the camera is away (26 s; given
// up after about 12 s, which switches Measure off and disables it). The last
// word the peer was told was taken holds at the return: a switch off taken
// before the give-up leaves Measure off, also where a later script, which
// would switch it on, is refused; a switch off in a script that ran into
// the give-up is refused with the camera as its reason, and Measure, on as
// the loss found it, comes back on.
struct ScriptAroundALoss {
  const char* name;
  /// Run at 20.3 s, the camera away; how the peer reads its end: "none", or
  /// a text its reply contains.
  std::string early, earlyEnds;
  /// Run at 36 s, after the give-up (none: empty).
  std::string late, lateEnds;
  bool measureAfter;
  friend void PrintTo(const ScriptAroundALoss& k, std::ostream* os) { *os << k.name; }
};

class MeasureScriptAroundALoss : public CameraReturn, public ::testing::WithParamInterface<ScriptAroundALoss> {};

TEST_P(MeasureScriptAroundALoss, TheLastWordTakenHoldsAtTheReturn) {
  const ScriptAroundALoss& k = GetParam();
  sim::BenchConfig config;
  config.faults.unplugged.push_back({20000, 46000});
  startWithScripts(config);
  ASSERT_NO_FATAL_FAILURE(foFmOnTheHealthyLeaf());
  Program& p = *program_;
  MainControls& c = p.controls();
  TDCAMCamera& cam = *p.camera();
  ASSERT_TRUE(remote("HiVode").ok);
  ASSERT_TRUE(loadScript("early", k.early));
  ASSERT_TRUE(until(20300));
  ASSERT_TRUE(cam.cameraLost());
  ASSERT_TRUE(c.measure.enabled()) << "not given up yet";
  const std::string early = runScript();
  if (k.earlyEnds == "none")
    EXPECT_EQ(early, "none");
  else
    EXPECT_NE(early.find(k.earlyEnds), std::string::npos) << early;
  if (!k.late.empty()) {
    ASSERT_TRUE(until(36000));
    ASSERT_TRUE(cam.cameraGivenUp());
    ASSERT_FALSE(c.measure.enabled());
    ASSERT_TRUE(loadScript("late", k.late));
    const std::string late = runScript();
    EXPECT_NE(late.find(k.lateEnds), std::string::npos) << late;
  }
  ASSERT_TRUE(until(46000));
  ASSERT_TRUE(runTimersUntil([&] { return !cam.cameraLost() && c.measure.enabled(); }, windowTimers(), 30));
  ASSERT_TRUE(until(51000));
  EXPECT_EQ(c.measure.checked(), k.measureAfter);
  if (!k.measureAfter) {
    const VexmoAnswer refused = remote("a0000");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "Measure is off: no record was made");
    return;
  }
  test::LeafWatch leaf(*bench_);
  ASSERT_NO_FATAL_FAILURE(measuresTheLeaf(leaf));
}

INSTANTIATE_TEST_SUITE_P(
    CameraReturn, MeasureScriptAroundALoss,
    ::testing::Values(
        ScriptAroundALoss{"OffBeforeTheGiveUp", "Measure|Off\r\n", "none", "", "", false},
        ScriptAroundALoss{"OffBeforeTheGiveUpOnAfterIt", "Measure|Off\r\n", "none", "Measure|On\r\n",
                          "Camera connection lost: the script does not run", false},
        ScriptAroundALoss{"OffAfterTheGiveUp", "Wait(s) =|10,1,32000,20\r\nMeasure|Off\r\n",
                          "line 3 (Measure|Off): Camera connection lost", "", "", true}),
    [](const auto& param) { return std::string(param.param.name); });

// An induction curve runs as the camera goes (20 s) and is stopped at the
// window after the loss gave the camera up: its end switches Measure off
// and enables it, and the camera's return leaves it off, as the curve's end
// left it.
TEST_F(CameraReturn, ACurveStoppedWhileTheCameraIsAwayLeavesMeasureOffAtTheReturn) {
  sim::BenchConfig config;
  config.faults.unplugged.push_back({20000, 40000});
  start(config);
  ASSERT_NO_FATAL_FAILURE(foFmOnTheHealthyLeaf());
  Program& p = *program_;
  MainControls& c = p.controls();
  TDCAMCamera& cam = *p.camera();
  CurveControls& cc = p.curves().controls();
  cc.icStart.click();
  ASSERT_TRUE(runTimersUntil([&] { return p.curves().induction().running(); }, windowTimers(), 10));
  std::vector<TimerState*> timers = windowTimers();
  for (TimerState* t : {&cc.IcurveTimer, &cc.icWait}) timers.push_back(t);
  ASSERT_TRUE(runTimersUntil([&] { return bench_->nowNs() >= 36000000000; }, timers, 60));
  ASSERT_TRUE(cam.cameraGivenUp());
  ASSERT_FALSE(c.measure.checked());
  cc.icStop.click();
  ASSERT_FALSE(p.curves().induction().running());
  ASSERT_TRUE(until(40000));
  ASSERT_TRUE(runTimersUntil([&] { return !cam.cameraLost(); }, windowTimers(), 30));
  ASSERT_TRUE(until(45000));
  EXPECT_FALSE(c.measure.checked()) << "Measure as the curve's end left it";
  EXPECT_TRUE(c.measure.enabled());
}

// The actinic light, off as the camera goes, switched on by a peer while the
// camera, through which the controller talks, is away (20 s) and its loss
// holds Measure off: it is acknowledged and reaches the light once the camera is back. The first
// record, asked for as soon as Measure is on again and made before the live
// picture refreshes, holds the light the leaf had at its pulse, as do the
// later records with the leaf's Y(II) there.
TEST_F(CameraReturn, TheLightSetWhileTheCameraIsAwayReachesTheLeafAndTheFirstRecordOnceItIsBack) {
  sim::BenchConfig config;
  config.faults.unplugged.push_back({20000, 40000});
  start(config);
  ASSERT_NO_FATAL_FAILURE(foFmOnTheHealthyLeaf());
  Program& p = *program_;
  TDCAMCamera& cam = *p.camera();
  ASSERT_TRUE(remote("HiVode").ok);
  ASSERT_TRUE(remote("_setAL_16").ok);
  ASSERT_TRUE(remote("_switchAL_on").ok);
  pass(1s);
  const double par16 = bench_->parNow();
  ASSERT_GT(par16, 100);
  ASSERT_TRUE(remote("_switchAL_off").ok);
  ASSERT_TRUE(remote("_setAL_12").ok);
  pass(1s);
  ASSERT_EQ(bench_->parNow(), 0);
  const RecordOutcome dark = pulse();
  ASSERT_EQ(dark.status, RecordOutcome::Made) << testing::PrintToString(dark);
  ASSERT_EQ(p.recordSet().record(dark.recordNo)->data.PAR, 0);

  // The light changes while the loss holds Measure off.
  ASSERT_TRUE(until(34000));
  ASSERT_TRUE(cam.cameraGivenUp());
  ASSERT_FALSE(p.controls().measure.checked());
  EXPECT_TRUE(remote("_setAL_16").ok);
  EXPECT_TRUE(remote("_switchAL_on").ok);
  ASSERT_TRUE(until(40000));
  ASSERT_TRUE(runTimersUntil([&] { return !cam.cameraLost() && p.controls().measure.checked(); }, windowTimers(), 30));
  // The first record is asked for at once and made before the live
  // picture's refresh has its turn (the window of a loaded machine lags):
  // its PAR is the light meter's as the record begins, not the last reading
  // of the live picture, which Measure off left at the light of before.
  ASSERT_LT(PARSensor()->lastIntens(), 0.5 * par16) << "the live picture has not read the light meter since";
  std::optional<RecordOutcome> made;
  p.recordRoad().request(RecordKind::Pulse, [&](const RecordOutcome& o) { made = o; });
  ASSERT_TRUE(driveTimer(p.recordRoad().stepTimer())) << "the road did not end";
  const RecordOutcome first = made.value_or(RecordOutcome{});
  ASSERT_EQ(first.status, RecordOutcome::Made) << testing::PrintToString(first);
  EXPECT_NEAR(bench_->parNow(), par16, 0.01 * par16) << "the leaf has the light set";
  EXPECT_NEAR(p.recordSet().record(first.recordNo)->data.PAR, par16, 0.02 * par16) << "the first record's PAR";
  ASSERT_TRUE(until(52000));
  test::LeafWatch leaf(*bench_);
  ASSERT_NO_FATAL_FAILURE(measuresTheLeaf(leaf));
  EXPECT_NEAR(p.recordSet().record(p.recordSet().Anzahl())->data.PAR, par16, 0.02 * par16) << "the record's PAR";
}

// A record asked for right after the light changed, before the live
// picture's next refresh: while measuring, and where the light changed
// while Measure was off and the record comes as soon as Measure is on
// again. Each record's PAR is the light the leaf had at its pulse.
TEST_F(CameraReturn, ARecordAskedAsTheLightChangesHoldsTheLightOfItsPulse) {
  start();
  ASSERT_NO_FATAL_FAILURE(foFmOnTheHealthyLeaf());
  Program& p = *program_;
  MainControls& c = p.controls();
  ASSERT_TRUE(remote("HiVode").ok);
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool measureOffMeanwhile;
  };
  const std::vector<Case> cases = {
      {"actinic light on", {"_setAL_16", "_switchAL_on"}, false},
      {"another step", {"_setAL_9"}, false},
      {"actinic light off", {"_switchAL_off"}, false},
      {"on while Measure is off", {"_setAL_12", "_switchAL_on"}, true},
      {"off while Measure is off", {"_switchAL_off"}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pass(2s);
    if (k.measureOffMeanwhile) c.measure.setChecked(false);
    for (const std::string& line : k.lines) ASSERT_TRUE(remote(line).ok) << line;
    if (k.measureOffMeanwhile) c.measure.setChecked(true);
    const VexmoAnswer made = remote("a0000");
    ASSERT_TRUE(made.ok) << made.text;
    const double leafPar = bench_->parNow();
    EXPECT_NEAR(p.recordSet().record(p.recordSet().Anzahl())->data.PAR, leafPar, std::max(2.0, 0.02 * leafPar));
  }
}

// Every refusal reaches the log, in the words the peer reads: Measure off,
// the controller's status records stopped, the camera away, a pulse whose
// frames did not come.
TEST_F(CameraReturn, EveryRefusalReachesTheLogInThePeersWords) {
  start();
  ASSERT_NO_FATAL_FAILURE(foFmOnTheHealthyLeaf());
  Program& p = *program_;
  MainControls& c = p.controls();
  TDCAMCamera& cam = *p.camera();
  std::vector<std::string> log;
  attachLogFile([&log](std::string_view line) { log.emplace_back(line); });
  ASSERT_TRUE(remote("HiVode").ok);
  struct Case {
    const char* name;
    std::function<void()> before;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"Measure off", [&] { c.measure.setChecked(false); }, "Measure is off"},
      {"status records stopped",
       [&] {
         c.measure.setChecked(true);
         const int64_t from = bench_->nowNs() / 1000000;
         bench_->withFaults([&](sim::FaultPlan& f) { f.loseStatusRecords({from, from + 8000}); });
         ASSERT_TRUE(runTimersUntil([&] { return cam.statusRecordsMissing.load(); }, windowTimers(), 10));
       },
       kStatusRecordsMissingWarning},
      {"camera away",
       [&] {
         ASSERT_TRUE(runTimersUntil([&] { return !cam.statusRecordsMissing; }, windowTimers(), 20));
         bench_->setCameraPresent(0, false);
         ASSERT_TRUE(runTimersUntil([&] { return cam.cameraLost(); }, windowTimers(), 10));
       },
       kCameraLostWarning},
      {"pulse not captured",
       [&] {
         bench_->setCameraPresent(0, true);
         ASSERT_TRUE(runTimersUntil([&] { return !cam.cameraLost(); }, windowTimers(), 20));
         p.recordRoad().setPulseCapture(std::make_unique<test::UncapturedPulse>());
       },
       "The saturation pulse was not captured"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NO_FATAL_FAILURE(k.before());
    log.clear();
    const VexmoAnswer a = remote("a0000");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, k.reason + ": no record was made");
    EXPECT_EQ(std::count(log.begin(), log.end(), "[records] No record was made: " + k.reason), 1)
        << testing::PrintToString(log);
  }
  attachLogFile(nullptr);
}

}  // namespace
}  // namespace zovo
