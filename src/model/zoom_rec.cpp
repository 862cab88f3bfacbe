// The zoom window.
#include "model/zoom_rec.h"

#include <utility>

#include "platform/numerics.h"

namespace zovo {

namespace {

/// A window size: ERangeError when negative or beyond 32 bits.
uint32_t windowSize(int64_t v) {
  // Negative sizes and sizes above UINT32_MAX are refused before the narrowing cast, so a wrapped
  // value never becomes a window size.
  if (v < 0 || v > int64_t(UINT32_MAX)) throw ERangeError("Zoom window size " + std::to_string(v));
  return uint32_t(v);
}

/// A corner coordinate: start + size, ERangeError beyond 32 bits.
int32_t plus(int32_t start, uint32_t size) { return checkedNarrow(int64_t(start) + size); }

}  // namespace

// PointCnt is set to two before reset, so that fitAspect can store both corners. zoomAll then
// shows the whole raster but leaves reset's corners in place as the drawn window.
TzoomRec::TzoomRec() {
  PointCnt = 2;
  reset();
  zoomAll();
}

void TzoomRec::addPoint(int32_t X, int32_t Y) {
  TBereich::addPoint(X, Y);
  if (PointCnt < 2) return;
  CanvasPoint& p0 = points[0];
  CanvasPoint& p1 = points[1];
  if (p1.x < p0.x) std::swap(p0.x, p1.x);
  if (p1.y < p0.y) std::swap(p0.y, p1.y);
  // The corners are ordered before the minimum is applied. For example, (10, 10) and (50, 30)
  // become (10, 10) and (90, 70).
  if (p1.x - p0.x < 80) p1.x = p0.x + 80;
  if (p1.y - p0.y < 60) p1.y = p0.y + 60;
}

void TzoomRec::DrawOn(Canvas& canvas, double, const std::string&, bool filled) {
  canvas.brushColor = clWhite;
  canvas.brushStyle = filled ? BrushStyle::Solid : BrushStyle::Clear;
  canvas.rectangle(points[0].x, points[0].y, points[1].x, points[1].y);
}

void TzoomRec::fitAspect() {
  // The side that is short for the ratio is grown, and the window never shrinks. For example, with
  // a 640 x 480 raster and a 319 x 239 window, 319 >= 239 * 639 / 479 ≈ 318.8, so the height
  // becomes round(319 * 479 / 639) = 239.
  const double ratio = (double(Maxwidth) - 1) / (double(MaxHeight) - 1);
  if (Fwidth < Fheight * ratio)
    Fwidth = windowSize(nearest64(Fheight * ratio));
  else
    Fheight = windowSize(nearest64(Fwidth / ratio));
  // The corners are rewritten from the fitted start and size, so they always show the window that
  // was actually set.
  storePoint(0, FstartX, FstartY);
  storePoint(1, plus(FstartX, Fwidth), plus(FstartY, Fheight));
}

void TzoomRec::setWindow(int32_t xs, int32_t ys, int32_t xw, int32_t yw) {
  Fwidth = windowSize(xw);
  Fheight = windowSize(yw);
  FstartX = xs;
  FstartY = ys;
  fitAspect();
}

void TzoomRec::reset() { setWindow(160, 120, 319, 239); }

void TzoomRec::zoomAll() {
  Fwidth = Maxwidth;
  Fheight = MaxHeight;
  FstartX = 0;
  FstartY = 0;
  zoomed = false;
}

void TzoomRec::zoomin() {
  // A corner pair in reversed order gives a negative difference and throws ERangeError here.
  const uint32_t w = windowSize(int64_t(points[1].x) - points[0].x);
  const uint32_t h = windowSize(int64_t(points[1].y) - points[0].y);
  FstartX = points[0].x;
  FstartY = points[0].y;
  Fwidth = w;
  Fheight = h;
  fitAspect();
  zoomed = true;
}

int32_t TzoomRec::ZoomOffset() const {
  // The index is row-major. For example, start (5, 2) on a raster 640 wide gives 2 * 640 + 5 =
  // 1285. A result beyond int32 throws.
  return checkedNarrow(int64_t(FstartY) * Maxwidth + FstartX);
}

void TzoomRec::moveto(int32_t X, int32_t Y) {
  if (PointCnt < 2) return;
  storePoint(0, X, Y);
  storePoint(1, plus(X, Fwidth), plus(Y, Fheight));
  // When zoomed, zoomin refits the window from the moved corners.
  if (zoomed) zoomin();
}

void TzoomRec::resize() {
  // Later calls to fitAspect use this new raster size for the ratio.
  Maxwidth = Fwidth;
  MaxHeight = Fheight;
}

}  // namespace zovo
