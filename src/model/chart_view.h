// ChartView: a view that draws registered measurement series on a chart as
// they grow, with an x window that can page along with the data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/chart_store.h"
#include "model/mvc.h"
#include "model/series.h"

namespace zovo {

/// One series shown by a chart view, with its drawing state.
struct TChartEntry {
  MultiMess* model = nullptr;
  bool shown = false;
  uint32_t colour = 0;
  uint8_t mark = 0;
  int32_t nextIndex = 0;  ///< next sample to draw
  double lastY = 0;       ///< end of the last segment drawn
  double lastX = 0;
};

/// A series and its colour, as getShownModels lists them.
struct ShownModel {
  MultiMess* model = nullptr;
  uint32_t colour = 0;
};

/// The mark symbol a chart view gives a series of that colour.
uint8_t markForColour(uint32_t colour);

/// Draws series on a chart: entry 0 is the primary series (the x series of
/// an x-y chart), entries 1 .. 15 the others. It hears DATA_INIT of the
/// primary series (a fresh chart), REDRAW and RECALC of the primary series or
/// entry 1's (draw everything again) and DATA_ADD of any (draw what is new);
/// `frozen` holds back all but DATA_INIT. A series that is destroyed is
/// dropped from the view. Main thread.
class ChartView : public TMVCView {
 public:
  static constexpr int32_t kMaxEntries = 16;

  /// Registers on `primary` (entry 0, shown, colour 0, mark 15), then adds
  /// `first` in colour 0. The x window is 0 .. xHigh.
  ChartView(WinRChart& chart, double yLow, double yHigh, double xHigh, MultiMess* primary, MultiMess* first,
            std::string_view title, std::string_view name);

  void update(TAspect aspect, TMVCModel* model) override;

  /// Adds a series in that colour (mark chosen from the colour) and
  /// registers on it; nothing for none or when 15 were added.
  void addModel(MultiMess* model, uint32_t colour);
  /// The shown entries 0 .. count with their colours.
  std::vector<ShownModel> getShownModels() const;

  // ---- virtual operations -------------------------------------------------------
  /// Draws what is new of entry i (entry 0 pages the x window when scrolling).
  virtual void drawModel(int32_t i);
  /// For each entry, a horizontal line at its mean over the x window.
  virtual void drawMeans();
  /// The mean of entry i's series over the visible x window; n the number of
  /// samples, err (withError) the error band.
  virtual double windowMeanOf(int32_t i, bool withError, int32_t& n, double& err);
  /// Called after each new x window.
  virtual void newWindow() {}
  /// update(aspect, primary).
  virtual void notifyPrimary(TAspect aspect);
  /// Stops paging and fits the x range to the primary series.
  virtual void fitToData();
  /// Entry i's series; nullptr for i outside 0 .. 15.
  virtual MultiMess* getModel(int32_t i) const;
  /// Draws what is new of every shown entry (descendants draw otherwise).
  virtual void drawAll();

  // ---- state ----------------------------------------------------------------------
  WinRChart& chart() const { return chart_; }
  MultiMess* primary() const { return primary_; }
  const TChartEntry& entry(int32_t i) const { return entries_.at(static_cast<size_t>(i)); }
  int32_t count() const { return count_; }
  int32_t page() const { return page_; }
  double pageWidth() const { return pageWidth_; }
  double xLow() const { return xLow_; }
  double xHigh() const { return xHigh_; }

  bool scrolling = true;     ///< the x window pages along with the data
  bool showNewOnly = false;  ///< after DATA_ADD paint only the new items
  bool grid = true;          ///< grid lines, a tenth of the ranges apart
  bool marksOn = false;      ///< a mark at each plotted point (x-y drawing)
  bool linesOn = true;       ///< lines between the plotted points (x-y drawing)
  bool frozen = false;       ///< REDRAW, RECALC and DATA_ADD are ignored

 protected:
  void setGridOfView();
  void forget(const TMVCModel* model);

  WinRChart& chart_;
  double yLow_, yHigh_;
  MultiMess* primary_;
  std::string title_;
  int32_t page_ = 1;
  double pageWidth_;
  double xLow_ = 0, xHigh_;
  std::array<TChartEntry, kMaxEntries> entries_{};
  int32_t count_ = 0;  // index of the last used entry
};

}  // namespace zovo
