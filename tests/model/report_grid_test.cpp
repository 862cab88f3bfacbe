// The report grid: headings, widths, cell texts and marker rows.
#include <gtest/gtest.h>

#include <limits>

#include "model/parameter_kinds.h"
#include "model/record_set.h"
#include "model/report_grid.h"
#include "model/video_record_set.h"
#include "support/frame_fixtures.h"

namespace zovo {
namespace {

TColSortFeld identity() {
  TColSortFeld s{};
  for (int i = 0; i < 47; ++i) s[size_t(i)] = i;
  return s;
}

V_Barray visible(std::initializer_list<int> aois) {
  V_Barray v{};
  for (int j : aois) v[size_t(j)] = true;
  return v;
}

std::vector<std::string> row(const StringGrid& g, int r) {
  std::vector<std::string> cells;
  for (int c = 0; c < g.colCount(); ++c) cells.push_back(g.cell(c, r));
  return cells;
}

/// A record of AOIs 0..2 with its values in the units the set stores.
std::unique_ptr<TVideoFldat> record(int no, const std::string& time) {
  auto r = std::make_unique<TVideoFldat>();
  r->Date = "05.03.12";
  r->Time = time;
  r->data.No = no;
  r->data.PAR = 100;
  for (size_t j = 0; j < 3; ++j) {
    r->data.FoStr[j] = 1023 * raw12Factor;  // half of full scale 1023
    r->data.FmStr[j] = 2046 * raw12Factor;
    r->data.calcFoStr[j] = 0.25;
    r->data.Yield[j] = 0.5;
    r->data.Y_NPQ[j] = 0.125;
    r->data.NPQ[j] = 1.5;
    r->data.Abs[j] = 0.0;
    r->data.Inh[j] = -0.25;
  }
  r->Video_ETR_Korr = 0.25;  // ETR = 100 x 0.5 x 0.25 = 12.5
  return r;
}

class ReportGridTest : public ::testing::Test {
 protected:
  void build(GridItemSet items, std::initializer_list<int> aois, int maxRange) {
    grid_.setMaxRange(maxRange);
    grid_.setVisibility(visible(aois), items);
    grid_.create_Grid(g_, identity());
  }
  TVideoGrid grid_;
  StringGrid g_;
};

TEST_F(ReportGridTest, HeadingsAndWidths) {
  build(gridItemBit(G_Fostr) | gridItemBit(G_yield), {0, 2}, 2);
  EXPECT_EQ(row(g_, 0), (std::vector<std::string>{"Date", "Time", "No.", "PAR", "F1", "F3", "Y(II)1", "Y(II)3"}));
  // As wide as the heading or the kind's characters, whichever is wider.
  const int widths[] = {72, 54, 27, 45, 45, 45, 54, 54};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(g_.colWidth(c), widths[c]) << c;
  EXPECT_EQ(g_.rowCount(), 2);
  EXPECT_EQ(row(g_, 1), std::vector<std::string>(8));

  // Items in their own order whatever order they were added in; AOIs
  // beyond MaxRange and items without a column are left out.
  build(gridItemBit(G_Inh) | gridItemBit(G_y_NPQ) | gridItemBit(G_Zoff) | gridItemBit(G_ETR_II) |
            gridItemBit(G_Fit),
        {1, 5}, 1);
  EXPECT_EQ(row(g_, 0), (std::vector<std::string>{"Date", "Time", "No.", "PAR", "Y(NPQ)2", "Inh.2"}));
  EXPECT_EQ(g_.colWidth(4), 63);  // "Y(NPQ)2" whole
  EXPECT_EQ(g_.colWidth(5), 45);

  build(gridItemBit(G_Fostr), {0, 1}, -1);  // no AOI
  EXPECT_EQ(g_.colCount(), 4);
}

TEST_F(ReportGridTest, CellTextsAreExact) {
  GridItemSet all = 0;
  for (FGridItem i : {G_Fostr, G_Fmstr, G_calcFostr, G_yield, G_y_NPQ, G_NPQ, G_ETR, G_Abs, G_Inh})
    all |= gridItemBit(i);
  build(all, {0}, 0);
  auto rec = record(7, "10:00:05");
  grid_.append2grid(g_, *rec);
  EXPECT_EQ(g_.rowCount(), 2);  // the empty row is used first
  EXPECT_EQ(row(g_, 1), (std::vector<std::string>{"05.03.12", "10:00:05", "7", "100", "0.5000", "1.0000",
                                                  "0.2500", "0.500", "0.125", "1.500", " 12.5", "0.000",
                                                  "-0.250"}));
  EXPECT_EQ(g_.rowHeight(1), StringGrid::kDefaultRowHeight);
  for (int c = 4; c < g_.colCount(); ++c) EXPECT_EQ(g_.fontColor(c, 1), StringGrid::kBlack) << c;

  grid_.append2grid(g_, *record(8, "10:00:35"));
  EXPECT_EQ(g_.rowCount(), 3);
  EXPECT_EQ(g_.cell(2, 2), "8");
}

TEST_F(ReportGridTest, CorrectedFmShowsTwoLinesInRed) {
  build(gridItemBit(G_Fostr) | gridItemBit(G_Fmstr), {0, 1}, 1);
  auto rec = record(1, "10:00:00");
  rec->data.FmStr_corr[0] = 1023 * raw12Factor;
  grid_.append2grid(g_, *rec);
  // Columns F1 F2 Fm'1 Fm'2: only AOI 1 has a corrected value, but both Fm'
  // cells are red, as the first AOI's correction decides.
  EXPECT_EQ(g_.cell(6, 1), "1.0000\r0.5000");
  EXPECT_EQ(g_.cell(7, 1), "1.0000");
  EXPECT_EQ(g_.fontColor(6, 1), StringGrid::kRed);
  EXPECT_EQ(g_.fontColor(7, 1), StringGrid::kRed);
  EXPECT_EQ(g_.fontColor(4, 1), StringGrid::kBlack);
  EXPECT_EQ(g_.rowHeight(1), 36);

  // Only AOI 2 corrected: two lines there, black.
  auto other = record(2, "10:00:30");
  other->data.FmStr_corr[1] = 1023 * raw12Factor;
  grid_.append2grid(g_, *other);
  EXPECT_EQ(g_.cell(7, 2), "1.0000\r0.5000");
  EXPECT_EQ(g_.fontColor(7, 2), StringGrid::kBlack);
}

// A value that is not there (an AOI without usable pixels) is an empty
// cell, whatever its kind's scale; AOI 2 beside it keeps its values.
TEST_F(ReportGridTest, AValueThatIsNotThereLeavesItsCellEmpty) {
  GridItemSet all = 0;
  for (FGridItem i : {G_Fostr, G_Fmstr, G_yield, G_qN, G_ETR}) all |= gridItemBit(i);
  build(all, {0, 1}, 1);
  auto rec = record(2, "10:00:30");
  const double none = std::numeric_limits<double>::quiet_NaN();
  for (V_Darray* v : {&rec->data.FoStr, &rec->data.FmStr, &rec->data.Yield, &rec->data.qN}) (*v)[0] = none;
  rec->data.FmStr_corr[0] = 1023 * raw12Factor;  // a correction of a missing Fm' shows nothing either
  grid_.append2grid(g_, *rec);
  // F1 F2 Fm'1 Fm'2 Y(II)1 Y(II)2 qN1 qN2 ETR1 ETR2.
  EXPECT_EQ(row(g_, 1), (std::vector<std::string>{"05.03.12", "10:00:30", "2", "100", "", "0.5000", "", "1.0000",
                                                  "", "0.500", "", "0.000", "", " 12.5"}));
}

class PlainSet : public TFRptSet {
 public:
  void apply_Fs_Factor(double) override {}
  void apply_F_Factor(double) override {}
};

TEST_F(ReportGridTest, MarkerRowsAreMergedAndOrderedByTime) {
  build(gridItemBit(G_yield), {0, 1, 2}, 2);
  grid_.append2grid(g_, *record(1, "10:00:00"));
  grid_.append2grid(g_, *record(2, "10:02:00"));

  TKineticHeader h;
  PlainSet set;
  set.newSet(&h, TsetTyp::OnlineSet, false);
  h.set_Date("05.03.12");
  h.set_time("10:00:00");
  grid_.appendMarker2grid(g_, set, 0.0);  // no markers: nothing
  EXPECT_EQ(g_.rowCount(), 3);

  set.newMarker(150.0, "watered");
  set.newMarker(30.0, "light on");
  grid_.appendMarker2grid(g_, set, 1.0 / 24);  // an hour earlier
  ASSERT_EQ(g_.rowCount(), 5);
  const char* times[] = {"Time", "09:00:30", "09:02:30", "10:00:00", "10:02:00"};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(g_.cell(1, r), times[r]) << r;
  EXPECT_EQ(g_.cell(0, 1), "05.03.12");
  EXPECT_EQ(g_.cell(2, 1), "light on");
  EXPECT_EQ(g_.colSpan(2, 1), 5);  // columns 2..6
  EXPECT_EQ(g_.cell(2, 2), "watered");
  EXPECT_EQ(g_.cell(2, 3), "1");
  EXPECT_EQ(g_.colSpan(2, 3), 1);
}

TEST(ReportGridItems, SetOperationsAndRangeLimits) {
  TVideoGrid g;
  EXPECT_FALSE(g.hasGridItem(G_Fostr));
  g.addGridItem(G_ETR);
  g.addGridItem(G_Fit);
  EXPECT_TRUE(g.hasGridItem(G_ETR));
  EXPECT_TRUE(g.hasGridItem(G_Fit));
  g.removeGridItem(G_ETR);
  EXPECT_FALSE(g.hasGridItem(G_ETR));
  EXPECT_EQ(g.maxRange(), -1);
  g.setMaxRange(250);
  EXPECT_EQ(g.maxRange(), 100);
  g.setMaxRange(-7);
  EXPECT_EQ(g.maxRange(), -1);
}

// Columns fit their texts as the grid's widget draws them: the heading,
// each line of a value (a corrected Fm' has two) and the marker rows' date
// and time, whatever width a character has in the widget's font.
TEST_F(ReportGridTest, ColumnsFitTheirTextsAsMeasured) {
  // Wide digits and a colon wider still, with margins: no fixed number of
  // pixels per character fits this font.
  const auto measure = [](const std::string& line) {
    int w = 8;
    for (char ch : line) w += ch == ':' ? 14 : ch == '.' ? 5 : 11;
    return w;
  };
  for (const bool measured : {false, true}) {
    SCOPED_TRACE(measured ? "measured" : "9 pixels per character");
    TVideoGrid grid;
    if (measured) grid.setTextWidth(measure);
    const auto width = [&](const std::string& line) { return measured ? measure(line) : 9 * int(line.size()); };
    StringGrid g;
    grid.setMaxRange(11);
    grid.setVisibility(visible({0, 11}), gridItemBit(G_Fmstr) | gridItemBit(G_yield) | gridItemBit(G_ETR));
    grid.create_Grid(g, identity());
    auto rec = record(123, "21:46:05");
    rec->data.FmStr_corr[0] = 1023 * raw12Factor;
    rec->data.PAR = 12345;
    rec->Video_ETR_Korr = 25.0;  // ETR 100 x 0.5 x 25 = 1250.0
    grid.append2grid(g, *rec);
    TKineticHeader h;
    PlainSet set;
    set.newSet(&h, TsetTyp::OnlineSet, false);
    h.set_Date("05.03.12");
    h.set_time("21:00:00");
    set.newMarker(30.0, "a marker text far wider than any column");
    grid.appendMarker2grid(g, set, 0.0);
    ASSERT_EQ(g.rowCount(), 3);
    for (int c = 0; c < g.colCount(); ++c)
      for (int r = 0; r < g.rowCount(); ++r) {
        if (g.colSpan(c, r) > 1) continue;  // a marker's text runs across the value columns
        std::string cell = g.cell(c, r);
        for (size_t from = 0, end; from <= cell.size(); from = end + 1) {
          end = std::min(cell.find('\r', from), cell.size());
          const std::string line = cell.substr(from, end - from);
          EXPECT_GE(g.colWidth(c), width(line)) << "column " << c << " row " << r << " cuts \"" << line << "\"";
        }
      }
    EXPECT_EQ(g.cell(1, 1), "21:00:30");
  }
}

// The fixed columns before the values are one table: the first value
// column is where the headings of the values begin.
TEST_F(ReportGridTest, TheValuesBeginAfterTheFixedColumns) {
  build(gridItemBit(G_yield), {0}, 0);
  ASSERT_EQ(g_.colCount(), kReportFixedColumns + 1);
  for (int c = 0; c < kReportFixedColumns; ++c) EXPECT_EQ(g_.cell(c, 0), kFixedReportColumns[c].heading);
  EXPECT_EQ(g_.cell(kReportFixedColumns, 0), "Y(II)1");
}

// "Export all" takes its columns from the kinds' rows: every kind with a
// report column but Fo', Abs. and Inh., which their rows leave out.
TEST(ParameterKinds, ExportAllIsEveryReportKindItsRowDoesNotLeaveOut) {
  EXPECT_EQ(exportAllItems(), GridItemSet(2043));
  for (const ParameterKind* k : reportKinds()) {
    SCOPED_TRACE(k->report.heading);
    const bool left = k->report.item == G_calcFostr || k->report.item == G_Abs || k->report.item == G_Inh;
    EXPECT_NE(k->report.exportAll, left);
    EXPECT_EQ((exportAllItems() & gridItemBit(k->report.item)) != 0, k->report.exportAll);
  }
  // A row added with a column and nothing said is exported.
  EXPECT_TRUE(KindReport{}.exportAll);
}

// The kinds' rows are checked at compile time where the compiler can; this
// holds them in the builds where it cannot (GCC's null-pointer sanitizer).
TEST(ParameterKinds, RowsAgree) { EXPECT_TRUE(kinds_detail::rowsAgree()); }

}  // namespace
}  // namespace zovo

