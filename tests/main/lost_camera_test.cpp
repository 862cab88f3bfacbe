// A camera unplugged during live measuring, as the program lives through it:
// the user hears that it went and that it is back, a pulse asked for
// meanwhile fails at once with a message, live measuring resumes by itself
// and records are made after the camera's return. The camera library's log
// stays small meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <iostream>
#include <memory>
#include <optional>

#include "instrument/acquisition.h"
#include "instrument/camera_api.h"
#include "instrument/camera.h"
#include "main/measure_controls.h"
#include "main/measurement_control.h"
#include "main/leaf_discs.h"
#include "main/leaf_watch.h"
#include "main/program_fixture.h"
#include "main/record_road.h"
#include "model/video_record_set.h"
#include "remote/ebrin.h"

namespace zovo {
namespace {

class LostCamera : public test::ProgramFixture {
 protected:
  // The program at the narrowest measuring light: its pulse frames stay
  // within what the camera and the AOIs' values hold.
  void start(sim::BenchConfig config = {}) {
    ProgramFixture::start(std::move(config));
    program_->controls().mlIntens.setValue(1);
    program_->controls().mlIntens.onChange();
  }
  RecordOutcome make(RecordKind kind) {
    RecordRoad& road = program_->recordRoad();
    std::optional<RecordOutcome> out;
    road.measureOnAt = 0;
    road.request(kind, [&](const RecordOutcome& o) { out = o; });
    for (int i = 0; i < 10000 && road.stepTimer().enabled(); ++i) road.stepTimer().fire();
    runPosted();
    return out.value_or(RecordOutcome{});
  }
  // Waits until the acquisition thread has taken `n` more frames.
  bool frames(uint64_t n) {
    const uint64_t until = program_->acquisition().state().framesTaken() + n;
    return runUntil([&] { return program_->acquisition().state().framesTaken() >= until; });
  }
  int shown(const std::string& kind, const std::string& text) const {
    int n = 0;
    for (const auto& s : dialogs_.shown) n += s.kind == kind && s.text == text;
    return n;
  }
  // Unplugs the camera of a live measurement and keeps it away until the
  // program has given it up: Measure off and disabled (the picture's refresh
  // looks at the camera's state).
  void giveUp() {
    Program& p = *program_;
    TDCAMCamera& cam = *p.camera();
    bench_->setCameraPresent(0, false);
    ASSERT_TRUE(runUntil([&] { return cam.cameraLost(); }));
    clock_.advanceMs(TVimbaAPIstatic::kReconnectGiveUpMs);
    ASSERT_TRUE(runUntil([&] {
      if (p.controls().measure.checked()) p.picture().updatePicture();
      return !p.controls().measure.enabled();
    }));
    runPosted();
  }
  // The narrowest measuring light keeps the lit frames in the camera's
  // range; the one AOI lies on the healthy part of the leaf.
  void aoiOnTheHealthyLeaf() {
    Program& p = *program_;
    p.controls().mlIntens.setValue(1);
    pass(std::chrono::milliseconds(1500));
    ASSERT_TRUE(test::LeafDiscs::oneAoiOnTheHealthyLeaf(p, bench_->truth()));
  }
  // One remote command through the entry of the channels, the peer linked
  // for it; the answer.
  VexmoAnswer linked(const std::string& line) {
    remote("HiVode");
    const VexmoAnswer a = remote(line);
    remote("ByVode");
    return a;
  }
  VexmoAnswer remote(const std::string& line) {
    std::optional<VexmoAnswer> answer;
    program_->remote()->handleVexocmd(line, [&](const VexmoAnswer& a) { answer = a; });
    RecordRoad& road = program_->recordRoad();
    road.measureOnAt = 0;
    for (int i = 0; i < 10000 && !answer && road.stepTimer().enabled(); ++i) road.stepTimer().fire();
    runPosted();
    return answer.value_or(VexmoAnswer{false, "no answer"});
  }
};

TEST_F(LostCamera, FiveSecondsAwayThenLiveMeasuringAndRecordsResumeByThemselves) {
  // The program's own clock is virtual: the five seconds pass on it at
  // once; the camera keeps its real frame rate.
  start();
  Program& p = *program_;
  ASSERT_TRUE(p.controls().measure.checked());
  TDCAMCamera& cam = *p.camera();
  ASSERT_TRUE(runUntil([&] { return cam.isrunning(); }));
  ASSERT_TRUE(frames(20));
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  const int records = p.recordSet().Anzahl();

  bench_->setCameraPresent(0, false);
  ASSERT_TRUE(runUntil([&] { return cam.cameraLost() && dialogs_.infoVisible; }));
  EXPECT_EQ(dialogs_.infoText, "Camera connection lost");

  // A pulse while the camera is away: refused at once, with the reason.
  dialogs_.shown.clear();
  const RecordOutcome refused = make(RecordKind::Pulse);
  EXPECT_EQ(refused.status, RecordOutcome::PulseMissed);
  // The remote peer hears the reason the window gives.
  EXPECT_EQ(refused.why, kCameraLostWarning);
  EXPECT_EQ(shown("timed", kCameraLostWarning), 1);
  EXPECT_EQ(p.recordSet().Anzahl(), records);
  // The battery display does not take the controller, which answers through
  // the camera, for gone.
  p.measurement().controls().batteryTimer.fire();
  runPosted();
  EXPECT_EQ(dialogs_.shown.size(), 1u) << dialogs_.shown.back().text;

  clock_.advanceMs(5000);
  ASSERT_TRUE(runUntil([&] { return dialogs_.infoText == "Trying to reconnect..."; }));
  bench_->setCameraPresent(0, true);
  ASSERT_TRUE(runUntil([&] { return !cam.cameraLost() && dialogs_.infoText == "Camera reconnected"; }));
  clock_.advanceMs(TVimbaAPIstatic::kReconnectedShownMs);
  ASSERT_TRUE(runUntil([&] { return !dialogs_.infoVisible; }));

  // Live measuring went on by itself: frames, and records from them.
  ASSERT_TRUE(frames(40));
  EXPECT_TRUE(p.controls().measure.checked());
  EXPECT_TRUE(p.controls().measure.enabled());
  EXPECT_EQ(shown("modal", "Camera connection lost"), 0) << "the camera was not given up";
  const RecordOutcome after = make(RecordKind::Pulse);
  ASSERT_EQ(after.status, RecordOutcome::Made);
  EXPECT_EQ(after.recordNo, records + 1);
  // The centres the pulse closed reopen (right after it, F is as high as
  // the partly saturated Fm' of the next pulse).
  pass(std::chrono::milliseconds(1500));
  ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  EXPECT_EQ(p.recordSet().Anzahl(), records + 2);
}

// A camera that stays away longer than the reconnection waits: the program
// says so once and switches Measure off, as it does for a camera lost for good.
TEST_F(LostCamera, ACameraThatStaysAwayIsGivenUpWithTheProgramsNotice) {
  start();
  Program& p = *program_;
  TDCAMCamera& cam = *p.camera();
  ASSERT_TRUE(runUntil([&] { return cam.isrunning(); }));
  ASSERT_TRUE(frames(5));
  ASSERT_NO_FATAL_FAILURE(giveUp());
  EXPECT_EQ(shown("modal", "Camera connection lost"), 1);
  EXPECT_FALSE(p.controls().measure.checked());
  EXPECT_FALSE(dialogs_.infoVisible);
}

// The camera comes back long after the give-up: the program restores it by
// itself, the user sees so, Measure is on again as the loss found it, and
// records are made, by the window and by the remote peer, without a restart.
TEST_F(LostCamera, ACameraBackAfterTheGiveUpIsRestoredAndMeasuresAgain) {
  start();
  Program& p = *program_;
  MainControls& c = p.controls();
  TDCAMCamera& cam = *p.camera();
  TimerState& watch = p.measurement().cameraWatch().timer();
  ASSERT_TRUE(runUntil([&] { return cam.isrunning(); }));
  ASSERT_TRUE(frames(20));
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  const int records = p.recordSet().Anzahl();
  ASSERT_NO_FATAL_FAILURE(giveUp());
  ASSERT_FALSE(c.measure.enabled());
  EXPECT_TRUE(watch.enabled()) << "the program looks for the camera";
  EXPECT_FALSE(cam.isrunning());

  EXPECT_EQ(shown("modal", "Camera connection lost"), 1);
  // Measure is off while the camera is away: the remote peer hears why.
  const VexmoAnswer refused = linked("a0000");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "Camera connection lost: no record was made");

  // Away 30 s in all: the watch goes on looking, and nothing changes.
  ASSERT_FALSE(runTimersUntil([] { return false; }, {&watch}, 30 - TVimbaAPIstatic::kReconnectGiveUpMs / 1000));
  EXPECT_TRUE(cam.cameraLost());
  EXPECT_FALSE(c.measure.enabled());
  EXPECT_TRUE(watch.enabled());

  // Back: restored, "Camera reconnected" shows, Measure is on again as the
  // loss found it; the error of the loss is gone.
  dialogs_.shown.clear();
  bench_->setCameraPresent(0, true);
  ASSERT_TRUE(runTimersUntil(
      [&] {
        runPosted();
        return !cam.cameraLost() && c.measure.enabled();
      },
      {&watch}, 10));
  EXPECT_EQ(dialogs_.infoText, "Camera reconnected");
  EXPECT_TRUE(c.measure.checked()) << "measuring as before the loss";
  EXPECT_FALSE(c.errorField.visible());
  // The notice closes by itself; the watch ends, Measure being on.
  ASSERT_TRUE(runTimersUntil(
      [&] {
        runPosted();
        return !dialogs_.infoVisible;
      },
      {&watch}, 5));
  EXPECT_FALSE(watch.enabled());
  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front().text;
  ASSERT_TRUE(runUntil([&] { return cam.isrunning(); }));
  ASSERT_TRUE(frames(40));
  const RecordOutcome made = make(RecordKind::Pulse);
  ASSERT_EQ(made.status, RecordOutcome::Made) << made.why;
  EXPECT_EQ(made.recordNo, records + 1);
  pass(std::chrono::milliseconds(1500));  // the centres reopen
  const VexmoAnswer remoteMade = linked("a0000");
  EXPECT_TRUE(remoteMade.ok) << remoteMade.text;
  EXPECT_EQ(p.recordSet().Anzahl(), records + 2);

  // A second loss is told, and given up, as the first; with the remote
  // peer linked, without dialogs.
  ASSERT_EQ(remote("HiVode").text, "\xD6");
  dialogs_.shown.clear();
  ASSERT_NO_FATAL_FAILURE(giveUp());
  EXPECT_FALSE(c.measure.checked());
  EXPECT_TRUE(watch.enabled());
  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front().text;
  bench_->setCameraPresent(0, true);
  ASSERT_TRUE(runTimersUntil([&] { return !cam.cameraLost() && c.measure.enabled(); }, {&watch}, 10));
}

// The program closes after the camera, and the controller that answers
// through it, went away (given up, or away for 3 s): nothing is asked of the
// controller, and the close takes no longer than one with the camera there.
class LostCameraExit : public LostCamera, public ::testing::WithParamInterface<bool> {};

TEST_P(LostCameraExit, EndsAtOnce) {
  const bool givenUp = GetParam();
  start();
  Program& p = *program_;
  TDCAMCamera& cam = *p.camera();
  ASSERT_TRUE(runUntil([&] { return cam.isrunning(); }));
  ASSERT_TRUE(frames(5));
  p.device()->setML_AL(1, 1.25);
  const std::string cfgBefore = fileText(home_.path() / "Zovozarad.cfg");
  if (givenUp) {
    ASSERT_NO_FATAL_FAILURE(giveUp());
  } else {
    bench_->setCameraPresent(0, false);
    ASSERT_TRUE(runUntil([&] { return cam.cameraLost(); }));
    clock_.advanceMs(3000);
  }
  const Clock::Duration t0 = clock_.monotonic();
  ASSERT_TRUE(p.formClose());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.monotonic() - t0);
  EXPECT_LE(took.count(), 6000);
  EXPECT_EQ(p.camera()->thread(), nullptr) << "the camera stopped";
  EXPECT_FALSE(p.measurement().cameraWatch().timer().enabled());
  // The controller's keys stay as they were; the head's tables are the
  // program's own and are written.
  EXPECT_EQ(fileText(home_.path() / "Zovozarad.cfg"), cfgBefore);
  EXPECT_NE(fileText(home_.path() / "Data_RODUD" / "Head.cfg").find("ML_AL_1=1.25\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(LostCamera, LostCameraExit, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "GivenUp" : "AwayThreeSeconds"; });

// The camera goes right after a pulse, while the live image still holds the
// pulse's frames, and comes back 5 s later; the leaf rests in the dark
// meanwhile and its centres open again. The first record after the return
// shows that leaf's F (F / Fm' within 10 %), not the F of the frames from
// before the loss.
TEST_F(LostCamera, TheFirstRecordAfterTheReturnShowsTheLeafThatRestedMeanwhile) {
  start();
  Program& p = *program_;
  TDCAMCamera& cam = *p.camera();
  ASSERT_TRUE(runUntil([&] { return cam.isrunning(); }));
  ASSERT_TRUE(frames(20));
  // Without damping F is the last frames' alone.
  p.measurement().controls().damping.setValue(0);
  ASSERT_NO_FATAL_FAILURE(aoiOnTheHealthyLeaf());
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);

  test::LeafWatch leaf(*bench_);
  RecordRoad& road = p.recordRoad();
  std::optional<RecordOutcome> before;
  road.request(RecordKind::Pulse, [&](const RecordOutcome& o) {
    before = o;
    bench_->setCameraPresent(0, false);
  });
  ASSERT_TRUE(runTimersUntil([&] { return before.has_value(); }, measurementTimers()));
  ASSERT_EQ(before->status, RecordOutcome::Made) << testing::PrintToString(*before);
  ASSERT_TRUE(runUntil([&] { return cam.cameraLost(); }));
  clock_.advanceMs(5000);
  bench_->setCameraPresent(0, true);
  ASSERT_TRUE(runUntil([&] { return !cam.cameraLost(); }));

  std::optional<RecordOutcome> after;
  int64_t doneMs = 0;
  road.request(RecordKind::Pulse, [&](const RecordOutcome& o) {
    after = o;
    doneMs = leaf.nowMs();
  });
  ASSERT_TRUE(runTimersUntil([&] { return after.has_value(); }, measurementTimers()));
  ASSERT_EQ(after->status, RecordOutcome::Made) << testing::PrintToString(*after);
  const VideoDataRec& d = p.recordSet().record(after->recordNo)->data;
  const auto [lo, hi] = leaf.yieldBeforePulse(doneMs, 300);
  ASSERT_GT(lo, 0.75) << "the leaf rested";
  const double restedF = 1 - (lo + hi) / 2;
  EXPECT_NEAR(1 - d.Yield[0], restedF, 0.1 * restedF) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
}

// A camera away from 20 s to 25 s of the bench's time while a pulse is asked
// for every 0.25 s from 10 s to 35 s: every record the program makes is
// right (Fm' above F, Y(II) as before the loss), and every pulse it cannot
// use is refused with its reason, none of them made silently.
TEST_F(LostCamera, APulseEveryQuarterSecondAcrossALossMakesOnlyRightRecords) {
  sim::BenchConfig config;
  // No NPQ: the leaf's Fm' stays its Fm, however many pulses it takes.
  config.leaf.npqMax = 0;
  config.leaf.stressedNpqMax = 0;
  config.faults.unplugged.push_back({20000, 25000});
  start(config);
  Program& p = *program_;
  TDCAMCamera& cam = *p.camera();
  ASSERT_TRUE(runUntil([&] { return cam.isrunning(); }));
  ASSERT_TRUE(frames(20));
  ASSERT_NO_FATAL_FAILURE(aoiOnTheHealthyLeaf());
  RecordRoad& road = p.recordRoad();
  road.measureOnAt = 0;
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  TVideoRptSet& set = p.recordSet();
  ASSERT_EQ(set.Anzahl(), 1);
  EXPECT_NEAR(set.record(1)->data.Yield[0], 0.8, 0.03) << "Fv/Fm of the healthy leaf";
  ASSERT_LT(bench_->nowNs(), int64_t(10e9));

  struct Asked {
    int64_t atMs = 0;
    std::optional<RecordOutcome> out;
  };
  std::vector<std::unique_ptr<Asked>> asked;
  int64_t nextMs = 10000;
  const auto timers = measurementTimers();
  ASSERT_TRUE(runTimersUntil(
      [&] {
        const int64_t now = bench_->nowNs() / 1000000;
        if (now >= nextMs && nextMs <= 35000) {
          asked.push_back(std::make_unique<Asked>());
          Asked* a = asked.back().get();
          a->atMs = now;
          road.request(RecordKind::Pulse, [a](const RecordOutcome& o) { a->out = o; });
          nextMs += 250;
        }
        return nextMs > 35000 && !road.stepTimer().enabled() && asked.back()->out.has_value();
      },
      timers, 60));

  // Every answer: a record, or a refusal that names its reason (the remote
  // peer hears it after the `-`).
  std::map<int, int64_t> askedAt;
  int made = 0;
  std::map<std::string, int> refusals;
  for (const auto& a : asked) {
    ASSERT_TRUE(a->out.has_value());
    const RecordOutcome& o = *a->out;
    if (std::getenv("ZOVO_TEST_TRACE_PULSES")) std::cout << a->atMs << ": " << testing::PrintToString(o) << "\n";
    if (o.status == RecordOutcome::Made) {
      ++made;
      askedAt[o.recordNo] = a->atMs;
      continue;
    }
    EXPECT_TRUE(o.status == RecordOutcome::Busy || (o.status == RecordOutcome::PulseMissed && !o.why.empty()))
        << testing::PrintToString(o) << " at " << a->atMs << " ms";
    ++refusals[testing::PrintToString(o)];
  }
  // The records before the loss: the leaf without NPQ keeps its Fm' under
  // the pulses, while its F rises as they close its centres and falls in the
  // rest the loss gives it; Y(II) so spans the range the records before the
  // loss show, from the first pulse after a rest to the burst's steady state.
  double fmBefore = 0, yMin = 1, yMax = -1;
  int before = 0, after = 0;
  for (const auto& [no, at] : askedAt)
    if (at < 20000) {
      const VideoDataRec& d = set.record(no)->data;
      fmBefore += d.FmStr[0];
      yMin = std::min(yMin, d.Yield[0]);
      yMax = std::max(yMax, d.Yield[0]);
      ++before;
    }
  ASSERT_GT(before, 3);
  fmBefore /= before;
  EXPECT_NEAR(set.record(1)->data.FmStr[0], fmBefore, 0.01 * fmBefore) << "Fm of the Fo, Fm pulse";
  for (const auto& [no, at] : askedAt) {
    const VideoDataRec& d = set.record(no)->data;
    SCOPED_TRACE("record " + std::to_string(no) + " asked for at " + std::to_string(at) + " ms");
    EXPECT_GT(d.FmStr[0], d.FoStr[0]);
    EXPECT_NEAR(d.FmStr[0], fmBefore, 0.01 * fmBefore) << "a pulse frame without the measuring light";
    EXPECT_GE(d.Yield[0], yMin - 0.01) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
    EXPECT_LE(d.Yield[0], yMax + 0.01) << "F " << d.FoStr[0] << ", Fm' " << d.FmStr[0];
    after += at >= 25000;
  }
  EXPECT_EQ(set.Anzahl(), 1 + made) << "every record made was answered";
  EXPECT_GT(after, 3) << "records after the camera came back";
  for (const auto& [why, n] : refusals) std::cout << n << " x " << why << "\n";
}

}  // namespace
}  // namespace zovo

// The camera goes and comes back while Measure is off, when no frame fetch
// could find the loss: the program finds it all the same and restores the
// camera, at the latest when Measure goes on, which then measures as before.
namespace zovo {
namespace {

class LostCameraMeasureOff : public LostCamera {
 protected:
  // Runs the window's timers (`watched`: also the camera's watch) until
  // the bench's clock reaches `ms`.
  bool until(int64_t ms, bool watched = true) {
    std::vector<TimerState*> timers = measurementTimers();
    if (watched) timers.push_back(&program_->measurement().cameraWatch().timer());
    return runTimersUntil([&] { return bench_->nowNs() >= ms * 1000000; }, timers, 60);
  }
  bool watchUntil(const std::function<bool()>& done, int seconds = 30) {
    return runTimersUntil(
        [&] {
          runPosted();
          return done();
        },
        {&program_->measurement().cameraWatch().timer()}, seconds);
  }
  // Measuring with an Fo, Fm record; the number of records.
  int measuring() {
    TDCAMCamera& cam = *program_->camera();
    EXPECT_TRUE(runUntil([&] { return cam.isrunning(); }));
    EXPECT_TRUE(frames(20));
    EXPECT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
    return program_->recordSet().Anzahl();
  }
  // Measure on again: live frames and a record from a pulse.
  void measuresAgain(int records) {
    Program& p = *program_;
    TDCAMCamera& cam = *p.camera();
    if (!p.controls().measure.checked()) p.controls().measure.setChecked(true);
    ASSERT_TRUE(p.controls().measure.checked());
    ASSERT_TRUE(runUntil([&] { return cam.isrunning(); }));
    ASSERT_TRUE(frames(40)) << "live frames after the camera's return";
    const RecordOutcome made = make(RecordKind::Pulse);
    ASSERT_EQ(made.status, RecordOutcome::Made) << made.why;
    EXPECT_EQ(made.recordNo, records + 1);
    const VideoDataRec& d = p.recordSet().record(made.recordNo)->data;
    EXPECT_GT(d.FmStr[0], d.FoStr[0]);
    EXPECT_FALSE(p.controls().errorField.visible()) << p.controls().errorField.text();
    EXPECT_EQ(shown("timed", kPulseNotCapturedWarning), 0);
  }
};

class LostCameraWhileMeasureOff : public LostCameraMeasureOff, public ::testing::WithParamInterface<bool> {};

// Away from 20 s to 25 s while Measure is off from 12 s to 35 s. The watch
// looks at the idle camera every half second; without its looks (a loss
// shorter than the half second between two) the look as Measure goes on
// finds it.
TEST_P(LostCameraWhileMeasureOff, IsRestoredAndMeasuresAgain) {
  const bool watched = GetParam();
  sim::BenchConfig config;
  config.faults.unplugged.push_back({20000, 25000});
  start(config);
  Program& p = *program_;
  MainControls& c = p.controls();
  TDCAMCamera& cam = *p.camera();
  TimerState& watch = p.measurement().cameraWatch().timer();
  const int records = measuring();
  ASSERT_TRUE(until(12000, watched));
  c.measure.setChecked(false);
  EXPECT_TRUE(watch.enabled()) << "nothing fetches frames: the watch looks after the camera";
  if (watched) {
    ASSERT_TRUE(until(21000));
    EXPECT_TRUE(cam.cameraLost()) << "the loss is found while Measure is off";
    EXPECT_TRUE(dialogs_.infoVisible);
    // A pulse meanwhile: Measure is off, and the camera away, which the
    // refusal names.
    const RecordOutcome refused = make(RecordKind::Pulse);
    EXPECT_EQ(refused.status, RecordOutcome::PulseMissed);
    EXPECT_EQ(refused.why, kCameraLostWarning);
    ASSERT_TRUE(until(26000));
    EXPECT_FALSE(cam.cameraLost()) << "restored while Measure is off";
    EXPECT_TRUE(c.measure.enabled());
  }
  ASSERT_TRUE(until(35000, watched));
  EXPECT_FALSE(c.measure.checked());
  dialogs_.shown.clear();
  c.measure.setChecked(true);
  EXPECT_FALSE(cam.cameraLost()) << "restored at the latest as Measure goes on";
  ASSERT_NO_FATAL_FAILURE(measuresAgain(records));
  EXPECT_EQ(shown("modal", "Camera connection lost"), 0) << "the camera was not given up";
  // Measuring, the camera's fetches find a loss: the watch ends.
  ASSERT_TRUE(watchUntil([&] { return !watch.enabled(); }));
  EXPECT_FALSE(dialogs_.infoVisible);
}

INSTANTIATE_TEST_SUITE_P(LostCamera, LostCameraWhileMeasureOff, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Watched" : "FoundAsMeasureGoesOn"; });

// Measure goes on while the camera is still away: a pulse is refused with
// the loss as its reason; back, the camera is restored and the live picture
// starts, as after a loss while measuring.
TEST_F(LostCameraMeasureOff, MeasureOnWhileTheCameraIsAwayMeasuresOnceItIsBack) {
  sim::BenchConfig config;
  config.faults.unplugged.push_back({20000, 25000});
  start(config);
  Program& p = *program_;
  MainControls& c = p.controls();
  TDCAMCamera& cam = *p.camera();
  const int records = measuring();
  ASSERT_TRUE(until(12000));
  c.measure.setChecked(false);
  ASSERT_TRUE(until(22000));
  ASSERT_TRUE(cam.cameraLost());
  dialogs_.shown.clear();
  c.measure.setChecked(true);
  ASSERT_TRUE(c.measure.checked());
  const RecordOutcome refused = make(RecordKind::Pulse);
  EXPECT_EQ(refused.status, RecordOutcome::PulseMissed);
  EXPECT_EQ(refused.why, kCameraLostWarning);
  EXPECT_EQ(shown("timed", kCameraLostWarning), 1);
  EXPECT_EQ(p.recordSet().Anzahl(), records);
  dialogs_.shown.clear();
  ASSERT_TRUE(watchUntil([&] { return !cam.cameraLost() && cam.isrunning(); }));
  ASSERT_NO_FATAL_FAILURE(measuresAgain(records));
}

// After a give-up and the camera's return (Measure on again, as the loss
// found it) the user switches Measure off; the camera
// goes again, first for 5 s, then for longer than the reconnection waits:
// the first loss is restored, the second given up with the notice and
// restored when the camera is back, all while Measure is off; then Measure
// goes on and measures.
TEST_F(LostCameraMeasureOff, LossesAfterARestoredGiveUpAreRestoredToo) {
  start();
  Program& p = *program_;
  MainControls& c = p.controls();
  TDCAMCamera& cam = *p.camera();
  TimerState& watch = p.measurement().cameraWatch().timer();
  const int records = measuring();
  ASSERT_NO_FATAL_FAILURE(giveUp());
  bench_->setCameraPresent(0, true);
  ASSERT_TRUE(watchUntil([&] { return !cam.cameraLost() && c.measure.enabled() && !dialogs_.infoVisible; }));
  ASSERT_TRUE(c.measure.checked()) << "on again, as the loss found it";
  c.measure.setChecked(false);

  dialogs_.shown.clear();
  bench_->setCameraPresent(0, false);
  ASSERT_TRUE(watchUntil([&] { return cam.cameraLost(); })) << "the second loss is found";
  clock_.advanceMs(5000);
  bench_->setCameraPresent(0, true);
  ASSERT_TRUE(watchUntil([&] { return !cam.cameraLost() && !dialogs_.infoVisible; }));
  EXPECT_TRUE(c.measure.enabled());
  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front().text;

  bench_->setCameraPresent(0, false);
  ASSERT_TRUE(watchUntil([&] { return !c.measure.enabled(); })) << "the third loss is given up";
  EXPECT_TRUE(cam.cameraGivenUp());
  EXPECT_EQ(shown("modal", "Camera connection lost"), 1);
  bench_->setCameraPresent(0, true);
  ASSERT_TRUE(watchUntil([&] { return !cam.cameraLost() && c.measure.enabled(); }));
  EXPECT_TRUE(watch.enabled()) << "Measure is still off";

  dialogs_.shown.clear();
  ASSERT_NO_FATAL_FAILURE(measuresAgain(records));
}

}  // namespace
}  // namespace zovo
