// The profile line.
#include "model/profile_line.h"

#include <algorithm>
#include <cmath>

#include "model/frame_means.h"
#include "platform/numerics.h"

namespace zovo {

TStrich::TStrich() = default;

void TStrich::DrawOn(Canvas& canvas, double, const std::string&, bool) {
  canvas.penColor = clBlack;
  const int previousWidth = canvas.penWidth;
  canvas.penWidth = 2 * width + 1;
  canvas.line(points[0].x, points[0].y, points[1].x, points[1].y);
  canvas.penWidth = previousWidth;
  canvas.brushColor = clWhite;
  canvas.brushStyle = BrushStyle::Solid;
  for (size_t k = 0; k < 2; ++k) canvas.ellipse(points[k].x - 3, points[k].y - 3, points[k].x + 3, points[k].y + 3);
}

TSchnitt TStrich::calcSchnitt(const Dib8& dib) {
  // End points outside the image would only sample its edge pixels and could
  // run past the 801 values.
  const int32_t x0 = std::clamp(points[0].x, 0, kImageWidth - 1), y0 = std::clamp(points[0].y, 0, kImageHeight - 1);
  const int32_t x1 = std::clamp(points[1].x, 0, kImageWidth - 1), y1 = std::clamp(points[1].y, 0, kImageHeight - 1);
  const double dx = x1 - x0, dy = y1 - y0;
  len = std::min<int32_t>(nearest(std::sqrt(dx * dx + dy * dy)), int32_t(Schnitt.size()) - 1);
  for (int32_t i = 0; i <= len; ++i) {
    // With coinciding end points the one sample is the point itself.
    const int32_t x = len ? nearest(x0 + i * dx / len) : x0;
    const int32_t y = len ? nearest(y0 + i * dy / len) : y0;
    Schnitt[size_t(i)] = dibNeighbourhoodMean(dib, x, y, width) / 255.0;
  }
  return Schnitt;
}

}  // namespace zovo
