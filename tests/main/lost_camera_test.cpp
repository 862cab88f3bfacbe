// A camera unplugged during live measuring, as the program lives through it:
// the user hears that it went and that it is back, a pulse asked for
// meanwhile fails at once with a message, live measuring resumes by itself
// and records are made after the camera's return. The camera library's log
// stays small meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "instrument/acquisition.h"
#include "instrument/camera_api.h"
#include "instrument/camera.h"
#include "main/measure_controls.h"
#include "main/measurement_control.h"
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

}  // namespace
}  // namespace zovo
