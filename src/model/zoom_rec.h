// The zoom window: the rectangle of the image that the main window shows
// enlarged, kept at the image's aspect ratio, with its start and size for
// turning screen positions into image positions.
#pragma once

#include <cstdint>

#include "model/aoi.h"

namespace zovo {

/// Points 0 and 1 are opposite corners of the window. It is drawn in white,
/// never in the AOI colour, so it has no runs; it is not stored in record
/// files. A negative window size raises ERangeError. Main thread.
class TzoomRec : public TBereich {
 public:
  /// Two points, the window of reset, the whole image shown.
  TzoomRec();

  std::string_view className() const override { return "TzoomRec"; }
  /// The base addPoint; with two points the corners are ordered and the
  /// window made at least 80 x 60.
  void addPoint(int32_t X, int32_t Y) override;
  /// The rectangle of the two corners with the canvas's pen, on a white
  /// brush (solid when filled); scale and text are ignored.
  void DrawOn(Canvas& canvas, double scal, const std::string& s, bool filled) override;

  /// Start (xs, ys) and size xw x yw, then fitted to the aspect ratio.
  void setWindow(int32_t xs, int32_t ys, int32_t xw, int32_t yw);
  /// setWindow(160, 120, 319, 239).
  void reset();
  /// The whole raster from (0, 0), not zoomed; the corners stay.
  void zoomAll();
  /// The window of the corners, fitted to the aspect ratio; zoomed.
  void zoomin();
  /// The frame index of the window's first pixel.
  int32_t ZoomOffset() const;
  /// With two points: corners (X, Y) and (X + width, Y + height); zooms
  /// there again when zoomed.
  void moveto(int32_t X, int32_t Y);
  /// The raster becomes the window's size.
  void resize();

  uint32_t Fwidth = 0;
  uint32_t Fheight = 0;
  int32_t FstartX = 0;
  int32_t FstartY = 0;
  bool zoomed = false;

 private:
  /// The larger side follows the smaller at the ratio (Maxwidth - 1) /
  /// (MaxHeight - 1); the corners become the window.
  void fitAspect();
};

}  // namespace zovo
