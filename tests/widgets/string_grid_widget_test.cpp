// The string grid's widget, offscreen.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "model/report_grid.h"
#include "model/video_record_set.h"
#include "support/qt_app.h"
#include "widgets/string_grid_widget.h"

namespace zovo {
namespace {

// The grid takes column then row while the widget takes row then column: setCell(1, 0, "F1") shows
// up as item(0, 1), and mergeCells(1, 2, 2) as columnSpan(2, 1) equal to 2.
class StringGridWidgetTest : public ::testing::Test {
 protected:
  StringGridWidgetTest() {
    grid_.setCell(1, 0, "F1");
    // A '\r' in a grid cell separates lines; the widget shows it as '\n' and turns edits back into
    // '\r'.
    grid_.setCell(1, 1, "0.5000\r0.4000");
    grid_.setFontColor(1, 1, StringGrid::kRed);
    grid_.setColWidth(0, 72);
    grid_.setRowHeight(1, 36);
    grid_.mergeCells(1, 2, 2);
  }
  // Members are built in declaration order, so the application exists before the grid and before
  // any widget the tests make.
  QApplication& app_ = test::qtApp();
  StringGrid grid_{3, 3};
};

TEST_F(StringGridWidgetTest, ShowsCellsSizesColoursAndMerges) {
  StringGridWidget w(grid_);
  EXPECT_EQ(w.columnCount(), 3);
  EXPECT_EQ(w.rowCount(), 3);
  EXPECT_EQ(w.item(0, 1)->text(), "F1");
  EXPECT_EQ(w.item(1, 1)->text(), "0.5000\n0.4000");
  EXPECT_EQ(w.item(1, 1)->foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(w.item(1, 2)->foreground().color(), QColor(0, 0, 0));
  EXPECT_EQ(w.columnWidth(0), 72);
  EXPECT_EQ(w.rowHeight(1), 36);
  EXPECT_EQ(w.columnSpan(2, 1), 2);
  EXPECT_EQ(w.columnSpan(1, 1), 1);
  // Headings are never editable; other cells only when the widget is.
  EXPECT_FALSE(w.item(1, 1)->flags() & Qt::ItemIsEditable);
  w.setEditable(true);
  EXPECT_TRUE(w.item(1, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(w.item(0, 1)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(w.item(1, 0)->flags() & Qt::ItemIsEditable);
}

// The widget does not follow grid changes at once; they reach it only when the event loop runs.
TEST_F(StringGridWidgetTest, FollowsTheGridOnceTheEventLoopRuns) {
  StringGridWidget w(grid_);
  grid_.setRowCount(4);
  grid_.setCell(2, 3, "new");
  // A merge over a single column ends the earlier two-column merge.
  grid_.mergeCells(1, 2, 1);  // the merge ends
  EXPECT_EQ(w.rowCount(), 3);  // not yet
  QCoreApplication::processEvents();
  EXPECT_EQ(w.rowCount(), 4);
  EXPECT_EQ(w.item(3, 2)->text(), "new");
  EXPECT_EQ(w.columnSpan(2, 1), 1);

  // Sorting by column 1 while the new row 3 still has an empty cell there; refresh rereads the
  // grid at once, without waiting for events.
  grid_.sortRows(1);
  w.refresh();
  EXPECT_EQ(w.item(1, 1)->text(), "");  // empty texts sort first
}

TEST_F(StringGridWidgetTest, EditsGoBackToTheGrid) {
  StringGridWidget w(grid_);
  w.setEditable(true);
  // An edit in the widget is written back to the grid, with '\n' turned into '\r'.
  w.item(2, 2)->setText("two\nlines");
  EXPECT_EQ(grid_.cell(2, 2), "two\rlines");
}

TEST_F(StringGridWidgetTest, GridOutlivesTheWidgetQuietly) {
  { StringGridWidget w(grid_); }
  grid_.setCell(0, 0, "after");  // no listener is left behind
  QCoreApplication::processEvents();
  EXPECT_EQ(grid_.cell(0, 0), "after");
}

}  // namespace
}  // namespace zovo

namespace zovo {
namespace {

// A report as the main window builds it, shown offscreen.
TEST(ReportInTheWidget, ShowsMergedMarkerRowsAndTwoLineCells) {
  test::qtApp();
  StringGrid grid;
  StringGridWidget w(grid);
  TVideoGrid report;
  V_Barray aois{};
  aois[0] = aois[1] = true;
  report.setMaxRange(1);
  report.setVisibility(aois, gridItemBit(G_Fmstr) | gridItemBit(G_ETR));
  TColSortFeld order{};
  report.create_Grid(grid, order);
  TVideoFldat rec;
  rec.Date = "05.03.12";
  rec.Time = "10:00:10";
  // The cell shows FmStr over FmStr_corr, which stand in the ratio 1:2, as "0.5000" over "1.0000",
  // in red and in a 36-pixel row.
  rec.data.FmStr[0] = rec.data.FmStr[1] = 1023 * raw12Factor;
  rec.data.FmStr_corr[0] = 2046 * raw12Factor;
  report.append2grid(grid, rec);
  TVideoHeader header;
  TVideoRptSet set(nullptr);
  set.newSet(&header, TsetTyp::OnlineSet, false);
  header.set_Date("05.03.12");
  header.set_time("10:00:00");
  // A marker 5 seconds after the set's 10:00:00 falls at 10:00:05, before the record at 10:00:10,
  // so it sorts into row 1 and spans six columns.
  set.newMarker(5.0, "note");
  report.appendMarker2grid(grid, set, 0.0);
  // Lets the widget take up all the grid changes before it is checked.
  QCoreApplication::processEvents();

  ASSERT_EQ(w.rowCount(), 3);
  ASSERT_EQ(w.columnCount(), 8);
  EXPECT_EQ(w.item(0, 4)->text(), "Fm'1");
  EXPECT_EQ(w.columnWidth(0), 72);
  EXPECT_EQ(w.item(1, 2)->text(), "note");  // the marker at 10:00:05 sorts first
  EXPECT_EQ(w.columnSpan(1, 2), 6);
  EXPECT_EQ(w.item(2, 4)->text(), "0.5000\n1.0000");
  EXPECT_EQ(w.item(2, 4)->foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(w.rowHeight(2), 36);
  EXPECT_EQ(w.item(2, 6)->text(), "  0.0");
  EXPECT_EQ(w.columnSpan(2, 2), 1);
}

}  // namespace
}  // namespace zovo
