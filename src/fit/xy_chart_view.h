// The chart view that plots series against an x series (PAR) point by point:
// the light-curve charts of yield and ETR against PAR.
#pragma once

#include <cstdint>

#include "model/chart_view.h"

namespace zovo {

/// Entry 0 is the x series, entries 1..15 the plotted series. Drawing is
/// incremental: each call draws only the points added since the last one.
/// Main thread.
class XYChartView : public ChartView {
 public:
  using ChartView::ChartView;

  /// Counts the leading samples of entry 1's series over which the x series
  /// rises strictly (and the first at which it stops rising; readings of 0
  /// or less before the first reading above 0, a curve that begins without
  /// light, do not stop it), then draws
  /// each shown series' new points up to that count at (x at the sample's
  /// time, value), lines and marks as switched; values above 1e36 (or not
  /// a number) at 1e36. Samples a series does not have are not drawn.
  void drawAll() override;

  /// The number of x points found by the last drawing.
  int32_t PointCount() const { return pointCount_; }

 private:
  int32_t pointCount_ = 0;
};

}  // namespace zovo
