// PainterCanvas: the drawing surface of shapes (AOIs, the zoom window, the
// profile line) over a QPainter, in image coordinates mapped onto a view.
#pragma once

#include <QPointF>
#include <span>
#include <string_view>

#include "platform/canvas.h"

class QPainter;

namespace zovo {

/// Maps image coordinates onto the view: view = origin + scale x image.
/// Pens and fonts scale with the picture (a 1-pixel pen covers one image
/// pixel, a font of size 8 is 8 image pixels high), so shapes look on screen
/// as they would on the image, only sharper. Text is drawn as given (labels
/// carry "." as the decimal point). GUI thread.
class PainterCanvas final : public Canvas {
 public:
  PainterCanvas(QPainter& painter, double scale, QPointF origin = {});

  void rectangle(int x1, int y1, int x2, int y2) override;
  void ellipse(int x1, int y1, int x2, int y2) override;
  void polygon(std::span<const CanvasPoint> points) override;
  void polyline(std::span<const CanvasPoint> points) override;
  void line(int x1, int y1, int x2, int y2) override;
  /// In image pixels.
  int textWidth(std::string_view text) override;
  void textOut(int x, int y, std::string_view text) override;

  /// Readable text on a small view: text is never drawn below `pixels`
  /// view pixels high (0: it scales freely), and with `outline` each glyph
  /// gets a one-pixel rim in black or white, whichever contrasts with the
  /// font colour, so it reads on every picture and AOI colour.
  void setReadableText(int pixels, bool outline) {
    minTextPixels_ = pixels;
    textOutline_ = outline;
  }

  double scale() const { return scale_; }
  QPointF map(double x, double y) const { return origin_ + QPointF(x, y) * scale_; }

 private:
  void applyPen();
  void applyBrush();
  void applyFont();

  QPainter& p_;
  double scale_;
  QPointF origin_;
  int minTextPixels_ = 0;
  bool textOutline_ = false;
};

/// A platform colour (red in the low byte) as 0xRRGGBB.
inline unsigned rgbOf(TColor c) { return (unsigned(redOf(c)) << 16) | (unsigned(greenOf(c)) << 8) | blueOf(c); }

}  // namespace zovo
