// The live picture: the capture tick, the refresh's drawing, read-outs,
// colours and the camera's error codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "instrument/image_display.h"
#include "main/extended_displays.h"
#include "main/picture_rig.h"
#include "model/aoi.h"
#include "support/frame_fixtures.h"

namespace zovo {
namespace {

class LivePicture : public ::testing::Test {
 protected:
  // The AOI circle around the image centre, with AOI 1's live series recording.
  void recordLive() {
    rig.addCircle(320, 240);
    rig.series.Ft(1).start("01.02.24", "10:00:00");
  }
  test::PictureRig rig;
};

TEST_F(LivePicture, WithoutAoiTheTickStillWakesThePictureThread) {
  rig.pipeline.newFrameEvent().reset();
  rig.pipeline.captureTimer().fire();
  EXPECT_TRUE(rig.pipeline.newFrameEvent().isSet());
  EXPECT_EQ(rig.pipeline.captureTicks(), 1);
  EXPECT_TRUE(rig.camera.asked.empty()) << "no image is taken without an AOI";
}

TEST_F(LivePicture, TheTickAppendsEachAoisMeanTwiceOver2048) {
  recordLive();
  rig.camera.frame(Frametyp::diff).fill(301);
  rig.pipeline.captureButtonClick();
  const RingMess& ft = rig.series.Ft(1);
  ASSERT_EQ(ft.lastIndex(), 1);
  EXPECT_EQ(ft.getPoint(1).raw, 301 * 2 + 2048);
  // Pixels outside the AOI do not count.
  rig.camera.frame(Frametyp::diff)[0] = 9999;
  rig.pipeline.captureButtonClick();
  EXPECT_EQ(ft.getPoint(ft.lastIndex()).raw, 301 * 2 + 2048);
}

TEST_F(LivePicture, TheFirstTickAfterAPulseAveragesFmStrichThenTheLiveImageAgain) {
  recordLive();
  rig.pipeline.new_Fs = true;
  rig.pipeline.captureButtonClick();
  rig.pipeline.captureButtonClick();
  EXPECT_EQ(rig.camera.asked, (std::vector<Frametyp>{Frametyp::Fs, Frametyp::diff}));
}

TEST_F(LivePicture, PixelsAreClippedToFullScaleAndOnlyValuesInsideItAreCounted) {
  rig.controls.measure.setChecked(true);
  Bildfeld& f = rig.camera.frame(Frametyp::diff);
  f.fill(0);
  f[0] = 2000;         // above full scale: drawn as full scale, not counted
  f[1] = 1023;         // full scale: not counted
  f[2] = 400;          // counted
  f[3] = 600;          // counted
  rig.controls.imageType.setIndex(kImageFt);
  rig.pipeline.updatePicture();
  EXPECT_EQ(rig.screen.getPixel(0, 0), 1023);
  EXPECT_EQ(rig.screen.getPixel(2, 0), 400);
  rig.screen.withBitmap([](const Dib8& d) {
    EXPECT_EQ(d.pixel(0, 0), 255);
    EXPECT_EQ(d.pixel(2, 0), 100);
  });
  EXPECT_EQ(rig.controls.meanField.text(), relValueStr(500));
  EXPECT_EQ(rig.controls.maxField.text(), relValueStr(600));
}

// Where a stored record's AOI has no value, its label on the picture says
// why instead of a number, and an image without a value (no pixel above 0
// and below full scale) has no mean or maximum in the Values box. The set:
// Fo 200, Fm 900; record 2 F 400 under a saturated Fm'; AOI 1 on the image,
// AOI 2 outside it.
TEST_F(LivePicture, AValueThatIsNotThereIsShownWithItsReasonNotAsANumber) {
  rig.header.FoFrame = test::uniformFrame(200);
  rig.header.FmFrame = test::uniformFrame(900);
  rig.controls.meanOverAoi.setChecked(true);
  rig.addCircle(320, 240);
  std::unique_ptr<TBereich> outside = std::make_unique<TBRec>();
  outside->addPoint(700, 500);
  outside->addPoint(760, 560);
  rig.recordSet.addRange(outside);
  for (auto [f, fmp] : {std::pair{200, 900}, std::pair{400, 1023}}) {
    auto r = std::make_unique<TVideoFldat>();
    r->Date = "01.02.24";
    r->Time = "10:00:00";
    r->data.FoStrFrame = test::uniformWorkingFrame(f);
    r->data.FmStrFrame = test::uniformWorkingFrame(fmp);
    rig.recordSet.append(std::move(r));
  }
  ASSERT_EQ(rig.recordSet.Rangecount(), 2);
  struct Case {
    int kind;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {kImageYII, {"Fm' saturated", "no pixel"}},
      {kImageFmStrich, {"Fm' saturated", "no pixel"}},
      {kImageF, {relValueStr(400), "no pixel"}},
      {kImageFo, {relValueStr(200), "no pixel"}},
  };
  for (const Case& c : cases) {
    rig.controls.imageType.setIndex(c.kind);
    rig.pipeline.shownImage().fill(0);
    rig.pipeline.updatePicture();
    EXPECT_EQ(rig.pipeline.aoiLabels(), c.labels) << imageTypeItems()[size_t(c.kind)];
  }
  // The Values box of an image without a value: all 0, all at full scale.
  for (uint16_t v : {uint16_t(0), uint16_t(fullScale())}) {
    rig.pipeline.shownImage().fill(v);
    rig.pipeline.updatePicture();
    EXPECT_EQ(rig.controls.meanField.text(), "---") << v;
    EXPECT_EQ(rig.controls.maxField.text(), "---") << v;
  }
}

TEST_F(LivePicture, NothingToShowBlanksTheBox) {
  rig.controls.measure.setChecked(true);
  rig.controls.imageType.setIndex(kImageFt);
  rig.camera.frame(Frametyp::diff).fill(500);
  rig.pipeline.updatePicture();
  ASSERT_EQ(rig.screen.getPixel(100, 100), 500);
  // Measure off, no record, "Ft": nothing to show.
  rig.controls.measure.setChecked(false);
  rig.controls.imageType.setIndex(kImageFt);
  rig.pipeline.updatePicture();
  EXPECT_EQ(rig.screen.getPixel(100, 100), 0);
  // "Ft" with records present is blank too; another kind is not.
  rig.header.Anz = 1;
  rig.pipeline.shownImage().fill(700);
  rig.pipeline.updatePicture();
  EXPECT_EQ(rig.screen.getPixel(100, 100), 0);
  rig.controls.imageType.setIndex(kImageF);
  rig.pipeline.updatePicture();
  EXPECT_EQ(rig.screen.getPixel(100, 100), 700);
}

TEST_F(LivePicture, AColourAboveRangeIsScaledRedThenGreenThenBlue) {
  // A record whose header has an Fm frame: Fv/Fm is weighted with
  // brightness / 50 x Fm / full scale = 3.
  rig.header.Anz = 1;
  rig.header.FmFrame = newFrame();
  rig.header.FmFrame->fill(1023);
  rig.controls.brightness.setValue(150);
  rig.controls.imageType.setIndex(kImageFvFm);
  rig.controls.display.setIndex(kDisplayFmScaled);
  ASSERT_EQ(rig.screen.bitCount(), 24);
  rig.screen.withBitmap([](Dib8& d) { d.palette()[100] = RgbQuad{250, 200, 100, 0}; });
  rig.pipeline.shownImage().fill(400);  // display value 100
  rig.pipeline.updatePicture();
  // (300, 600, 750): red brings green to 510 and blue to 638, green brings
  // red to 128 and blue to 319, blue brings red to 102 and green to 204.
  rig.screen.withPlanes([](FrameBox::Planes& p) { EXPECT_EQ(p.colours[0], 0x66CCFFu); });
  rig.vscreen.withBitmap([](const Dib8& d) { EXPECT_EQ(d.pixel(0, 0), 100); });
}

TEST_F(LivePicture, WithoutAnFmFrameColoursAreNotWeighted) {
  rig.header.Anz = 1;
  rig.controls.brightness.setValue(150);
  rig.controls.imageType.setIndex(kImageFvFm);
  rig.controls.display.setIndex(kDisplayExpanded);
  rig.screen.withBitmap([](Dib8& d) { d.palette()[100] = RgbQuad{250, 200, 100, 0}; });
  rig.pipeline.shownImage().fill(400);
  rig.pipeline.updatePicture();
  rig.screen.withPlanes([](FrameBox::Planes& p) { EXPECT_EQ(p.colours[0], 0x64C8FAu); });
}

// "Extended Settings" with "Histogram": the histogram of the shown image
// over the zoom window, its mean and deviation in "Mw:" and "s:" and its bars
// with the mean raw value in the window's picture; with "Radial" the radial
// profile around the image centre. The fixture: 1000 inside 100 pixels of
// the centre, 600 elsewhere on the left half and 400 on the right (display
// values 250, 150 and 100 at full scale 1023).
TEST_F(LivePicture, ExtendedSettingsShowTheHistogramAndRadialProfileOfTheZoomWindow) {
  rig.controls.measure.setChecked(true);
  rig.controls.imageType.setIndex(kImageFt);
  Bildfeld& f = rig.camera.frame(Frametyp::diff);
  size_t inner = 0, left = 0;
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) {
      const bool centre = (x - 320) * (x - 320) + (y - 240) * (y - 240) < 100 * 100;
      f[size_t(x) + size_t(y) * kImageWidth] = centre ? 1000 : x < 320 ? 600 : 400;
      inner += centre;
      left += !centre && x < 320;
    }
  ExtendedDisplays& ext = rig.pipeline.extendedDisplays();
  const Dib8& pic = ext.picture.dib();
  int drawn = 0;
  ext.picture.addListener([&] { ++drawn; });
  const auto whitePicture = [&] {
    return std::all_of(pic.bits(), pic.bits() + size_t(pic.width()) * size_t(pic.height()),
                       [](uint8_t v) { return v == 255; });
  };
  rig.pipeline.updatePicture();
  EXPECT_TRUE(whitePicture()) << "both boxes off: nothing drawn";
  EXPECT_EQ(ext.mw.text(), "");
  EXPECT_EQ(drawn, 0);

  // The whole image.
  ext.histogram.setChecked(true);
  rig.pipeline.updatePicture();
  const double n = double(kImagePixels), right = n - double(inner) - double(left);
  const double mean = (250.0 * double(inner) + 150.0 * double(left) + 100.0 * right) / n;
  const double var = (double(inner) * (250 - mean) * (250 - mean) + double(left) * (150 - mean) * (150 - mean) +
                      right * (100 - mean) * (100 - mean)) / n;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", mean);
  EXPECT_EQ(ext.mw.text(), text);
  std::snprintf(text, sizeof text, "%.1f", std::sqrt(var));
  EXPECT_EQ(ext.s.text(), text);
  EXPECT_EQ(drawn, 1);
  // Normalised to 177 rows: a bar's height is its count x 177 div
  // round(pixels / 177 x 8), at most 177.
  const int64_t k = std::llround(n / 177 * 8);
  const auto barHeight = [&](int i) {
    int h = 0;
    for (int y = 177; y >= 0 && pic.pixel(i, y) == 0; --y) ++h;
    return h;
  };
  EXPECT_EQ(barHeight(100), std::min<int64_t>(int64_t(right) * 177 / k, 177));
  EXPECT_EQ(barHeight(250), std::min<int64_t>(int64_t(inner) * 177 / k, 177));
  EXPECT_EQ(barHeight(200), 0);
  EXPECT_EQ(pic.pixel(200, 100), 255) << "the brush behind the bars";
  EXPECT_EQ(pic.pixel(100, 200), 255) << "below the histogram's rows";
  // "___" and the mean raw value written at (0, 40), black on white: three
  // underscores on the cells' bottom row, then the digits.
  for (int x = 0; x < 17; ++x) {
    EXPECT_EQ(pic.pixel(x, 46), x % 6 == 5 ? 255 : 0) << x;
    EXPECT_EQ(pic.pixel(x, 43), 255) << x;
  }
  int digits = 0;
  for (int y = 40; y < 47; ++y)
    for (int x = 18; x < 36; ++x) digits += pic.pixel(x, y) == 0;
  EXPECT_GT(digits, 15) << "the mean raw value";

  // Zoomed into the lower right quarter: only its pixels count.
  rig.zoom.setWindow(320, 240, 319, 239);
  rig.zoom.zoomin();
  ASSERT_EQ(rig.zoom.FstartX, 320);
  rig.pipeline.updatePicture();
  size_t quarterInner = 0, quarter = 0;
  for (int y = 240; y < 240 + int(rig.zoom.Fheight); ++y)
    for (int x = 320; x < 320 + int(rig.zoom.Fwidth); ++x, ++quarter)
      quarterInner += f[size_t(x) + size_t(y) * kImageWidth] == 1000;
  std::snprintf(text, sizeof text, "%.1f",
                (250.0 * double(quarterInner) + 100.0 * double(quarter - quarterInner)) / double(quarter));
  EXPECT_EQ(ext.mw.text(), text);
  EXPECT_EQ(barHeight(150), 0) << "no pixel of the left half";
  EXPECT_GT(barHeight(100), 0);

  // The radial profile, over the histogram: bins of 2 pixels' distance from
  // the image's centre as a share of the brightest (255), drawn unnormalised
  // up from row 256 (below the picture). Inside 100 pixels 1000 (255);
  // beyond, in the quarter, 400 (400 x 255 div 1000 = 102).
  ext.radial.setChecked(true);
  rig.pipeline.updatePicture();
  const auto profileBar = [&](int r) {
    int h = 0;
    for (int y = 255; y >= 0 && pic.pixel(r, y) == 0; --y) ++h;
    return h;
  };
  EXPECT_EQ(profileBar(20), 255 - 1);
  EXPECT_EQ(profileBar(100), 102 - 1);
  EXPECT_EQ(profileBar(230), 0) << "the corner of the image lies 200 bins out";
  EXPECT_EQ(ext.mw.text(), text) << "the histogram still computed";
}

struct ErrorCase {
  std::vector<int> codes;          ///< the camera's code at each refresh
  int warnings;                    ///< "Image Transfer Error" dialogs
  int lostCamera;                  ///< lost-camera notices
  std::string field;               ///< the error field at the end
  bool fieldVisible;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) {
    for (int code : c.codes) *os << code << " ";
  }
};

class CameraErrors : public LivePicture, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CameraErrors, AreShownAsTheCodeSays) {
  const ErrorCase& c = GetParam();
  rig.controls.measure.setChecked(true);
  for (int code : c.codes) {
    rig.camera.errorCode = code;
    rig.pipeline.updatePicture();
  }
  EXPECT_EQ(int(rig.warnings.size()), c.warnings);
  EXPECT_EQ(rig.lostCamera, c.lostCamera);
  EXPECT_EQ(rig.controls.errorField.text(), c.field);
  EXPECT_EQ(rig.controls.errorField.visible(), c.fieldVisible);
}

INSTANTIATE_TEST_SUITE_P(Codes, CameraErrors,
                         ::testing::Values(ErrorCase{{0}, 0, 0, "", false},
                                           ErrorCase{{-28}, 1, 0, "", true},
                                           ErrorCase{{-28, -28}, 1, 0, "Error -28", true},
                                           ErrorCase{{-18, -18}, 0, 2, "", true},
                                           ErrorCase{{-5, 0}, 0, 0, "Error -5", false},
                                           ErrorCase{{-5}, 0, 0, "Error -5", true}));

TEST_F(LivePicture, ACameraThatLostStepIsStartedAgain) {
  rig.controls.measure.setChecked(true);
  rig.pipeline.enableCapture();
  rig.camera.syncLost = true;
  rig.pipeline.updatePicture();
  EXPECT_EQ(rig.camera.runs,
            (std::vector<TCameraMode>{TCameraMode::diffSnap, TCameraMode::None, TCameraMode::diffSnap}));
  EXPECT_FALSE(rig.camera.syncLost);
}

TEST_F(LivePicture, NoImageFromTheCameraLeavesTheBoxAsItWas) {
  rig.controls.measure.setChecked(true);
  rig.controls.imageType.setIndex(kImageFt);
  rig.camera.frame(Frametyp::diff).fill(500);
  rig.pipeline.updatePicture();
  rig.camera.running = false;
  rig.camera.frame(Frametyp::diff).fill(100);
  rig.camera.errorCode = -5;
  rig.pipeline.updatePicture();
  EXPECT_EQ(rig.screen.getPixel(10, 10), 500);
  EXPECT_FALSE(rig.controls.errorField.visible()) << "the refresh ended before the camera state";
}

TEST_F(LivePicture, AoisShowTheirLiveMeanAsLabelAndOutline) {
  rig.controls.measure.setChecked(true);
  rig.controls.imageType.setIndex(kImageFt);
  rig.addCircle(320, 240);
  rig.camera.frame(Frametyp::diff).fill(512);
  rig.pipeline.updatePicture();
  // The outline is drawn into the box's bitmap over the image.
  const TBereich& aoi = rig.recordSet.Bereich(0);
  int changed = 0;
  rig.screen.withBitmap([&](const Dib8& d) {
    for (int y = aoi.minY(); y <= aoi.maxY(); ++y)
      for (int x = aoi.minX(); x <= aoi.maxX(); ++x) changed += d.pixel(x, y) != 128;
  });
  EXPECT_GT(changed, 10);
}

TEST_F(LivePicture, OutlinesAfterAnAoiMovesMatchAFreshDraw) {
  // The refresh keeps each AOI's outline from frame to frame: after an AOI
  // moves, the picture must equal one drawn from scratch with the AOIs where
  // they are now (no trace of the old place, nothing missing).
  const auto live = [](test::PictureRig& r) {
    r.controls.measure.setChecked(true);
    r.controls.imageType.setIndex(kImageFt);
    Bildfeld& f = r.camera.frame(Frametyp::diff);
    for (size_t k = 0; k < kImagePixels; ++k) f[k] = uint16_t(100 + k % 700);
  };
  live(rig);
  rig.addCircle(160, 120);
  rig.addCircle(480, 360);
  rig.pipeline.updatePicture();
  int32_t x = 200, y = 300;
  rig.recordSet.Bereich(0).replace(x, y);
  rig.pipeline.updatePicture();

  test::PictureRig fresh;
  live(fresh);
  fresh.addCircle(200, 300);
  fresh.addCircle(480, 360);
  fresh.pipeline.updatePicture();

  Dib8 moved, drawn;
  rig.screen.withBitmap([&](const Dib8& d) { moved = d; });
  fresh.screen.withBitmap([&](const Dib8& d) { drawn = d; });
  ASSERT_EQ(moved.width(), drawn.width());
  ASSERT_EQ(moved.height(), drawn.height());
  EXPECT_TRUE(std::equal(moved.bits(), moved.bits() + size_t(moved.width()) * size_t(moved.height()), drawn.bits()));
  // The outlines drawn straight onto the fresh picture change nothing.
  Dib8 again = drawn;
  for (int i = 0; i < fresh.recordSet.Rangecount(); ++i) fresh.recordSet.Bereich(i).drawOnDIB(again, 0.0, false);
  EXPECT_TRUE(std::equal(again.bits(), again.bits() + size_t(again.width()) * size_t(again.height()), drawn.bits()));
}

}  // namespace
}  // namespace zovo
