// The 8-bit device-independent bitmap: a palette of 256 colours and one byte
// per pixel, rows top-down. The widgets turn it into a screen image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zovo {

struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  bool operator==(const RgbQuad&) const = default;
};

class Dib8 {
 public:
  Dib8() = default;
  Dib8(int width, int height) { setSize(width, height); }

  /// Resizes; pixels become 0, the palette stays.
  void setSize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return pixels_.empty(); }

  /// Pixel access; positions outside the bitmap read 0 and ignore writes.
  uint8_t pixel(int x, int y) const {
    return inside(x, y) ? pixels_[static_cast<size_t>(y) * width_ + x] : 0;
  }
  void setPixel(int x, int y, uint8_t v) {
    if (inside(x, y)) pixels_[static_cast<size_t>(y) * width_ + x] = v;
  }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  /// Row y (0 = top), `width()` bytes. y must lie inside.
  uint8_t* scanLine(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const uint8_t* scanLine(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  uint8_t* bits() { return pixels_.data(); }
  const uint8_t* bits() const { return pixels_.data(); }

  std::array<RgbQuad, 256>& palette() { return palette_; }
  const std::array<RgbQuad, 256>& palette() const { return palette_; }
  /// Sets a grey ramp palette (entry i = (i, i, i)).
  void setGreyPalette();

  void fill(uint8_t v);
  /// A straight line (Bresenham) from (x0, y0) to (x1, y1), the end point
  /// included unless `includeLast` is false. Only the part near the bitmap
  /// is walked, so far-away end points cost nothing.
  void line(int x0, int y0, int x1, int y1, uint8_t v, bool includeLast = true);
  /// The outline of the rectangle with corners (x0, y0) and (x1, y1), both included.
  void frameRect(int x0, int y0, int x1, int y1, uint8_t v);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
  std::array<RgbQuad, 256> palette_{};
};

}  // namespace zovo
