// The grid of text cells: sizes, merges, sorting and its file form.
#include <gtest/gtest.h>

#include <fstream>

#include "model/string_grid.h"
#include "platform/numerics.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

// Cells are addressed as (column, row). Growing to five columns keeps the text, width and merge
// already set, and gives the new columns empty text and the default width.
TEST(StringGrid, SizesKeepCellsAndBoundAccess) {
  StringGrid g(3, 2);
  g.setCell(2, 1, "x");
  g.setColWidth(2, 45);
  // Arguments are column, row and span: this joins columns 1 and 2 of row 1, which is why
  // colSpan(1, 1) then reads 2.
  g.mergeCells(1, 1, 2);
  g.setColCount(5);
  EXPECT_EQ(g.cell(2, 1), "x");
  EXPECT_EQ(g.cell(4, 1), "");
  EXPECT_EQ(g.colWidth(2), 45);
  EXPECT_EQ(g.colWidth(4), StringGrid::kDefaultColWidth);
  EXPECT_EQ(g.colSpan(1, 1), 2);
  // The merge covers columns 1 and 2. With only columns 0 and 1 left it would reach past the edge,
  // so it is dropped rather than cut down.
  g.setColCount(2);  // the merge reached beyond: gone
  EXPECT_EQ(g.colSpan(1, 1), 1);
  // Column 2 went with the shrink. Reads and writes outside the current size throw instead of
  // growing the grid.
  EXPECT_THROW(g.cell(2, 0), ERangeError);
  EXPECT_THROW(g.setCell(0, 2, "y"), ERangeError);
  EXPECT_THROW(g.setRowCount(-1), ERangeError);
  // With two columns, a span of 2 starting at column 1 would need column 2, so the merge is
  // refused.
  EXPECT_THROW(g.mergeCells(1, 0, 2), ERangeError);
  EXPECT_THROW(g.setColCount(StringGrid::kMaxCols + 1), ERangeError);
}

// clear() resets everything kept per cell or per row: text, font colour, row height and merges.
// Column widths and the grid's size stay.
TEST(StringGrid, ClearEmptiesCellsButKeepsWidths) {
  StringGrid g(3, 3);
  g.setCell(1, 1, "a");
  g.setFontColor(1, 1, StringGrid::kRed);
  g.setRowHeight(1, 36);
  // Spans all three columns of row 2; merges(2) lists the merges of that row.
  g.mergeCells(0, 2, 3);
  g.setColWidth(0, 72);
  g.clear();
  EXPECT_EQ(g.cell(1, 1), "");
  EXPECT_EQ(g.fontColor(1, 1), StringGrid::kBlack);
  EXPECT_EQ(g.rowHeight(1), StringGrid::kDefaultRowHeight);
  EXPECT_TRUE(g.merges(2).empty());
  EXPECT_EQ(g.colWidth(0), 72);
  EXPECT_EQ(g.rowCount(), 3);
}

// merges(row) gives (first column, span) pairs. The merge at 1 covers columns 1..3 and so meets
// both 0..1 and 3..5; both are removed and only the new one stays.
TEST(StringGrid, MergesReplaceThoseTheyOverlap) {
  StringGrid g(6, 1);
  g.mergeCells(0, 0, 2);
  g.mergeCells(3, 0, 3);
  g.mergeCells(1, 0, 3);  // overlaps both
  EXPECT_EQ(g.merges(0), (std::vector<std::pair<int, int>>{{1, 3}}));
  // A span of 1 removes the overlapping merge but is not stored itself, so the row ends with no
  // merges.
  g.mergeCells(1, 0, 1);
  EXPECT_TRUE(g.merges(0).empty());
}

TEST(StringGrid, SortingMovesWholeRowsBelowTheHeadings) {
  StringGrid g(3, 5);
  const char* times[] = {"Time", "10:00:05", "09:59:00", "10:00:05", "08:00:00"};
  for (int r = 0; r < 5; ++r) {
    g.setCell(1, r, times[r]);
    // Column 0 holds each row's starting index, so the sorted order can be read back.
    g.setCell(0, r, std::to_string(r));
  }
  g.setFontColor(2, 1, StringGrid::kRed);
  g.setRowHeight(2, 36);
  // The merge, the row height and the red cell each sit on a different row. The checks below show
  // each one moving with its row: row 4 goes to 1, row 2 stays at 2 and row 1 goes to 3.
  g.mergeCells(1, 4, 2);
  g.sortRows(1);
  const char* order[] = {"0", "4", "2", "1", "3"};  // equal times keep their order
  for (int r = 0; r < 5; ++r) EXPECT_EQ(g.cell(0, r), order[r]) << r;
  EXPECT_EQ(g.colSpan(1, 1), 2);
  EXPECT_EQ(g.rowHeight(2), 36);
  EXPECT_EQ(g.fontColor(2, 3), StringGrid::kRed);
}

TEST(StringGridFile, RoundTripOfAwkwardCells) {
  test::TempDir dir;
  StringGrid g(3, 2);
  g.setCell(0, 0, "tab\there");
  g.setCell(1, 0, "two\rlines");
  g.setCell(2, 0, "back\\slash\n");
  g.setCell(1, 1, "Müller 25°");
  g.saveToFile(dir / "t.xmf");

  std::ifstream in(dir / "t.xmf", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The header gives version, columns and rows: "ZovoGrid 1 3 2" plus CRLF is 16 bytes, so bytes
  // 16 and 17 are the start of the first cell.
  EXPECT_EQ(bytes.substr(0, 18), "ZovoGrid 1 3 2\r\nta");
  EXPECT_NE(bytes.find("M\xFCller 25\xB0"), std::string::npos);  // Windows-1252

  // The 1x1 grid takes its size from the file.
  StringGrid back(1, 1);
  back.loadFromFile(dir / "t.xmf");
  ASSERT_EQ(back.colCount(), 3);
  ASSERT_EQ(back.rowCount(), 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(back.cell(c, r), g.cell(c, r)) << c << "," << r;

  g.setCell(0, 1, "日本");  // beyond Windows-1252: UTF-8 with a byte-order mark
  g.saveToFile(dir / "u.xmf");
  back.loadFromFile(dir / "u.xmf");
  EXPECT_EQ(back.cell(0, 1), "日本");
  EXPECT_EQ(back.cell(1, 1), "Müller 25°");
}

// Each damaged text must throw EGridFileError naming the line at fault. The grid must also keep
// its old cell and size, so a failed parse changes nothing.
TEST(StringGridFile, DamagedTextIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    const char* where;
  } cases[] = {
      {"", "line 1"},
      {"Grid 1 2 2\r\n", "line 1"},
      {"ZovoGrid 2 1 1\r\na\r\n", "line 1"},
      {"ZovoGrid 1 x 1\r\na\r\n", "line 1"},
      {"ZovoGrid 1 1 99999999\r\n", "line 1"},
      {"ZovoGrid 1 2 3\r\na\tb\r\n", "line 3"},
      {"ZovoGrid 1 2 2\r\na\tb\r\nc\td\te\r\n", "line 3"},
      {"ZovoGrid 1 2 1\r\na\\q\r\n", "line 2"},
      {"ZovoGrid 1 2 1\r\na\\\r\n", "line 2"},
      {"ZovoGrid 1 1 1\r\na\r\nb\r\n", "line 3"},
  };
  for (const auto& c : cases) {
    StringGrid g(2, 2);
    g.setCell(1, 1, "kept");
    try {
      g.fromText(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const EGridFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
    }
    EXPECT_EQ(g.cell(1, 1), "kept");
    EXPECT_EQ(g.colCount(), 2);
  }
  StringGrid g;
  EXPECT_THROW(g.loadFromFile("/nonexistent/ref.xmf"), EGridFileError);
}

TEST(StringGridFile, ShortRowsFillWithEmptyCells) {
  StringGrid g;
  // "\tb" gives an empty first cell, and row 0's single cell leaves columns 1 and 2 empty.
  g.fromText("ZovoGrid 1 3 2\na\n\tb\n");  // LF line ends are read too
  EXPECT_EQ(g.cell(0, 0), "a");
  EXPECT_EQ(g.cell(2, 0), "");
  EXPECT_EQ(g.cell(1, 1), "b");
}

// Each call counts once, even sortRows and clear, which touch many cells.
TEST(StringGrid, ListenerHearsEachChange) {
  StringGrid g(2, 2);
  int heard = 0;
  g.setChangeListener([&] { ++heard; });
  g.setCell(0, 0, "a");
  g.sortRows(0);
  g.clear();
  EXPECT_EQ(heard, 3);
}

}  // namespace
}  // namespace zovo
