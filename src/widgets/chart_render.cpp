// Drawing a chart store with QPainter.
#include "widgets/chart_render.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "model/chart_store.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

QColor qcolour(uint32_t colour) { return QColor::fromRgb(colours::toRgb(colour)); }

// Data values to pixels, computed once per drawing.
struct Mapping {
  explicit Mapping(const WinRChart& c) : area(c.plotArea()) {
    const double sx = c.RangeHiX() - c.RangeLoX();
    const double sy = c.RangeHiY() - c.RangeLoY();
    kx = sx != 0 ? area.width / sx : 0.0;
    ky = sy != 0 ? area.height / sy : 0.0;
    x0 = area.left - c.RangeLoX() * kx;
    y0 = area.top + area.height + c.RangeLoY() * ky;
  }
  // Far-away points are pulled in to where QPainter still draws them
  // correctly; they lie outside the clip anyway.
  static double tame(double v) { return std::clamp(v, -1e6, 1e6); }
  QPointF operator()(double x, double y) const { return {tame(x0 + x * kx), tame(y0 - y * ky)}; }
  QRect rect() const { return QRect(area.left, area.top, area.width, area.height); }

  PlotArea area;
  double kx, ky, x0, y0;
};

bool finite(const ChartItem& i) {
  return std::isfinite(i.x1) && std::isfinite(i.y1) && std::isfinite(i.x2) && std::isfinite(i.y2);
}

// The pen and brush of the marks drawn last, set again only when they change.
struct MarkStyle {
  uint32_t colour = 0;
  bool filled = false;
  bool valid = false;
};

void drawMark(QPainter& p, QPointF c, int kind, uint32_t colour, MarkStyle& style) {
  const MarkSymbol s = markSymbol(kind);
  const double r = s.small ? 2.0 : 3.5;
  if (!style.valid || style.colour != colour || style.filled != s.filled) {
    const QColor q = qcolour(colour);
    p.setPen(QPen(q, 1.0));
    p.setBrush(s.filled ? QBrush(q) : Qt::NoBrush);
    style = MarkStyle{colour, s.filled, true};
  }
  auto poly = [&](std::initializer_list<QPointF> offsets) {
    QPolygonF g;
    for (const QPointF& o : offsets) g << c + o * r;
    p.drawPolygon(g);
  };
  switch (s.shape) {
    case MarkShape::Square: p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r)); break;
    case MarkShape::Circle: p.drawEllipse(c, r, r); break;
    case MarkShape::TriangleUp: poly({{0, -1}, {1, 1}, {-1, 1}}); break;
    case MarkShape::TriangleDown: poly({{0, 1}, {1, -1}, {-1, -1}}); break;
    case MarkShape::TriangleLeft: poly({{-1, 0}, {1, -1}, {1, 1}}); break;
    case MarkShape::TriangleRight: poly({{1, 0}, {-1, -1}, {-1, 1}}); break;
    case MarkShape::Diamond: poly({{0, -1.2}, {1.2, 0}, {0, 1.2}, {-1.2, 0}}); break;
    case MarkShape::Hexagon:
      poly({{1, 0}, {0.5, -0.87}, {-0.5, -0.87}, {-1, 0}, {-0.5, 0.87}, {0.5, 0.87}});
      break;
    case MarkShape::Cross:
      p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
      p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
      break;
    case MarkShape::Plus:
      p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
      p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
      break;
    case MarkShape::Star:
      p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
      p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
      p.drawLine(c + QPointF(-r, -r) * 0.7, c + QPointF(r, r) * 0.7);
      p.drawLine(c + QPointF(-r, r) * 0.7, c + QPointF(r, -r) * 0.7);
      break;
    case MarkShape::HorizontalBar: p.drawRect(QRectF(c.x() - r, c.y() - r / 3, 2 * r, 2 * r / 3)); break;
    case MarkShape::VerticalBar: p.drawRect(QRectF(c.x() - r / 3, c.y() - r, 2 * r / 3, 2 * r)); break;
    case MarkShape::Dot: p.drawRect(QRectF(c.x() - 1, c.y() - 1, 2, 2)); break;
  }
}

// Scale values to label: the grid lines, or about five steps of a round size.
std::vector<double> ticks(double lo, double hi, bool grid, double gridStep) {
  std::vector<double> out;
  if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) return out;
  double step = gridStep;
  if (!grid || !(step > 0) || (hi - lo) / step > 40) {
    const double raw = (hi - lo) / 5;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / mag;
    step = (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * mag;
  }
  for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + step * 1e-9 && out.size() < 200; v += step)
    out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  return out;
}

QString label(double v) { return QString::fromStdString(formatC("%g", v)); }

}  // namespace

void renderItems(const WinRChart& chart, QPainter& p, size_t from, size_t to) {
  const Mapping m(chart);
  const std::vector<ChartItem>& items = chart.items();
  to = std::min(to, items.size());
  p.save();
  p.setClipRect(m.rect());
  p.setRenderHint(QPainter::Antialiasing, false);
  QPolygonF run;
  uint32_t runColour = 0;
  MarkStyle style;
  std::optional<uint32_t> linePen;  // the colour of the line pen set last
  // Marks met inside a run of joined lines are drawn once the run is drawn,
  // on top of it, so that a curve with its marks stays one polyline.
  std::vector<const ChartItem*> marks;
  auto flush = [&] {
    if (run.size() >= 2) {
      if (style.valid || !linePen || *linePen != runColour) {
        p.setPen(QPen(qcolour(runColour), 0));
        style.valid = false;
        linePen = runColour;
      }
      p.drawPolyline(run);
    }
    run.clear();
    for (const ChartItem* k : marks) drawMark(p, m(k->x1, k->y1), k->mark, k->colour, style);
    marks.clear();
  };
  const ChartItem* prev = nullptr;
  for (size_t n = from; n < to; ++n) {
    const ChartItem& it = items[n];
    if (!finite(it)) {
      flush();
      prev = nullptr;
      continue;
    }
    if (it.kind == ChartItemKind::Line) {
      const bool joins = prev && prev->kind == ChartItemKind::Line && prev->colour == it.colour &&
                         prev->x2 == it.x1 && prev->y2 == it.y1;
      if (!joins) {
        flush();
        runColour = it.colour;
        run << m(it.x1, it.y1);
      }
      run << m(it.x2, it.y2);
      prev = &it;
      continue;
    }
    if (it.kind == ChartItemKind::Mark && !run.isEmpty()) {
      marks.push_back(&it);
      continue;
    }
    flush();
    prev = nullptr;
    if (it.kind == ChartItemKind::Mark) {
      drawMark(p, m(it.x1, it.y1), it.mark, it.colour, style);
    } else if (it.kind == ChartItemKind::Text) {
      style.valid = false;
      linePen.reset();
      p.setPen(qcolour(it.colour));
      p.drawText(m(it.x1, it.y1), QString::fromStdString(it.text));
    }
  }
  flush();
  p.restore();
}

void renderChart(const WinRChart& chart, QPainter& p) {
  const Mapping m(chart);
  const QRect plot = m.rect();
  const QColor font = qcolour(chart.getCol(3));
  p.save();
  p.fillRect(QRect(0, 0, chart.viewWidth(), chart.viewHeight()), qcolour(colours::systemColour(15)));
  p.fillRect(plot, qcolour(chart.getCol(2)));

  const std::vector<double> xs = ticks(chart.RangeLoX(), chart.RangeHiX(), chart.gridOn(), chart.gridDx());
  const std::vector<double> ys = ticks(chart.RangeLoY(), chart.RangeHiY(), chart.gridOn(), chart.gridDy());
  if (chart.gridOn()) {
    QPen gridPen(qcolour(chart.gridColour()), 0);
    gridPen.setDashPattern({1, 1});
    p.setPen(gridPen);
    for (double x : xs) p.drawLine(QPointF(m(x, 0).x(), plot.top()), QPointF(m(x, 0).x(), plot.bottom()));
    for (double y : ys) p.drawLine(QPointF(plot.left(), m(0, y).y()), QPointF(plot.right(), m(0, y).y()));
  }
  p.setPen(font);
  const QFontMetrics fm(p.font());
  for (double x : xs) {
    const QString t = label(x);
    p.drawText(QPointF(m(x, 0).x() - fm.horizontalAdvance(t) / 2.0, plot.bottom() + fm.ascent() + 4), t);
  }
  for (double y : ys) {
    const QString t = label(y);
    p.drawText(QPointF(plot.left() - fm.horizontalAdvance(t) - 4, m(0, y).y() + fm.ascent() / 2.0 - 1), t);
  }
  if (!chart.title().empty()) {
    const QString t = QString::fromStdString(chart.title());
    p.drawText(QPointF(plot.left() + (plot.width() - fm.horizontalAdvance(t)) / 2.0, plot.top() - 8), t);
  }
  p.restore();

  renderItems(chart, p, 0, chart.itemCount());

  p.save();
  p.setPen(qcolour(chart.getCol(1)));
  p.setBrush(Qt::NoBrush);
  p.drawRect(plot.adjusted(0, 0, -1, -1));
  for (const ChartLabel& l : chart.labels()) {
    if (!l.visible) continue;
    p.setPen(qcolour(l.colour));
    // Kept inside the plot area whatever the y range.
    const double y = std::clamp(m(0, l.y).y(), plot.top() + fm.ascent() + 2.0, plot.bottom() - 2.0);
    p.drawText(QPointF(plot.right() - 50, y), QString::fromStdString(l.text));
  }
  p.restore();
}

}  // namespace zovo
