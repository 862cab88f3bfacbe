// The chart store, chart views and countdown clocks.
#include <gtest/gtest.h>

#include <set>

#include "model/chart_store.h"
#include "model/chart_view.h"
#include "model/next_clock.h"

namespace zovo {
namespace {

using namespace colours;

// Notes what the chart asked its painter for.
struct RecordingPainter : ChartPainter {
  // Each chartShow call is kept as (full, firstItem), so a test can check whether the chart asked
  // for a whole repaint or only for the items from firstItem on.
  std::vector<std::pair<bool, size_t>> shows;
  void chartShow(bool full, size_t firstItem) override { shows.emplace_back(full, firstItem); }
};

TEST(ChartStore, RangesAndColours) {
  WinRChart c;
  c.SetRangeLoX(-1);
  c.SetRangeHiX(7);
  c.SetRangeLoY(2);
  c.SetRangeHiY(9);
  // GetRange maps 1, 2, 3 and 4 to low X, low Y, high X and high Y, and both 5 and 0 give 0.
  EXPECT_EQ((std::vector<double>{c.GetRange(1), c.GetRange(2), c.GetRange(3), c.GetRange(4), c.GetRange(5),
                                 c.GetRange(0)}),
            (std::vector<double>{-1, 2, 7, 9, 0, 0}));
  c.setColor(clRed);
  // Frame from (0,0) to (2,1) is expected to add four blue line items: left side up, top across,
  // right side down, bottom back to the corner it started from.
  c.Frame(0, 0, 2, 1, clBlue);
  EXPECT_EQ(c.getCol(4), clRed);
  ASSERT_EQ(c.itemCount(), 4u);
  const double sides[4][4] = {{0, 0, 0, 1}, {0, 1, 2, 1}, {2, 1, 2, 0}, {2, 0, 0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    const ChartItem& it = c.items()[i];
    EXPECT_EQ(it.colour, clBlue);
    EXPECT_EQ((std::vector<double>{it.x1, it.y1, it.x2, it.y2}),
              (std::vector<double>(sides[i], sides[i] + 4)));
  }
  EXPECT_EQ(c.getCol(1), clBlack);
  EXPECT_EQ(c.getCol(2), clWhite);
  EXPECT_EQ(c.getCol(9), 0u);
  EXPECT_EQ(toRgb(clOrange), 0xFF8000u);
}

TEST(ChartStore, DashesAreSkippedByTheExtremeSearches) {
  WinRChart c;
  EXPECT_EQ(c.FindmaxXItemReal().kind, ChartItemKind::None);
  c.MarkAt(-5, 1, 9);  // never the maximum: not above 1e-30
  EXPECT_EQ(c.FindmaxXItemReal().kind, ChartItemKind::None);
  c.Line(1, 1, 3, 1);
  c.MarkAtClass(2.5, 4, 12, 7);
  c.DrawDotted(0, 5, 40, 5);
  // The mark, line and class-7 mark make 3 items, so the dotted line from 0 to 40 accounts for 20
  // dashes of length 1, one every 2 units.
  ASSERT_EQ(c.itemCount(), 23u);
  // Dash 3 is item 6, spanning x 6 to 7. Dashes carry class 255.
  const ChartItem& dash3 = c.items()[3 + 3];
  EXPECT_EQ(dash3.cls, 255);
  EXPECT_EQ(dash3.x1, 6.0);
  EXPECT_EQ(dash3.x2, 7.0);
  // Although dashes reach x 40, the maximum search returns the line ending at 3, which shows that
  // class-255 items are skipped.
  const ChartItem maxItem = c.FindmaxXItemReal();
  EXPECT_EQ(maxItem.kind, ChartItemKind::Line);
  EXPECT_EQ(maxItem.x2, 3.0);
  // The mark at -5 that the maximum search passed over is still found by the minimum search.
  EXPECT_EQ(c.FindminXItemReal().x1, -5.0);
  EXPECT_EQ(c.items()[2].cls, 7);
  c.DrawshortDotted(0, 0, 40, 0);
  // DrawshortDotted gives dashes of length 0.25 rather than 1.
  EXPECT_EQ(c.LastItem()->x2 - c.LastItem()->x1, 0.25);
}

TEST(ChartStore, LayersAndClassesRemoveTheirItems) {
  WinRChart c;
  // Each pass adds two marks on its layer: one with class layer x 10 and one with class 0, so the
  // loop adds 8 items.
  for (int32_t layer : {1, 2, 1, 2}) {
    c.setLayer(layer);
    c.setClassDefault(static_cast<uint8_t>(layer * 10));
    c.MarkAt(layer, 0, 3);
    c.setClassDefault(0);
    c.MarkAt(layer, 1, 3);
  }
  // Only the two class-20 marks on layer 2 go, leaving 6. Removing layer 1 then drops its 4 items,
  // leaving the two class-0 marks of layer 2.
  c.RemoveItemsByLayerClass(2, 20);
  EXPECT_EQ(c.itemCount(), 6u);
  c.RemoveItemsByLayer(1);
  EXPECT_EQ(c.itemCount(), 2u);
  for (const ChartItem& i : c.items()) EXPECT_EQ(i.layer, 2);
  c.clearIt();
  EXPECT_EQ(c.LastItem(), nullptr);
}

TEST(ChartStore, PaintsOnlyNewItemsUntilTheLayoutChanges) {
  WinRChart c;
  RecordingPainter p;
  c.setPainter(&p);
  c.Line(0, 0, 1, 1);
  c.ShowNew();  // the first painting is whole
  c.Line(1, 1, 2, 2);
  c.DrawTo(3, 0);
  // DrawTo begins where the previous line ended, at (2,2).
  EXPECT_EQ(c.items()[2].x1, 2.0);  // DrawTo starts at the pen
  c.ShowNew();
  c.SetRangeHiX(50);
  c.Line(3, 0, 4, 4);
  c.ShowNew();
  c.RemoveItemsByLayer(0);
  c.ShowNew();
  using S = std::pair<bool, size_t>;
  // The second ShowNew paints from item 1, the first item added since the last painting. A range
  // change, and likewise a removal, forces the next painting to be whole from item 0.
  EXPECT_EQ(p.shows, (std::vector<S>{{true, 0}, {false, 1}, {true, 0}, {true, 0}}));
}

TEST(ChartStore, NearestItemInPixels) {
  WinRChart c;
  // With 5 pixels per x unit and 4 per y unit, (12,10) lies 2 x units, or 10 pixels, from the mark
  // at (10,10). (49,70) lies 1 unit, or 5 pixels, from the line x = 50.
  c.setViewSize(572, 452);  // a plot area of 500 x 400 pixels for 0..100
  c.MarkAt(10, 10, 3);
  c.Line(50, 0, 50, 100);
  double d = 0;
  EXPECT_EQ(c.FindNearestItem(12, 10, ChartItemKind::Mark, d), 0);
  EXPECT_NEAR(d, 10.0, 1e-9);
  EXPECT_EQ(c.FindNearestItem(49, 70, ChartItemKind::None, d), 1);
  EXPECT_NEAR(d, 5.0, 1e-9);
  // When no item of the requested kind exists, the result is index -1.
  EXPECT_EQ(c.FindNearestItem(0, 0, ChartItemKind::Text, d), -1);
  EXPECT_NEAR(c.pixelToX(c.xToPixel(33)), 33, 1e-9);
  EXPECT_NEAR(c.pixelToY(c.yToPixel(71)), 71, 1e-9);
}

TEST(ChartStore, ThirteenDistinctOutlineSymbols) {
  std::set<int> shapes;
  // Kinds 3, 6, ... 39 give 13 outline symbols, each with a different shape.
  for (int kind = 3; kind <= 39; kind += 3) {
    const MarkSymbol s = markSymbol(kind);
    EXPECT_FALSE(s.filled) << kind;
    shapes.insert(static_cast<int>(s.shape));
  }
  EXPECT_EQ(shapes.size(), 13u);
  EXPECT_TRUE(markSymbol(16).filled);
  EXPECT_EQ(markSymbol(16).shape, markSymbol(15).shape);
  // Kind 16 is the filled form of kind 15's shape, and kind 45 repeats kind 3's shape.
  EXPECT_EQ(markSymbol(45).shape, markSymbol(3).shape);
}

// ---- chart views -------------------------------------------------------------------

class ChartViewTest : public ::testing::Test {
 protected:
  std::unique_ptr<RingMess> series(const char* name, double interval = 1.0) {
    // The last argument is the sample interval in seconds, so with 100 the samples appended after
    // start fall at 100, 200, ... seconds.
    return std::make_unique<RingMess>(name, 0, 0, 1, "", interval);
  }
  WinRChart chart_;
  RecordingPainter painter_;
};

TEST_F(ChartViewTest, AddModelChoosesMarksAndStopsAtFifteen) {
  auto p = series("p");
  std::vector<std::unique_ptr<RingMess>> more;
  ChartView v(chart_, 0, 100, 500, p.get(), nullptr, "t", "v");
  EXPECT_EQ(v.count(), 0);  // no first series
  const uint32_t cols[] = {clRed, clMaroon, clGreen, clOrange, clLime, clFuchsia, clAqua, systemColour(29), clBlue};
  const uint8_t marks[] = {15, 16, 25, 24, 25, 8, 36, 24, 6};
  for (size_t i = 0; i < std::size(cols); ++i) {
    more.push_back(series("s"));
    v.addModel(more.back().get(), cols[i]);
    // entry(count()) is the entry just added, whose mark depends on the colour passed to addModel.
    EXPECT_EQ(v.entry(v.count()).mark, marks[i]) << i;
  }
  while (v.count() < 15) {
    more.push_back(series("s"));
    v.addModel(more.back().get(), clBlack);
  }
  more.push_back(series("sixteenth"));
  v.addModel(more.back().get(), clRed);
  // The sixteenth series is refused: the count stays at 15 and no dependency on it is registered.
  // getShownModels still lists 16 series, the primary plus 15 entries.
  EXPECT_EQ(v.count(), 15);
  EXPECT_FALSE(Dependencies().isActive(more.back().get()));
  EXPECT_EQ(v.getShownModels().size(), 16u);
  EXPECT_EQ(v.getModel(16), nullptr);
  EXPECT_EQ(v.entry(0).mark, 15);
}

TEST_F(ChartViewTest, DataInitOfThePrimaryStartsAFreshChart) {
  auto p = series("p"), other = series("other");
  ChartView v(chart_, 0, 50, 500, p.get(), other.get(), "Yield", "view");
  chart_.setPainter(&painter_);
  other->start("01.01.10", "10:00:00");
  // Starting the second series passes over the chart entirely. Only the primary series' start
  // resets ranges, title and grid.
  EXPECT_TRUE(painter_.shows.empty());  // not the primary series: nothing
  EXPECT_EQ(chart_.title(), "");

  p->start("01.01.10", "12:34:56");
  EXPECT_EQ(chart_.title(), "Yield   01JAN2010  12:34:56");
  EXPECT_EQ(chart_.RangeHiX(), 500);
  EXPECT_EQ(chart_.RangeHiY(), 50);
  EXPECT_TRUE(chart_.gridOn());
  EXPECT_EQ(chart_.gridDx(), 50);
  // The grid steps are a tenth of the window width (500) and of the high Y (50).
  EXPECT_EQ(chart_.gridDy(), 5);
  EXPECT_EQ(painter_.shows.size(), 1u);
}

TEST_F(ChartViewTest, ScrollingPagesAtThePageWidth) {
  auto p = series("p", 100.0);
  ChartView v(chart_, -1, 10, 500, p.get(), nullptr, "t", "v");
  p->start("01.01.10", "10:00:00");
  for (int i = 0; i < 5; ++i) p->append(i);
  // Start sets a point at time 0, and five appends reach 500 s, still within the first 500 s page.
  EXPECT_EQ(v.page(), 1);
  EXPECT_EQ(chart_.RangeHiX(), 500);
  p->append(5);  // time 600 s
  // The sample at 600 s lies beyond the page, so the x range advances one page width while low Y
  // stays at -1.
  EXPECT_EQ(v.page(), 2);
  EXPECT_EQ(chart_.RangeLoX(), 500);
  EXPECT_EQ(chart_.RangeHiX(), 1000);
  EXPECT_EQ(chart_.RangeLoY(), -1);
  // The pen moved to the first point, every later point drew one line.
  EXPECT_EQ(chart_.itemCount(), 6u);
  EXPECT_EQ(chart_.LastItem()->x2, 600.0);
  EXPECT_EQ(chart_.LastItem()->y2, 5.0);
}

TEST_F(ChartViewTest, OnlyThePrimaryOrEntryOneRedrawsAndFrozenHoldsBack) {
  auto p = series("p"), e1 = series("e1"), e2 = series("e2");
  ChartView v(chart_, 0, 10, 500, p.get(), e1.get(), "t", "v");
  v.addModel(e2.get(), clRed);
  for (RingMess* s : {p.get(), e1.get(), e2.get()}) {
    s->start("01.01.10", "10:00:00");
    s->append(1);
    s->append(2);
  }
  const size_t drawn = chart_.itemCount();
  EXPECT_EQ(drawn, 6u);  // two lines per series (from the start point)
  chart_.setPainter(&painter_);
  // e2 was added with addModel rather than given to the constructor, so its redraw request is
  // ignored.
  e2->changed(TAspect::REDRAW);
  EXPECT_TRUE(painter_.shows.empty());
  e1->changed(TAspect::REDRAW);
  EXPECT_EQ(chart_.itemCount(), drawn);  // cleared and drawn again
  EXPECT_EQ(painter_.shows.size(), 1u);
  v.frozen = true;
  // While frozen, neither the append nor the redraw request paints anything.
  p->append(3);
  p->changed(TAspect::REDRAW);
  EXPECT_EQ(painter_.shows.size(), 1u);
  v.frozen = false;
  v.showNewOnly = true;
  p->append(4);
  // The sample held back while frozen is drawn along with the new one, painted as new items from
  // index drawn, in the primary series' black.
  EXPECT_EQ(chart_.itemCount(), drawn + 2);  // both new samples of p
  EXPECT_EQ(painter_.shows.back(), (std::pair<bool, size_t>{false, drawn}));
  EXPECT_EQ(chart_.items()[drawn].colour, clBlack);
}

TEST_F(ChartViewTest, WithoutScrollingDrawsUpToTheWindowEnd) {
  auto p = series("p", 100.0);
  ChartView v(chart_, 0, 10, 250, p.get(), nullptr, "t", "v");
  v.scrolling = false;
  p->start("01.01.10", "10:00:00");
  for (int i = 1; i <= 5; ++i) p->append(i);
  // Samples at 0, 100, ... 500 s: lines reach the first point beyond 250 s.
  EXPECT_EQ(chart_.itemCount(), 3u);
  EXPECT_EQ(chart_.LastItem()->x2, 300.0);
  EXPECT_EQ(v.page(), 1);
}

TEST_F(ChartViewTest, WindowMeansAndErrors) {
  auto p = series("p");
  auto s = std::make_unique<RingMess>("s", 0, 1000, 2, "", 1.0);
  ChartView v(chart_, 0, 10, 500, p.get(), s.get(), "t", "v");
  p->start("01.01.10", "10:00:00");
  s->start("01.01.10", "10:00:00");
  for (int32_t raw : {10, 20, 30, 40, 50}) {
    p->append(raw);
    s->append(raw);
  }
  chart_.SetRangeLoX(2.0);
  int32_t n = 0;
  double err = 0;
  // From index 2 while below the last index: 20, 30, 40.
  EXPECT_EQ(v.windowMeanOf(1, true, n, err), 1000 + 2 * 30);
  EXPECT_EQ(n, 3);
  // S = 200; 2 sqrt(200 / sqrt 2) / sqrt 3 = 13.73 -> 14 raw -> 28
  EXPECT_EQ(err, 28.0);
  chart_.SetRangeLoX(4.0);
  // From index 4 only raw 40 is averaged, and the result is that raw value with no error.
  EXPECT_EQ(v.windowMeanOf(1, true, n, err), 40.0);  // one sample: unscaled
  EXPECT_EQ(err, 0.0);
  const size_t before = chart_.itemCount();
  v.drawMeans();
  ASSERT_EQ(chart_.itemCount(), before + 2);
  EXPECT_EQ(chart_.LastItem()->x1, 4.0);
  // drawMeans adds two items, the last spanning from the window start 4 to 4 + 500.
  EXPECT_EQ(chart_.LastItem()->x2, 504.0);
}

TEST_F(ChartViewTest, FitToDataStopsPagingAndFitsTheRange) {
  auto p = series("p", 10.0);
  ChartView v(chart_, 0, 10, 500, p.get(), nullptr, "t", "v");
  p->start("01.01.10", "10:00:00");
  for (int i = 0; i < 7; ++i) p->append(i);
  // Seven samples 10 s apart end at 70 s, so the x range, high X and page width all become 70.
  v.fitToData();
  EXPECT_FALSE(v.scrolling);
  EXPECT_EQ(v.xHigh(), 70.0);
  EXPECT_EQ(chart_.RangeHiX(), 70.0);
  EXPECT_EQ(v.pageWidth(), 70.0);
}

TEST_F(ChartViewTest, ADestroyedSeriesIsDropped) {
  auto p = series("p"), s = series("s");
  ChartView v(chart_, 0, 10, 500, p.get(), s.get(), "t", "v");
  // Destroying the second series removes it from the view: getModel(1) gives null, and later
  // drawing lists only the primary series.
  s.reset();
  EXPECT_EQ(v.getModel(1), nullptr);
  p->start("01.01.10", "10:00:00");
  p->append(1);
  EXPECT_EQ(v.getShownModels().size(), 1u);
}

// ---- countdown clocks --------------------------------------------------------------

TEST(NextClock, CountsDownOncePerSecondAndStopsAtZero) {
  FakeClock clock;
  PlainLabel a, b, c;
  TnextClock3 next(a, b, c, clock);
  next.start(125);
  next.aktualisieren();
  // No whole second has passed since start, so no label is written yet.
  EXPECT_EQ(a.text(), "");  // no new second yet
  clock.advanceMs(1000);
  next.aktualisieren();
  // 125 - 1 s = 124 s, shown as 2:04.
  EXPECT_EQ(a.text(), "2:04");
  EXPECT_EQ(c.text(), "2:04");
  // The wall clock jumps back 20 hours, yet the countdown still follows elapsed time: 1 + 65.4 =
  // 66.4 s gives runtime 66 and 125 - 66 = 59 s left.
  clock.setWall(FakeClock::defaultWallStart() - std::chrono::hours(20));  // the wall clock jumps
  clock.advanceMs(65'400);
  next.aktualisieren();
  EXPECT_EQ(b.text(), "0:59");
  EXPECT_EQ(next.runtime(), 66);
  clock.advanceMs(58'000);
  next.aktualisieren();
  EXPECT_EQ(a.text(), "0:01");
  EXPECT_FALSE(next.stopped());
  clock.advanceMs(1000);
  next.aktualisieren();
  // At 125.4 s elapsed the countdown stops, and all three labels show 0:00.
  EXPECT_TRUE(next.stopped());
  EXPECT_EQ(a.text(), "0:00");
  EXPECT_EQ(b.text(), "0:00");
  EXPECT_EQ(c.text(), "0:00");
}

}  // namespace
}  // namespace zovo
