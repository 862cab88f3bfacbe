// Drawing the chart store offscreen.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <random>

#include "model/chart_store.h"
#include "support/qt_app.h"
#include "widgets/chart_render.h"
#include "widgets/chart_widget.h"

namespace zovo {
namespace {

using namespace colours;

class ChartDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    chart_.setViewSize(400, 300);
    chart_.SetRangeHiX(10);
    chart_.SetRangeHiY(10);
  }
  QImage draw() {
    QImage img(400, 300, QImage::Format_RGB32);
    QPainter p(&img);
    renderChart(chart_, p);
    return img;
  }
  // The colour at a data point (as 0xRRGGBB).
  uint32_t at(const QImage& img, double x, double y) const {
    return img.pixel(static_cast<int>(chart_.xToPixel(x)), static_cast<int>(chart_.yToPixel(y))) & 0xFFFFFF;
  }
  WinRChart chart_;
};

TEST_F(ChartDrawing, LinesMarksDashesAndBackground) {
  chart_.setColor(clRed);
  chart_.MoveTo(0, 5);
  for (int x = 1; x <= 10; ++x) chart_.DrawTo(x, 5);  // one polyline
  chart_.setColor(clBlue);
  chart_.MarkAt(5, 8, 4);  // filled square
  chart_.setColor(clGreen);
  chart_.DrawDotted(0, 2, 10, 2);
  chart_.setColor(clBlack);
  chart_.Line(0, 1e36, 10, 1e36);  // far outside: clipped, no harm
  chart_.SetTitle("Yield   01JAN2010  10:00:00");
  const QImage img = draw();
  EXPECT_EQ(at(img, 2.5, 5), 0xFF0000u);
  EXPECT_EQ(at(img, 5, 8), 0x0000FFu);
  EXPECT_EQ(at(img, 5.1, 8.1), 0x0000FFu);
  EXPECT_EQ(at(img, 0.125, 2), 0x008000u);  // in the first dash
  EXPECT_EQ(at(img, 0.375, 2), 0xFFFFFFu);  // in the first gap
  EXPECT_EQ(at(img, 7, 3), 0xFFFFFFu);      // the chart colour
  EXPECT_EQ(img.pixel(2, 2) & 0xFFFFFF, toRgb(systemColour(15)));  // outside the plot area
  int dark = 0;
  const PlotArea a = chart_.plotArea();
  for (int y = 0; y < a.top; ++y)
    for (int x = 0; x < 400; ++x) dark += qGray(img.pixel(x, y)) < 128;
  EXPECT_GT(dark, 30) << "the caption";
}

TEST_F(ChartDrawing, EveryMarkSymbolLeavesADistinctPicture) {
  std::vector<QImage> pictures;
  for (int kind = 3; kind <= 39; kind += 3) {
    chart_.clearIt();
    chart_.MarkAt(5, 5, kind);
    const QImage img = draw();
    const int cx = static_cast<int>(chart_.xToPixel(5)), cy = static_cast<int>(chart_.yToPixel(5));
    pictures.push_back(img.copy(cx - 6, cy - 6, 13, 13));
  }
  for (size_t i = 0; i < pictures.size(); ++i)
    for (size_t j = i + 1; j < pictures.size(); ++j)
      EXPECT_NE(pictures[i], pictures[j]) << "kinds " << 3 * (i + 1) << " and " << 3 * (j + 1);
}

TEST_F(ChartDrawing, WidgetFollowsFullAndPartialShows) {
  ChartWidget w(chart_);
  w.resize(400, 300);
  chart_.setColor(clRed);
  chart_.Line(0, 5, 10, 5);
  chart_.Show();
  QImage img = w.grab().toImage();
  EXPECT_EQ(at(img, 5, 5), 0xFF0000u);
  chart_.setColor(clBlue);
  chart_.Line(0, 7, 10, 7);
  chart_.ShowNew();
  img = w.grab().toImage();
  EXPECT_EQ(at(img, 5, 7), 0x0000FFu);
  EXPECT_EQ(at(img, 5, 5), 0xFF0000u);
  chart_.clearIt();
  chart_.ShowNew();  // items removed: whole
  img = w.grab().toImage();
  EXPECT_EQ(at(img, 5, 7), 0xFFFFFFu);
}

// Yellow on the white plot (the Y(II) of the charts): its lines and marks
// keep their colour inside a darker contour, so that they stand out; a
// colour that stands out alone is drawn as it is.
TEST_F(ChartDrawing, PaleColoursGetADarkerContour) {
  EXPECT_FALSE(contourColour(clRed, clWhite));
  EXPECT_FALSE(contourColour(clNavy, clWhite));
  EXPECT_FALSE(contourColour(clYellow, clBlack));
  ASSERT_TRUE(contourColour(clYellow, clWhite));
  ASSERT_TRUE(contourColour(clAqua, clWhite));
  const uint32_t contour = toRgb(*contourColour(clYellow, clWhite));
  EXPECT_EQ(contour & 0xFF, 0u) << "the shade of yellow keeps its hue";
  EXPECT_EQ((contour >> 16) & 0xFF, (contour >> 8) & 0xFF);
  EXPECT_LT((contour >> 8) & 0xFF, 0x80u);

  for (uint32_t colour : {clYellow, clRed}) {
    chart_.clearIt();
    chart_.setColor(colour);
    chart_.MoveTo(1, 5);
    chart_.DrawTo(9, 5);
    chart_.MarkAt(5, 8, 9);  // an outline triangle, the first AOI's symbol
    const QImage img = draw();
    const auto count = [&](uint32_t rgb, double x0, double y0, double x1, double y1) {
      int n = 0;
      for (int y = int(chart_.yToPixel(y1)); y <= int(chart_.yToPixel(y0)); ++y)
        for (int x = int(chart_.xToPixel(x0)); x <= int(chart_.xToPixel(x1)); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == rgb;
      return n;
    };
    const uint32_t own = toRgb(colour);
    EXPECT_GT(count(own, 2, 4.5, 8, 5.5), 100) << std::hex << colour << ": the line keeps its colour";
    EXPECT_GT(count(own, 4.7, 7.7, 5.3, 8.3), 5) << std::hex << colour << ": the mark keeps its colour";
    if (colour == clYellow) {
      EXPECT_GT(count(contour, 2, 4.5, 8, 5.5), 200) << "the line's contour on both sides";
      EXPECT_GT(count(contour, 4.7, 7.7, 5.3, 8.3), 10) << "the mark's contour";
    } else {
      EXPECT_EQ(count(own, 2, 4.5, 8, 5.5) + count(0xFFFFFF, 2, 4.5, 8, 5.5),
                (int(chart_.xToPixel(8)) - int(chart_.xToPixel(2)) + 1) *
                    (int(chart_.yToPixel(4.5)) - int(chart_.yToPixel(5.5)) + 1))
          << "red is drawn alone";
    }
  }
}

// The drawing of many items takes short cuts (lone vertical lines drawn only
// where no later one covers them, lone segments drawn together, marks copied
// onto the image, dense polylines thinned per pixel column); the picture must
// stay what drawing every item by itself gives.
class ChartShortCuts : public ChartDrawing {
 protected:
  static int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
  }
  QImage blank() const {
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
  }
  QImage rendered() const {
    QImage img = blank();
    QPainter p(&img);
    renderItems(chart_, p, 0, chart_.itemCount());
    return img;
  }
  QPointF px(double x, double y) const { return {chart_.xToPixel(x), chart_.yToPixel(y)}; }
};

TEST_F(ChartShortCuts, OverlappingVerticalLinesGiveThePictureOfEveryLineDrawn) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 11);
  const uint32_t colours[] = {clBlack, clRed, clBlue};
  // Records' F to Fm' lines of many AOIs at a few times, in three colours,
  // with slanted lines between them; some reach outside the plot.
  for (int k = 0; k < 600; ++k) {
    chart_.setColor(colours[k % 3 == 2 ? (k / 3) % 3 : 0]);
    const double x = 0.5 + (k % 23) * 0.41;
    chart_.Line(x, u(rng), x, u(rng));
    if (k % 17 == 0) chart_.Line(u(rng), u(rng), u(rng), u(rng));
  }
  QImage reference = blank();
  {
    QPainter p(&reference);
    const PlotArea a = chart_.plotArea();
    p.setClipRect(QRect(a.left, a.top, a.width, a.height));
    for (const ChartItem& it : chart_.items()) {
      p.setPen(QPen(QColor::fromRgb(toRgb(it.colour)), 0));
      p.drawLine(px(it.x1, it.y1), px(it.x2, it.y2));
    }
  }
  const QImage img = rendered();
  EXPECT_EQ(differing(img, reference), 0);
  EXPECT_GT(differing(img, blank()), 2000) << "the lines are there";
}

TEST_F(ChartShortCuts, MarksCopiedOntoTheImageLookAsDrawn) {
  // Every mark kind at pixel positions, over a line; drawn once onto an
  // image (copied) and once through a recording (drawn), then compared.
  chart_.SetRangeHiX(400);
  chart_.SetRangeHiY(300);
  chart_.setColor(clGreen);
  chart_.Line(0, 150, 400, 150);
  for (int kind = 0; kind < 42; ++kind) {
    // A pale colour's marks have their contour in the copy as well.
    chart_.setColor(kind % 3 == 0 ? clRed : kind % 3 == 1 ? clNavy : clYellow);
    const double x = chart_.pixelToX(40 + (kind % 14) * 22), y = chart_.pixelToY(60 + (kind / 14) * 60);
    chart_.MarkAt(x, y, kind);
    chart_.MarkAt(x + 1e-9, 150, kind);
  }
  QPicture picture;
  {
    QPainter p(&picture);
    renderItems(chart_, p, 0, chart_.itemCount());
  }
  QImage drawn = blank();
  {
    QPainter p(&drawn);
    p.drawPicture(0, 0, picture);
  }
  EXPECT_EQ(differing(rendered(), drawn), 0);
}

TEST_F(ChartShortCuts, ADensePolylineKeepsItsPixels) {
  // 20,000 samples of a noisy trace across 400 pixels.
  std::mt19937 rng(9);
  std::normal_distribution<double> noise(0, 0.4);
  chart_.setColor(clBlack);
  double y = 5;
  chart_.MoveTo(0, y);
  QPolygonF all{px(0, y)};
  for (int i = 1; i <= 20000; ++i) {
    y = std::clamp(y + noise(rng), 0.5, 9.5);
    chart_.DrawTo(i * 10.0 / 20000, y);
    all << px(i * 10.0 / 20000, y);
  }
  QImage reference = blank();
  {
    QPainter p(&reference);
    p.setPen(QPen(Qt::black, 0));
    p.drawPolyline(all);
  }
  const QImage img = rendered();
  const int inked = differing(reference, blank());
  ASSERT_GT(inked, 2000);
  EXPECT_LT(differing(img, reference), inked / 50) << "at most a few pixels at column edges";
}

}  // namespace
}  // namespace zovo
