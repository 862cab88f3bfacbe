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
#include "main/program_fixture.h"
#include "main/record_road.h"
#include "model/video_record_set.h"

namespace zovo {
namespace {

class LostCamera : public test::ProgramFixture {
 protected:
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
  bench_->setCameraPresent(0, false);
  ASSERT_TRUE(runUntil([&] { return cam.cameraLost(); }));
  clock_.advanceMs(TVimbaAPIstatic::kReconnectGiveUpMs);
  // The picture's refresh looks at the camera's state.
  ASSERT_TRUE(runUntil([&] {
    if (p.controls().measure.checked()) p.picture().updatePicture();
    return shown("modal", "Camera connection lost") == 1;
  }));
  runPosted();
  EXPECT_FALSE(p.controls().measure.checked());
  EXPECT_FALSE(p.controls().measure.enabled());
  EXPECT_FALSE(dialogs_.infoVisible);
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
  // The narrowest measuring light keeps the lit frames in the camera's
  // range; the AOI lies on the healthy part of the leaf.
  p.controls().mlIntens.setValue(1);
  pass(std::chrono::milliseconds(1500));
  const sim::BenchTruth dark = bench_->truth();
  const auto healthy = test::LeafDiscs::pureDisc(dark, 0.795, 0.805);
  ASSERT_GE(healthy.first, 0);
  const size_t c = test::LeafDiscs::orientation(p, dark).map(uint32_t(healthy.first), uint32_t(healthy.second));
  p.recordSet().clearRanges();
  test::LeafDiscs::addCircle(p, int(c % kImageWidth), int(c / kImageWidth));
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
