// Neighbourhood means of frames and bitmaps, and the box sums behind the
// image computations.
#include "model/frame_means.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/numerics.h"
#include "support/frame_fixtures.h"

namespace zovo {
namespace {

using test::at;

class FrameMeansTest : public ::testing::Test {};

TEST_F(FrameMeansTest, FrameMeanCountsOnlyPixelsInsideAndTruncates) {
  FrameBuffer f = test::frameOf([](int x, int y) { return x + 10 * y; });
  // Corner: (0,0) (1,0) (0,1) (1,1) = 0 1 10 11 -> 22 / 4 = 5.5 -> 5.
  EXPECT_EQ(frameNeighbourhoodMean(f.get(), 0, 0, 480, 640, 1), 5);
  // Opposite corner: 4 pixels around (639, 479).
  const int sum = (638 + 4780) + (639 + 4780) + (638 + 4790) + (639 + 4790);
  EXPECT_EQ(frameNeighbourhoodMean(f.get(), 639, 479, 480, 640, 1), sum / 4);
  // Inside: the full 5 x 5 window.
  EXPECT_EQ(frameNeighbourhoodMean(f.get(), 100, 100, 480, 640, 2), 100 + 1000);
  // No pixel in the window: the pixel itself.
  EXPECT_EQ(frameNeighbourhoodMean(f.get(), 7, 3, 480, 640, -1), 37);
  EXPECT_EQ(frameNeighbourhoodMean(nullptr, 7, 3, 480, 640, 1), 0);
  // A smaller image counts its own rows: width 4, pixel (1,1) is index 5.
  EXPECT_EQ(frameNeighbourhoodMean(f.get(), 1, 1, 2, 4, 0), (*f)[5]);
  EXPECT_THROW(frameNeighbourhoodMean(f.get(), 0, 0, 961, 1280, 1), ERangeError);
}

TEST_F(FrameMeansTest, BoxRowsAgreeWithTheWindowMeanEverywhere) {
  std::mt19937 rng(3);
  FrameBuffer f = test::randomFrame(rng, 0, 65535);
  for (int r : {-2, 0, 1, 2, 3, 4, 5, 130, 700}) {
    BoxRows box(*f, r);
    for (int y = 0; y < 480; ++y) {
      box.next();
      ASSERT_EQ(box.row(), y);
      if (y % 37 != 0 && y > 3 && y < 476) continue;
      // Wide windows are slow to sum by hand: every pixel near the edges,
      // a sample in between.
      const int step = r > 10 ? 29 : 1;
      for (int x = 0; x < 640; x += (x < 4 || x > 634) ? 1 : step)
        ASSERT_EQ(box.mean(x), frameNeighbourhoodMean(f.get(), x, y, 480, 640, std::max(r, 0)))
            << "r " << r << " at " << x << "," << y;
    }
    EXPECT_THROW(box.next(), ERangeError);
  }
}

TEST_F(FrameMeansTest, BitmapMeanIsScaledToFullScaleAndClippedToTheImage) {
  Dib8 dib(640, 480);
  dib.fill(255);
  EXPECT_EQ(dibNeighbourhoodMean(dib, 320, 240, 2), 1023);
  dib.fill(0);
  dib.setPixel(0, 0, 200);
  dib.setPixel(1, 1, 100);
  // Corner window of 4 pixels: 300 div 4 = 75, 75 x 1023 div 255 = 300.
  EXPECT_EQ(dibNeighbourhoodMean(dib, 0, 0, 1), 300);
  // Outside the image with no pixel in reach: the pixel there (0).
  EXPECT_EQ(dibNeighbourhoodMean(dib, 700, 600, 1), 0);
  setFullScale(4095);
  EXPECT_EQ(dibNeighbourhoodMean(dib, 0, 0, 0), 200 * 4095 / 255);
}

}  // namespace
}  // namespace zovo
