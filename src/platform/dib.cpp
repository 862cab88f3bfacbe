// The 8-bit device-independent bitmap.
#include "platform/dib.h"

#include <algorithm>
#include <cstdlib>

namespace zovo {

void Dib8::setSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.assign(static_cast<size_t>(width_) * height_, 0);
}

void Dib8::setGreyPalette() {
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    palette_[i] = RgbQuad{v, v, v, 0};
  }
}

void Dib8::fill(uint8_t v) { std::fill(pixels_.begin(), pixels_.end(), v); }

void Dib8::line(int x0, int y0, int x1, int y1, uint8_t v) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    setPixel(x0, y0, v);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Dib8::frameRect(int x0, int y0, int x1, int y1, uint8_t v) {
  line(x0, y0, x1, y0, v);
  line(x1, y0, x1, y1, v);
  line(x1, y1, x0, y1, v);
  line(x0, y1, x0, y0, v);
}

}  // namespace zovo
