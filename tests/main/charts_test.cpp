// The charts and the report grid of the main window, as chart items and grid
// cells (no drawing).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "charts_fixture.h"
#include "main/record_road.h"

namespace zovo {
namespace {

using test::ChartsFixture;

TEST(CurveSymbol, ThirteenShapesThenTheSequenceRepeats) {
  const int expected[13] = {9, 12, 24, 15, 3, 18, 21, 6, 27, 30, 33, 36, 39};
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(curveSymbol(i), expected[i]) << i;
    EXPECT_EQ(curveSymbol(i + 13), expected[i]) << i + 13;
  }
  // Thirteen different outline shapes.
  std::set<MarkShape> shapes;
  for (int i = 0; i < 13; ++i) shapes.insert(markSymbol(curveSymbol(i)).shape);
  EXPECT_EQ(shapes.size(), 13u);
}

TEST(GridSpacing, TenthPowersOverFiveInWholeMinutesAbove60) {
  const std::pair<double, double> cases[] = {
      {600, 180},    // 10^3 / 5 = 200, then whole minutes
      {60, 20},      // 10^2 / 5
      {10, 2},       // 10^1 / 5
      {3600, 1980},  // 10^4 / 5 = 2000 -> 33 minutes
      {250, 20},     // log10 250 = 2.4 -> 10^2 / 5
  };
  for (auto [w, dx] : cases) EXPECT_DOUBLE_EQ(gridSpacingFor(w), dx) << w;
}

class Charts : public ChartsFixture {};

TEST_F(Charts, AutoscaleWithoutLiveTraceRoundsTheLastRecordTimeUpToTens) {
  addCircle(100, 100);
  const std::pair<int, double> cases[] = {{55, 60}, {61, 70}, {65, 70}, {0, 60}, {124, 130}};
  for (auto [t, hi] : cases) {
    set().newSet(&program_->recordHeader(), TsetTyp::OnlineSet, false);
    program_->recordHeader().set_Date("05.03.24");
    program_->recordHeader().set_time("10:00:00");
    addRecord(0);
    if (t > 0) addRecord(t);
    charts().autoscaleQuench();
    EXPECT_DOUBLE_EQ(quench().RangeLoX(), 0) << t;
    EXPECT_DOUBLE_EQ(quench().RangeHiX(), hi) << t;
  }
  // y: 1.02 times the largest value, at least 1.02.
  EXPECT_DOUBLE_EQ(quench().RangeHiY(), 1.02);
  program_->recordHeader().Fm.fill(1.0);  // Fm' 2.0 / 1.0
  charts().kineticsCheck("Fm'").setChecked(true);
  charts().autoscaleQuench();
  EXPECT_DOUBLE_EQ(quench().RangeHiY(), 2.04);
  EXPECT_EQ(quench().gridDx(), gridSpacingFor(130));
}

TEST_F(Charts, ZoomingOutIsUndoneWhenTheDataWouldFillLessThanATwentieth) {
  // An empty chart: always undone.
  quench().SetRangeHiX(100);
  charts().xScaleQuench(false);
  EXPECT_DOUBLE_EQ(quench().RangeHiX(), 100);
  // Up halves; the grid follows.
  charts().xScaleQuench(true);
  EXPECT_DOUBLE_EQ(quench().RangeHiX(), 50);
  EXPECT_DOUBLE_EQ(quench().gridDx(), gridSpacingFor(50));
  // Data reaching 30 s: 100 and 200 are kept (30 x 20 = 600), 800 is undone.
  addCircle(100, 100);
  addRecord(0);
  addRecord(30);
  charts().updateQuenchChart({}, true);
  charts().xScaleQuench(false);
  EXPECT_DOUBLE_EQ(quench().RangeHiX(), 100);
  charts().xScaleQuench(false);
  charts().xScaleQuench(false);
  EXPECT_DOUBLE_EQ(quench().RangeHiX(), 400);
  charts().xScaleQuench(false);
  EXPECT_DOUBLE_EQ(quench().RangeHiX(), 400) << "800 > 20 x 30: undone";
}

TEST_F(Charts, KineticsChartMarksEveryRecordAndDrawsLinesFromTheSecond) {
  addCircle(100, 100);
  addCircle(200, 200);
  // AOIs without records: an empty chart, even with a running live trace.
  program_->liveSeries().Ft(1).start("05.03.24", "10:00:00");
  program_->liveSeries().Ft(1).append(3000);
  charts().updateQuenchChart("Set 1", true);
  EXPECT_EQ(quench().itemCount(), 0u);
  EXPECT_EQ(quench().title(), "Set 1");
  program_->liveSeries().Ft(1).clearData();

  addRecord(0, 0.8);
  charts().updateQuenchChart({}, true);
  auto marks = itemsOf(quench(), ChartItemKind::Mark);
  ASSERT_EQ(marks.size(), 2u) << "the first record: one mark per AOI, no line";
  EXPECT_TRUE(itemsOf(quench(), ChartItemKind::Line).empty());
  EXPECT_EQ(marks[0].mark, curveSymbol(0));
  EXPECT_EQ(marks[1].mark, curveSymbol(1));
  EXPECT_EQ(marks[0].cls, 5) << "Y(II)";
  EXPECT_EQ(marks[0].colour, colours::clYellow);

  addRecord(20, 0.6);
  addRecord(40, 0.4);
  charts().updateQuenchChart({}, true);
  marks = itemsOf(quench(), ChartItemKind::Mark);
  auto lines = itemsOf(quench(), ChartItemKind::Line);
  ASSERT_EQ(marks.size(), 6u);
  ASSERT_EQ(lines.size(), 2u) << "one line per AOI: from record 2 to record 3";
  EXPECT_DOUBLE_EQ(lines[0].x1, 20);
  EXPECT_DOUBLE_EQ(lines[0].y1, 0.6);
  EXPECT_DOUBLE_EQ(lines[0].x2, 40);
  EXPECT_DOUBLE_EQ(lines[0].y2, 0.4);

  // Only the selected AOIs are drawn.
  program_->aoiCurveList().setSelected(1, false);
  charts().updateQuenchChart({}, true);
  EXPECT_EQ(itemsOf(quench(), ChartItemKind::Mark).size(), 3u);
}

TEST_F(Charts, TheIncrementalRedrawAddsOnlyTheNewRecords) {
  addCircle(100, 100);
  addRecord(0);
  addRecord(10);
  charts().updateQuenchChart({}, true);
  const size_t before = quench().itemCount();
  const int partial = quench().partialPaints();
  addRecord(20, 0.3);
  charts().updateQuenchChart({}, false);
  ASSERT_EQ(quench().itemCount(), before + 2) << "one line and one mark";
  const ChartItem& line = quench().items()[before];
  EXPECT_EQ(line.kind, ChartItemKind::Line);
  EXPECT_DOUBLE_EQ(line.x1, 10);
  EXPECT_DOUBLE_EQ(line.x2, 20);
  EXPECT_DOUBLE_EQ(line.y2, 0.3);
  EXPECT_EQ(quench().partialPaints(), partial + 1);
  EXPECT_EQ(charts().traceState(0).records, 3);
}

TEST_F(Charts, TheLiveTraceIsNormalisedByTheLargestFmAndSkipsEmptySamples) {
  addCircle(100, 100);
  RingMess& ft = program_->liveSeries().Ft(1);
  ft.start("05.03.24", "10:00:00");
  for (int raw : {3072, 2048, 3072, 3584}) ft.append(raw);
  addRecord(0);
  program_->recordHeader().Fm.fill(0);
  program_->recordHeader().Fm[0] = 2.5;
  quench().SetRangeHiX(100);  // a = round(100 / 400 / 0.5 / 2) = 0: every sample
  charts().updateQuenchChart({}, true);
  std::vector<ChartItem> trace;
  for (const ChartItem& i : quench().items())
    if (i.kind == ChartItemKind::Line && i.colour == colours::clBlack) trace.push_back(i);
  // Samples 1, 3 and 4 (sample 2 holds no signal): 2.5 V, 2.5 V, 3.75 V over 2.5.
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_DOUBLE_EQ(trace[0].x2, 0.5);
  EXPECT_DOUBLE_EQ(trace[0].y2, 1.0);
  EXPECT_DOUBLE_EQ(trace[1].x2, 1.5);
  EXPECT_DOUBLE_EQ(trace[2].x2, 2.0);
  EXPECT_DOUBLE_EQ(trace[2].y2, 1.5);
  // The next refresh continues from the last sample.
  ft.append(3072);
  charts().updateQuenchChart({}, false);
  const ChartItem& next = quench().items().back();
  EXPECT_DOUBLE_EQ(next.x1, 2.0);
  EXPECT_DOUBLE_EQ(next.x2, 2.5);
}

TEST_F(Charts, TheReportGridHasItsColumnsInNaturalOrderForTheSelectedAois) {
  addCircle(100, 100);
  addCircle(200, 200);
  addCircle(300, 300);
  program_->aoiCurveList().setSelected(1, false);
  addRecord(0);
  addRecord(10);
  for (Toggle& t : charts().reportChecks) t.setChecked(false);
  // Ticked in reverse order: the columns still follow the items' order.
  charts().reportChecks[3].setChecked(true);  // Y(II)
  charts().reportChecks[0].setChecked(true);  // F
  const StringGrid& g = charts().reportGrid();
  std::vector<std::string> head;
  for (int c = 0; c < g.colCount(); ++c) head.push_back(g.cell(c, 0));
  EXPECT_EQ(head, (std::vector<std::string>{"Date", "Time", "No.", "PAR", "F1", "F3", "Y(II)1", "Y(II)3"}));
  EXPECT_EQ(g.rowCount(), 3);
  EXPECT_EQ(g.cell(6, 2), "0.500");
  EXPECT_TRUE(charts().exportReport.enabled());

  charts().updateReportGrid(true);  // "export all": F to ETR without Fo'
  std::vector<std::string> all;
  for (int c = 4; c < g.colCount(); c += 2) all.push_back(g.cell(c, 0));
  EXPECT_EQ(all, (std::vector<std::string>{"F1", "Fm'1", "Y(II)1", "Y(NPQ)1", "Y(NO)1", "NPQ1", "qN1", "qP1",
                                           "qL1", "ETR1"}));
}

TEST_F(Charts, ReadoutNamesTheRecordAndTheValuesAtAMark) {
  addCircle(100, 100);
  addRecord(0, 0.25);
  addRecord(20, 0.5);
  charts().updateQuenchChart({}, true);
  WinRChart& c = quench();
  MainCharts::Readout r = charts().readout(c, 20, 0.5, true);
  EXPECT_EQ(r.hint, "No:2  Y:0.500 ");
  EXPECT_FALSE(r.x.empty());
  r = charts().readout(c, 20, 0.5, false);
  EXPECT_TRUE(r.x.empty() && r.y.empty() && r.hint.empty());
}

TEST_F(Charts, TheFirstLightCurveMarkCarriesNoClassAndGetsNoRecordNumber) {
  program_->recordHeader().Typ = RecordTyp::LC;
  addCircle(100, 100);
  addRecord(0, 0.75, 0);
  charts().updateLightChartYield();
  WinRChart& y = program_->yieldChart();
  ASSERT_EQ(itemsOf(y, ChartItemKind::Mark).size(), 1u);
  // Without counted items there is no "No:" (it would divide by 0).
  EXPECT_EQ(charts().readout(y, 0, 0.75, true).hint, "");
  addRecord(10, 0.5, 200);
  charts().updateLightChartYield();
  // Only the second mark counts: record "1" of the counted ones.
  EXPECT_EQ(charts().readout(y, 200, 0.5, true).hint, "No:1  Y:0.500 ");
}

TEST_F(Charts, ARightClickSetsAMarkerThatTheReadoutNames) {
  addCircle(100, 100);
  addRecord(0);
  addRecord(30);
  charts().questions.markerText = [](std::string& t) {
    t = "light on";
    return true;
  };
  charts().quenchMouseDown(12.0, false);
  ASSERT_EQ(set().MarkCount(), 1);
  auto marker = itemsOf(quench(), ChartItemKind::Line, 1);
  ASSERT_EQ(marker.size(), 1u);
  EXPECT_EQ(marker[0].colour, colours::clRed);
  EXPECT_DOUBLE_EQ(marker[0].x1, 12.0);
  EXPECT_EQ(charts().readout(quench(), 12.0, 0.7, true).hint, "light on");
  charts().undoMarker();
  EXPECT_EQ(set().MarkCount(), 0);
  EXPECT_TRUE(itemsOf(quench(), ChartItemKind::Line, 1).empty());
  // Cancelled: nothing.
  charts().questions.markerText = [](std::string&) { return false; };
  charts().quenchMouseDown(5.0, false);
  EXPECT_EQ(set().MarkCount(), 0);
}

TEST_F(Charts, TheLeftButtonHoldsTheLiveRedrawOnlyWhileItIsDown) {
  charts().quenchMouseDown(1.0, true);
  EXPECT_TRUE(charts().QuenchChartFrozen);
  // A click comes before the release, as the window sends them.
  charts().quenchClick();
  charts().quenchMouseUp(true);
  EXPECT_FALSE(charts().QuenchChartFrozen);
  charts().quenchMouseDown(1.0, true);
  charts().autoscaleQuench();
  EXPECT_FALSE(charts().QuenchChartFrozen);
}

TEST_F(Charts, TheZoomWindowZoomsRightAndReturnsLeftButNotWhileARecordIsMade) {
  addCircle(100, 100);
  addRecord(0);
  addRecord(30);
  charts().autoscaleQuench();
  const double lo = quench().RangeLoX(), hi = quench().RangeHiX(), hiY = quench().RangeHiY();
  // Dragged right: the rectangle's ranges, whichever way y went.
  charts().quenchZoomWindow(10, 0.8, 20, 0.2);
  EXPECT_DOUBLE_EQ(quench().RangeLoX(), 10);
  EXPECT_DOUBLE_EQ(quench().RangeHiX(), 20);
  EXPECT_DOUBLE_EQ(quench().RangeLoY(), 0.2);
  EXPECT_DOUBLE_EQ(quench().RangeHiY(), 0.8);
  charts().quenchZoomWindow(12, 0.3, 14, 0.6);
  EXPECT_DOUBLE_EQ(quench().RangeHiX(), 14);
  // Dragged left: back to the ranges before the first zoom; again: nothing.
  charts().quenchZoomWindow(14, 0.3, 12, 0.6);
  EXPECT_DOUBLE_EQ(quench().RangeLoX(), lo);
  EXPECT_DOUBLE_EQ(quench().RangeHiX(), hi);
  EXPECT_DOUBLE_EQ(quench().RangeHiY(), hiY);
  charts().quenchZoomWindow(14, 0.3, 12, 0.6);
  EXPECT_DOUBLE_EQ(quench().RangeHiX(), hi);
  // The record road switches the mouse action off while it works.
  RecordViews& road = program_->recordRoad().views();
  road.chartZoomMode(false);
  charts().quenchZoomWindow(10, 0.8, 20, 0.2);
  EXPECT_DOUBLE_EQ(quench().RangeHiX(), hi);
  road.chartZoomMode(true);
  charts().quenchZoomWindow(10, 0.8, 20, 0.2);
  EXPECT_DOUBLE_EQ(quench().RangeHiX(), 20);
}

TEST_F(Charts, LightCurveAutoscaleAndModes) {
  program_->recordHeader().Typ = RecordTyp::LC;
  addCircle(100, 100);
  addRecord(0, 0.8, 0);
  addRecord(10, 0.6, 250);
  charts().autoscaleLight();
  EXPECT_DOUBLE_EQ(program_->yieldChart().RangeHiX(), 300);
  EXPECT_DOUBLE_EQ(program_->etrChart().RangeHiX(), 300);
  // ETR = 250 x 0.6 x 0.42 = 63: above 50, to the next multiple of 50.
  EXPECT_DOUBLE_EQ(program_->etrChart().RangeHiY(), 100);
  charts().lightMode.setIndex(1);
  EXPECT_FALSE(charts().yieldChartShown.visible());
  EXPECT_TRUE(charts().etrChartShown.visible());
  EXPECT_FALSE(charts().lightCheckGroup.enabled());
  auto marks = itemsOf(program_->etrChart(), ChartItemKind::Mark);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_NEAR(marks[1].y1, 63.0, 1e-9);
  EXPECT_EQ(marks[1].colour, colours::clRed);
  charts().lightMode.setIndex(0);
  EXPECT_TRUE(charts().lightCheckGroup.enabled());
  EXPECT_DOUBLE_EQ(program_->yieldChart().RangeHiY(), 1.02);
}

// A record whose AOI has no value (NaN) leaves a gap in that AOI's curves: no
// mark, no line to it or from it, in the full and in the incremental
// redraw; the read-out still names the record it points at.
TEST_F(Charts, ARecordWithoutAValueLeavesAGapInItsCurves) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  addCircle(100, 100);
  addCircle(200, 200);
  addRecord(0, 0.8);
  addRecord(10, 0.6);
  addRecord(20, 0.5).data.Yield[0] = none;
  charts().updateQuenchChart({}, true);
  addRecord(30, 0.4);
  addRecord(40, 0.3).data.Yield[0] = none;
  addRecord(50, 0.2);
  charts().updateQuenchChart({}, false);
  const auto finite = [](const ChartItem& i) {
    return std::isfinite(i.x1) && std::isfinite(i.y1) && std::isfinite(i.x2) && std::isfinite(i.y2);
  };
  for (const ChartItem& i : quench().items()) EXPECT_TRUE(finite(i)) << i.x1 << " " << i.y1;
  // AOI 1 has records 1, 2, 4 and 6, AOI 2 all six.
  EXPECT_EQ(itemsOf(quench(), ChartItemKind::Mark).size(), 10u);
  std::vector<std::pair<double, double>> lines;
  for (const ChartItem& l : itemsOf(quench(), ChartItemKind::Line)) lines.emplace_back(l.x1, l.x2);
  // AOI 1: no line at all (each record beside a gap); AOI 2: 2-3 (full),
  // then 3-4, 4-5, 5-6 (incremental).
  EXPECT_EQ(lines, (std::vector<std::pair<double, double>>{{10, 20}, {20, 30}, {30, 40}, {40, 50}}));
  charts().updateQuenchChart({}, true);
  EXPECT_EQ(itemsOf(quench(), ChartItemKind::Line).size(), 4u) << "the full redraw draws the same";
  EXPECT_EQ(charts().readout(quench(), 50, 0.2, true).hint, "No:6  Y:0.200 Y:0.200 ");

  // The light-curve charts: no item of a value that is not there.
  program_->recordHeader().Typ = RecordTyp::LC;
  for (int k = 1; k <= set().Anzahl(); ++k) set().record(k)->data.PAR = 100 * k;
  charts().updateLightCharts();
  for (const WinRChart* c : {&program_->yieldChart(), &program_->etrChart()}) {
    for (const ChartItem& i : c->items()) EXPECT_TRUE(finite(i)) << i.x1 << " " << i.y1;
    EXPECT_EQ(itemsOf(*c, ChartItemKind::Mark).size(), 10u);
  }
}

// A record made whose AOI lacks values is told once the record's step is
// over (posted), and again only when the AOIs' reasons change.
TEST_F(Charts, ARecordMadeWithAnAoiWithoutValueIsToldOnce) {
  addRect(100, 100, 200, 200);
  program_->recordHeader().FoFrame = test::uniformFrame(200);
  program_->recordHeader().FmFrame = test::uniformFrame(900);
  const auto made = [this](int f, int fmp) {
    auto r = std::make_unique<TVideoFldat>();
    r->Date = "05.03.24";
    r->Time = "10:00:0" + std::to_string(set().Anzahl());
    r->data.FoStrFrame = test::uniformWorkingFrame(f);
    r->data.FmStrFrame = test::uniformWorkingFrame(fmp);
    set().append(std::move(r));
    program_->events().recordAppended(set().Anzahl());
    const size_t before = dialogs_.shown.size();
    runPosted();
    return dialogs_.texts().size() > before ? dialogs_.shown.back().text : std::string();
  };
  EXPECT_EQ(made(200, 900), "");
  EXPECT_EQ(made(400, 1023), "AOI 1 has no value but F in record 2: its Fm' is saturated.");
  EXPECT_EQ(dialogs_.shown.back().type, MsgType::Warning);
  EXPECT_EQ(made(400, 1023), "") << "the same reason again";
  EXPECT_EQ(made(400, 800), "");
  EXPECT_EQ(made(400, 1023), "AOI 1 has no value but F in record 5: its Fm' is saturated.");
}

TEST_F(Charts, AChangeOfTheAoiListRedrawsEverythingOnceItWasPosted) {
  addCircle(100, 100);
  addRecord(0);
  addCircle(200, 200);  // posts the curve selection
  runPosted();
  EXPECT_EQ(itemsOf(quench(), ChartItemKind::Mark).size(), 2u);
  EXPECT_EQ(itemsOf(charts().legendChart(), ChartItemKind::Text).size(), 2u);
  EXPECT_EQ(charts().reportGrid().cell(5, 0), "F2");
}

}  // namespace
}  // namespace zovo
