// The report grid.
#include "model/report_grid.h"

#include <algorithm>

#include "model/frames.h"
#include "model/parameter_kinds.h"
#include "model/video_record_set.h"
#include "platform/numerics.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

constexpr int kFixedColumns = 4;
constexpr int kPixelsPerChar = 9;

std::string twoDigits(int v) { return formatC("%02d", v); }

}  // namespace

const char* gridItemText(FGridItem i) {
  const ParameterKind* k = reportKindOf(i);
  return k ? k->report.heading : "";
}

std::vector<TVideoGrid::ValueColumn> TVideoGrid::valueColumns() const {
  std::vector<ValueColumn> cols;
  for (const ParameterKind* kind : reportKinds()) {
    if (!hasGridItem(kind->report.item)) continue;
    for (int32_t j = 0; j <= MaxRange; ++j)
      if (visibleRange[size_t(j)]) cols.push_back({kind, j});
  }
  return cols;
}

void TVideoGrid::create_Grid(StringGrid& grid, const TColSortFeld& ColSort) {
  S = ColSort;
  grid.clear();
  grid.setFixedRows(1);
  grid.setFixedCols(0);
  grid.setColCount(30);
  grid.setRowCount(2);
  const std::pair<const char*, int> fixed[kFixedColumns] = {{"Date", 8}, {"Time", 6}, {"No.", 3}, {"PAR", 5}};
  std::vector<int> chars;
  for (int c = 0; c < kFixedColumns; ++c) {
    grid.setCell(c, 0, fixed[c].first);
    chars.push_back(fixed[c].second);
  }
  const auto cols = valueColumns();
  grid.setColCount(std::max<int>(30, kFixedColumns + int(cols.size())));
  int c = kFixedColumns;
  for (const auto& [kind, j] : cols) {
    grid.setCell(c, 0, kind->report.heading + std::to_string(j + 1));
    chars.push_back(kind->report.chars);
    ++c;
  }
  grid.setColCount(c);
  for (int k = 0; k < c; ++k) grid.setColWidth(k, kPixelsPerChar * chars[size_t(k)]);
}

int TVideoGrid::nextRow(StringGrid& grid) {
  if (!grid.cell(0, grid.rowCount() - 1).empty()) grid.setRowCount(grid.rowCount() + 1);
  return grid.rowCount() - 1;
}

void TVideoGrid::append2grid(StringGrid& grid, const TFldat& Fldata) {
  const int r = nextRow(grid);
  const auto* video = dynamic_cast<const TVideoFldat*>(&Fldata);
  grid.setCell(0, r, Fldata.Date);
  grid.setCell(1, r, Fldata.Time);
  grid.setCell(2, r, video ? std::to_string(video->data.No) : std::string());
  grid.setCell(3, r, std::to_string(Fldata.PAR()));
  if (!video) return;

  const VideoDataRec& d = video->data;
  const double N = fullScale();
  int c = kFixedColumns;
  for (const auto& [kind, j] : valueColumns()) {
    const KindReport& rep = kind->report;
    const size_t k = size_t(j);
    const auto value = [&](const V_Darray& v) {
      switch (rep.scale) {
        case ReportScale::Signal: return signalToMean(v[k]) / N;
        case ReportScale::Etr: return video->ETR(int32_t(k));
        case ReportScale::Value: break;
      }
      return v[k];
    };
    std::string text = formatC(rep.format, value(d.*kind->field));
    // A corrected value follows on a second line, the row 1.5 headings high;
    // the first AOI's marks the cells red.
    bool red = false;
    if (kind->corrected) {
      const V_Darray& corrected = d.*kind->corrected;
      if (corrected[k] != -1) {
        text += "\r" + formatC(rep.format, value(corrected));
        grid.setRowHeight(r, nearest(1.5 * grid.rowHeight(0)));
      }
      red = corrected[0] != -1;
    }
    grid.setCell(c, r, std::move(text));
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
    const DateTimeParts t = decodeDateTime(start - Toff + marker.getPosition() / 86400.0);
    grid.setCell(0, r, twoDigits(t.day) + "." + twoDigits(t.month) + "." + twoDigits(t.year % 100));
    grid.setCell(1, r, twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second));
    grid.setCell(2, r, marker.getText());
    grid.mergeCells(2, r, grid.colCount() - 2);
  }
  grid.sortRows(1);
}

void TVideoGrid::get_GridSort(const StringGrid&, TColSortFeld&) const {}

}  // namespace zovo
