// Display values, false colours, histograms and the radial profile.
#include "instrument/image_display.h"

#include <gtest/gtest.h>

#include <QColor>
#include <algorithm>
#include <cmath>

#include "platform/numerics.h"
#include "support/frame_fixtures.h"

namespace zovo {
namespace {

using test::at;
using test::uniformFrame;

class ImageDisplayTest : public ::testing::Test {};

// Display values are raw >> 2 capped at 255. So 8 gives 2, 2000 gives 500 and is capped to 255,
// and 1023 gives 255. A null frame yields an all-zero bitmap.
TEST_F(ImageDisplayTest, DisplayValuesAreShiftedAndClamped) {
  Dib8 dib;
  FrameBuffer full = uniformFrame(1023);
  frameToDIB(full.get(), dib);
  ASSERT_EQ(dib.width(), 640);
  ASSERT_EQ(dib.height(), 480);
  EXPECT_TRUE(std::all_of(dib.bits(), dib.bits() + kImagePixels, [](uint8_t v) { return v == 255; }));

  FrameBuffer f = newFrame();
  at(*f, 1, 0) = 8;     // 2
  at(*f, 2, 0) = 2000;  // 500, above full scale: 255
  frameToDIB(f.get(), dib);
  EXPECT_EQ(dib.pixel(0, 0), 0);
  EXPECT_EQ(dib.pixel(1, 0), 2);
  EXPECT_EQ(dib.pixel(2, 0), 255);
  frameToDIB(nullptr, dib);
  EXPECT_EQ(dib.pixel(2, 0), 0);

  // The band count sees the same display values, not the low byte.
  EXPECT_EQ(countPixelsInBand(f.get(), 255, 255), 1u);
  // Only the raw 8 (display 2) falls in band 1..2, and every other pixel except the 2000 is 0.
  EXPECT_EQ(countPixelsInBand(f.get(), 1, 2), 1u);
  EXPECT_EQ(countPixelsInBand(f.get(), 0, 0), kImagePixels - 2);
  EXPECT_EQ(countPixelsInBand(full.get(), 250, 255), kImagePixels);
  // A null frame counts no pixels.
  EXPECT_EQ(countPixelsInBand(nullptr, 0, 255), 0u);
}

// The routine's hue has red at 120 degrees; Qt's at 0.
QColor qtReference(double s, double l, double h) {
  // Adding 720 keeps fmod's argument positive. For example, h 0 maps to Qt hue 240 and h 120 to 0.
  const double qtHue = std::fmod(h - 120 + 720, 360);
  return QColor::fromHslF(float(qtHue / 360), float(s), float(l));
}

TEST_F(ImageDisplayTest, HlsToRgbAgreesWithQtsHslConversion) {
  // Hues run past 360 up to 478 to check wrap-around.
  for (double h = 0; h <= 478; h += 7.5)
    for (double s : {0.0, 0.3, 0.9, 1.0})
      for (double l : {0.1, 0.5, 0.8}) {
        double r, g, b;
        hlsToRgb(r, g, b, s, l, h);
        const QColor q = qtReference(s, l, h);
        SCOPED_TRACE(testing::Message() << "h " << h << " s " << s << " l " << l);
        EXPECT_NEAR(r, q.redF(), 1e-4);
        EXPECT_NEAR(g, q.greenF(), 1e-4);
        EXPECT_NEAR(b, q.blueF(), 1e-4);
      }
}

TEST_F(ImageDisplayTest, FalseColourPalette) {
  Palette32 p;
  // Entries below the start 10 are black, and 255 is white. Entries 10..254 take hue (i-10) x
  // 360/280 + 125 at saturation 0.9 and lightness 0.5, packed as 0xRRGGBB. For example, i = 100
  // gives hue about 240.7.
  makeFalseColourPalette(10, p);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[size_t(i)], 0u) << i;
  EXPECT_EQ(p[255], 0xFFFFFFu);
  for (int i : {10, 100, 254}) {
    const QColor q = qtReference(0.9, 0.5, (i - 10) * 360.0 / 280 + 125);
    const uint32_t expected = uint32_t(std::lround(q.redF() * 255)) << 16 |
                              uint32_t(std::lround(q.greenF() * 255)) << 8 |
                              uint32_t(std::lround(q.blueF() * 255));
    EXPECT_EQ(p[size_t(i)], expected) << i;
  }
  // Entry 10 has hue 125: nearly pure red.
  EXPECT_GT(p[10] >> 16 & 0xFF, 200u);
  Dib8 dib;
  // The packed value is split into the bitmap palette, with red from bits 16..23 and blue from the
  // low byte.
  setDibPalette(dib, p);
  EXPECT_EQ(dib.palette()[10].red, p[10] >> 16 & 0xFF);
  EXPECT_EQ(dib.palette()[10].blue, p[10] & 0xFF);
}

TEST_F(ImageDisplayTest, HistogramBinsDisplayValuesAndKeepsTheRawMean) {
  FrameBuffer f = newFrame();
  // Bins use display values, while the returned mean is the integer average of raw values. Over
  // 640x480 it is 5063 / 307200 = 0, and over a 3x1 area it is 5063 / 3 = 1687.
  at(*f, 0, 0) = 4000;  // above 255 << 2: bin 255
  at(*f, 1, 0) = 1023;  // bin 255
  at(*f, 2, 0) = 40;    // bin 10
  HistogramBins bins;
  const int64_t mean = calcHistogram(f.get(), 640, 480, bins);
  EXPECT_EQ(bins[255], 2u);
  EXPECT_EQ(bins[10], 1u);
  EXPECT_EQ(bins[0], kImagePixels - 3);
  EXPECT_EQ(mean, (4000 + 1023 + 40) / int64_t(kImagePixels));
  // The 3x1 call leaves bin 0 empty, so bins are reset on each call.
  EXPECT_EQ(calcHistogram(f.get(), 3, 1, bins), (4000 + 1023 + 40) / 3);
  EXPECT_EQ(bins[0], 0u);
  // A null frame returns 0 and leaves the bins empty.
  EXPECT_EQ(calcHistogram(nullptr, 640, 480, bins), 0);
  EXPECT_EQ(bins[0], 0u);

  HistogramBins two{};
  two[10] = 1;
  two[20] = 1;
  double m, dev;
  // Equal counts at 10 and 20 give mean 15 and deviation 5. Empty bins give 0 and 0.
  histogramStatistics(two, m, dev);
  EXPECT_DOUBLE_EQ(m, 15);
  EXPECT_DOUBLE_EQ(dev, 5);
  histogramStatistics(HistogramBins{}, m, dev);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(dev, 0);
}

TEST_F(ImageDisplayTest, DrawHistogramNormalisesTheMeanBinToAnEighth) {
  Dib8 dib(300, 300);
  dib.fill(7);
  // An empty histogram leaves the bitmap untouched.
  drawHistogram(dib, 10, 10, true, HistogramBins{}, 256, 200);
  EXPECT_TRUE(std::all_of(dib.bits(), dib.bits() + 300 * 300, [](uint8_t v) { return v == 7; }));

  HistogramBins bins;
  bins.fill(100);
  bins[3] = 100000;  // far above the mean: capped at h
  const int h = 256;
  drawHistogram(dib, 10, 10, true, bins, h, 200);
  // Counts the bar's 0-valued pixels upward from row y0 + h.
  const auto barHeight = [&](int i) {
    int n = 0;
    for (int y = 10 + h; y >= 10 && dib.pixel(10 + i, y) == 0; --y) ++n;
    return n;
  };
  // k = round(sum / h x 8); bar = 100 x 256 div k.
  const int64_t sum = 255 * 100 + 100000;
  const int64_t k = std::llround(double(sum) / h * 8);
  EXPECT_EQ(barHeight(0), 100 * h / k);
  EXPECT_EQ(barHeight(3), h);
  // Above each bar the 256 columns x0..x0+255 are painted with brush 200, and nothing outside them
  // changes.
  EXPECT_EQ(dib.pixel(10, 10), 200);    // brush above the bar
  EXPECT_EQ(dib.pixel(265, 10), 200);   // x0 + 255
  EXPECT_EQ(dib.pixel(266, 10), 7);     // outside
  EXPECT_EQ(dib.pixel(10, 9), 7);

  // Uniform counts: every bar one eighth of the height.
  bins.fill(50);
  // With all bins at 50, sum is 12800 and k is 400, so each bar is 50 x 256 div 400 = 32 = h/8.
  drawHistogram(dib, 10, 10, true, bins, h, 200);
  EXPECT_EQ(barHeight(100), h / 8);
}

TEST_F(ImageDisplayTest, RadialProfileOfAUniformFrameIsFlat) {
  FrameBuffer f = uniformFrame(100);
  RadialProfile bins;
  // A uniform frame gives 255 at each radius 0..200.
  calcRadialProfile(f.get(), bins, 640, 480);
  for (int r = 0; r <= 200; ++r) EXPECT_EQ(bins[size_t(r)], 255) << r;

  // The large format reaches far beyond the table and the sums beyond 32 bits.
  FrameBuffer bright = newFrame();
  std::fill(bright->begin(), bright->end(), uint16_t{65535});
  calcRadialProfile(bright.get(), bins, 1280, 960);
  for (int r = 0; r <= 200; ++r) ASSERT_EQ(bins[size_t(r)], 255) << r;
}

TEST_F(ImageDisplayTest, VideoFilterWorksOnTheLowByte) {
  // 0x1234 keeps its low byte 0x34 = 52. Brightness 10 makes it 62, and contrast 2.5 makes it 155.
  FrameBuffer f = uniformFrame(0x1234);
  TVideoFilter filter;
  filter.setHelligkeit(f.get(), 10);
  EXPECT_EQ((*f)[0], 0x34 + 10);
  filter.setKontrast(f.get(), 2.5);
  EXPECT_EQ((*f)[0], 155);  // 62 x 2.5
  // A NaN contrast raises ERangeError.
  EXPECT_THROW(filter.setKontrast(f.get(), std::nan("")), ERangeError);
}

}  // namespace
}  // namespace zovo
