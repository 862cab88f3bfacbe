// A canvas over the 8-bit bitmap.
#include "platform/dib_canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zovo {

namespace {

struct Box {
  int x0, y0, x1, y1;  // inclusive
  bool empty() const { return x1 < x0 || y1 < y0; }
};

// The pixels a figure covers: two corners in any order, right and bottom
// edges exclusive.
Box boxOf(int x1, int y1, int x2, int y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) - 1, std::max(y1, y2) - 1};
}

// 5 x 7 glyphs, one byte per row, bit 4 leftmost.
struct Glyph {
  char c;
  std::array<uint8_t, 7> rows;
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
};
constexpr std::array<uint8_t, 7> kUnknownGlyph = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};
constexpr int kCellWidth = 6, kCellHeight = 8;

const std::array<uint8_t, 7>& glyphOf(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return g.rows;
  return kUnknownGlyph;
}

}  // namespace

uint8_t Dib8Canvas::indexOf(TColor c) const {
  // Figures are drawn over and over with the same few colours on a palette
  // that rarely changes: the last answers for the last palette are kept.
  struct Remembered {
    std::array<RgbQuad, 256> palette{};
    std::vector<std::pair<TColor, uint8_t>> answers;
  };
  thread_local Remembered memo;
  static_assert(sizeof(RgbQuad) == 4);
  if (std::memcmp(memo.palette.data(), dib_.palette().data(), sizeof memo.palette) != 0) {
    memo.palette = dib_.palette();
    memo.answers.clear();
  }
  for (const auto& [colour, index] : memo.answers)
    if (colour == c) return index;
  const uint8_t index = nearestIndex(c);
  if (memo.answers.size() < 16) memo.answers.emplace_back(c, index);
  return index;
}

uint8_t Dib8Canvas::nearestIndex(TColor c) const {
  int best = 0;
  long bestDistance = -1;
  const auto& pal = dib_.palette();
  for (int i = 0; i < 256; ++i) {
    const long dr = long(pal[size_t(i)].red) - redOf(c), dg = long(pal[size_t(i)].green) - greenOf(c),
               db = long(pal[size_t(i)].blue) - blueOf(c);
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
      if (d == 0) break;
    }
  }
  return uint8_t(best);
}

void Dib8Canvas::hline(int x1, int x2, int y, uint8_t v) {
  if (y < 0 || y >= dib_.height()) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, dib_.width() - 1);
  if (x1 <= x2) std::memset(dib_.scanLine(y) + x1, v, size_t(x2 - x1 + 1));
}

void Dib8Canvas::rectangle(int x1, int y1, int x2, int y2) {
  const Box b = boxOf(x1, y1, x2, y2);
  if (b.empty()) return;
  if (brushStyle == BrushStyle::Solid) {
    const uint8_t fill = indexOf(brushColor);
    for (int y = std::max(b.y0 + 1, 0); y < std::min(b.y1, dib_.height()); ++y) hline(b.x0 + 1, b.x1 - 1, y, fill);
  }
  dib_.frameRect(b.x0, b.y0, b.x1, b.y1, indexOf(penColor));
}

void Dib8Canvas::ellipse(int x1, int y1, int x2, int y2) {
  const Box b = boxOf(x1, y1, x2, y2);
  if (b.empty()) return;
  // Pixels whose centres lie in the ellipse inscribed in the box, as one
  // span per row; the outline is every such pixel with a 4-neighbour outside.
  // Only rows and columns on the bitmap are walked.
  const double a = (double(b.x1) - b.x0 + 1) / 2.0, h = (double(b.y1) - b.y0 + 1) / 2.0;
  const double cx = b.x0 + a, cy = b.y0 + h;
  auto span = [&](int y, int& l, int& r) {
    l = 1, r = 0;  // empty
    if (y < b.y0 || y > b.y1) return;
    const double dy = (y + 0.5 - cy) / h;
    const double reach = 1 - dy * dy;
    if (reach < 0) return;
    const double dx = a * std::sqrt(reach);
    const double lf = std::ceil(cx - dx - 0.5), rf = std::floor(cx + dx - 0.5);
    if (lf > rf) return;
    // Bounded to the box, which is bounded to int.
    l = int(std::max(lf, double(b.x0))), r = int(std::min(rf, double(b.x1)));
  };
  const uint8_t pen = indexOf(penColor), fill = indexOf(brushColor);
  const bool solid = brushStyle == BrushStyle::Solid;
  const int yFirst = std::max(b.y0, 0), yLast = std::min(b.y1, dib_.height() - 1);
  // Each row's span is computed once and handed on as the row above the next.
  int lu, ru, l, r, ld, rd;
  span(yFirst - 1, lu, ru);
  span(yFirst, l, r);
  for (int y = yFirst; y <= yLast; ++y, lu = l, ru = r, l = ld, r = rd) {
    span(y + 1, ld, rd);
    if (l > r) continue;
    const int xFirst = std::max(l, 0), xLast = std::min(r, dib_.width() - 1);
    const auto edge = [&](int x) { return x == l || x == r || x < lu || x > ru || x < ld || x > rd; };
    if (solid) {
      for (int x = xFirst; x <= xLast; ++x) dib_.setPixel(x, y, edge(x) ? pen : fill);
      continue;
    }
    // Without a fill only the edges are touched: the pixels from each end of
    // the span up to where the rows above and below cover it.
    const int innerFirst = std::max({l + 1, lu, ld}), innerLast = std::min({r - 1, ru, rd});
    if (innerFirst > innerLast) {
      for (int x = xFirst; x <= xLast; ++x) dib_.setPixel(x, y, pen);
      continue;
    }
    for (int x = xFirst; x <= std::min(xLast, innerFirst - 1); ++x) dib_.setPixel(x, y, pen);
    for (int x = std::max(xFirst, innerLast + 1); x <= xLast; ++x) dib_.setPixel(x, y, pen);
  }
}

void Dib8Canvas::polygon(std::span<const CanvasPoint> pts) {
  if (pts.empty()) return;
  if (brushStyle == BrushStyle::Solid && pts.size() > 2) {
    // Even-odd rule at pixel centres.
    int top = pts[0].y, bottom = pts[0].y;
    for (const CanvasPoint& p : pts) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    top = std::max(top, 0);
    bottom = std::min(bottom, dib_.height());
    const uint8_t fill = indexOf(brushColor);
    std::vector<double> cross;
    for (int y = top; y < bottom; ++y) {
      const double yc = y + 0.5;
      cross.clear();
      for (size_t i = 0; i < pts.size(); ++i) {
        const CanvasPoint& p = pts[i];
        const CanvasPoint& q = pts[(i + 1) % pts.size()];
        if ((p.y <= yc) != (q.y <= yc))
          cross.push_back(p.x + (yc - p.y) * double(q.x - p.x) / double(q.y - p.y));
      }
      std::sort(cross.begin(), cross.end());
      for (size_t k = 0; k + 1 < cross.size(); k += 2) {
        // Pixels whose centre x + 0.5 lies in [a, b).
        const int xa = int(std::ceil(cross[k] - 0.5)), xb = int(std::ceil(cross[k + 1] - 0.5)) - 1;
        hline(xa, xb, y, fill);
      }
    }
  }
  const uint8_t pen = indexOf(penColor);
  for (size_t i = 0; i < pts.size(); ++i) {
    const CanvasPoint& p = pts[i];
    const CanvasPoint& q = pts[(i + 1) % pts.size()];
    dib_.line(p.x, p.y, q.x, q.y, pen);
  }
}

void Dib8Canvas::polyline(std::span<const CanvasPoint> pts) {
  for (size_t i = 0; i + 1 < pts.size(); ++i) line(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
}

void Dib8Canvas::line(int x1, int y1, int x2, int y2) {
  // The end point itself is not drawn, as a pen moving to it leaves it.
  dib_.line(x1, y1, x2, y2, indexOf(penColor), false);
}

int Dib8Canvas::fontScale() const { return std::max(1, (fontSize + 4) / 8); }

int Dib8Canvas::textWidth(std::string_view text) { return int(text.size()) * kCellWidth * fontScale(); }

void Dib8Canvas::textOut(int x, int y, std::string_view text) {
  const int s = fontScale();
  if (brushStyle == BrushStyle::Solid) {
    const uint8_t fill = indexOf(brushColor);
    for (int j = 0; j < kCellHeight * s; ++j) hline(x, x + textWidth(text) - 1, y + j, fill);
  }
  const uint8_t ink = indexOf(fontColor);
  for (size_t n = 0; n < text.size(); ++n) {
    const auto& rows = glyphOf(text[n]);
    const int cx = x + int(n) * kCellWidth * s;
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (rows[size_t(r)] & (0x10 >> c))
          for (int j = 0; j < s; ++j)
            for (int i = 0; i < s; ++i) dib_.setPixel(cx + c * s + i, y + r * s + j, ink);
  }
}

}  // namespace zovo
