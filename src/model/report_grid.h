// The report page's table: one row per record with its date, time, number
// and PAR and one column per chosen parameter and shown AOI, and one row
// per user marker, filled into a StringGrid. Main thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "model/date_hex.h"
#include "model/string_grid.h"

namespace zovo {

struct ParameterKind;
class TFldat;
class TFluSet;

/// The parameters a report can show, in column order.
enum FGridItem : uint8_t {
  G_Fostr, G_Fmstr, G_calcFostr, G_yield, G_y_NPQ, G_y_NO, G_NPQ, G_qN, G_qP, G_qL, G_ETR,
  G_Zoff, G_Chl, G_Abs, G_Inh, G_PAR_II, G_ETR_II, G_end, G_Fit
};
/// A set of FGridItem: bit k stands for item k.
using GridItemSet = uint32_t;
inline constexpr GridItemSet gridItemBit(FGridItem i) { return GridItemSet(1) << i; }
/// The column order handed in (the main window passes 0 .. 46).
using TColSortFeld = std::array<int32_t, 47>;
/// One visibility flag per AOI index 0..100.
using V_Barray = std::array<bool, 101>;

/// The report's columns before the values: heading and width in characters.
struct FixedReportColumn {
  const char* heading;
  int chars;
};
inline constexpr FixedReportColumn kFixedReportColumns[] = {{"Date", 8}, {"Time", 6}, {"No.", 3}, {"PAR", 5}};
/// The first value column (the export writes the values' line breaks from
/// there on).
inline constexpr int kReportFixedColumns = int(std::size(kFixedReportColumns));

/// The heading of an item's columns ("F", "Fm'", "Y(II)", ...); empty for
/// the items without a report column.
const char* gridItemText(FGridItem i);

/// What a report shows: the parameters and the AOIs.
class TFlGrid {
 public:
  /// No AOI visible, no parameter.
  TFlGrid() { visibleRange.fill(false); }
  virtual ~TFlGrid() = default;

  /// Headings and column widths for the parameters and AOIs shown.
  virtual void create_Grid(StringGrid& grid, const TColSortFeld& ColSort) = 0;
  /// A row for the record.
  virtual void append2grid(StringGrid& grid, const TFldat& Fldata) = 0;
  /// A row for each marker of the set; Toff is subtracted from the set's start.
  virtual void appendMarker2grid(StringGrid& grid, const TFluSet& Fset, TDateTime Toff) = 0;

  /// Copies the 101 flags and the parameter set.
  void setVisibility(const V_Barray& V, GridItemSet Q) {
    visibleRange = V;
    Items = Q;
  }
  void addGridItem(FGridItem I) { Items |= gridItemBit(I); }
  void removeGridItem(FGridItem I) { Items &= ~gridItemBit(I); }
  bool hasGridItem(FGridItem I) const { return Items & gridItemBit(I); }

 protected:
  TColSortFeld S{};
  GridItemSet Items = 0;
  V_Barray visibleRange{};
};

/// The report of the imaging records (TVideoFldat).
class TVideoGrid : public TFlGrid {
 public:
  TVideoGrid() = default;

  /// Highest AOI index shown: at most 100; a negative i gives -1 (none).
  void setMaxRange(int32_t i) { MaxRange = i < 0 ? -1 : std::min(i, 100); }
  int32_t maxRange() const { return MaxRange; }

  /// The width in pixels a cell needs for one line of text, as the grid's
  /// widget draws it (its font and cell margins).
  using TextWidth = std::function<int(const std::string& line)>;
  /// Measures with `measure` from now on; empty: 9 pixels per character.
  void setTextWidth(TextWidth measure) { textWidth_ = std::move(measure); }

  /// Clears the grid (one heading row), then the columns "Date", "Time",
  /// "No.", "PAR" and, for each parameter shown in item order and each
  /// visible AOI j up to MaxRange, the heading text followed by j + 1.
  /// A column is as wide as its heading and as a row of its width in
  /// characters of "0" (Date 8, Time 6, No. 3, PAR 5, each value column its
  /// kind's: 5, "Y(NPQ)" 6). Headings, widths and the values' formats are
  /// the kinds' (model/parameter_kinds.h).
  void create_Grid(StringGrid& grid, const TColSortFeld& ColSort) override;
  /// Fills the last row (adding one when its first cell is not empty) with
  /// date, time, number, PAR and the values under the headings: F, Fm' and
  /// Fo' "%5.4f" (F and Fm' in full-scale units; a corrected Fm' follows on
  /// a second line, the row 1.5 headings high), ETR "%5.1f", the others
  /// "%5.3f". The Fm' cells are red when the first AOI's Fm' is corrected.
  /// A value that is not there (NaN: an AOI without usable pixels) leaves
  /// its cell empty.
  /// A record that is not an imaging record gets the four fixed cells only.
  /// A column narrower than a line of its new cells widens to it.
  void append2grid(StringGrid& grid, const TFldat& Fldata) override;
  /// For each marker a row with the date "dd.mm.yy" and time "hh:nn:ss" of
  /// start - Toff + position and its text across the value columns; then
  /// the rows are ordered by their time column. Nothing without markers.
  void appendMarker2grid(StringGrid& grid, const TFluSet& Fset, TDateTime Toff) override;
  /// Nothing.
  virtual void get_GridSort(const StringGrid& grid, TColSortFeld& ColSort) const;

 private:
  /// A value column: the kind (model/parameter_kinds.h) and the AOI index.
  struct ValueColumn {
    const ParameterKind* kind;
    int32_t aoi;
  };
  /// The value columns in heading order.
  std::vector<ValueColumn> valueColumns() const;
  /// The last row, after adding one when its first cell is not empty.
  static int nextRow(StringGrid& grid);
  /// The width `text` needs (its widest line).
  int widthOf(const std::string& text) const;
  /// Sets the cell and widens its column to the text.
  void setFittedCell(StringGrid& grid, int c, int r, std::string text) const;

  int32_t MaxRange = -1;
  TextWidth textWidth_;
};

}  // namespace zovo
