// The QPainter canvas.
#include "widgets/painter_canvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <string>

namespace zovo {

namespace {

// Built from the channel accessors, so the byte order inside TColor does not matter here.
QColor colourOf(TColor c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

}  // namespace

PainterCanvas::PainterCanvas(QPainter& painter, double scale, QPointF origin)
    : p_(painter), scale_(scale > 0 ? scale : 1.0), origin_(origin) {
  p_.setRenderHint(QPainter::Antialiasing, true);
}

void PainterCanvas::applyPen() {
  QPen pen(colourOf(penColor));
  // Widths below 1 count as 1, then grow with the picture: width 2 at scale 3 is a 6-pixel pen.
  pen.setWidthF(std::max(1, penWidth) * scale_);
  // Mitre joins and flat caps keep corners square and stop lines at their end points.
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setCapStyle(Qt::FlatCap);
  p_.setPen(pen);
}

void PainterCanvas::applyBrush() {
  if (brushStyle == BrushStyle::Solid)
    p_.setBrush(colourOf(brushColor));
  else
    p_.setBrush(Qt::NoBrush);
}

void PainterCanvas::applyFont() {
  QFont f = p_.font();
  // Font size in image pixels times the scale, raised to the readable minimum: size 8 at scale 0.5
  // is 4 view pixels, or 10 with a minimum of 10.
  f.setPixelSize(std::max({1, minTextPixels_, int(std::lround(std::max(1, fontSize) * scale_))}));
  p_.setFont(f);
}

void PainterCanvas::rectangle(int x1, int y1, int x2, int y2) {
  applyPen();
  applyBrush();
  // The outline lies on the figure's outermost pixels: the pen runs along
  // the middle of the border pixels.
  const double l = std::min(x1, x2) + 0.5, t = std::min(y1, y2) + 0.5;
  // Example: rectangle(0, 0, 10, 10) outlines from 0.5 to 9.5, the middles of pixels 0 and 9, so
  // the figure covers pixels 0 .. 9.
  const double r = std::max(x1, x2) - 0.5, b = std::max(y1, y2) - 0.5;
  p_.drawRect(QRectF(map(l, t), map(r, b)));
}

void PainterCanvas::ellipse(int x1, int y1, int x2, int y2) {
  applyPen();
  applyBrush();
  const double l = std::min(x1, x2) + 0.5, t = std::min(y1, y2) + 0.5;
  const double r = std::max(x1, x2) - 0.5, b = std::max(y1, y2) - 0.5;
  p_.drawEllipse(QRectF(map(l, t), map(r, b)));
}

void PainterCanvas::polygon(std::span<const CanvasPoint> points) {
  applyPen();
  applyBrush();
  QPolygonF poly;
  // Each point takes the middle of its pixel, as the rectangle's border does.
  for (const CanvasPoint& q : points) poly << map(q.x + 0.5, q.y + 0.5);
  // With odd-even filling, the areas where the outline crosses itself stay unfilled.
  p_.drawPolygon(poly, Qt::OddEvenFill);
}

void PainterCanvas::polyline(std::span<const CanvasPoint> points) {
  applyPen();
  QPolygonF poly;
  for (const CanvasPoint& q : points) poly << map(q.x + 0.5, q.y + 0.5);
  p_.drawPolyline(poly);
}

void PainterCanvas::line(int x1, int y1, int x2, int y2) {
  applyPen();
  p_.drawLine(map(x1 + 0.5, y1 + 0.5), map(x2 + 0.5, y2 + 0.5));
}

int PainterCanvas::textWidth(std::string_view text) {
  applyFont();
  const QFontMetricsF fm(p_.font());
  // Measured in view pixels, divided back by the scale and rounded up, so the width never falls
  // short of the text: 25 view pixels at scale 2 give 13.
  return int(std::ceil(fm.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size()))) / scale_));
}

void PainterCanvas::textOut(int x, int y, std::string_view text) {
  applyFont();
  const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
  const QFontMetricsF fm(p_.font());
  // No half-pixel shift here: (x, y) is the top-left corner of the text's box.
  const QPointF at = map(x, y);
  // With a solid brush, the box of the text (its advance by the line height) is filled first as a
  // background.
  if (brushStyle == BrushStyle::Solid)
    p_.fillRect(QRectF(at, QSizeF(fm.horizontalAdvance(s), fm.height())), colourOf(brushColor));
  const QPointF base = at + QPointF(0, fm.ascent());
  if (textOutline_) {
    // The rim: the glyphs' outline stroked 2 pixels wide under the text.
    const QColor rim = colourOf(fontColor).lightness() >= 128 ? Qt::black : Qt::white;
    QPainterPath path;
    path.addText(base, p_.font(), s);
    // The 2-pixel stroke is centred on the glyph outline, so one pixel of it stays visible outside
    // the glyphs drawn over it.
    p_.strokePath(path, QPen(rim, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  // Glyphs take the pen's colour, so the pen is replaced here; the next shape call sets its own
  // pen again through applyPen.
  p_.setPen(colourOf(fontColor));
  p_.drawText(base, s);
}

}  // namespace zovo
