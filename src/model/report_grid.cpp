// The report grid.
#include "model/report_grid.h"

#include <algorithm>

#include "model/frames.h"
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
  switch (i) {
    case G_Fostr: return "F";
    case G_Fmstr: return "Fm'";
    case G_calcFostr: return "Fo'";
    case G_yield: return "Y(II)";
    case G_y_NPQ: return "Y(NPQ)";
    case G_y_NO: return "Y(NO)";
    case G_NPQ: return "NPQ";
    case G_qN: return "qN";
    case G_qP: return "qP";
    case G_qL: return "qL";
    case G_ETR: return "ETR";
    case G_Abs: return "Abs.";
    case G_Inh: return "Inh.";
    default: return "";
  }
}

std::vector<std::pair<FGridItem, int32_t>> TVideoGrid::valueColumns() const {
  std::vector<std::pair<FGridItem, int32_t>> cols;
  for (int i = G_Fostr; i <= G_ETR_II; ++i) {
    const auto item = FGridItem(i);
    if (!hasGridItem(item) || !*gridItemText(item)) continue;
    for (int32_t j = 0; j <= MaxRange; ++j)
      if (visibleRange[size_t(j)]) cols.emplace_back(item, j);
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
  for (const auto& [item, j] : cols) {
    grid.setCell(c, 0, gridItemText(item) + std::to_string(j + 1));
    chars.push_back(item == G_y_NPQ ? 6 : 5);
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
  const bool fmCorrected = d.FmStr_corr[0] != -1;
  int c = kFixedColumns;
  for (const auto& [item, j] : valueColumns()) {
    const size_t k = size_t(j);
    std::string text;
    switch (item) {
      case G_Fostr: text = formatC("%5.4f", signalToMean(d.FoStr[k]) / N); break;
      case G_Fmstr:
        text = formatC("%5.4f", signalToMean(d.FmStr[k]) / N);
        if (d.FmStr_corr[k] != -1) {
          text += "\r" + formatC("%5.4f", signalToMean(d.FmStr_corr[k]) / N);
          grid.setRowHeight(r, nearest(1.5 * grid.rowHeight(0)));
        }
        break;
      case G_calcFostr: text = formatC("%5.4f", d.calcFoStr[k]); break;
      case G_yield: text = formatC("%5.3f", d.Yield[k]); break;
      case G_y_NPQ: text = formatC("%5.3f", d.Y_NPQ[k]); break;
      case G_y_NO: text = formatC("%5.3f", d.Y_NO[k]); break;
      case G_NPQ: text = formatC("%5.3f", d.NPQ[k]); break;
      case G_qN: text = formatC("%5.3f", d.qN[k]); break;
      case G_qP: text = formatC("%5.3f", d.qP[k]); break;
      case G_qL: text = formatC("%5.3f", d.qL[k]); break;
      case G_ETR: text = formatC("%5.1f", video->ETR(j)); break;
      case G_Abs: text = formatC("%5.3f", d.Abs[k]); break;
      case G_Inh: text = formatC("%5.3f", d.Inh[k]); break;
      default: break;
    }
    grid.setCell(c, r, std::move(text));
    grid.setFontColor(c, r, item == G_Fmstr && fmCorrected ? StringGrid::kRed : StringGrid::kBlack);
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
