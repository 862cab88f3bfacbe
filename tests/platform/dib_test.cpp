#include "platform/dib.h"
#include "platform/dib_canvas.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zovo;

namespace {
std::vector<std::pair<int, int>> setPixels(const Dib8& d) {
  std::vector<std::pair<int, int>> r;
  for (int y = 0; y < d.height(); ++y)
    for (int x = 0; x < d.width(); ++x)
      if (d.pixel(x, y)) r.emplace_back(x, y);
  return r;
}
}  // namespace

TEST(Dib8Line, FarEndPointsDrawTheSameVisiblePixelsQuickly) {
  // A line whose ends lie far outside draws what the visible part of the
  // same line draws, and does not walk the billions of steps in between.
  Dib8 far(64, 48), near(64, 48);
  far.line(-2000000000, 24, 2000000000, 24, 1);
  near.line(0, 24, 63, 24, 1);
  EXPECT_EQ(setPixels(far), setPixels(near));

  Dib8 diag(64, 48);
  diag.line(-1000000, -1000000, 1000000, 1000000, 1);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(diag.pixel(i, i), 1) << i;
  EXPECT_EQ(setPixels(diag).size(), 48u);

  Dib8 missed(64, 48);
  missed.line(-100, -100, -100, 2000000000, 1);
  EXPECT_TRUE(setPixels(missed).empty());
}

TEST(Dib8Line, LastPointIsLeftOutOnRequest) {
  Dib8 d(10, 10);
  d.line(1, 1, 4, 1, 1, false);
  EXPECT_EQ(setPixels(d), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}}));
}

TEST(Dib8Canvas, HugeFiguresAreClippedToTheBitmap) {
  Dib8 d(64, 48);
  d.setGreyPalette();
  Dib8Canvas c(d);
  c.penColor = clWhite;
  c.brushStyle = BrushStyle::Solid;
  c.ellipse(-32767, -32767, 32767, 32767);
  c.rectangle(-32767, -32767, 32767, 32767);
  const CanvasPoint pts[] = {{-32767, -32767}, {32767, -32767}, {0, 32767}};
  c.polygon(pts);
  // All three figures cover the whole bitmap.
  EXPECT_EQ(setPixels(d).size(), 64u * 48u);
}
