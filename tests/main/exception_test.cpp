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
  start();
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
  start();
  std::thread([this] { program_->reportException(std::make_exception_ptr(EcomError())); }).join();
  EXPECT_TRUE(program_->device()->connected) << "nothing happens off the GUI thread";
  runPosted();
  EXPECT_FALSE(program_->device()->connected);
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{kCommError});
}

TEST_F(AppException, TheLostCameraIsReportedOnce) {
  start();
  program_->handleLostCamera();
  program_->handleLostCamera();
  // The notice opens from the event loop.
  runPosted();
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{"Camera connection lost"});
  EXPECT_FALSE(program_->controls().measure.checked());
  EXPECT_FALSE(program_->controls().measure.enabled());
}

// Where nobody attends the program (its unattended close) an exception
// waits in no box: it is a notice of the caller's area, not of the script.
TEST_F(AppException, UnattendedItIsANoticeOfTheCallersArea) {
  start();
  Program& p = *program_;
  dialogs_.shown.clear();
  for (const auto& [category, line] : {std::pair{LogCategory::Camera, "Zovozarad: [camera] Range check error\n"},
                                       std::pair{LogCategory::Settings, "Zovozarad: [settings] Range check error\n"}}) {
    testing::internal::CaptureStderr();
    p.run().handleAppException(std::make_exception_ptr(std::runtime_error("Range check error")), category);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
  }
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(p.device()->connected);
}

}  // namespace
}  // namespace zovo
