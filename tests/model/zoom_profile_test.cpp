// The zoom window and the profile line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/profile_line.h"
#include "model/zoom_rec.h"
#include "platform/dib_canvas.h"
#include "platform/numerics.h"
#include "support/frame_fixtures.h"

namespace zovo {
namespace {

// The values expected from a TzoomRec, in the order the initialisers below use: corner 1, corner
// 2, window size, window start.
struct Window {
  int32_t x0, y0, x1, y1;
  uint32_t w, h;
  int32_t sx, sy;
};

// Reads the corners through getPointX/getPointY with indices 1 and 2.
void expectWindow(const TzoomRec& z, const Window& e) {
  EXPECT_EQ(z.getPointX(1), e.x0);
  EXPECT_EQ(z.getPointY(1), e.y0);
  EXPECT_EQ(z.getPointX(2), e.x1);
  EXPECT_EQ(z.getPointY(2), e.y1);
  EXPECT_EQ(z.Fwidth, e.w);
  EXPECT_EQ(z.Fheight, e.h);
  EXPECT_EQ(z.FstartX, e.sx);
  EXPECT_EQ(z.FstartY, e.sy);
}

// A new TzoomRec shows the whole 640x480 image. reset() keeps the corners but makes the window
// their span at corner 1: 479-160 = 319 and 359-120 = 239.
TEST(ZoomRec, ResetAndZoomAll) {
  TzoomRec z;  // made as the main window makes it: reset, whole image shown
  expectWindow(z, {160, 120, 479, 359, 640, 480, 0, 0});
  EXPECT_FALSE(z.zoomed);
  EXPECT_EQ(z.PointAnz(), 2);
  z.reset();
  expectWindow(z, {160, 120, 479, 359, 319, 239, 160, 120});
  z.zoomAll();
  expectWindow(z, {160, 120, 479, 359, 640, 480, 0, 0});
}

// A 10 by 5 drag is widened to the 80 by 60 minimum, so corner 2 becomes 300+80 = 380 and 200+60 =
// 260. ZoomOffset is the row-major start in a 640-wide image: 200*640+300 = 128300.
TEST(ZoomRec, EnteredWindowIsOrderedAndAtLeast80By60) {
  TzoomRec z;
  z.clearPoints();
  z.addPoint(300, 200);
  z.addPoint(310, 205);
  EXPECT_EQ(z.getPointX(2), 380);
  EXPECT_EQ(z.getPointY(2), 260);
  z.zoomin();
  expectWindow(z, {300, 200, 380, 260, 80, 60, 300, 200});
  EXPECT_TRUE(z.zoomed);
  EXPECT_EQ(z.ZoomOffset(), 200 * 640 + 300);
  EXPECT_TRUE(z.lines().empty());  // never drawn in the AOI colour

  // Points given bottom-right first come back as top-left and bottom-right.
  z.clearPoints();
  z.addPoint(400, 300);
  z.addPoint(100, 100);
  EXPECT_EQ(z.getPointX(1), 100);
  EXPECT_EQ(z.getPointY(1), 100);
  EXPECT_EQ(z.getPointX(2), 400);
  EXPECT_EQ(z.getPointY(2), 300);
  z.zoomin();  // 300 x 200: the height follows the width
  // The height is the width times 480/640: 300*3/4 = 225, so y1 = 100+225 = 325 and not the
  // entered 300.
  expectWindow(z, {100, 100, 400, 325, 300, 225, 100, 100});
}

// While zoomed, moveto puts corner 1 at the target and keeps the 320x240 size: 10+320 = 330 and
// 10+240 = 250.
TEST(ZoomRec, MovetoKeepsTheSizeAndZoomsThere) {
  TzoomRec z;
  z.setWindow(100, 100, 320, 240);
  z.zoomin();
  z.moveto(10, 10);
  expectWindow(z, {10, 10, 330, 250, 320, 240, 10, 10});
  EXPECT_TRUE(z.zoomed);

  z.zoomAll();  // not zoomed: only the corners move, by the whole image's size
  z.moveto(0, 0);
  expectWindow(z, {0, 0, 640, 480, 640, 480, 0, 0});

  z.clearPoints();
  z.addPoint(5, 5);
  z.moveto(50, 50);  // fewer than two points: nothing
  EXPECT_EQ(z.getPointX(1), 5);
}

// setWindow rejects a negative width. zoomin rejects the corners set below, whose difference is
// negative.
TEST(ZoomRec, NegativeSizesAreRangeErrors) {
  TzoomRec z;
  EXPECT_THROW(z.setWindow(0, 0, -1, 10), ERangeError);
  z.setPoint(1, 50, 50);  // corner 1 left of corner 0
  z.setPoint(0, 100, 100);
  EXPECT_THROW(z.zoomin(), ERangeError);
}

// After reset the window is 319x239. resize takes that as the maximum, so a later zoomAll shows
// 319 wide, not 640.
TEST(ZoomRec, ResizeTakesTheWindowAsRaster) {
  TzoomRec z;
  z.reset();
  z.resize();
  EXPECT_EQ(z.Maxwidth, 319u);
  EXPECT_EQ(z.MaxHeight, 239u);
  z.zoomAll();
  EXPECT_EQ(z.Fwidth, 319u);
}

// A canvas that notes the figures drawn and the pen and brush at the time.
class NotingCanvas : public Canvas {
 public:
  // One drawing call: its coordinates, plus the pen width, pen colour, brush colour and brush
  // style the canvas had at that moment.
  struct Figure {
    std::string kind;
    int x1, y1, x2, y2;
    int penWidth;
    TColor pen, brush;
    BrushStyle style;
  };
  // Recorded in call order.
  std::vector<Figure> figures;

  void rectangle(int x1, int y1, int x2, int y2) override { note("rect", x1, y1, x2, y2); }
  void ellipse(int x1, int y1, int x2, int y2) override { note("ellipse", x1, y1, x2, y2); }
  void line(int x1, int y1, int x2, int y2) override { note("line", x1, y1, x2, y2); }
  // Polygons, polylines and text are recorded with zero coordinates; only their kind and drawing
  // state are checked.
  void polygon(std::span<const CanvasPoint>) override { note("polygon", 0, 0, 0, 0); }
  void polyline(std::span<const CanvasPoint>) override { note("polyline", 0, 0, 0, 0); }
  int textWidth(std::string_view) override { return 0; }
  void textOut(int, int, std::string_view) override { note("text", 0, 0, 0, 0); }

 private:
  // Copies the inherited pen and brush members as they stand when the call is made.
  void note(const char* kind, int x1, int y1, int x2, int y2) {
    figures.push_back({kind, x1, y1, x2, y2, penWidth, penColor, brushColor, brushStyle});
  }
};

// The scale 2.0 is not applied to the rectangle. The pen comes from the canvas, the brush is
// white, and the last argument chooses Clear (false) or Solid (true).
TEST(ZoomRec, DrawsItsRectangleWithTheCanvasPen) {
  TzoomRec z;
  NotingCanvas c;
  c.penColor = clRed;
  z.DrawOn(c, 2.0, "x", false);
  ASSERT_EQ(c.figures.size(), 1u);
  const auto& f = c.figures[0];
  EXPECT_EQ(f.kind, "rect");
  EXPECT_EQ(std::vector<int>({f.x1, f.y1, f.x2, f.y2}), std::vector<int>({160, 120, 479, 359}));  // not scaled
  EXPECT_EQ(f.pen, clRed);
  EXPECT_EQ(f.brush, clWhite);
  EXPECT_EQ(f.style, BrushStyle::Clear);
  z.DrawOn(c, 1.0, "", true);
  EXPECT_EQ(c.figures[1].style, BrushStyle::Solid);
}

// With width 2 and scale 3 the line is drawn 5 wide. Each end gets a box reaching 3 pixels either
// side of its point: 10-3 = 7 to 10+3 = 13, and 30-3 = 27. The canvas pen width is 1 again
// afterwards.
TEST(ProfileLine, DrawsAWideLineAndItsEnds) {
  TStrich s;
  s.addPoint(10, 20);
  s.addPoint(30, 40);
  s.setWidth(2);
  NotingCanvas c;
  c.penWidth = 1;
  s.DrawOn(c, 3.0, "", false);
  ASSERT_EQ(c.figures.size(), 3u);
  EXPECT_EQ(c.figures[0].kind, "line");
  EXPECT_EQ(c.figures[0].penWidth, 5);
  EXPECT_EQ(c.figures[0].pen, clBlack);
  EXPECT_EQ(std::vector<int>({c.figures[1].x1, c.figures[1].y1, c.figures[1].x2, c.figures[1].y2}),
            std::vector<int>({7, 17, 13, 23}));
  EXPECT_EQ(c.figures[2].x1, 27);
  EXPECT_EQ(c.figures[2].penWidth, 1);
  EXPECT_EQ(c.figures[2].brush, clWhite);
  EXPECT_EQ(c.figures[2].style, BrushStyle::Solid);
  EXPECT_EQ(c.penWidth, 1);
  EXPECT_TRUE(s.lines().empty());
}

// Fills a 640x480 image with (7x+13y) mod 256, so neighbouring pixels differ and a sample taken at
// the wrong point shows up.
class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() : dib_(640, 480) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) dib_.setPixel(x, y, uint8_t((x * 7 + y * 13) % 256));
  }
  /// The value sampled at (x, y) with width 0: the pixel scaled to full
  /// scale (integer), then / 255.
  double at(int x, int y) const { return (dib_.pixel(x, y) * 1023 / 255) / 255.0; }
  // Sets both points by index 0 and 1, replacing any earlier points, then the width.
  static void place(TStrich& s, int x0, int y0, int x1, int y1, int width) {
    s.setPoint(0, x0, y0);
    s.setPoint(1, x1, y1);
    s.setWidth(width);
  }

  Dib8 dib_;
};

// The line from (0,0) to (3,4) has length 5 and gives six samples, at the integer points in pts.
// The slot after the last, p[6], stays 0.
TEST_F(ProfileTest, SamplesAlongTheLine) {
  TStrich s;
  s.addPoint(0, 0);
  s.addPoint(3, 4);
  s.setWidth(0);
  const TSchnitt p = s.calcSchnitt(dib_);
  EXPECT_EQ(s.length(), 5);
  const int pts[][2] = {{0, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 4}};
  for (int i = 0; i <= 5; ++i) EXPECT_DOUBLE_EQ(p[size_t(i)], at(pts[i][0], pts[i][1])) << i;
  EXPECT_EQ(s.getSchnitt(), p);
  EXPECT_EQ(p[6], 0.0);
}

// Width 1 averages the 3x3 block around (100,100) with an integer division by 9. It is then scaled
// the way at() scales a pixel.
TEST_F(ProfileTest, WidthAveragesTheSquareAroundEachPoint) {
  TStrich s;
  place(s, 100, 100, 100, 110, 1);
  s.calcSchnitt(dib_);
  int sum = 0;
  for (int y = 99; y <= 101; ++y)
    for (int x = 99; x <= 101; ++x) sum += dib_.pixel(x, y);
  EXPECT_DOUBLE_EQ(s.getSchnitt()[0], (sum / 9 * 1023 / 255) / 255.0);
}

// Both ends at one point give length 0 and one sample equal to that pixel, with no division by the
// zero length.
TEST_F(ProfileTest, CoincidingPointsGiveOneSample) {
  TStrich s;
  place(s, 5, 7, 5, 7, 0);
  const TSchnitt p = s.calcSchnitt(dib_);
  EXPECT_EQ(s.length(), 0);
  EXPECT_DOUBLE_EQ(p[0], at(5, 7));
  EXPECT_FALSE(std::isnan(p[0]));
}

// The ends are clamped to columns 0..639, so the length is 639 and the two samples at the ends are
// the two image edges.
TEST_F(ProfileTest, EndPointsAreClippedIntoTheImage) {
  TStrich s;
  place(s, -10, 5, 900, 5, 0);
  s.calcSchnitt(dib_);
  EXPECT_EQ(s.length(), 639);
  EXPECT_DOUBLE_EQ(s.getSchnitt()[0], at(0, 5));
  EXPECT_DOUBLE_EQ(s.getSchnitt()[639], at(639, 5));

  TStrich diag;
  // Clamped to (0,0) and (639,479), the length is sqrt(639²+479²) = sqrt(637762), about 798.6,
  // which gives 799.
  place(diag, -500, -500, 2000, 2000, 0);
  diag.calcSchnitt(dib_);
  EXPECT_EQ(diag.length(), 799);  // (0, 0) to (639, 479), the longest line there is

  // A shorter profile afterwards leaves the later values as they were.
  const double kept = s.getSchnitt()[300];
  s.setPoint(1, 10, 5);  // point 0 is still (-10, 5): clipped again to (0, 5)
  s.calcSchnitt(dib_);
  // From (0,5) to (10,5) the length is 10. Slot 300 from the earlier 639-long profile keeps its
  // value.
  EXPECT_EQ(s.length(), 10);
  EXPECT_EQ(s.getSchnitt()[300], kept);
}

}  // namespace
}  // namespace zovo
