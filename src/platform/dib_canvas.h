// A canvas over the 8-bit bitmap: colours become the nearest palette entry,
// figures follow the canvas rules of canvas.h, text uses a small built-in
// font of digits and signs (other characters show as boxes).
#pragma once

#include "platform/canvas.h"
#include "platform/dib.h"

namespace zovo {

class Dib8Canvas : public Canvas {
 public:
  /// Draws on `dib`, which must outlive the canvas.
  explicit Dib8Canvas(Dib8& dib) : dib_(dib) {}

  void rectangle(int x1, int y1, int x2, int y2) override;
  void ellipse(int x1, int y1, int x2, int y2) override;
  void polygon(std::span<const CanvasPoint> points) override;
  void polyline(std::span<const CanvasPoint> points) override;
  void line(int x1, int y1, int x2, int y2) override;
  int textWidth(std::string_view text) override;
  void textOut(int x, int y, std::string_view text) override;

  /// The palette index a colour is drawn with: the first entry nearest to it.
  uint8_t indexOf(TColor c) const;

 private:
  void hline(int x1, int x2, int y, uint8_t v);
  uint8_t nearestIndex(TColor c) const;
  int fontScale() const;

  Dib8& dib_;
};

}  // namespace zovo
