// The report grid.
#include "model/report_grid.h"

#include <algorithm>
#include <cmath>

#include "model/frames.h"
#include "model/parameter_kinds.h"
#include "model/video_record_set.h"
#include "platform/numerics.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

/// The width of a character where no widget measures.
constexpr int kPixelsPerChar = 9;

// Zero-pads to two digits, so 7 gives "07"; the marker rows build their date and time from it.
std::string twoDigits(int v) { return formatC("%02d", v); }

}  // namespace

// reportKindOf gives null for an item without a report column, which yields the empty heading.
const char* gridItemText(FGridItem i) {
  const ParameterKind* k = reportKindOf(i);
  return k ? k->report.heading : "";
}

// Columns are grouped by kind in reportKinds order and, within a kind, run over the visible AOI
// indices 0..MaxRange; MaxRange -1 gives none. create_Grid and append2grid both walk this list, so
// headings and cells line up only while the items, flags and MaxRange stay unchanged between the
// two calls.
std::vector<TVideoGrid::ValueColumn> TVideoGrid::valueColumns() const {
  std::vector<ValueColumn> cols;
  for (const ParameterKind* kind : reportKinds()) {
    if (!hasGridItem(kind->report.item)) continue;
    for (int32_t j = 0; j <= MaxRange; ++j)
      if (visibleRange[size_t(j)]) cols.push_back({kind, j});
  }
  return cols;
}

// Lines are split at '\r', the break append2grid puts before a corrected value. Because the loop
// runs while from <= size, an empty text counts as one empty line.
int TVideoGrid::widthOf(const std::string& text) const {
  int widest = 0;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t end = std::min(text.find('\r', from), text.size());
    const std::string line = text.substr(from, end - from);
    // Without a measure, each character is 9 pixels wide: "00000" gives 45.
    widest = std::max(widest, textWidth_ ? textWidth_(line) : kPixelsPerChar * int(line.size()));
    from = end + 1;
  }
  return widest;
}

// Only widens. A column never becomes narrower here, so an earlier wide cell keeps its width.
void TVideoGrid::setFittedCell(StringGrid& grid, int c, int r, std::string text) const {
  const int w = widthOf(text);
  if (w > grid.colWidth(c)) grid.setColWidth(c, w);
  grid.setCell(c, r, std::move(text));
}

// ColSort is kept in S but does not order the columns here.
void TVideoGrid::create_Grid(StringGrid& grid, const TColSortFeld& ColSort) {
  S = ColSort;
  grid.clear();
  grid.setFixedRows(1);
  grid.setFixedCols(0);
  grid.setColCount(30);
  grid.setRowCount(2);
  std::vector<std::pair<std::string, int>> columns;
  for (const FixedReportColumn& f : kFixedReportColumns) columns.emplace_back(f.heading, f.chars);
  for (const auto& [kind, j] : valueColumns())
    columns.emplace_back(kind->report.heading + std::to_string(j + 1), kind->report.chars);
  grid.setColCount(int(columns.size()));
  for (int c = 0; c < int(columns.size()); ++c) {
    const auto& [heading, chars] = columns[size_t(c)];
    grid.setCell(c, 0, heading);
    // For example, without a measure "Date" needs 36 pixels and its 8 zeros need 72, so the column
    // gets 72.
    grid.setColWidth(c, std::max(widthOf(heading), widthOf(std::string(size_t(chars), '0'))));
  }
}

int TVideoGrid::nextRow(StringGrid& grid) {
  // create_Grid leaves row 1 empty, so the first record fills it instead of adding a row. The test
  // looks at the Date column only.
  if (!grid.cell(0, grid.rowCount() - 1).empty()) grid.setRowCount(grid.rowCount() + 1);
  return grid.rowCount() - 1;
}

void TVideoGrid::append2grid(StringGrid& grid, const TFldat& Fldata) {
  const int r = nextRow(grid);
  const auto* video = dynamic_cast<const TVideoFldat*>(&Fldata);
  setFittedCell(grid, 0, r, Fldata.Date);
  setFittedCell(grid, 1, r, Fldata.Time);
  // A record that is not an imaging record has no number, so this cell is set empty.
  setFittedCell(grid, 2, r, video ? std::to_string(video->data.No) : std::string());
  setFittedCell(grid, 3, r, std::to_string(Fldata.PAR()));
  if (!video) return;

  const VideoDataRec& d = video->data;
  const double N = fullScale();
  int c = kReportFixedColumns;
  for (const auto& [kind, j] : valueColumns()) {
    const KindReport& rep = kind->report;
    const size_t k = size_t(j);
    // For Etr the array is not read: the value comes from video->ETR(k).
    const auto value = [&](const V_Darray& v) {
      switch (rep.scale) {
        case ReportScale::Signal: return signalToMean(v[k]) / N;
        case ReportScale::Etr: return video->ETR(int32_t(k));
        case ReportScale::Value: break;
      }
      return v[k];
    };
    // A value that is not there (the AOI had no usable pixel) leaves its
    // cell empty.
    const double v = value(d.*kind->field);
    std::string text = std::isnan(v) ? std::string() : formatC(rep.format, v);
    // A corrected value follows on a second line, the row 1.5 headings high;
    // the first AOI's marks the cells red.
    bool red = false;
    if (kind->corrected) {
      const V_Darray& corrected = d.*kind->corrected;
      // -1 marks a value that is not corrected.
      if (corrected[k] != -1 && !text.empty()) {
        text += "\r" + formatC(rep.format, value(corrected));
        grid.setRowHeight(r, nearest(1.5 * grid.rowHeight(0)));
      }
      // The colour follows AOI 0's corrected flag, so every column of this kind in the row turns
      // red or black together, whatever its own AOI.
      red = corrected[0] != -1;
    }
    setFittedCell(grid, c, r, std::move(text));
    grid.setFontColor(c, r, red ? StringGrid::kRed : StringGrid::kBlack);
    ++c;
  }
}

void TVideoGrid::appendMarker2grid(StringGrid& grid, const TFluSet& Fset, TDateTime Toff) {
  if (Fset.MarkCount() == 0) return;
  const TDateTime start = Fset.getStartTS();
  for (int32_t m = 0; m < Fset.MarkCount(); ++m) {
    const TMarker& marker = Fset.UserMarker(m);
    const int r = nextRow(grid);
    // The position is in seconds and TDateTime counts days, hence /86400: a position of 3600 adds
    // one hour.
    const DateTimeParts t = decodeDateTime(start - Toff + marker.getPosition() / 86400.0);
    setFittedCell(grid, 0, r, twoDigits(t.day) + "." + twoDigits(t.month) + "." + twoDigits(t.year % 100));
    setFittedCell(grid, 1, r, twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second));
    grid.setCell(2, r, marker.getText());
    // The text starts in column 2; the date and time columns stay separate.
    grid.mergeCells(2, r, grid.colCount() - 2);
  }
  // The sort key is column 1 alone, the time text, and it applies across all rows, record rows
  // included.
  grid.sortRows(1);
}

// Leaves ColSort as it was.
void TVideoGrid::get_GridSort(const StringGrid&, TColSortFeld&) const {}

}  // namespace zovo
