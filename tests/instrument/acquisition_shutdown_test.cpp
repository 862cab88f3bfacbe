// Freeing the hardware while the acquisition runs: the camera's thread ends
// before the device or any part of the camera object goes.
#include <gtest/gtest.h>

#include "acquisition_rig.h"
#include "instrument/hardware_bootstrap.h"
#include "support/fake_usb_driver.h"

namespace zovo {
namespace {

using test::AcquisitionRig;
using test::FeedFrame;

// Whether the camera still has its thread; a camera already destroyed has none.
bool threadRuns(test::FeedCamera* camera, const std::shared_ptr<std::atomic<bool>>& alive) {
  return *alive && camera->thread() != nullptr;
}

// A device that notes, as it is freed, whether the camera still had its thread.
class NotingDevice : public test::FakeDevice {
 public:
  NotingDevice(ControllerLine& line, test::FeedCamera* camera, int& threadsAtFree)
      : FakeDevice(line, camera), camera_(camera), alive_(camera->alive), threadsAtFree_(threadsAtFree) {}
  ~NotingDevice() override { threadsAtFree_ += threadRuns(camera_, alive_); }

 private:
  test::FeedCamera* camera_;
  std::shared_ptr<std::atomic<bool>> alive_;
  int& threadsAtFree_;
};

class ShutdownWhileLive : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.access->generator = [](uint64_t n) {
      FeedFrame f;
      f.value = uint16_t(n % 2 ? 600 : 100);
      f.ml = n % 2 == 1;
      return f;
    };
    auto d = std::make_unique<NotingDevice>(rig_.line, rig_.camera.get(), threadsAtFree_);
    d->ML_aktiv = true;
    rig_.camera->setOwner(d.get());
    rig_.device = std::move(d);
    rig_.plainDevice = nullptr;
  }
  // The rig's camera and device live, as the bootstrap hands them over.
  Hardware liveHardware() {
    rig_.camera->run(TCameraMode::diffSnap);
    EXPECT_TRUE(rig_.access->waitDelivered(rig_.access->delivered() + 10));
    Hardware hw;
    hw.camera = std::move(rig_.camera);
    hw.device = std::move(rig_.device);
    return hw;
  }

  FakeClock clock_;
  AcquisitionRig rig_{clock_};
  int threadsAtFree_ = 0;
};

TEST_F(ShutdownWhileLive, FreeingTheHardwareEndsTheThreadBeforeTheDeviceGoes) {
  {
    Hardware hw = liveHardware();
  }
  EXPECT_EQ(threadsAtFree_, 0);
}

TEST_F(ShutdownWhileLive, ASecondStartUpEndsTheThreadBeforeItReplacesTheDevice) {
  Hardware hw = liveHardware();
  BootstrapUi ui;
  initHardware(hw, rig_.env, rig_.line, ui, false, 0);
  EXPECT_EQ(threadsAtFree_, 0);
  EXPECT_EQ(hw.camera->ClassName(), "TnoCamera");
  EXPECT_EQ(hw.device->Typ(), noDarov);
}

// A USB port that notes, as it is freed, whether the camera still had its thread.
class NotingPort : public TUSBPort {
 public:
  NotingPort(UsbSerialDriver& driver, Clock& clock, test::FeedCamera* camera, int& threadsAtFree)
      : TUSBPort(driver, clock), camera_(camera), alive_(camera->alive), threadsAtFree_(threadsAtFree) {}
  ~NotingPort() override { threadsAtFree_ += threadRuns(camera_, alive_); }

 private:
  test::FeedCamera* camera_;
  std::shared_ptr<std::atomic<bool>> alive_;
  int& threadsAtFree_;
};

TEST_F(ShutdownWhileLive, ReplacingTheStartUpEndsTheThreadBeforeTheUsbPortGoes) {
  test::FakeUsbDriver driver(clock_);
  test::FeedCamera* camera = rig_.camera.get();
  StartupResult r;
  r.hardware = liveHardware();
  r.usbPort = std::make_unique<NotingPort>(driver, clock_, camera, threadsAtFree_);
  r = StartupResult();
  EXPECT_EQ(threadsAtFree_, 0) << "neither the device nor the port went while the thread ran";
}

// A camera model whose end of acquisition the thread calls when its run ends.
class EndingCamera : public test::FeedCamera {
 public:
  EndingCamera(CameraEnv& env, std::unique_ptr<test::FeedAccess> a, std::atomic<int>& ends)
      : FeedCamera(env, std::move(a)), ends_(ends) {}
  int stopAcquisition() override {
    ++ends_;
    return FeedCamera::stopAcquisition();
  }

 private:
  std::atomic<int>& ends_;
};

TEST_F(ShutdownWhileLive, TheCameraEndsItsThreadWhileItIsStillWhole) {
  std::atomic<int> ends{0};
  auto access = std::make_unique<test::FeedAccess>(clock_);
  test::FeedAccess& feed = *access;
  feed.generator = [](uint64_t n) {
    FeedFrame f;
    f.value = uint16_t(100 + n % 7);
    return f;
  };
  auto camera = makeCamera<EndingCamera>(rig_.env, std::move(access), ends);
  camera->setOwner(rig_.device.get());
  camera->setScreen(&rig_.box);
  camera->run(TCameraMode::Snap);
  ASSERT_TRUE(feed.waitDelivered(10));
  ASSERT_EQ(ends, 0);
  // The run ends in the camera's destructor, through the model's own end.
  camera.reset();
  EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace zovo
