// The shut-down: the controller's keys and the head table written exactly,
// the threads and the camera stopped before anything is freed, a refused
// close that changes nothing, and a file that cannot be written that keeps
// nobody in the program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/asking_record_files.h"
#include "main/program_fixture.h"
#include "platform/text_format.h"

namespace zovo {
namespace {

class ShutDown : public test::ProgramFixture {};

TEST_F(ShutDown, WritesTheControllersKeysAndTheHeadTableByteForByte) {
  start();
  Program& p = *program_;
  TVovozuzi& dev = *p.device();
  ASSERT_TRUE(dev.connected);
  // Compensation values as a calibration leaves them.
  for (int i = 0; i <= 20; ++i) {
    dev.setML_AL(i, 1.0 + i / 100.0);
    dev.setML_SP(i, 0.5 + i / 8.0);
  }
  const std::string camSerial = p.cameraEnv().serialNumber;
  ASSERT_NE(camSerial, "0");
  // The controller's running time runs on with the bench's clock (a slow run
  // may see its minute change while the program closes).
  auto keys = [&](uint32_t runtimeMinutes) {
    const uint32_t m = runtimeMinutes % 60;
    return "[Camera]\r\nSerNo=" + camSerial + "\r\n[Unit]\r\nSVN=3021\r\nSerNo=GE3B00417\r\nRuntime=" +
           std::to_string(runtimeMinutes / 60) + (m < 10 ? ":0" : ":") + std::to_string(m) + "\r\n";
  };
  const uint32_t runtimeBefore = bench_->controllerState().runtimeMinutes;
  ASSERT_TRUE(p.formClose());
  const uint32_t runtimeAfter = bench_->controllerState().runtimeMinutes;
  p.picture();  // the program stays usable until it is freed

  // The controller's identity as the simulator keeps it in its EEPROM.
  const std::string cfg = fileText(home_.path() / "Zovozarad.cfg");
  EXPECT_EQ(cfg, cfg == keys(runtimeAfter) ? keys(runtimeAfter) : keys(runtimeBefore));
  EXPECT_GE(runtimeBefore, 1234u * 60 + 56) << "the bench's running time of 1234:56 at start";
  std::string head = "[AL Compensation]\r\n";
  for (int i = 1; i <= 20; ++i) head += "ML_AL_" + std::to_string(i) + "=" + formatReal(1.0 + i / 100.0) + "\r\n";
  head += "[SP Compensation]\r\n";
  for (int i = 0; i <= 20; ++i) head += "ML_SP_" + std::to_string(i) + "=" + formatReal(0.5 + i / 8.0) + "\r\n";
  EXPECT_EQ(fileText(home_.path() / "Data_RODUD" / "Head.cfg"), head);
  EXPECT_NE(head.find("ML_AL_1=1.01\r\n"), std::string::npos);
  EXPECT_NE(head.find("ML_SP_20=3\r\n"), std::string::npos);

  EXPECT_EQ(p.camera()->thread(), nullptr) << "the camera stopped";
  EXPECT_FALSE(p.picture().captureTimer().enabled());
  // The device was reset: its lights are off.
  EXPECT_FALSE(dev.ML_aktiv);
}

TEST_F(ShutDown, ACancelledSaveKeepsTheWindowAndTheNextCloseGoesThroughOnce) {
  start();
  Program& p = *program_;
  int asked = 0, closing = 0, settings = 0;
  test::AskingRecordFiles files(p.events(), [&] { return ++asked == 1 ? int(kResultCancel) : int(kResultNo); });
  p.events().closing.add([&] { ++closing; });
  p.events().writeSettings.add([&] { ++settings; });
  EXPECT_FALSE(p.formClose());
  EXPECT_TRUE(p.controls().measure.checked()) << "nothing changed";
  EXPECT_NE(p.camera()->thread(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "Data_RODUD" / "Head.cfg"));
  EXPECT_TRUE(p.formClose());
  EXPECT_TRUE(p.formClose());
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(closing, 1);
  EXPECT_EQ(settings, 1);
}

// A closing file that cannot be written (its folder gone, as on a disk that
// takes nothing) keeps nobody in the program: where someone attends it is
// shown, where nobody does (NoDialog, an automation client) only logged;
// either way the device is still reset, the camera stopped and the other
// files written.
class ShutDownWrites : public test::ProgramFixture, public testing::WithParamInterface<const char*> {};

TEST_P(ShutDownWrites, AFileThatCannotBeWrittenIsReportedAndTheCloseGoesOn) {
  const std::string who = GetParam();
  start();
  Program& p = *program_;
  p.NoDialog = who == "NoDialog";
  p.AutomationClient = who == "automation client";
  const std::filesystem::path data = home_.path() / "Data_RODUD";
  std::filesystem::rename(data, home_.path() / "away");
  dialogs_.shown.clear();
  ASSERT_TRUE(p.formClose());
  EXPECT_FALSE(std::filesystem::exists(data));
  std::vector<std::string> exceptions;
  for (const auto& s : dialogs_.shown)
    if (s.kind == "exception") exceptions.push_back(s.text);
  if (who == "a user") {
    // The box says why, as the system gives the reason.
    EXPECT_EQ(exceptions, std::vector<std::string>{"Unable to write to " + (data / "Head.cfg").string() + ": " +
                                                   std::strerror(ENOENT)});
  } else {
    EXPECT_TRUE(exceptions.empty()) << exceptions.front();
  }
  EXPECT_NE(fileText(home_.path() / "Zovozarad.cfg").find("[Unit]\r\nSVN=3021\r\n"), std::string::npos)
      << "the controller's keys were written";
  EXPECT_FALSE(p.device()->ML_aktiv) << "the device was reset";
  EXPECT_EQ(p.camera()->thread(), nullptr) << "the camera stopped";
}

INSTANTIATE_TEST_SUITE_P(Attended, ShutDownWrites, testing::Values("a user", "NoDialog", "automation client"));

TEST_F(ShutDown, RunsWithoutAControllerWriteNoKeys) {
  sim::BenchConfig config;
  config.controller.identity = 156;  // rejected
  start(config);
  int settings = 0;
  program_->events().writeSettings.add([&] { ++settings; });
  const std::string before = fileText(home_.path() / "Zovozarad.cfg");
  EXPECT_TRUE(program_->formClose());
  EXPECT_EQ(settings, 0);
  EXPECT_EQ(fileText(home_.path() / "Zovozarad.cfg"), before);
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "Data_TRILB" / "Head.cfg"));
}

TEST_F(ShutDown, FreeingTheProgramWhileLiveStopsTheAcquisitionFirst) {
  // Under AddressSanitizer a device freed under the running acquisition
  // thread shows as a use after free.
  start();
  ASSERT_NE(program_->camera()->thread(), nullptr);
  ASSERT_TRUE(runUntil([&] { return bench_->frameCount() > 10; }));
  program_.reset();
  SUCCEED();
}

}  // namespace
}  // namespace zovo
