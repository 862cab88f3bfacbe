// X-y drawing of the light-curve charts.
#include "fit/xy_chart_view.h"

#include <algorithm>
#include <cmath>

namespace zovo {

void XYChartView::drawAll() {
  const MultiMess* xs = entries_[0].model;
  const MultiMess* first = count_ >= 1 ? entries_[1].model : nullptr;
  pointCount_ = 0;
  if (!xs || !first) return;

  int32_t last = 0;
  for (;;) {
    ++pointCount_;
    const int32_t p = xs->findTime(first->timeOf(pointCount_)).raw;
    // Readings of 0 before the first one above it (a curve that begins
    // without light) are part of the curve, not its end.
    if (p > last)
      last = p;
    else if (last > 0)
      break;
    if (first->lastIndex() <= pointCount_) break;
  }

  for (int32_t b = 1; b <= count_; ++b) {
    TChartEntry& e = entries_[size_t(b)];
    if (!e.shown || !e.model) continue;
    chart_.setColor(e.colour);
    // Only samples the series has: an empty series draws nothing yet.
    const int32_t upTo = std::min(pointCount_, e.model->lastIndex());
    while (e.nextIndex <= upTo) {
      const SeriesValue v = e.model->getValue(e.nextIndex);
      const double x = xs->toPhysical(xs->findTime(v.time).raw);
      const double y = std::isnan(v.value) || v.value > 1e36 ? 1e36 : v.value;
      if (linesOn) {
        if (e.nextIndex == 0)
          chart_.MoveTo(x, y);
        else
          chart_.Line(e.lastX, e.lastY, x, y);
      }
      ++e.nextIndex;
      e.lastX = x;
      e.lastY = y;
      if (marksOn) chart_.MarkAt(x, y, e.mark);
    }
  }
  chart_.setColor(colours::clBlack);
}

}  // namespace zovo
