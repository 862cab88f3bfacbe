// The application's exception handler: the instrument's communication errors
// end in one message, a disconnected device and Measure off, from whatever
// thread they came; anything else goes to the standard display.
#include <gtest/gtest.h>

#include <thread>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "io/usb_port.h"
#include "main/program_fixture.h"
#include "model/ecom_error.h"

namespace zovo {
namespace {

constexpr const char* kCommError = "Communication Error! Reset Vovozuzi.";

class AppException : public test::ProgramFixture {};

// A subclass is not the communication error.
class EcomErrorLater : public EcomError {};

struct ExceptionCase {
  const char* name;
  std::function<std::exception_ptr()> make;
  bool communication;
  friend void PrintTo(const ExceptionCase& c, std::ostream* os) { *os << c.name; }
};

class AppExceptionKinds : public test::ProgramFixture, public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(AppExceptionKinds, OnlyTheExactCommunicationClassesDisconnect) {
  const ExceptionCase& c = GetParam();
  start({}, {}, true);
  Program& p = *program_;
  ASSERT_TRUE(p.controls().measure.checked());
  p.handleAppException(c.make());
  EXPECT_EQ(!p.device()->connected, c.communication);
  EXPECT_EQ(!p.controls().measure.checked(), c.communication);
  EXPECT_EQ(!p.controls().measure.enabled(), c.communication);
  EXPECT_EQ(p.picture().captureTimer().enabled(), !c.communication);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  const test::AnsweredDialogs::Shown& s = dialogs_.shown[0];
  if (c.communication) {
    EXPECT_EQ(s.kind, "timed");
    EXPECT_EQ(s.text, kCommError);
    EXPECT_EQ(s.type, MsgType::Error);
    EXPECT_EQ(s.closeMs, 10000);
  } else {
    EXPECT_EQ(s.kind, "exception");
  }
}

const ExceptionCase kKinds[] = {
    {"EcomError", [] { return std::make_exception_ptr(EcomError()); }, true},
    {"EUSBPort", [] { return std::make_exception_ptr(EUSBPort(3, 0)); }, true},
    {"EcomErrorSubclass", [] { return std::make_exception_ptr(EcomErrorLater()); }, false},
    {"OtherError", [] { return std::make_exception_ptr(std::runtime_error("Range check error")); }, false},
    {"NotAnException", [] { return std::make_exception_ptr(42); }, false},
};

INSTANTIATE_TEST_SUITE_P(Kinds, AppExceptionKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<ExceptionCase>& i) { return i.param.name; });

TEST_F(AppException, AnotherThreadsErrorReachesTheHandlerOnTheGuiThread) {
  start({}, {}, true);
  std::thread([this] { program_->reportException(std::make_exception_ptr(EcomError())); }).join();
  EXPECT_TRUE(program_->device()->connected) << "nothing happens off the GUI thread";
  runPosted();
  EXPECT_FALSE(program_->device()->connected);
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{kCommError});
}

// The controller on the USB adapter falls silent: its byte layer gives up
// after 100 silent reads in a row. The camera has no serial port here; the
// camera library reaches the controller's status records over loopback TCP.
class SilentController : public AppException {
 protected:
  void SetUp() override {
    sim::BenchConfig config;
    config.cameras[0].serialPort = 0;
    start(config, {}, true, true);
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
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(p.formClose());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20)) << "each silent read waits 20 ms";
  EXPECT_EQ(p.camera()->thread(), nullptr);
  EXPECT_FALSE(p.picture().captureTimer().enabled());
}

TEST_F(AppException, TheLostCameraIsReportedOnce) {
  start({}, {}, true);
  program_->handleLostCamera();
  program_->handleLostCamera();
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{"Camera connection lost"});
  EXPECT_FALSE(program_->controls().measure.checked());
  EXPECT_FALSE(program_->controls().measure.enabled());
}

}  // namespace
}  // namespace zovo
