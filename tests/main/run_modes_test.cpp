// The program's start on the simulated instrument: each run mode with what
// it shows and what it enables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/device_gige3.h"
#include "main/program_fixture.h"

namespace zovo {
namespace {

using test::AnsweredDialogs;

constexpr const char* kDemo = "No camera found. Running in demo mode!";
constexpr const char* kView = "Running in view mode!";
constexpr const char* kNoControllerCam = "No Vovozuzi found. Check power.";
constexpr const char* kNoControllerUsb = "No Vovozuzi found. Check power, battery and USB connection!";
constexpr const char* kOffline = "Do you want to start program in offline mode?";
constexpr const char* kRejected = "Firmware not supported!";

struct StartCase {
  const char* name;
  std::function<void(sim::BenchConfig&)> configure;
  std::vector<std::string> params;
  RunMode mode;
  std::vector<std::string> messages;  ///< every message, in order
  bool measureEnabled;
  bool measureChecked;
  const char* captionPart;
  friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

class StartUp : public test::ProgramFixture {};
class ProgramStart : public test::ProgramFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ProgramStart, EndsInItsRunModeWithItsMessagesAndControls) {
  const StartCase& c = GetParam();
  sim::BenchConfig config;
  if (c.configure) c.configure(config);
  // A record file named on the command line is there, in the test's folder.
  std::vector<std::string> params = c.params;
  for (std::string& a : params)
    if (a.ends_with(".xzvk")) {
      a = (home_.path() / std::filesystem::path(a).filename()).string();
      std::ofstream(a) << "";
    }
  start(config, params);
  Program& p = *program_;
  EXPECT_EQ(p.runMode(), c.mode) << runModeName(p.runMode());
  EXPECT_EQ(dialogs_.texts(), c.messages);
  EXPECT_EQ(p.controls().measure.enabled(), c.measureEnabled);
  EXPECT_EQ(p.controls().measure.checked(), c.measureChecked);
  EXPECT_EQ(p.picture().captureTimer().enabled(), c.measureChecked) << "live capture follows Measure";
  EXPECT_NE(p.controls().caption.text().find(c.captionPart), std::string::npos) << p.controls().caption.text();
  EXPECT_FALSE(dialogs_.infoVisible) << "the search's info box is closed";
  // Without a working camera the camera's controls are off.
  const bool camera = p.camera() && p.camera()->OK();
  EXPECT_EQ(p.controls().videoMode.enabled(), camera && c.mode == RunMode::Measuring);
  EXPECT_EQ(p.pictureThread() != nullptr, c.measureEnabled);
  EXPECT_TRUE(p.formClose());
}

const StartCase kStarts[] = {
    {"Measuring", nullptr, {}, RunMode::Measuring, {}, true, true, "Zovozarad v2.56va  FW ORBIX GigE3b  "},
    {"ServerSwitchSearchesAsWithoutParameters", nullptr, {"/regserver"}, RunMode::Measuring, {}, true, true,
     "FW ORBIX GigE3b"},
    {"SilentControllerOffline", [](sim::BenchConfig& b) { b.controller.present = false; }, {}, RunMode::Offline,
     {kNoControllerCam, kOffline}, false, false, "Zovozarad v2.56va"},
    {"SilentControllerOnUsbOffline",
     [](sim::BenchConfig& b) {
       b.controller.present = false;
       b.cameras[0].serialPort = 0;
     },
     {}, RunMode::Offline, {kNoControllerUsb, kOffline}, false, false, "Zovozarad v2.56va"},
    {"OtherControllerRejected", [](sim::BenchConfig& b) { b.controller.identity = 156; }, {}, RunMode::Rejected,
     {kRejected}, false, false, "FW ORBIX GigE2  "},
    {"NoCameraDemo", [](sim::BenchConfig& b) { b.cameras.clear(); }, {}, RunMode::Demo, {kDemo}, false,
     false, "Zovozarad v2.56va"},
    {"RecordFileView", nullptr, {"/data/leaf 1.xzvk"}, RunMode::View, {kView}, false, false,
     "Zovozarad v2.56va"},
};

INSTANTIATE_TEST_SUITE_P(RunModes, ProgramStart, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<StartCase>& i) { return i.param.name; });

TEST_F(StartUp, MeasuringStartsLiveCaptureWithTheAoiAndTheSupportedController) {
  start();
  Program& p = *program_;
  ASSERT_NE(p.device(), nullptr);
  EXPECT_EQ(p.device()->Typ(), Darov_Orbix_GigE3);
  EXPECT_TRUE(p.device()->hasEEPROM());
  EXPECT_TRUE(p.camera()->OK());
  EXPECT_EQ(p.controllerLine().usbPort(), nullptr) << "the controller answers on the camera's serial port";
  EXPECT_NE(p.camera()->thread(), nullptr) << "the acquisition thread runs";
  EXPECT_EQ(p.recordSet().Rangecount(), 1) << "Measure on adds the default circle AOI";
  EXPECT_TRUE(p.controls().cameraFrequency.enabled() == false);
  EXPECT_EQ(p.dataPath().filename().string(), "") << "Data_Path ends in a separator";
  EXPECT_EQ(p.dataPath().parent_path().filename().string(), "Data_RODUD");
  EXPECT_EQ(p.iniName().filename().string(), "Zovozarad.INI");
  EXPECT_NE(p.controls().caption.text().find(" VIDI active"), std::string::npos) << "the light meter answers";
  EXPECT_TRUE(p.controls().lightCalibration.enabled());
}

// The camera delivers its frames and the controller's replies on the
// instrument's time while the program's own waits run on a clock of their
// own that passes a wait at once. The acquisition thread's waits on the
// camera (the start's settling, up to 5 s for the first frame, the next
// frame, the replies to its light switching) take the camera's time: on the
// program's clock they would pass at once, give up before the frame or reply
// came, and move the program's clock on at a moment no caller chose.
TEST_F(StartUp, TheCameraStartsAndDeliversWithoutMovingTheProgramsClock) {
  FakeClock programTime{FakeClock::Mode::AutoAdvance};
  programClock_ = &programTime;
  start();
  ASSERT_TRUE(program_->controls().measure.checked());
  const Clock::Duration t0 = programTime.monotonic();
  TDCAMCamera& camera = *program_->camera();
  ASSERT_TRUE(runUntil([&] { return camera.isrunning(); }));
  const uint32_t first = camera.Frame_ID();
  ASSERT_TRUE(runUntil([&] { return camera.Frame_ID() >= first + 5; }, 60)) << "frames keep coming";
  EXPECT_EQ(camera.lostFrames, 0);
  // Less than the start's own settling: only the GUI work the test runs
  // meanwhile takes a few milliseconds of the program's clock.
  EXPECT_LT(programTime.monotonic() - t0, std::chrono::milliseconds(100));
  EXPECT_TRUE(program_->formClose());
}

TEST_F(StartUp, DecliningTheOfflineStartTerminatesBeforeTheWindowShows) {
  sim::BenchConfig config;
  config.controller.present = false;
  makeProgram(config);
  dialogs_.answer = [](const AnsweredDialogs::Shown& s) {
    return s.text == kOffline ? int(kResultNo) : s.defaultResult;
  };
  program_->programInit();
  EXPECT_TRUE(program_->terminating());
  EXPECT_TRUE(terminated_);
  program_->formShow();
  EXPECT_EQ(program_->pictureThread(), nullptr) << "the first show does nothing";
  EXPECT_EQ(dialogs_.texts(), (std::vector<std::string>{kNoControllerCam, kOffline}));
}

TEST_F(StartUp, ViewEndsTheCameraSearchAtOnce) {
  sim::BenchConfig config;
  config.cameras.clear();
  makeProgram(config);
  // The user clicks "View" after the third round of the search.
  dialogs_.onProgress = [this](int calls) {
    if (calls == 3) dialogs_.infoClose();
  };
  program_->programInit();
  EXPECT_EQ(program_->runMode(), RunMode::View);
  EXPECT_EQ(dialogs_.progressCalls, 3);
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{kView});
  EXPECT_EQ(dialogs_.find(kView)->closeMs, 1000);
}

TEST_F(StartUp, TheDemoSearchTakesThirtyOneRoundsOfASecond) {
  sim::BenchConfig config;
  config.cameras.clear();
  makeProgram(config);
  const auto before = clock_.monotonic();
  program_->programInit();
  EXPECT_EQ(dialogs_.progressCalls, 31);
  EXPECT_EQ(dialogs_.infoText, "Looking for Camera... 0");
  EXPECT_GE(clock_.monotonic() - before, std::chrono::seconds(31));
  EXPECT_EQ(dialogs_.find(kDemo)->closeMs, 10000);
  EXPECT_FALSE(program_->controls().measureAbs.enabled());
  EXPECT_FALSE(program_->controls().defaultSettings.enabled());
  EXPECT_FALSE(program_->controls().measureGroup.visible()) << "the bit-depth group";
}

// The view file opens at the end of the first show, without a file dialog;
// its load says what File > Open says of a file it cannot take, so the
// messages are not switched off for it (an automation client's NoDialog
// stays as it is).
TEST_F(StartUp, AViewFileOpensAtTheFirstShowWithTheMessagesOfFileOpen) {
  const std::string file = (home_.path() / "leaf 1.xzvk").string();
  std::ofstream(file) << "";
  makeProgram({}, {file});
  std::string opened;
  bool noDialogWhileOpening = true;
  program_->events().openViewFile.add([&](const std::string& f) {
    opened = f;
    noDialogWhileOpening = program_->NoDialog;
  });
  program_->programInit();
  program_->formShow();
  EXPECT_EQ(program_->viewFile(), file);
  EXPECT_EQ(opened, file);
  EXPECT_FALSE(noDialogWhileOpening);
  EXPECT_FALSE(program_->NoDialog);
  EXPECT_EQ(dialogs_.infoButton, "OK") << "the box of a view start";
}

TEST_F(StartUp, TheCameraSerialAndTheFirstCommandLineSwitchAreKeptApart) {
  start();
  const std::string cfg = fileText(home_.path() / "Zovozarad.cfg");
  // The camera in use is written back after a start with a controller.
  EXPECT_NE(cfg.find("[Camera]\r\nSerNo="), std::string::npos) << cfg;
  program_->resetCameraSN();
  EXPECT_NE(fileText(home_.path() / "Zovozarad.cfg").find("[Camera]\r\nSerNo=0\r\n"), std::string::npos);
}

TEST_F(StartUp, TemporaryFilesOfInterruptedSavesAreRemovedAtStart) {
  // What a save killed before its rename leaves: in the program folder (the
  // configuration) and in the head's data folder (settings, record files).
  const std::filesystem::path data = home_.path() / "Data_RODUD";
  std::filesystem::create_directories(data);
  const std::vector<std::filesystem::path> stale = {home_.path() / ".Zovozarad.cfg.tmp.a1B2c3",
                                                    data / ".leaf 1.xzvk.tmp.Zz9yX8", data / ".Zovozarad.INI.tmp.q0w9e8"};
  const std::vector<std::filesystem::path> kept = {data / "leaf 1.xzvk", data / ".leaf 1.xzvk.tmp.short"};
  for (const auto& f : stale) std::ofstream(f) << std::string(4096, 'x');
  for (const auto& f : kept) std::ofstream(f) << "user's";
  start();
  ASSERT_EQ(program_->dataPath().parent_path(), data);
  for (const auto& f : stale) EXPECT_FALSE(std::filesystem::exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(std::filesystem::exists(f)) << f;
}

TEST_F(StartUp, TheBatteryCalibrationTheSettingsAskForSetsTheChargerReference) {
  makeProgram();
  program_->events().loadSettings.add([this] { program_->calibrateBattery = true; });
  program_->programInit();
  program_->formShow();
  auto* g3 = dynamic_cast<TVovozuzi_Orbix_GigE3*>(program_->device());
  ASSERT_NE(g3, nullptr);
  // The simulator's 15.8 V read back through the new reference.
  EXPECT_NE(g3->KChargerGreen(), TVovozuzi_Orbix_GigE3::kDefaultCharger);
  EXPECT_NEAR(g3->getVoltage(), 16.5 + 0.107, 0.2);
  const auto* note = dialogs_.find("Battery calibrated");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->closeMs, 3000);
}

}  // namespace
}  // namespace zovo
