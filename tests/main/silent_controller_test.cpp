// The controller falls silent while the program measures: its readings end
// in the communication error, and the window still closes, soon on the
// program's time.
#include <gtest/gtest.h>

#include <chrono>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/program_fixture.h"

namespace zovo {
namespace {

constexpr const char* kCommError = "Communication Error! Reset Vovozuzi.";

// The controller on the USB adapter falls silent: its byte layer gives up
// after 100 silent reads in a row. The camera has no serial port here; the
// camera library reaches the controller's status records over loopback TCP.
class SilentController : public test::ProgramFixture {
 protected:
  void SetUp() override {
    sim::BenchConfig config;
    config.cameras[0].serialPort = 0;
    start(config, {}, true);
    ASSERT_EQ(program_->runMode(), RunMode::Measuring);
    ASSERT_NE(program_->controllerLine().usbPort(), nullptr);
    ASSERT_TRUE(program_->controls().measure.checked());
    ASSERT_TRUE(dialogs_.shown.empty());
    const int64_t nowMs = bench_->nowNs() / 1000000;
    bench_->withFaults([&](sim::FaultPlan& f) { f.addSilence({nowMs, nowMs + 3600000}); });
  }
};

TEST_F(SilentController, ReadingsOnTheGuiThreadEndInTheCommunicationError) {
  Program& p = *program_;
  // What an event handler does (the battery display reads the voltage); the
  // application hands what it throws to the program.
  int reads = 0;
  try {
    for (; reads < 1000; ++reads) p.device()->getVoltage();
  } catch (...) {
    p.handleAppException(std::current_exception());
  }
  EXPECT_LT(reads, 1000) << "the line never gave up";
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{kCommError});
  EXPECT_FALSE(p.device()->connected);
  EXPECT_FALSE(p.controls().measure.checked());
  EXPECT_FALSE(p.controls().measure.enabled());
  EXPECT_EQ(p.camera()->thread(), nullptr) << "Measure off stopped the camera";
  // The program goes on and closes without asking the controller again.
  EXPECT_TRUE(p.formClose());
  EXPECT_EQ(dialogs_.shown.size(), 1u);
}

TEST_F(SilentController, TheWindowStillClosesWhenTheControllerFallsSilentAtShutDown) {
  Program& p = *program_;
  const Clock::Duration t0 = clock().monotonic();
  EXPECT_TRUE(p.formClose());
  EXPECT_LT(clock().monotonic() - t0, std::chrono::seconds(20)) << "each silent read waits 20 ms";
  EXPECT_EQ(p.camera()->thread(), nullptr);
  EXPECT_FALSE(p.picture().captureTimer().enabled());
}

}  // namespace
}  // namespace zovo
