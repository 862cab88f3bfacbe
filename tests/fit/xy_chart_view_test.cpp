// Plotting series against the PAR series.
#include "fit/xy_chart_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/program_state.h"

namespace zovo {
namespace {

class XYChartViewTest : public ::testing::Test {
 protected:
  XYChartViewTest() {
    par_->start("05.03.12", "10:00:00");
    yield_->start("05.03.12", "10:00:00");
  }
  // One light-curve step: the PAR first, then the yield, at time t.
  void step(double t, int32_t parRaw, int32_t yieldRaw) {
    par_->appendAt(parRaw, t);
    yield_->appendAt(yieldRaw, t);
  }
  std::vector<ChartItem> lines() const {
    std::vector<ChartItem> out;
    for (const ChartItem& i : chart_.items())
      if (i.kind == ChartItemKind::Line) out.push_back(i);
    return out;
  }

  WinRChart chart_;
  std::unique_ptr<CollMess> par_ = std::make_unique<CollMess>("PAR", 0, 0, 1, "");
  std::unique_ptr<CollMess> yield_ = std::make_unique<CollMess>("Yield_1", 0, 0, 0.001, "");
};

TEST_F(XYChartViewTest, CountsThePointsOverWhichTheXSeriesRises) {
  const struct {
    std::vector<int32_t> par;
    int32_t pointCount;
    size_t lines;
  } cases[] = {
      {{5, 10, 20, 20, 30}, 3, 3},  // readings 10, 20, 20, 30 at the times of samples 1..4
      {{0, 0, 20, 30}, 3, 3},       // a curve that begins without light, as the default one
      {{0, 20, 0, 30}, 2, 2},       // a reading of 0 after one above it ends the rise
      {{5, 10, 20, 30}, 3, 3},      // rising to the last sample
  };
  for (const auto& c : cases) {
    ProgramStateScope scope;  // each case with a registry of its own
    WinRChart chart;
    CollMess par("PAR", 0, 0, 1, ""), yield("Yield", 0, 0, 0.001, "");
    par.start("05.03.12", "10:00:00");
    yield.start("05.03.12", "10:00:00");
    XYChartView view(chart, 0, 1, 1000, &par, &yield, "Yield", "xy");
    view.frozen = true;  // draw once, below
    for (size_t i = 0; i < c.par.size(); ++i) {
      par.appendAt(c.par[i], double(i + 1));
      yield.appendAt(500, double(i + 1));
    }
    view.drawAll();
    EXPECT_EQ(view.PointCount(), c.pointCount) << c.par.size();
    size_t n = 0;
    for (const ChartItem& i : chart.items()) n += i.kind == ChartItemKind::Line;
    EXPECT_EQ(n, c.lines);
  }
}

TEST_F(XYChartViewTest, DrawsIncrementallyAgainstPar) {
  XYChartView view(chart_, 0, 1, 1000, par_.get(), yield_.get(), "Yield", "xy");
  view.marksOn = true;
  view.drawAll();  // nothing recorded yet: nothing drawn
  EXPECT_EQ(chart_.itemCount(), 0u);

  step(1, 100, 700);
  step(2, 200, 600);
  step(3, 400, 500);
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[0].x1, 100);
  EXPECT_DOUBLE_EQ(lines()[0].y1, 0.7);
  EXPECT_EQ(lines()[1].x2, 400);
  EXPECT_DOUBLE_EQ(lines()[1].y2, 0.5);

  const size_t before = chart_.itemCount();
  view.drawAll();  // no new data: nothing new
  EXPECT_EQ(chart_.itemCount(), before);

  step(4, 800, 300);  // continues from the last point drawn
  ASSERT_EQ(lines().size(), 3u);
  EXPECT_EQ(lines()[2].x1, 400);
  EXPECT_EQ(lines()[2].x2, 800);
  EXPECT_DOUBLE_EQ(lines()[2].y2, 0.3);
  size_t marks = 0;
  for (const ChartItem& i : chart_.items()) marks += i.kind == ChartItemKind::Mark;
  EXPECT_EQ(marks, 4u);
}

TEST_F(XYChartViewTest, HugeValuesAreDrawnAt1e36) {
  CollMess huge("ETR", 0, 0, 1e31, "");
  huge.start("05.03.12", "10:00:00");
  XYChartView view(chart_, 0, 1, 1000, par_.get(), &huge, "ETR", "xy");
  par_->appendAt(100, 1);
  huge.appendAt(1000000, 1);
  par_->appendAt(200, 2);
  huge.appendAt(1, 2);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].y1, 1e36);
  EXPECT_EQ(lines()[0].y2, 1e31);
}

}  // namespace
}  // namespace zovo
