// The 8-bit device-independent bitmap.
#include "platform/dib.h"

#include <algorithm>
#include <cmath>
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

namespace {
// Cuts the segment to the box [lo, hi] in both axes (Liang-Barsky);
// answers false when nothing of it lies inside.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, double loX, double loY, double hiX,
                 double hiY) {
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - loX, hiX - x0, y0 - loY, hiY - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
  x1 = x0 + t1 * dx, y1 = y0 + t1 * dy;
  x0 = nx0, y0 = ny0;
  return true;
}
}  // namespace

void Dib8::line(int x0, int y0, int x1, int y1, uint8_t v, bool includeLast) {
  // An end point more than a margin outside is moved onto the margin along
  // the line; lines inside the bitmap are drawn exactly as given.
  constexpr int kMargin = 2;
  const int loX = -kMargin, loY = -kMargin, hiX = width_ - 1 + kMargin, hiY = height_ - 1 + kMargin;
  auto outside = [&](int x, int y) { return x < loX || x > hiX || y < loY || y > hiY; };
  if (outside(x0, y0) || outside(x1, y1)) {
    double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
    if (!clipSegment(fx0, fy0, fx1, fy1, loX, loY, hiX, hiY)) return;
    const bool endMoved = outside(x1, y1);
    x0 = int(std::lround(fx0)), y0 = int(std::lround(fy0));
    x1 = int(std::lround(fx1)), y1 = int(std::lround(fy1));
    if (endMoved) includeLast = true;  // the moved end lies in the margin, off the bitmap
  }
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    const bool last = x0 == x1 && y0 == y1;
    if (last && !includeLast) break;
    setPixel(x0, y0, v);
    if (last) break;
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
