// The service forms on the simulated instrument: "Extended Settings" with
// its bars and "KorrFrame.bmp" (read back by Qt's BMP reader), "Live
// Video", "Measure Abs." on its timer, and the "Diver" form.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <thread>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/image_views.h"
#include "main/video_mode.h"
#include "main/program_fixture.h"
#include "main/service_forms.h"

namespace zovo {
namespace {

TEST(Bmp8, HeaderGreyPaletteAndBottomUpRowsPaddedToFourBytes) {
  const std::vector<uint8_t> pixels{0, 1, 2, 10, 11, 12};  // 3 x 2
  const std::string b = bmp8Bytes(pixels, 3, 2);
  ASSERT_EQ(b.size(), 14u + 40 + 1024 + 2 * 4);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(uint8_t(b[28]), 8) << "8 bits a pixel";
  EXPECT_EQ(b.substr(1078, 8), std::string("\x0A\x0B\x0C\0\0\x01\x02\0", 8)) << "last row first, padded";
  const QImage img = QImage::fromData(reinterpret_cast<const uchar*>(b.data()), int(b.size()), "BMP");
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.width(), 3);
  EXPECT_EQ(img.height(), 2);
  EXPECT_EQ(qGray(img.pixel(2, 1)), 12);
  EXPECT_EQ(qGray(img.pixel(1, 0)), 1);
}

class ServiceForms : public test::ProgramFixture {
 protected:
  void SetUp() override { start(); }
  /// The device's IR (8) and red (4) light flags, which its LED switch sends
  /// (the running live capture switches the lights on the controller too).
  uint8_t irRed(uint8_t) const {
    const TVovozuzi& d = *program_->device();
    return uint8_t((d.IR_aktiv ? 8 : 0) | (d.Red2_aktiv ? 4 : 0));
  }
};

TEST_F(ServiceForms, ExtendedSettingsBarsSendTheirValues) {
  ExtendedSettings form(program_->run());
  TVovozuzi& dev = *program_->device();
  TDCAMCamera& cam = *program_->camera();
  form.takeCameraLimits();
  const int maxGain = cam.getMaxGain();
  EXPECT_EQ(form.bar(ExtendedSettings::Gain).maximum(), maxGain >= 2 && maxGain <= 999 ? maxGain : 10);
  form.barMoved(ExtendedSettings::IR, 40);
  EXPECT_EQ(dev.IR_Int, 40);
  form.barMoved(ExtendedSettings::Red, 200);
  EXPECT_EQ(dev.Red2_Int, 127) << "the bar's end";
  form.barMoved(ExtendedSettings::Pulse, 10);
  EXPECT_EQ(form.bar(ExtendedSettings::Width).value(), cam.calcWindowWidth(10));
  EXPECT_EQ(program_->controls().service.pulse.value(), 10) << "the bar the ML intensity moves";
  EXPECT_EQ(form.barText(ExtendedSettings::IR), "    40");
  form.barMoved(ExtendedSettings::Gain, 7);
  EXPECT_EQ(form.barText(ExtendedSettings::Gain), "7");
  EXPECT_EQ(ExtendedSettings::bars().size(), 11u);

  // The correction image of the zoom window, as an 8-bit BMP.
  form.PictureKorrClick();
  const auto file = program_->dataPath() / ExtendedSettings::kKorrFrameFile;
  QImage img(QString::fromStdString(file.string()), "BMP");
  ASSERT_FALSE(img.isNull()) << file;
  EXPECT_EQ(img.format(), QImage::Format_Indexed8);
  EXPECT_EQ(uint32_t(img.width()), program_->zoom().Fwidth);
  EXPECT_EQ(uint32_t(img.height()), program_->zoom().Fheight);
}

TEST_F(ServiceForms, LiveVideoAndTheAbsorptivityExposures) {
  // As the program does: the live video first. It ends the fluorescence
  // capture (whose thread switches the measuring light back on after its
  // first frame, and the measuring light turns the NIR and red lights off)
  // and switches the measuring light off; only then are the lights the
  // forms'.
  program_->videoMode().IR_VideoClick();
  LiveVideoForm live(program_->run());
  TVovozuzi& dev = *program_->device();
  live.show();
  live.nirBar.setValue(22);
  live.timer.fire();  // the first tick selects NIR
  EXPECT_EQ(live.light.index(), 0);
  EXPECT_EQ(dev.IR_Int, 22);
  EXPECT_EQ(live.nirField.text(), "22");
  live.NIRClick();
  EXPECT_EQ(irRed(0x08), 0x08) << "IR on, red off";
  live.RedScroll(30);
  live.RedClick();
  EXPECT_EQ(dev.Red2_Int, 30);
  EXPECT_EQ(irRed(0x04), 0x04) << "red on, IR off";
  live.CloseClick();
  EXPECT_TRUE(live.closed());
  EXPECT_FALSE(live.timer.enabled());
  EXPECT_EQ(irRed(0), 0);

  // The absorptivity measurement: 100 ms after the show the NIR light, one
  // interval later the red light, one more interval later the form closes;
  // a remote NIR measurement closes after the NIR exposure.
  struct Case {
    bool nirOnly;
    int index, ms, ticks;
  } cases[] = {{false, 0, 2000, 3}, {false, 5, 18000, 3}, {false, 9, 4000, 3}, {true, 3, 6000, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.index);
    MeasureAbsForm abs(program_->run(), live);
    int closed = 0;
    abs.onClosed = [&closed] { ++closed; };
    abs.intervalIndex = k.index;
    abs.nirOnly = k.nirOnly;
    abs.show();
    EXPECT_TRUE(abs.window.visible());
    EXPECT_EQ(abs.timer.interval(), MeasureAbsForm::kNirLightDelayMs);
    EXPECT_EQ(irRed(0), 0) << "no light before the wait";
    abs.timer.fire();
    EXPECT_EQ(abs.timer.interval(), k.ms);
    EXPECT_EQ(irRed(0x08), 0x08) << "NIR first";
    abs.timer.setEnabled(false);
    abs.timer.fire();
    EXPECT_TRUE(abs.shown()) << "a tick of a stopped timer does nothing";
    abs.timer.setEnabled(true);
    int ticks = 1;
    while (abs.shown() && ticks < 5) {
      abs.timer.fire();
      ++ticks;
      if (abs.shown()) {
        EXPECT_EQ(irRed(0x04), 0x04) << "then red";
      }
    }
    EXPECT_EQ(ticks, k.ticks);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(abs.window.visible());
    EXPECT_FALSE(abs.nirOnly) << "cleared on closing";
    EXPECT_EQ(irRed(0x08) & 0x04, 0) << "red off at the end";
  }
}

TEST_F(ServiceForms, DiverLampAndPushButton) {
  DiverForm diver(program_->run());
  uint8_t status = 0;
  int beeps = 0;
  diver.statusByte = [&status] { return status; };
  diver.beep = [&beeps] { ++beeps; };
  struct Case {
    int choice;
    bool on;
    uint32_t colour;
  } cases[] = {{1, true, DiverForm::kRed}, {2, true, DiverForm::kLime}, {3, true, DiverForm::kYellow},
               {0, false, DiverForm::kYellow}};
  for (const Case& k : cases) {
    diver.diverCmd.setIndex(k.choice);
    EXPECT_EQ(diver.ledOn(), k.on) << k.choice;
    EXPECT_EQ(diver.ledColour(), k.colour) << k.choice;
  }
  diver.show();
  status = 0x80;
  diver.timer.fire();
  diver.timer.fire();
  EXPECT_TRUE(diver.buttonPressed());
  EXPECT_EQ(diver.buttonColour(), DiverForm::kLime);
  EXPECT_EQ(beeps, 2) << "while it is held";
  status = 0x7F;
  diver.timer.fire();
  EXPECT_FALSE(diver.buttonPressed());
  EXPECT_EQ(diver.buttonColour(), DiverForm::kSilver);
}

}  // namespace
}  // namespace zovo
