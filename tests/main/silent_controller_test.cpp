// The controller falls silent while the program measures: its readings end
// in the communication error, the window says it does not answer, and the
// window still closes, soon on the program's time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/measurement_control.h"
#include "main/program_fixture.h"
#include "platform/controller_protocol.h"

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

// The controller that answers through the camera falls silent while the
// window measures live: the camera's frames come on without status bytes.
// Their mark for "none" is no press of the external push button (no pulse
// is asked, so none is "not captured"); the window says that the controller
// does not answer, once a silence; its button works again once it answers.
class SilentControllerWhileLive : public test::ProgramFixture {
 protected:
  /// The program's time passes with the window's timers and its idle turns,
  /// until `done` holds; false after `seconds`.
  bool liveUntil(const std::function<bool()>& done, int seconds) {
    std::vector<TimerState*> timers = measurementTimers();
    timers.push_back(&program_->picture().captureTimer());
    return runTimersUntil(
        [&] {
          program_->handleAppIdle();
          return done();
        },
        timers, seconds);
  }
  void live(int seconds) {
    liveUntil([] { return false; }, seconds);
  }
  void silence(int seconds) {
    const int64_t nowMs = bench_->nowNs() / 1000000;
    bench_->withFaults([&](sim::FaultPlan& f) { f.addSilence({nowMs, nowMs + seconds * 1000}); });
  }
  int shown(const std::string& text) const {
    const std::vector<std::string> texts = dialogs_.texts();
    return int(std::count(texts.begin(), texts.end(), text));
  }
  std::string all() const {
    std::string out;
    for (const std::string& t : dialogs_.texts()) out += "\n  " + t;
    return out;
  }
};

TEST_F(SilentControllerWhileLive, IsSaidOnceASilenceAndAsksForNoPulse) {
  sim::BenchConfig config;
  config.controller.optionByte = 21;
  config.network.enabled = false;
  start(config);
  Program& p = *program_;
  ASSERT_TRUE(p.controls().measure.checked());
  // The narrowest measuring light: the button's pulse frames stay within
  // what the camera and the AOI's values hold.
  p.controls().mlIntens.setValue(1);
  p.controls().mlIntens.onChange();
  live(2);
  ASSERT_NE(p.camera()->lastStatusByte | ctrl::status::kMeasuringLight, ctrl::status::kNone)
      << "the status bytes come";
  ASSERT_TRUE(dialogs_.shown.empty());

  silence(5);
  live(7);
  EXPECT_EQ(shown(MeasurementControl::kControllerSilent), 1) << all();
  EXPECT_EQ(shown(kPulseNotCapturedWarning), 0);
  EXPECT_EQ(p.recordSet().Anzahl(), 0) << "no pulse was asked";
  EXPECT_TRUE(p.controls().measure.checked());

  // It answers again: its button makes a record, and a second silence is
  // said again.
  live(3);
  ASSERT_NE(p.camera()->lastStatusByte | ctrl::status::kMeasuringLight, ctrl::status::kNone);
  bench_->pressPushButton(3);
  EXPECT_TRUE(liveUntil([&] { return p.recordSet().Anzahl() == 1; }, 20)) << all();
  silence(4);
  live(6);
  EXPECT_EQ(shown(MeasurementControl::kControllerSilent), 2) << all();
  EXPECT_EQ(p.recordSet().Anzahl(), 1);
}

}  // namespace
}  // namespace zovo
