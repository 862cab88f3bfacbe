// Drawing the chart store offscreen.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

}  // namespace
}  // namespace zovo
