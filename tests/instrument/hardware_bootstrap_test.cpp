// The hardware bootstrap: camera search, controller line, identification,
// acceptance of the controller, the camera and device classes it builds,
// the head and the shared frame buffers.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_vedozed.h"
#include "instrument/camera_models.h"
#include "instrument/hardware_bootstrap.h"
#include "sim/bench.h"

namespace zovo {
namespace {

class BootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.api = &lib_;
    env_.clock = &clock_;
    lib_.controller = &ctrl_;
    ctrl_.typeByte = 134;
    ui_.warning = [this](const std::string& s) { shown_.push_back("warning: " + s); };
    ui_.modalWarning = [this](const std::string& s) { shown_.push_back("modal: " + s); };
    ui_.information = [this](const std::string& s, int ms) {
      shown_.push_back("info: " + s + " " + std::to_string(ms));
    };
    ui_.askOffline = [this] {
      shown_.push_back("question");
      return offlineAnswer_;
    };
    ui_.chooseHead = [this](TVovozuzi& d) {
      ++headDialogs_;
      d.setHead(VEDA);
    };
  }
  StartupResult start(const std::string& viewFile = {}) { return startHardware(env_, line_, ui_, viewFile); }
  bool shown(const std::string& s) const { return std::find(shown_.begin(), shown_.end(), s) != shown_.end(); }

  FakeClock clock_;
  test::FakeVedozed lib_;
  test::ScriptedController ctrl_;
  CameraEnv env_;
  ControllerLine line_{clock_};
  BootstrapUi ui_;
  std::vector<std::string> shown_;
  bool offlineAnswer_ = true;
  int headDialogs_ = 0;
};

TEST_F(BootstrapTest, SupportedControllerOnTheCameraLineGetsItsClasses) {
  auto r = start();
  EXPECT_EQ(r.cameraCount, 1);
  EXPECT_TRUE(r.lineFound);
  EXPECT_TRUE(r.cameraSerial);
  EXPECT_EQ(r.usbPort, nullptr);
  EXPECT_EQ(r.identity, " ORBIX GigE3b");
  EXPECT_EQ(r.controllerType, Darov_Orbix_GigE3);
  EXPECT_FALSE(r.offline);
  Hardware& hw = r.hardware;
  EXPECT_EQ(hw.camera->ClassName(), "TAVT_Manta145B");
  EXPECT_TRUE(hw.camera->OK());
  ASSERT_NE(dynamic_cast<TVovozuzi_Orbix_GigE3servo*>(hw.device.get()), nullptr);
  EXPECT_EQ(hw.camera->Owner, hw.device.get());
  EXPECT_EQ(hw.device->MyCamera, hw.camera.get());
  EXPECT_EQ(lib_.count("setTrigger(1)"), 1);
  // The wake-up, then the identification; the device talked on the camera line.
  const auto c96 = std::find(ctrl_.log.begin(), ctrl_.log.end(), "C96");
  ASSERT_NE(c96, ctrl_.log.end());
  EXPECT_EQ(*(c96 + 1), "C33");
  EXPECT_EQ(*(c96 + 3), "C1");
  EXPECT_NE(std::find(ctrl_.log.begin(), ctrl_.log.end(), "C2"), ctrl_.log.end());  // option byte read
  // The head from the dialog, the correction factors for it, the frame buffers.
  EXPECT_EQ(headDialogs_, 1);
  EXPECT_EQ(hw.device->getHead(), VEDA);
  ASSERT_NE(hw.FsALoff, nullptr);
  EXPECT_EQ(hw.FsALoff->EEPROM, 32);
  EXPECT_NE(hw.spFrames.set2[59], nullptr);
  EXPECT_EQ((*hw.spFrames.frame128)[3], 128);
  EXPECT_EQ((*hw.spFrames.frame128)[4], 0);
  EXPECT_NE(hw.extraFrame, nullptr);
  EXPECT_EQ(hw.strich->getPointX(1), 10);
  EXPECT_EQ(hw.strich->getPointX(2), 630);
  EXPECT_EQ(hw.strich->getPointY(2), 200);
  // The line follows the camera object that replaced the first one.
  line_.ctrlSendPair(165, 9);
  EXPECT_EQ(ctrl_.log.back(), "R165=9");
  EXPECT_TRUE(shown_.empty());
}

TEST_F(BootstrapTest, OptionByte21GivesThePartnerEditionWithItsHead) {
  ctrl_.option = 21;
  auto r = start();
  ASSERT_NE(dynamic_cast<TVovozuzi_Tolmar*>(r.hardware.device.get()), nullptr);
  EXPECT_EQ(r.hardware.device->getHead(), RODUD);
  EXPECT_EQ(headDialogs_, 0);
  EXPECT_EQ(r.hardware.camera->Owner, r.hardware.device.get());
}

TEST_F(BootstrapTest, OtherControllersAreRejected) {
  for (uint8_t code : {156, 133, 207, 86}) {  // GigE2, GigE3a, ORBIX, 010802
    shown_.clear();
    ctrl_.typeByte = code;
    auto r = start();
    SCOPED_TRACE(r.identity);
    EXPECT_TRUE(shown("modal: Firmware not supported!"));
    EXPECT_FALSE(r.lineFound);
    EXPECT_EQ(r.controllerType, noDarov);
    EXPECT_EQ(r.hardware.camera->ClassName(), "TnoCamera");
    EXPECT_EQ(r.hardware.device->Typ(), noDarov);
    EXPECT_FALSE(r.terminate);
  }
}

TEST_F(BootstrapTest, SilentControllerLeadsToTheOfflineQuestion) {
  ctrl_.silent = true;
  const int64_t t0 = clock_.monotonicMs();
  auto r = start();
  EXPECT_EQ(r.identity, "unknown");
  EXPECT_GE(clock_.monotonicMs() - t0, 1100);  // asked after 100 ms and once more after 1 s
  EXPECT_EQ(std::count(ctrl_.log.begin(), ctrl_.log.end(), "C1"), 2);
  EXPECT_EQ(shown_, (std::vector<std::string>{"warning: No Vovozuzi found. Check power.", "question"}));
  EXPECT_TRUE(r.offline);
  EXPECT_TRUE(r.lineFound);  // the line is there; the controller is not driven
  EXPECT_EQ(r.hardware.device->Typ(), noDarov);
  EXPECT_EQ(r.hardware.camera->ClassName(), "TAVT_Manta145B");

  offlineAnswer_ = false;
  auto no = start();
  EXPECT_TRUE(no.terminate);
  EXPECT_EQ(no.hardware.device, nullptr);
}

TEST_F(BootstrapTest, LateIdentificationIsAccepted) {
  ctrl_.typeBytes = {0};  // the first answer names no controller; the second does
  auto r = start();
  EXPECT_EQ(r.identity, " ORBIX GigE3b");
  EXPECT_EQ(std::count(ctrl_.log.begin(), ctrl_.log.end(), "C1"), 2);
  EXPECT_EQ(r.hardware.device->Typ(), Darov_Orbix_GigE3);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(BootstrapTest, NoCameraRunsInDemoMode) {
  lib_.cameras.clear();
  int rounds = 0;
  ui_.searchProgress = [&](int n) { EXPECT_EQ(n, 30 - rounds++); };
  auto r = start();
  EXPECT_EQ(rounds, 31);
  EXPECT_EQ(shown_, std::vector<std::string>{"warning: No camera found. Running in demo mode!"});
  EXPECT_TRUE(r.offline);
  EXPECT_FALSE(r.lineFound);
  EXPECT_EQ(r.hardware.camera->ClassName(), "TnoCamera");
  EXPECT_EQ(r.hardware.device->Typ(), noDarov);
  EXPECT_EQ(headDialogs_, 1);  // the offline device asks for the head too
}

TEST_F(BootstrapTest, ViewEndsTheSearchAndAViewFileSkipsIt) {
  lib_.cameras.clear();
  int rounds = 0;
  ui_.searchGoesOn = [&] { return ++rounds < 3; };
  auto r = start();
  EXPECT_EQ(rounds, 3);
  EXPECT_EQ(shown_, std::vector<std::string>{"info: Running in view mode! 1000"});
  EXPECT_TRUE(r.offline);

  shown_.clear();
  headDialogs_ = 0;
  lib_.cameras.push_back({});
  lib_.log.clear();
  auto view = start("C:/data/leaf_RGB_RODUD.xzvk");
  EXPECT_EQ(lib_.count("getCameraList"), 0);
  EXPECT_EQ(view.hardware.device->getHead(), RODUD);  // "_RODUD" is looked for before "_RGB"
  EXPECT_EQ(headDialogs_, 0);
  EXPECT_EQ(shown_, std::vector<std::string>{"info: Running in view mode! 1000"});
}

TEST_F(BootstrapTest, AutomationClientSetsTheHead) {
  bool attached = true, closing = false;
  int pumps = 0;
  Hardware hw;
  ui_.automationClient = [&] { return attached; };
  ui_.closing = [&] { return closing; };
  ui_.chooseHead = [&](TVovozuzi&) { ADD_FAILURE() << "no dialog for an automation client"; };
  // The client's call arrives while the bootstrap keeps the messages going.
  ui_.processMessages = [&] {
    if (hw.device && ++pumps == 5) hw.device->setHead(FENNred);
  };
  initHardware(hw, env_, line_, ui_, false, 0);
  EXPECT_EQ(hw.device->getHead(), FENNred);
  EXPECT_EQ(hw.FsALoff->EEPROM, 48);

  // A client that detaches, or a program that closes, before the head was
  // set ends the wait; the controller's head stays.
  for (auto* stop : {&attached, &closing}) {
    attached = true;
    closing = false;
    pumps = 0;
    ui_.processMessages = [&, stop] {
      if (++pumps == 3) *stop = stop == &attached ? false : true;
    };
    Hardware other;
    initHardware(other, env_, line_, ui_, false, 0);
    EXPECT_EQ(other.device->getHead(), TRILB);
  }
}

// The search's box closes before the head is asked; a head the program
// already has (an automation client's) answers the question without the
// dialog, one it gets during the wait ends the wait.
TEST_F(BootstrapTest, TheSearchEndsBeforeTheHeadQuestionWhichTheProgramMayAnswer) {
  std::vector<std::string> order;
  ui_.searchEnded = [&] { order.push_back("search ended"); };
  ui_.chooseHead = [&](TVovozuzi& d) {
    order.push_back("head dialog");
    d.setHead(VEDA);
  };
  TVovozuzi* asked = nullptr;
  ui_.headQuestion = [&](TVovozuzi* d) {
    if (d) order.push_back(d->getHead() == noHead ? "asked" : "asked with a head");
    asked = d;
  };
  auto r = start();
  EXPECT_EQ(order, (std::vector<std::string>{"search ended", "asked", "head dialog"}));
  EXPECT_EQ(r.hardware.device->getHead(), VEDA);
  EXPECT_EQ(asked, nullptr) << "the question is over";

  for (const bool automation : {false, true}) {
    ui_.automationClient = [automation] { return automation; };
    ui_.headQuestion = [](TVovozuzi* d) {
      if (d) d->setHead(FENNred);
    };
    order.clear();
    auto answered = start();
    EXPECT_EQ(order, std::vector<std::string>{"search ended"}) << "no dialog, no wait";
    EXPECT_EQ(answered.hardware.device->getHead(), FENNred);
  }
}

TEST_F(BootstrapTest, CameraThatFailsAfterTheLineWasFoundIsReported) {
  lib_.opensAllowed = 1;  // the first camera object opens; the model class cannot
  auto r = start();
  EXPECT_TRUE(r.lineFound);
  EXPECT_FALSE(r.hardware.camera->OK());
  EXPECT_EQ(r.hardware.device->Typ(), noDarov);
  EXPECT_TRUE(shown("warning: No Camera found. Check camera connection!"));
}

// The controller on the FTDI adapter of the simulated instrument, the camera
// without a serial interface.
TEST_F(BootstrapTest, ControllerOnTheUsbAdapterOfTheSimulatedInstrument) {
  FakeClock benchClock(FakeClock::Mode::Manual);
  auto bench = std::make_shared<sim::Bench>(sim::BenchConfig{}, &benchClock);
  sim::setProcessBench(bench);
  lib_.cameras[0].serialPort = false;
  lib_.controller = nullptr;
  {
    auto r = start();
    EXPECT_TRUE(r.lineFound);
    EXPECT_FALSE(r.cameraSerial);
    ASSERT_NE(r.usbPort, nullptr);
    EXPECT_TRUE(r.usbPort->Connected());
    EXPECT_EQ(r.identity, " ORBIX GigE3b");
    EXPECT_EQ(r.hardware.device->Typ(), Darov_Orbix_GigE3);
    EXPECT_EQ(bench->controllerState().triggerMode, 170);
    EXPECT_EQ(bench->controllerState().ledMask, 1);
    line_.setUsbPort(nullptr);
  }
  sim::setProcessBench(nullptr);
}

TEST_F(BootstrapTest, SilentControllerOnUsbAsksWithTheUsbText) {
  sim::BenchConfig config;
  config.controller.present = false;
  FakeClock benchClock(FakeClock::Mode::Manual);
  sim::setProcessBench(std::make_shared<sim::Bench>(config, &benchClock));
  lib_.cameras[0].serialPort = false;
  {
    auto r = start();
    EXPECT_FALSE(r.lineFound);  // no adapter answers
    EXPECT_TRUE(shown("warning: No Vovozuzi found. Check power, battery and USB connection!"));
    EXPECT_TRUE(r.offline);
    line_.setUsbPort(nullptr);
  }
  sim::setProcessBench(nullptr);
}

}  // namespace
}  // namespace zovo
