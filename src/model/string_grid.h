// A grid of text cells with column widths, row heights, font colours,
// merged cells and row sorting: what the report page and the small edit
// grids of the dialogs hold, kept apart from the widget that shows it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zovo {

/// A grid file that cannot be read: the message names the line.
class EGridFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Cells are addressed (column, row) from (0, 0); the first `fixedRows`
/// rows and `fixedCols` columns are headings. Texts are UTF-8 and may hold
/// several lines separated by "\r". Colours are 0xRRGGBB. Reading or writing
/// a cell outside the grid throws ERangeError. Main thread.
class StringGrid {
 public:
  static constexpr int kDefaultColWidth = 64;
  static constexpr int kDefaultRowHeight = 24;
  static constexpr uint32_t kBlack = 0x000000;
  static constexpr uint32_t kRed = 0xFF0000;
  /// Bounds of a grid (and of a grid file).
  static constexpr int kMaxCols = 10000;
  static constexpr int kMaxRows = 1000000;

  StringGrid(int colCount = 5, int rowCount = 5);

  int colCount() const { return cols_; }
  int rowCount() const { return int(rows_.size()); }
  /// Growing adds empty cells; shrinking drops the cells beyond (and the
  /// merges that reach beyond). ERangeError outside 0..kMaxCols / 0..kMaxRows.
  void setColCount(int n);
  void setRowCount(int n);
  int fixedCols() const { return fixedCols_; }
  int fixedRows() const { return fixedRows_; }
  void setFixedCols(int n) { fixedCols_ = n; }
  void setFixedRows(int n) { fixedRows_ = n; }

  const std::string& cell(int col, int row) const;
  void setCell(int col, int row, std::string text);
  /// Column width and row height in pixels.
  int colWidth(int col) const;
  void setColWidth(int col, int width);
  int rowHeight(int row) const;
  void setRowHeight(int row, int height);
  uint32_t fontColor(int col, int row) const;
  void setFontColor(int col, int row, uint32_t rgb);

  /// Shows cells col .. col + span - 1 of the row as one cell with the text
  /// of the first; a span of 1 ends a merge. ERangeError when the span does
  /// not fit the row.
  void mergeCells(int col, int row, int span);
  /// The span of the merge that starts at (col, row): 1 when none starts there.
  int colSpan(int col, int row) const;
  /// The merges of a row as (first column, span) pairs.
  const std::vector<std::pair<int, int>>& merges(int row) const { return rowAt(row).merges; }

  /// Empties every cell and drops merges, colours and row heights; the
  /// sizes and the column widths stay.
  void clear();
  /// Orders the rows below the fixed rows by the text of column `col`,
  /// ascending; rows of equal text keep their order. Colours, heights and
  /// merges go with their rows.
  void sortRows(int col);

  /// The grid as text: "ZovoGrid 1 <columns> <rows>", then one line per
  /// row with its cells separated by tabs ("\\", tab, CR and LF escaped as
  /// "\\\\", "\\t", "\\r", "\\n"); lines end in CR LF.
  std::string toText() const;
  /// Takes sizes and cells from such a text; colours, heights and merges
  /// are reset, fixed counts and the widths of the columns kept stay. EGridFileError naming the line when it is not
  /// one; the grid is then unchanged.
  void fromText(std::string_view text);
  /// Writes the text (Windows-1252, or UTF-8 with a byte-order mark when a
  /// cell needs it) crash-safe. Throws EFileWriteError.
  void saveToFile(const std::filesystem::path& file) const;
  /// Reads a file written so. Throws EGridFileError (also when the file
  /// cannot be read); the grid is then unchanged.
  void loadFromFile(const std::filesystem::path& file);

  /// Called after every change (one listener; the widget that shows the grid).
  void setChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

 private:
  struct Row {
    std::vector<std::string> cells;
    std::vector<uint32_t> colours;
    std::vector<std::pair<int, int>> merges;
    int height = kDefaultRowHeight;
  };
  Row emptyRow() const;
  const Row& rowAt(int row) const;
  Row& rowAt(int row);
  void checkCol(int col) const;
  void changed() const {
    if (listener_) listener_();
  }

  int cols_ = 0;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  std::vector<int> widths_;
  std::vector<Row> rows_;
  std::function<void()> listener_;
};

}  // namespace zovo
