// Faults of the plan seen through the stand-in layers: lost and incomplete
// frames, unplugging, refused and missing features, stuck commands, junk on
// the line, a system that cannot start.
#include <gtest/gtest.h>

#include "sim/fault_plan.h"
#include "sim_test_support.h"

namespace zovo {
namespace {

using test::FrameCollector;
using test::SdkOverBench;

/// Camera-list changes as the observer saw them, waited for with a deadline.
class ListChanges : public sdk::CameraListObserver {
 public:
  // Records the change under the lock, then wakes every waiter once the lock is released.
  void cameraListChanged(sdk::CameraPtr camera, sdk::CameraListChange reason) override {
    {
      std::lock_guard lock(mu_);
      changes_.emplace_back(std::move(camera), reason);
    }
    cv_.notify_all();
  }
  // Blocks until at least n changes have arrived, returning false if 10 s pass first; the
  // predicate also covers spurious wake-ups.
  bool waitFor(size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return changes_.size() >= n; });
  }
  // Returns a copy taken under the lock; vector::at throws if change i has not arrived.
  std::pair<sdk::CameraPtr, sdk::CameraListChange> at(size_t i) {
    std::lock_guard lock(mu_);
    return changes_.at(i);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Changes in arrival order, guarded by mu_.
  std::vector<std::pair<sdk::CameraPtr, sdk::CameraListChange>> changes_;
};

TEST(Faults, DroppedFramesLeaveAGapAndIncompleteFramesSaySo) {
  sim::BenchConfig cfg;
  // Frame 3 is dropped and frame 5 is delivered incomplete.
  cfg.faults.droppedFrames = {3};
  cfg.faults.incompleteFrames = {5};
  SdkOverBench s(cfg);
  auto cam = s.openFirst();
  auto frames = std::make_shared<FrameCollector>();
  cam->startContinuousImageAcquisition(10, frames);
  s.bench->advanceFrames(6);
  std::vector<std::pair<uint64_t, sdk::FrameStatus>> got;
  // Six frames advanced, minus the dropped one, leaves five. A waiting() of 0 after them shows
  // that nothing stands in for the gap.
  for (int i = 0; i < 5; ++i) {
    auto f = frames->take();
    ASSERT_TRUE(f);
    uint64_t id;
    sdk::FrameStatus st;
    f->getFrameId(id);
    f->getReceiveStatus(st);
    got.emplace_back(id, st);
  }
  EXPECT_EQ(frames->waiting(), 0u);
  using St = sdk::FrameStatus;
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, St>>{
                     {1, St::Complete}, {2, St::Complete}, {4, St::Complete}, {5, St::Incomplete}, {6, St::Complete}}));
  cam->stopContinuousImageAcquisition();
}

TEST(Faults, UnpluggedCameraIsReportedGoneAndComesBackAtItsDefaults) {
  sim::BenchConfig cfg;
  // The camera is gone from 200 ms through 399 ms.
  cfg.faults.unplugged = {{200, 399}};
  SdkOverBench s(cfg);
  auto changes = std::make_shared<ListChanges>();
  ASSERT_EQ(s.system.registerCameraListObserver(changes), sdk::kSuccess);
  auto cam = s.openFirst();
  sdk::FeaturePtr gain;
  cam->getFeatureByName("Gain", gain);
  gain->setValue(12.0);
  auto frames = std::make_shared<FrameCollector>();
  cam->startContinuousImageAcquisition(4, frames);

  // 250 ms falls inside the window, so the unplug is reported. The further 200 ms reaches 450 ms,
  // past 399 ms, which brings the camera back.
  s.bench->advanceTime(std::chrono::milliseconds(250));
  ASSERT_TRUE(changes->waitFor(1));
  EXPECT_EQ(changes->at(0).first, cam);
  EXPECT_EQ(changes->at(0).second, sdk::CameraListChange::PluggedOut);
  sdk::CameraPtrVector list;
  s.system.getCameras(list);
  EXPECT_TRUE(list.empty());
  // The feature obtained before the unplug now fails with an invalid handle, and the old camera
  // object cannot be reopened.
  EXPECT_EQ(gain->setValue(3.0), sdk::kInvalidHandle);
  EXPECT_EQ(cam->open(sdk::AccessMode::Full), sdk::kNotFound);

  s.bench->advanceTime(std::chrono::milliseconds(200));
  ASSERT_TRUE(changes->waitFor(2));
  EXPECT_EQ(changes->at(1).second, sdk::CameraListChange::PluggedIn);
  auto again = changes->at(1).first;
  ASSERT_NE(again, cam) << "a plugged-in camera is a new object";
  std::string a, b;
  cam->getId(a);
  EXPECT_EQ(a, "") << "the old object has lost its identity";
  again->getId(b);
  EXPECT_EQ(b.size(), 16u);
  // Gain was set to 12 on the old object, but the new object reads 0.
  ASSERT_EQ(again->open(sdk::AccessMode::Full), sdk::kSuccess);
  again->getFeatureByName("Gain", gain);
  double g;
  gain->getValue(g);
  EXPECT_EQ(g, 0.0) << "settings are back at their power-up values";
  s.system.unregisterCameraListObserver(changes);
}

TEST(Faults, RefusedMissingAndStuckFeatures) {
  sim::BenchConfig cfg;
  // Three fault kinds: a feature that rejects writes, one that cannot be found, and a command that
  // never completes.
  cfg.faults.refusedFeatures = {"TriggerOverlap"};
  cfg.faults.missingFeatures = {"ChunkModeActive"};
  cfg.faults.stuckCommands = {"GVSPAdjustPacketSize"};
  SdkOverBench s(cfg);
  auto cam = s.openFirst();
  sdk::FeaturePtr f;
  ASSERT_EQ(cam->getFeatureByName("TriggerOverlap", f), sdk::kSuccess);
  EXPECT_EQ(f->setValue("Off"), sdk::kInvalidAccess);
  std::string v;
  EXPECT_EQ(f->getValue(v), sdk::kSuccess) << "reading a refused feature works";
  EXPECT_EQ(cam->getFeatureByName("ChunkModeActive", f), sdk::kNotFound);
  ASSERT_EQ(cam->getFeatureByName("GVSPAdjustPacketSize", f), sdk::kSuccess);
  ASSERT_EQ(f->runCommand(), sdk::kSuccess);
  // done starts true, so the check proves that isCommandDone wrote false.
  bool done = true;
  f->isCommandDone(done);
  EXPECT_FALSE(done);
  // withFaults changes the plan on a running bench; once the refusal is lifted, the same write
  // succeeds.
  s.bench->withFaults([](sim::FaultPlan& p) { p.allowFeature("TriggerOverlap"); });
  cam->getFeatureByName("TriggerOverlap", f);
  EXPECT_EQ(f->setValue("Off"), sdk::kSuccess);
}

TEST(Faults, JunkArrivesOnTheLineLastUsed) {
  sim::BenchConfig cfg;
  // Five junk bytes appear at 120 ms.
  cfg.faults.junk = {{120, 5}};
  test::BenchOnFakeClock b(cfg);
  const uint8_t identify = 1;
  b.bench->usbSetLine(sim::Bench::UsbDevice::ControllerLine, {115200, 8, 2, 0});
  b.bench->usbWrite(sim::Bench::UsbDevice::ControllerLine, &identify, 1);
  // The two-byte identification reply is pending at once. At 100 ms nothing has been added; by 200
  // ms the five junk bytes have joined it on this line, the one last written to.
  EXPECT_EQ(b.bench->usbPending(sim::Bench::UsbDevice::ControllerLine), 2u);
  b.bench->advanceTime(std::chrono::milliseconds(100));
  EXPECT_EQ(b.bench->usbPending(sim::Bench::UsbDevice::ControllerLine), 2u);
  b.bench->advanceTime(std::chrono::milliseconds(100));
  EXPECT_EQ(b.bench->usbPending(sim::Bench::UsbDevice::ControllerLine), 7u);
}

// Every fault window a..b holds the bench milliseconds a through b, the
// whole of b included, whichever fault it schedules; a stall holds the frame
// loop at a until b has passed.
TEST(Faults, EveryWindowHoldsItsMillisecondsBothEndsIncluded) {
  // ms converts milliseconds to nanoseconds.
  constexpr int64_t a = 100, b = 120, ms = 1000000;
  sim::FaultConfig config;
  // All four window kinds get the same window, 100 to 120 ms.
  config.silence = config.unplugged = config.lostStatusRecords = config.stalls = {{a, b}};
  const sim::FaultPlan plan(config, 1);
  struct Case {
    int64_t ms;
    bool inside;
  };
  for (const Case c : {Case{a - 1, false}, {a, true}, {b, true}, {b + 1, false}}) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(plan.controllerSilent(c.ms), c.inside);
    EXPECT_EQ(!plan.cameraPresent(c.ms), c.inside);
    EXPECT_EQ(plan.statusRecordLost(c.ms), c.inside);
    // Each probe is half a millisecond into its millisecond, so 120.5 ms still counts as inside;
    // inside the window, loop time is held at 100 ms.
    EXPECT_EQ(plan.loopTimeNs(c.ms * ms + ms / 2), c.inside ? a * ms : c.ms * ms + ms / 2);
  }
  // Before the window, the next change is its start; from inside, it is 121 ms, the first
  // millisecond past b.
  EXPECT_EQ(plan.nextCameraChange(a - 1), a);
  EXPECT_EQ(plan.nextCameraChange(a), b + 1);
  // The loop reaches a time within the stall once b has passed; its start at once.
  EXPECT_EQ(plan.clockTimeNs(a * ms), a * ms);
  // Any clock time after a, up to 121 ms, is pushed to 121 ms, while a itself passes unchanged.
  EXPECT_EQ(plan.clockTimeNs(a * ms + 1), (b + 1) * ms);
  EXPECT_EQ(plan.clockTimeNs(b * ms + ms / 2), (b + 1) * ms);
  EXPECT_EQ(plan.clockTimeNs((b + 1) * ms), (b + 1) * ms);
}

// Overlapping stalls hold the loop until the last has passed; one that
// begins just after another lets the loop reach that one's start.
TEST(Faults, StallsInARowHoldTheLoopUntilTheLastEnds) {
  sim::FaultConfig config;
  config.stalls = {{10, 19}, {15, 30}, {31, 40}};
  const sim::FaultPlan plan(config, 1);
  // 12 ms is inside the first stall, which overlaps the second, so the clock jumps to 31 ms, one
  // past the second's end. 31 ms is also where the third stall begins, and the loop may stand at
  // its start.
  EXPECT_EQ(plan.clockTimeNs(12000000), 31000000);
  // 20.5 ms lies only in the second stall, since the first ended at 19 ms, so the loop is held at
  // that stall's start, 15 ms.
  EXPECT_EQ(plan.loopTimeNs(20500000), 15000000);
  EXPECT_EQ(plan.loopTimeNs(31000000), 31000000);
}

TEST(Faults, SystemThatCannotStartListsNothing) {
  sim::BenchConfig cfg;
  cfg.faults.sdkStartupFails = true;
  SdkOverBench s(cfg);
  // started keeps the start-up result, and listing afterwards reports the system as not started.
  EXPECT_EQ(s.started, sdk::kNoTransportLayer);
  sdk::CameraPtrVector list;
  EXPECT_EQ(s.system.getCameras(list), sdk::kNotStarted);
}

}  // namespace
}  // namespace zovo
