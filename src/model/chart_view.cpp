// Chart views.
#include "model/chart_view.h"

#include <algorithm>
#include <cmath>

#include "platform/numerics.h"

namespace zovo {

// Colours not listed get mark 6; clGreen and clLime both give 25, so two series in those colours
// share a mark.
uint8_t markForColour(uint32_t colour) {
  switch (colour) {
    case colours::clMaroon: return 16;
    case colours::clRed: return 15;
    case colours::clGreen: return 25;
    case colours::clOrange: return 24;
    case colours::clLime: return 25;
    case colours::clFuchsia: return 8;
    case colours::clAqua: return 36;
    case colours::systemColour(29): return 24;
    default: return 6;
  }
}

// pageWidth_ and xHigh_ both start at xHigh, so the first page spans 0 .. xHigh.
ChartView::ChartView(WinRChart& chart, double yLow, double yHigh, double xHigh, MultiMess* primary,
                     MultiMess* first, std::string_view title, std::string_view name)
    : TMVCView(name),
      chart_(chart),
      yLow_(yLow),
      yHigh_(yHigh),
      primary_(primary),
      title_(cutText(title, 32)),
      pageWidth_(xHigh),
      xHigh_(xHigh) {
  setVisible(true);
  if (primary_) Dependencies().AddDependent(primary_, this);
  // Slot 0 belongs to the primary series even when it is null; drawAll skips null models, so a
  // null primary draws nothing.
  entries_[0] = TChartEntry{primary_, true, 0, 15, 0, 0, 0};
  // count_ is still 0 here, so addModel puts first in slot 1; a null first leaves count_ at 0.
  addModel(first, 0);
}

void ChartView::addModel(MultiMess* model, uint32_t colour) {
  // count_ is the index of the last used slot, so slots 1 .. 15 can be filled; once count_ is 15,
  // further calls are ignored.
  if (!model || count_ >= kMaxEntries - 1) return;
  ++count_;
  // nextIndex 0 makes the next draw of this entry start at its first sample with a MoveTo rather
  // than a line.
  entries_[count_] = TChartEntry{model, true, colour, markForColour(colour), 0, 0, 0};
  Dependencies().AddDependent(model, this);
}

std::vector<ShownModel> ChartView::getShownModels() const {
  std::vector<ShownModel> out;
  for (int32_t i = 0; i <= count_; ++i)
    if (entries_[i].shown) out.push_back({entries_[i].model, entries_[i].colour});
  return out;
}

void ChartView::setGridOfView() {
  // The grid steps from 0, not from yLow_: pageWidth 60 and yHigh 10 give steps of 6 and 1.
  if (grid)
    chart_.SetGrid(pageWidth_ / 10, yHigh_ / 10);
  else
    chart_.ResetGrid();
}

// Every slot is scanned, not just 0 .. count_. count_ is not lowered, so the cleared slot stays in
// place and drawAll passes over it.
void ChartView::forget(const TMVCModel* model) {
  for (TChartEntry& e : entries_)
    if (e.model == model) e.model = nullptr, e.shown = false;
  if (primary_ == model) primary_ = nullptr;
}

void ChartView::update(TAspect aspect, TMVCModel* model) {
  // Every aspect but REINDEX leaves the pen black, including aspects that then return without
  // drawing.
  if (aspect != TAspect::REINDEX) chart_.setColor(colours::clBlack);
  switch (aspect) {
    case TAspect::DATA_INIT:
      // Only the series in slot 0 starts a fresh chart; after forget has cleared slot 0, DATA_INIT
      // is ignored.
      if (!model || model != entries_[0].model) return;
      // After fitToData (xLow_ 0, xHigh_ the last sample time), this makes one page cover all the
      // data.
      pageWidth_ = xHigh_ - xLow_;
      chart_.clearIt();
      chart_.SetRangeLoX(0);
      chart_.SetRangeHiX(xHigh_);
      // The fresh chart starts at y 0; yLow_ is applied only when scrolling pages the window.
      chart_.SetRangeLoY(0);
      chart_.SetRangeHiY(yHigh_);
      setGridOfView();
      chart_.SetTitle(title_ + "   " + primary_->dateText() + "  " + primary_->timeText());
      // The chart is empty now: every entry starts drawing from its first sample.
      for (int32_t i = 0; i <= count_; ++i) entries_[i].nextIndex = 0;
      drawAll();
      chart_.Show();
      return;
    case TAspect::REDRAW:
    case TAspect::RECALC:
      // frozen is checked only for these aspects and DATA_ADD, so DATA_INIT still redraws a frozen
      // view.
      if (frozen || !model || (model != primary_ && model != entries_[1].model)) return;
      chart_.clearIt();
      setGridOfView();
      for (int32_t i = 0; i <= count_; ++i) entries_[i].nextIndex = 0;
      drawAll();
      chart_.Show();
      return;
    case TAspect::DATA_ADD:
      if (frozen) return;
      // The sender is not checked: any registered series triggers a draw of every entry, and
      // nextIndex limits each one to its undrawn samples.
      drawAll();
      if (showNewOnly)
        chart_.ShowNew();
      else
        chart_.Show();
      return;
    case TAspect::DESTROID:
      // The view keeps its registrations; a series that goes away is dropped.
      forget(model);
      return;
    default:
      return;
  }
}

void ChartView::drawAll() {
  for (int32_t i = 0; i <= count_; ++i) {
    if (!entries_[i].shown || !entries_[i].model) continue;
    chart_.setColor(entries_[i].colour);
    drawModel(i);
  }
  chart_.setColor(colours::clBlack);
}

void ChartView::drawModel(int32_t i) {
  if (i < 0 || i > count_) return;
  TChartEntry& e = entries_[static_cast<size_t>(i)];
  MultiMess* s = e.model;
  if (!s) return;
  auto valueAt = [s](int32_t index) { return s->getValue(index); };
  if (scrolling) {
    while (s->lastIndex() >= e.nextIndex) {
      const SeriesValue v = valueAt(e.nextIndex);
      // Only slot 0 pages the window, one page per sample. With pageWidth 60 and page_ 1, a sample
      // at 61 sets x to 60 .. 120 and makes page_ 2. The sample is drawn after that.
      if (i == 0 && v.time > page_ * pageWidth_) {
        chart_.SetRangeLoX(page_ * pageWidth_);
        chart_.SetRangeHiX((page_ + 1) * pageWidth_);
        chart_.SetRangeLoY(yLow_);
        chart_.SetRangeHiY(yHigh_);
        chart_.ShowNew();
        ++page_;
        newWindow();
      }
      if (e.nextIndex == 0)
        chart_.MoveTo(v.time, v.value);
      else
        chart_.Line(e.lastX, e.lastY, v.time, v.value);
      // checkedAdd is used rather than ++, so nextIndex cannot silently wrap.
      e.nextIndex = checkedAdd(e.nextIndex, 1);
      e.lastX = v.time;
      e.lastY = v.value;
    }
    return;
  }
  SeriesValue v = valueAt(e.nextIndex);
  if (e.nextIndex == 0) e.lastX = v.time, e.lastY = v.value;  // a fresh line starts at the first point
  // The loop tests the time of the point already drawn. With xHigh 10 and points at 9 and 12, the
  // segment to 12 is drawn and then drawing stops.
  while (e.nextIndex < s->lastIndex() && v.time <= xHigh_) {
    v = valueAt(e.nextIndex + 1);
    chart_.Line(e.lastX, e.lastY, v.time, v.value);
    ++e.nextIndex;
    e.lastX = v.time;
    e.lastY = v.value;
  }
}

double ChartView::windowMeanOf(int32_t i, bool withError, int32_t& n, double& err) {
  n = 0;
  err = 0.0;
  MultiMess* s = getModel(i);
  if (!s) return 0.0;
  // The start is the primary-independent sample found at the window's left edge, never before the
  // series' first index.
  int32_t index = std::max(s->findTime(chart_.RangeLoX()).index, s->firstIndex());
  std::vector<int32_t> raws;
  int64_t sum = 0;
  bool first = true;
  double t = 0.0;
  // The sample at lastIndex is not collected. The first sample is always taken, and each further
  // sample is taken only while the previous sample's time is at or below xHigh_.
  while (index < s->lastIndex() && (first || t <= xHigh_)) {
    const SeriesPoint p = s->getPoint(index);
    raws.push_back(p.raw);
    sum += p.raw;
    t = p.time;
    first = false;
    ++index;
  }
  n = static_cast<int32_t>(raws.size());
  if (n == 0) return 0.0;
  if (n == 1) return raws[0];
  if (withError) {
    const double mean = static_cast<double>(sum) / n;
    double sq = 0.0;
    for (int32_t raw : raws) sq += (mean - raw) * (mean - raw);
    // The spread is worked out in raw units and then made physical as toPhysical(x) -
    // toPhysical(0), so any offset of the conversion cancels.
    err = s->toPhysical(nearest(2 * std::sqrt(sq / std::sqrt(n - 1.0)) / std::sqrt(static_cast<double>(n)))) -
          s->toPhysical(0);
  }
  // sum / n is integer division on raw counts: a sum of 7 over 2 samples gives 3 before
  // conversion.
  return s->toPhysical(checkedNarrow(sum / n));
}

void ChartView::drawMeans() {
  if (!primary_) return;
  // All mean lines start at the primary's sample time at the window's left edge and run one page
  // width.
  const double t0 = primary_->findTime(chart_.RangeLoX()).time;
  for (int32_t i = 0; i <= count_; ++i) {
    int32_t n = 0;
    double err = 0.0;
    const double mean = windowMeanOf(i, false, n, err);
    if (n < 1) continue;
    chart_.setColor(entries_[i].colour);
    chart_.Line(t0, mean, t0 + pageWidth_, mean);
  }
}

void ChartView::notifyPrimary(TAspect aspect) { update(aspect, primary_); }

void ChartView::fitToData() {
  scrolling = false;
  xLow_ = 0;
  if (primary_) {
    const double last = primary_->timeOf(primary_->lastIndex());
    if (last > 0) xHigh_ = last;
  }
  // The new high range uses the old page width; the DATA_INIT that follows resets both x ranges to
  // 0 .. xHigh_.
  chart_.SetRangeHiX(chart_.RangeLoX() + pageWidth_);
  update(TAspect::DATA_INIT, primary_);
}

MultiMess* ChartView::getModel(int32_t i) const {
  // The bound is kMaxEntries, not count_; slots past count_ are default entries and give nullptr.
  return i >= 0 && i < kMaxEntries ? entries_[static_cast<size_t>(i)].model : nullptr;
}

}  // namespace zovo
