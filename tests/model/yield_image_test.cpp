// The yield images.
#include "model/yield_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "model/frame_means.h"
#include "support/frame_fixtures.h"

namespace zovo {
namespace {

using test::at;
using test::uniformFrame;

class YieldImageTest : public ::testing::Test {};

TEST_F(YieldImageTest, PixelRulesAtFullScale1023) {
  struct Case {
    int fm, f, expected;
  };
  // t1 = 4, t5 = 20, t254 = 1016.
  for (const Case c : {Case{500, 100, 818},      // round(0.8 x 1023)
                       Case{1016, 100, 0},       // saturated
                       Case{1015, 100, 922},     // just below
                       Case{20, 0, 0},           // too dark
                       Case{21, 0, 1023},        // just bright enough
                       Case{400, 396, 0},        // Fm - F = t1
                       Case{400, 395, 13},       // 5 / 400 x 1023 = 12.79
                       Case{300, 400, 0}}) {     // F above Fm
    FrameBuffer fm = uniformFrame(c.fm), f = uniformFrame(c.f), dst = uniformFrame(9999);
    calcYieldImage(nullptr, f.get(), fm.get(), dst.get());
    EXPECT_EQ(at(*dst, 17, 33), c.expected) << "Fm " << c.fm << " F " << c.f;
    calcYieldImageAveraged(nullptr, f.get(), 2, dst.get(), fm.get());
    EXPECT_EQ(at(*dst, 17, 33), c.expected) << "averaged, Fm " << c.fm << " F " << c.f;
  }
}

TEST_F(YieldImageTest, MissingFramesGiveAnEmptyImage) {
  FrameBuffer fm = uniformFrame(500), dst = uniformFrame(5);
  calcYieldImage(nullptr, nullptr, fm.get(), dst.get());
  EXPECT_TRUE(isEmptyFrame(dst.get()));
  *dst = *uniformFrame(5);
  calcYieldImageAveraged(nullptr, fm.get(), 2, dst.get(), nullptr);
  EXPECT_TRUE(isEmptyFrame(dst.get()));
  calcYieldImage(nullptr, fm.get(), fm.get(), nullptr);  // no target: nothing
}

TEST_F(YieldImageTest, MaskDarkAtTheCentreIsIgnored) {
  FrameBuffer fm = uniformFrame(500), f = uniformFrame(100), dst = newFrame();
  // Bright only in the top-left corner: the 3 x 3 mean at (320, 240) is 0.
  FrameBuffer mask = test::frameOf([](int x, int y) { return x < 50 && y < 50 ? 900 : 0; });
  calcYieldImage(mask.get(), f.get(), fm.get(), dst.get());
  EXPECT_EQ(at(*dst, 600, 400), 818);
  calcYieldImageAveraged(mask.get(), f.get(), 2, dst.get(), fm.get());
  EXPECT_EQ(at(*dst, 600, 400), 818);
}

TEST_F(YieldImageTest, CountingMaskCutsDarkPixelsAndTheirNeighbourhood) {
  FrameBuffer fm = uniformFrame(500), f = uniformFrame(100), dst = newFrame();
  // Left half bright (100 > t12 = 48), right half dark; one dim spot of 40
  // inside the bright half.
  FrameBuffer mask = test::frameOf([](int x, int y) {
    if (x == 100 && y == 100) return 40;
    return x < 330 ? 100 : 0;
  });
  calcYieldImage(mask.get(), f.get(), fm.get(), dst.get());
  EXPECT_EQ(at(*dst, 10, 10), 818);
  EXPECT_EQ(at(*dst, 100, 100), 0);  // mask pixel not above t12
  EXPECT_EQ(at(*dst, 101, 100), 818);  // its 3 x 3 mean is still above t12
  EXPECT_EQ(at(*dst, 329, 10), 818);  // mean (6 x 100) / 9 = 66
  EXPECT_EQ(at(*dst, 400, 10), 0);

  // The averaged form only asks mask != 0 of the pixel itself.
  calcYieldImageAveraged(mask.get(), f.get(), 2, dst.get(), fm.get());
  EXPECT_EQ(at(*dst, 100, 100), 818);
  EXPECT_EQ(at(*dst, 400, 10), 0);
}

// The averaged yield as a loop over every pixel's window.
uint16_t averagedYieldByWindow(const Bildfeld& mask, const Bildfeld& F, int r, const Bildfeld& Fm,
                               int x, int y) {
  const int fs = fullScale(), t1 = fullScaleThreshold(1), t5 = fullScaleThreshold(5),
            t12 = fullScaleThreshold(12), t254 = fullScaleThreshold(254);
  const bool counts = frameNeighbourhoodMean(&mask, 320, 240, 480, 640, 1) != 0;
  const int fmp = at(Fm, x, y), fp = at(F, x, y);
  double v = 0;
  if (fmp < t254 && fmp > t5 && (!counts || at(mask, x, y) != 0)) {
    int e = fmp - fp, fm = fmp;
    if (e < fp) {
      fm = frameNeighbourhoodMean(&Fm, x, y, 480, 640, r);
      e = fm - frameNeighbourhoodMean(&F, x, y, 480, 640, r);
    }
    if (fm != 0 && e > t1) v = double(e) / fm * fs;
  }
  if (counts && frameNeighbourhoodMean(&mask, x, y, 480, 640, 1) <= t12) v = 0;
  return uint16_t(std::nearbyint(v));
}

TEST_F(YieldImageTest, AveragedYieldMatchesTheWindowDefinitionOnNoisyFields) {
  std::mt19937 rng(11);
  FrameBuffer F = test::randomFrame(rng, 0, 400), Fm = test::randomFrame(rng, 0, 1023);
  FrameBuffer mask = test::randomFrame(rng, 0, 120);
  for (int y = 0; y < 480; y += 7) at(*mask, 5, y) = 0;
  FrameBuffer dst = newFrame();
  for (int r : {1, 2, 4}) {
    calcYieldImageAveraged(mask.get(), F.get(), r, dst.get(), Fm.get());
    for (int y = 0; y < 480; y += 3)
      for (int x = 0; x < 640; x += 5)
        ASSERT_EQ(at(*dst, x, y), averagedYieldByWindow(*mask, *F, r, *Fm, x, y))
            << "r " << r << " at " << x << "," << y;
  }
  // The result may replace one of its inputs.
  FrameBuffer expected = newFrame();
  calcYieldImageAveraged(Fm.get(), F.get(), 2, expected.get(), Fm.get());
  calcYieldImageAveraged(Fm.get(), F.get(), 2, F.get(), Fm.get());
  EXPECT_EQ(*F, *expected);
}

}  // namespace
}  // namespace zovo
