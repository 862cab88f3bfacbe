// The chart store.
#include "model/chart_store.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zovo {

namespace colours {
uint32_t toRgb(uint32_t colour) {
  if ((colour & kSystemColour) == kSystemColour) {
    switch (colour & 0xFF) {
      case 5: return 0xFFFFFF;   // window
      case 8: return 0x000000;   // window text
      case 13: case 29: return 0x3399FF;  // highlight, menu highlight
      case 15: return 0xF0F0F0;  // button face
      case 16: return 0xA0A0A0;  // button shadow
      default: return 0x808080;
    }
  }
  // Swaps the low and high bytes, since the store keeps red low: clOrange 0x0080FF becomes
  // 0xFF8000.
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
}  // namespace colours

MarkSymbol markSymbol(int kind) {
  // Brings any kind, negative ones too, into 0 to 41: -1 becomes 41, which gives shape (13 - 1) %
  // 13 = 12, VerticalBar, filled and small.
  kind = ((kind % 42) + 42) % 42;
  if (kind < 3) return {MarkShape::Dot, true, true};
  MarkSymbol s;
  s.shape = static_cast<MarkShape>((kind / 3 - 1) % 13);
  s.filled = kind % 3 != 0;
  s.small = kind % 3 == 2;
  return s;
}

WinRChart::WinRChart() = default;

double WinRChart::GetRange(int rangeIdx) const {
  switch (rangeIdx) {
    case 1: return loX_;
    case 2: return loY_;
    case 3: return hiX_;
    case 4: return hiY_;
    default: return 0.0;
  }
}

void WinRChart::ResetGrid() {
  gridOn_ = false;
  layoutChanged_ = true;
}

void WinRChart::SetGrid(double dx, double dy) {
  gridOn_ = true;
  gridColour_ = colours::clGray;
  gridDx_ = dx;
  gridDy_ = dy;
  layoutChanged_ = true;
}

uint32_t WinRChart::getCol(int col) const {
  switch (col) {
    case 1: return frameColour_;
    case 2: return chartColour_;
    case 3: return fontColour_;
    case 4: return dataColour_;
    default: return 0;
  }
}

void WinRChart::Legend(int nr, std::string_view legendName, uint32_t col) {
  if (nr < 0 || nr > 62) return;
  // Label 0 is never set here; legend nr lives at nr + 1, so nr 62 makes 64 labels.
  if (labels_.size() < static_cast<size_t>(nr) + 2) labels_.resize(static_cast<size_t>(nr) + 2);
  ChartLabel& l = labels_[static_cast<size_t>(nr) + 1];
  l.text = legendName;
  l.colour = col;
  // Each legend line sits 1.5 data units below the one before: nr 0 at 10.65, nr 3 at 6.15.
  l.y = 10.65 - 1.5 * nr;
  l.visible = true;
  layoutChanged_ = true;
}

void WinRChart::showLegend(int nr, bool show) {
  if (nr < 0 || static_cast<size_t>(nr) + 1 >= labels_.size()) return;
  labels_[static_cast<size_t>(nr) + 1].visible = show;
  layoutChanged_ = true;
}

ChartItem& WinRChart::add(ChartItemKind kind) {
  ChartItem& item = items_.emplace_back();
  item.kind = kind;
  // Each item takes the class, layer and data colour current when it is made.
  item.cls = classDefault_;
  item.layer = layer_;
  item.colour = dataColour_;
  return item;
}

void WinRChart::DrawTo(double x, double y) { Line(penX_, penY_, x, y); }

void WinRChart::Line(double x1, double y1, double x2, double y2) {
  ChartItem& item = add(ChartItemKind::Line);
  item.x1 = x1, item.y1 = y1, item.x2 = x2, item.y2 = y2;
  penX_ = x2, penY_ = y2;
}

void WinRChart::Frame(double x1, double y1, double x2, double y2, uint32_t color) {
  const uint32_t keep = dataColour_;
  // Line takes its colour from dataColour_ through add, so the four sides get color while it is
  // swapped in.
  dataColour_ = color;
  Line(x1, y1, x1, y2);  // left
  Line(x1, y2, x2, y2);  // top
  Line(x2, y2, x2, y1);  // right
  Line(x2, y1, x1, y1);  // bottom
  dataColour_ = keep;
}

void WinRChart::dashes(double xx1, double yy1, double xx2, double yy2, double f) {
  // Dash k runs in x from 2k to 2k + f steps of 1/40 of the span; with f = 1 the 20 dashes and
  // their gaps are equally long.
  const double step = (xx2 - xx1) / 40;
  for (int k = 0; k < 20; ++k) {
    Line(xx1 + 2 * k * step, yy1, xx1 + (2 * k + f) * step, yy2);
    // Class 255 keeps the dashes out of FindmaxXItemReal and FindminXItemReal.
    items_.back().cls = 255;
  }
}

void WinRChart::DrawDotted(double xx1, double yy1, double xx2, double yy2) { dashes(xx1, yy1, xx2, yy2, 1.0); }

void WinRChart::DrawshortDotted(double xx1, double yy1, double xx2, double yy2) {
  dashes(xx1, yy1, xx2, yy2, 0.25);
}

void WinRChart::MarkAt(double x, double y, int mk) {
  ChartItem& item = add(ChartItemKind::Mark);
  item.mark = static_cast<uint8_t>(mk);
  item.x1 = item.x2 = x;
  item.y1 = item.y2 = y;
}

void WinRChart::MarkAtClass(double x, double y, int mk, uint8_t cl) {
  MarkAt(x, y, mk);
  LastItem()->cls = cl;
}

void WinRChart::Text(double x, double y, std::string_view text) {
  ChartItem& item = add(ChartItemKind::Text);
  item.x1 = item.x2 = x;
  item.y1 = item.y2 = y;
  item.text = text;
}

void WinRChart::itemsRemoved() {
  // Clamping keeps ShowNew from handing the painter a first item past the end; the layout flag
  // makes the next painting whole, as removed items must vanish from the view.
  painted_ = std::min(painted_, items_.size());
  layoutChanged_ = true;
}

void WinRChart::clearIt() {
  items_.clear();
  itemsRemoved();
}

void WinRChart::RemoveItemsByLayer(int32_t layer) {
  // erase_if answers the count removed; only a removal forces a whole painting.
  if (std::erase_if(items_, [layer](const ChartItem& i) { return i.layer == layer; }) > 0) itemsRemoved();
}

void WinRChart::RemoveItemsByLayerClass(int32_t layer, uint8_t cls) {
  if (std::erase_if(items_, [&](const ChartItem& i) { return i.layer == layer && i.cls == cls; }) > 0)
    itemsRemoved();
}

ChartItem WinRChart::FindmaxXItemReal() const {
  // Items whose x is not above 1e-30 are never found, so a chart of only non-positive x gives the
  // None item.
  double best = 1e-30;
  const ChartItem* found = nullptr;
  for (const ChartItem& i : items_) {
    const double x = i.kind == ChartItemKind::Line ? std::max(i.x1, i.x2) : i.x1;
    if (i.cls != 255 && x > best) best = x, found = &i;
  }
  return found ? *found : ChartItem{};
}

ChartItem WinRChart::FindminXItemReal() const {
  double best = 1e30;
  const ChartItem* found = nullptr;
  for (const ChartItem& i : items_) {
    const double x = i.kind == ChartItemKind::Line ? std::min(i.x1, i.x2) : i.x1;
    if (i.cls != 255 && x < best) best = x, found = &i;
  }
  return found ? *found : ChartItem{};
}

int WinRChart::FindNearestItem(double x, double y, ChartItemKind kind, double& pixelDistance) const {
  // Distances are measured in pixels, so x and y weigh as the view shows them, not by their data
  // scales.
  const double px = xToPixel(x), py = yToPixel(y);
  int best = -1;
  double bestD = std::numeric_limits<double>::infinity();
  for (size_t n = 0; n < items_.size(); ++n) {
    const ChartItem& i = items_[n];
    if (kind != ChartItemKind::None && i.kind != kind) continue;
    const double ax = xToPixel(i.x1), ay = yToPixel(i.y1);
    double d;
    if (i.kind == ChartItemKind::Line) {
      // Distance to the segment.
      const double bx = xToPixel(i.x2), by = yToPixel(i.y2);
      const double vx = bx - ax, vy = by - ay;
      const double len2 = vx * vx + vy * vy;
      // t is where the point projects onto the segment, clamped to its ends; a segment of no
      // length counts as its first end.
      const double t = len2 > 0 ? std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0) : 0.0;
      d = std::hypot(px - (ax + t * vx), py - (ay + t * vy));
    } else {
      d = std::hypot(px - ax, py - ay);
    }
    // Strict less keeps the earliest item on a tie; with no matching item bestD stays infinite and
    // -1 is returned.
    if (d < bestD) bestD = d, best = static_cast<int>(n);
  }
  pixelDistance = bestD;
  return best;
}

void WinRChart::setViewSize(int width, int height) {
  viewW_ = std::max(width, 1);
  viewH_ = std::max(height, 1);
}

PlotArea WinRChart::plotArea() const {
  // Room for the caption above, the y labels left and the x labels below.
  constexpr int kLeft = 56, kRight = 16, kTop = 26, kBottom = 26;
  PlotArea a;
  // Margins shrink to a quarter (right: an eighth) of small views: 640 x 400 gives left 56, top
  // 26, 568 x 348; 100 x 80 gives left 25, top 20, 63 x 40.
  a.left = std::min(kLeft, viewW_ / 4);
  a.top = std::min(kTop, viewH_ / 4);
  a.width = std::max(1, viewW_ - a.left - std::min(kRight, viewW_ / 8));
  a.height = std::max(1, viewH_ - a.top - std::min(kBottom, viewH_ / 4));
  return a;
}

double WinRChart::xToPixel(double x) const {
  const PlotArea a = plotArea();
  const double span = hiX_ - loX_;
  // A zero span puts every x at the left edge instead of dividing by 0.
  return a.left + (span != 0 ? (x - loX_) / span * a.width : 0.0);
}

double WinRChart::yToPixel(double y) const {
  const PlotArea a = plotArea();
  const double span = hiY_ - loY_;
  // Pixel rows grow downwards, so loY_ maps to the bottom of the area: with the defaults, y = 0
  // gives 26 + 348 = 374.
  return a.top + a.height - (span != 0 ? (y - loY_) / span * a.height : 0.0);
}

double WinRChart::pixelToX(double px) const {
  const PlotArea a = plotArea();
  return loX_ + (px - a.left) / a.width * (hiX_ - loX_);
}

double WinRChart::pixelToY(double py) const {
  const PlotArea a = plotArea();
  return loY_ + (a.top + a.height - py) / a.height * (hiY_ - loY_);
}

void WinRChart::Show() {
  ++fullPaints_;
  // Marks every item as painted so the next ShowNew hands out only items made after this.
  painted_ = items_.size();
  layoutChanged_ = false;
  if (painter_) painter_->chartShow(true, 0);
}

void WinRChart::ShowNew() {
  if (layoutChanged_) {
    Show();
    return;
  }
  ++partialPaints_;
  const size_t from = painted_;
  painted_ = items_.size();
  if (painter_) painter_->chartShow(false, from);
}

}  // namespace zovo
