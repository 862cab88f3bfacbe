// Drawing a chart store with QPainter.
#include "widgets/chart_render.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/chart_store.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

QColor qcolour(uint32_t colour) { return QColor::fromRgb(colours::toRgb(colour)); }

// The relative luminance of a colour (0 black .. 1 white).
double luminance(const QColor& c) {
  const auto lin = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
}

}  // namespace

std::optional<uint32_t> contourColour(uint32_t colour, uint32_t background) {
  const QColor c = qcolour(colour), b = qcolour(background);
  const double lc = luminance(c), lb = luminance(b);
  const double contrast = (std::max(lc, lb) + 0.05) / (std::min(lc, lb) + 0.05);
  if (contrast >= kMinItemContrast) return std::nullopt;
  // A darker shade of the colour on a light background, a lighter one on a
  // dark background: the item keeps its hue.
  const QColor shade = lb > 0.18 ? QColor(c.red() * 2 / 5, c.green() * 2 / 5, c.blue() * 2 / 5)
                                 : QColor(255 - (255 - c.red()) * 2 / 5, 255 - (255 - c.green()) * 2 / 5,
                                          255 - (255 - c.blue()) * 2 / 5);
  // Back to the store's colour order (red in the low byte).
  return uint32_t(shade.red()) | (uint32_t(shade.green()) << 8) | (uint32_t(shade.blue()) << 16);
}

namespace {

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

void drawShape(QPainter& p, QPointF c, const MarkSymbol& s);

void drawMark(QPainter& p, QPointF c, int kind, uint32_t colour, MarkStyle& style) {
  const MarkSymbol s = markSymbol(kind);
  if (!style.valid || style.colour != colour || style.filled != s.filled) {
    const QColor q = qcolour(colour);
    p.setPen(QPen(q, 1.0));
    p.setBrush(s.filled ? QBrush(q) : Qt::NoBrush);
    style = MarkStyle{colour, s.filled, true};
  }
  drawShape(p, c, s);
}

void drawShape(QPainter& p, QPointF c, const MarkSymbol& s) {
  const double r = s.small ? 2.0 : 3.5;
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

// A mark as the pixels it paints, drawn once per kind and colour: a mark is
// then copied onto an image instead of being rasterised again. Marks are
// drawn without antialiasing, so every pixel is opaque; a kind whose drawing
// leaves a partly covered pixel is not kept (`exact` false).
struct MarkSprite {
  static constexpr int kHalf = 12;
  struct Pixel {
    int dx, dy;
    QRgb rgb;
  };
  std::vector<Pixel> pixels;
  bool exact = true;
};

// The contour under a pale mark, three pixels wide in the contour's colour.
void drawContourMark(QPainter& p, QPointF c, int kind, uint32_t colour) {
  const MarkSymbol sym = markSymbol(kind);
  p.setPen(QPen(qcolour(colour), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(sym.filled ? QBrush(qcolour(colour)) : Qt::NoBrush);
  drawShape(p, c, sym);
}

MarkSprite makeSprite(int kind, uint32_t colour, bool contour) {
  QImage img(2 * MarkSprite::kHalf, 2 * MarkSprite::kHalf, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPointF c(MarkSprite::kHalf, MarkSprite::kHalf);
    if (contour) {
      drawContourMark(p, c, kind, colour);
    } else {
      MarkStyle style;
      drawMark(p, c, kind, colour, style);
    }
  }
  MarkSprite s;
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int a = qAlpha(row[x]);
      if (a == 0) continue;
      if (a != 255) s.exact = false;
      s.pixels.push_back({x - MarkSprite::kHalf, y - MarkSprite::kHalf, row[x]});
    }
  }
  return s;
}

// The sprites by mark kind, colour and contour (one set per drawing thread).
const MarkSprite& spriteOf(int kind, uint32_t colour, bool contour) {
  thread_local std::unordered_map<uint64_t, MarkSprite> cache;
  const uint64_t key = (uint64_t(uint32_t(kind)) << 33) | (uint64_t(contour) << 32) | colour;
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, makeSprite(kind, colour, contour)).first;
  return it->second;
}

// Writes marks straight into the painter's image when that is the same as
// drawing them: an unshared 32-bit image painted with a plain translation
// and source-over. Otherwise they are drawn.
class ImageWriter {
 public:
  ImageWriter(QPainter& p, const QRect& clip) {
    QPaintDevice* d = p.device();
    if (!d || d->devType() != QInternal::Image) return;
    auto* img = static_cast<QImage*>(d);
    const QImage::Format f = img->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) return;
    if (!img->isDetached() || img->devicePixelRatio() != 1.0) return;
    const QTransform t = p.worldTransform();
    if (t.type() > QTransform::TxTranslate || p.compositionMode() != QPainter::CompositionMode_SourceOver) return;
    dx_ = t.dx(), dy_ = t.dy();
    clip_ = clip.translated(int(std::lround(dx_)), int(std::lround(dy_))).intersected(img->rect());
    image_ = img;
  }
  /// Stamps the mark (or its contour) at c (the painter's coordinates);
  /// false when it must be drawn.
  bool stamp(QPointF c, int kind, uint32_t colour, bool contour = false) {
    if (!image_) return false;
    const MarkSprite& s = spriteOf(kind, colour, contour);
    if (!s.exact) return false;
    const int x0 = int(std::lround(c.x() + dx_)), y0 = int(std::lround(c.y() + dy_));
    uchar* bits = image_->bits();
    const qsizetype bpl = image_->bytesPerLine();
    for (const MarkSprite::Pixel& px : s.pixels) {
      const int x = x0 + px.dx, y = y0 + px.dy;
      if (!clip_.contains(x, y)) continue;
      reinterpret_cast<QRgb*>(bits + y * bpl)[x] = px.rgb;
    }
    return true;
  }

 private:
  QImage* image_ = nullptr;
  double dx_ = 0, dy_ = 0;
  QRect clip_;
};

// A polyline's points in one pixel column collapse to the first, the lowest,
// the highest and the last of them (in their order): the same pixels, far
// fewer segments for dense data.
void decimateColumns(const QPolygonF& in, QPolygonF& out) {
  out.clear();
  const qsizetype n = in.size();
  out.reserve(std::min<qsizetype>(n, 4096));
  qsizetype i = 0;
  while (i < n) {
    const double col = std::floor(in[i].x());
    qsizetype j = i, lo = i, hi = i;
    while (j + 1 < n && std::floor(in[j + 1].x()) == col) {
      ++j;
      if (in[j].y() < in[lo].y()) lo = j;
      if (in[j].y() > in[hi].y()) hi = j;
    }
    out << in[i];
    if (j > i) {
      const qsizetype a = std::min(lo, hi), b = std::max(lo, hi);
      if (a != i && a != j) out << in[a];
      if (b != i && b != j && b != a) out << in[b];
      out << in[j];
    }
    i = j + 1;
  }
}

// Lone vertical lines (the records' F to Fm' lines of every AOI) often lie
// over one another in the same pixel column. Drawn without antialiasing with
// a cosmetic pen, such a line covers column floor(x), rows floor(top) ..
// floor(bottom); the rows a later lone vertical line covers again would be
// overwritten anyway, so each line is drawn only in the rows no later one
// covers. The picture is the same, with far fewer pixels painted.
class VerticalCulling {
 public:
  struct Piece {
    int column, top, bottom;
  };
  /// Items [from, to) as the painter will draw them; `lone(n)` tells whether
  /// item n is a line drawn by itself.
  template <typename Lone>
  void prepare(const std::vector<ChartItem>& items, size_t from, size_t to, const Mapping& m, Lone lone) {
    first_ = from;
    start_.assign(to - from, 0);
    count_.assign(to - from, 0);
    pieces_.clear();
    covered_.clear();
    // From the last item back: what later lines cover is known.
    std::vector<std::pair<size_t, std::vector<Piece>>> visible;
    for (size_t n = to; n-- > from;) {
      const ChartItem& it = items[n];
      if (it.kind != ChartItemKind::Line || !lone(n)) continue;
      const QPointF a = m(it.x1, it.y1), b = m(it.x2, it.y2);
      if (a.x() != b.x() || std::fabs(a.y() - b.y()) < 1.0 / 32) continue;
      const int column = int(std::floor(a.x()));
      const int top = int(std::floor(std::min(a.y(), b.y()))), bottom = int(std::floor(std::max(a.y(), b.y())));
      std::vector<std::pair<int, int>>& cov = covered_[column];
      std::vector<Piece> rest;
      int y = top;
      for (const auto& [lo, hi] : cov) {  // sorted, disjoint
        if (hi < y) continue;
        if (lo > bottom) break;
        if (lo > y) rest.push_back({column, y, lo - 1});
        y = std::max(y, hi + 1);
        if (y > bottom) break;
      }
      if (y <= bottom) rest.push_back({column, y, bottom});
      cover(cov, top, bottom);
      visible.emplace_back(n, std::move(rest));
    }
    // Pieces in item order.
    for (auto v = visible.rbegin(); v != visible.rend(); ++v) {
      start_[v->first - first_] = pieces_.size() + 1;
      count_[v->first - first_] = v->second.size();
      pieces_.insert(pieces_.end(), v->second.begin(), v->second.end());
    }
  }
  /// The visible pieces [begin, end) of item n; false when it is not culled.
  bool pieces(size_t n, const Piece*& begin, const Piece*& end) const {
    if (n < first_ || n - first_ >= start_.size() || start_[n - first_] == 0) return false;
    begin = pieces_.data() + (start_[n - first_] - 1);
    end = begin + count_[n - first_];
    return true;
  }

 private:
  static void cover(std::vector<std::pair<int, int>>& cov, int top, int bottom) {
    auto it = std::lower_bound(cov.begin(), cov.end(), std::pair<int, int>(top, top));
    if (it != cov.begin() && std::prev(it)->second >= top - 1) --it;
    auto last = it;
    while (last != cov.end() && last->first <= bottom + 1) {
      top = std::min(top, last->first);
      bottom = std::max(bottom, last->second);
      ++last;
    }
    it = cov.erase(it, last);
    cov.insert(it, {top, bottom});
  }

  size_t first_ = 0;
  // Per item from first_: 1 + the index of its first piece (0: not culled),
  // and the number of its pieces.
  std::vector<size_t> start_, count_;
  std::vector<Piece> pieces_;
  // Per column the rows later lines cover, sorted and disjoint.
  std::unordered_map<int, std::vector<std::pair<int, int>>> covered_;
};

}  // namespace

namespace {

// The contours of the lines and marks whose colour is too pale for the
// plot's background: three pixels wide in a darker shade, under every item
// (so that they set the item off without hiding any other).
void drawContours(const WinRChart& chart, QPainter& p, ImageWriter& writer, const Mapping& m, size_t from, size_t to) {
  const std::vector<ChartItem>& items = chart.items();
  const uint32_t background = chart.getCol(2);
  std::unordered_map<uint32_t, std::optional<uint32_t>> contours;
  // Joined lines of one colour make one polyline, thinned to what each
  // pixel column shows, as the lines themselves are drawn.
  std::unordered_map<uint32_t, std::vector<QPolygonF>> lines;
  std::unordered_map<uint32_t, std::vector<const ChartItem*>> marks;
  QPolygonF run;
  uint32_t runContour = 0;
  const ChartItem* last = nullptr;  // the line the run ends with
  auto flushRun = [&] {
    if (run.size() >= 2) lines[runContour].push_back(std::move(run));
    run = QPolygonF();
    last = nullptr;
  };
  // Runs of one colour are the rule: the last colour's answer is kept.
  uint32_t lastColour = 0;
  std::optional<uint32_t> lastContour;
  bool known = false;
  for (size_t n = from; n < to; ++n) {
    const ChartItem& it = items[n];
    if (it.kind != ChartItemKind::Line && it.kind != ChartItemKind::Mark) {
      if (it.kind != ChartItemKind::None) flushRun();
      continue;
    }
    if (!known || it.colour != lastColour) {
      auto c = contours.find(it.colour);
      if (c == contours.end()) c = contours.emplace(it.colour, contourColour(it.colour, background)).first;
      lastColour = it.colour;
      lastContour = c->second;
      known = true;
    }
    if (!finite(it)) {
      flushRun();
      continue;
    }
    if (!lastContour) {
      if (it.kind == ChartItemKind::Line) flushRun();
      continue;
    }
    if (it.kind == ChartItemKind::Mark) {
      marks[*lastContour].push_back(&it);
      continue;
    }
    if (!last || last->colour != it.colour || last->x2 != it.x1 || last->y2 != it.y1) {
      flushRun();
      runContour = *lastContour;
      run << m(it.x1, it.y1);
    }
    run << m(it.x2, it.y2);
    last = &it;
  }
  flushRun();
  if (lines.empty() && marks.empty()) return;
  p.save();
  // Three pixels wide: the line's pixels and one to each side, drawn as
  // thin lines moved by a pixel each way (a wide pen costs many times more).
  static const QPointF kSides[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  QPolygonF thin;
  for (const auto& [contour, polylines] : lines) {
    p.setPen(QPen(qcolour(contour), 0));
    for (const QPolygonF& l : polylines) {
      const QPolygonF* line = &l;
      if (l.size() > 8) {
        decimateColumns(l, thin);
        line = &thin;
      }
      for (const QPointF& side : kSides) p.drawPolyline(line->translated(side));
    }
  }
  for (const auto& [contour, ms] : marks) {
    for (const ChartItem* k : ms) {
      const QPointF f = m(k->x1, k->y1);
      const QPointF c(std::round(f.x()), std::round(f.y()));
      if (!writer.stamp(c, k->mark, contour, true)) drawContourMark(p, c, k->mark, contour);
    }
  }
  p.restore();
}

}  // namespace

void renderItems(const WinRChart& chart, QPainter& p, size_t from, size_t to) {
  const Mapping m(chart);
  const std::vector<ChartItem>& items = chart.items();
  to = std::min(to, items.size());
  p.save();
  p.setClipRect(m.rect());
  p.setRenderHint(QPainter::Antialiasing, false);
  ImageWriter writer(p, m.rect());
  QPolygonF run, thin;
  uint32_t runColour = 0;
  MarkStyle style;
  drawContours(chart, p, writer, m, from, to);
  std::optional<uint32_t> linePen;  // the colour of the line pen set last
  auto setLinePen = [&](uint32_t colour) {
    if (style.valid || !linePen || *linePen != colour) {
      p.setPen(QPen(qcolour(colour), 0));
      p.setBrush(Qt::NoBrush);
      style.valid = false;
      linePen = colour;
    }
  };
  // Lone segments of one colour wait to be drawn together.
  std::vector<QLineF> segments;
  uint32_t segmentColour = 0;
  auto flushSegments = [&] {
    if (segments.empty()) return;
    setLinePen(segmentColour);
    p.drawLines(segments.data(), int(segments.size()));
    segments.clear();
  };
  // Marks sit on whole pixels: copied or drawn, they look the same.
  auto mark = [&](const ChartItem& k) {
    const QPointF f = m(k.x1, k.y1);
    const QPointF c(std::round(f.x()), std::round(f.y()));
    if (!writer.stamp(c, k.mark, k.colour)) drawMark(p, c, k.mark, k.colour, style);
  };
  // Marks met inside a run of joined lines are drawn once the run is drawn,
  // on top of it, so that a curve with its marks stays one polyline.
  std::vector<const ChartItem*> marks;
  auto flush = [&] {
    if (run.size() == 2 && marks.empty()) {
      if (!segments.empty() && segmentColour != runColour) flushSegments();
      segmentColour = runColour;
      segments.emplace_back(run[0], run[1]);
    } else {
      flushSegments();
      if (run.size() >= 2) {
        const QPolygonF* line = &run;
        if (run.size() > 8) {
          decimateColumns(run, thin);
          line = &thin;
        }
        setLinePen(runColour);
        p.drawPolyline(*line);
      }
    }
    run.clear();
    for (const ChartItem* k : marks) mark(*k);
    marks.clear();
  };
  // Line n goes on in the next line (marks between them do not part them):
  // one colour, end to start. And line n goes on from an earlier one.
  std::vector<char> goesOn(to - std::min(from, to), 0), goesOnFrom(goesOn.size(), 0);
  {
    size_t next = to;  // the next line item, until an item that parts lines
    for (size_t n = to; n-- > from;) {
      const ChartItem& it = items[n];
      if (!finite(it) || it.kind == ChartItemKind::Text || it.kind == ChartItemKind::None) {
        next = to;
        continue;
      }
      if (it.kind != ChartItemKind::Line) continue;
      if (next < to) {
        const ChartItem& b = items[next];
        if (it.colour == b.colour && it.x2 == b.x1 && it.y2 == b.y1) goesOn[n - from] = goesOnFrom[next - from] = 1;
      }
      next = n;
    }
  }
  const auto joins = [&](size_t n) { return goesOn[n - from] != 0; };
  VerticalCulling culling;
  culling.prepare(items, from, to, m, [&](size_t n) {
    return finite(items[n]) && !goesOnFrom[n - from] && !goesOn[n - from];
  });
  bool inRun = false;
  for (size_t n = from; n < to; ++n) {
    const ChartItem& it = items[n];
    if (!finite(it)) {
      flush();
      inRun = false;
      continue;
    }
    if (it.kind == ChartItemKind::Line) {
      if (!inRun) {
        flush();
        const VerticalCulling::Piece *b = nullptr, *e = nullptr;
        if (!joins(n) && culling.pieces(n, b, e)) {
          // A lone vertical line: only its rows that stay visible.
          if (!segments.empty() && segmentColour != it.colour) flushSegments();
          segmentColour = it.colour;
          for (; b != e; ++b)
            segments.emplace_back(QPointF(b->column + 0.5, b->top + 0.25), QPointF(b->column + 0.5, b->bottom + 0.75));
          continue;
        }
        runColour = it.colour;
        run << m(it.x1, it.y1);
      }
      run << m(it.x2, it.y2);
      inRun = joins(n);
      continue;
    }
    if (it.kind == ChartItemKind::Mark && !run.isEmpty()) {
      marks.push_back(&it);
      continue;
    }
    flush();
    flushSegments();
    inRun = false;
    if (it.kind == ChartItemKind::Mark) {
      mark(it);
    } else if (it.kind == ChartItemKind::Text) {
      style.valid = false;
      linePen.reset();
      p.setPen(qcolour(it.colour));
      p.drawText(m(it.x1, it.y1), QString::fromStdString(it.text));
    }
  }
  flush();
  flushSegments();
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
