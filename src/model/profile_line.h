// The profile line: a straight line with a width along which the main
// window samples the intensity profile of the displayed image.
#pragma once

#include <array>
#include <cstdint>

#include "model/aoi.h"
#include "platform/dib.h"

namespace zovo {

/// A profile: up to 801 values, 0..800.
using TSchnitt = std::array<double, 801>;

/// Points 0 and 1 are the end points; the second point completes the line.
/// It has no runs and is not stored in record files. Main thread.
class TStrich : public TBereich {
 public:
  /// Half width 1, profile cleared.
  TStrich();

  std::string_view className() const override { return "TStrich"; }
  /// A black line of pen width 2 width + 1 between the end points (the
  /// canvas's pen width is restored), then a white disc of radius 3 around
  /// each end point; scale, text and filled are ignored.
  void DrawOn(Canvas& canvas, double scal, const std::string& s, bool filled) override;

  /// Samples len + 1 points from point 0 to point 1, len the rounded
  /// length: value i is the mean of the bitmap over the (2 width + 1)^2
  /// square around the i-th point, in full-scale units / 255. The end
  /// points are first clipped into the 640 x 480 image, so len is at most
  /// 799; coinciding points give len 0 and the one value at that point.
  /// Values beyond len keep what they held. Answers the whole profile.
  TSchnitt calcSchnitt(const Dib8& dib);
  /// A copy of the profile of the last sampling.
  TSchnitt getSchnitt() const { return Schnitt; }
  /// The number of steps of the last sampling.
  int32_t length() const { return len; }
  int32_t getWidth() const { return width; }
  void setWidth(int32_t w) { width = w; }

 private:
  TSchnitt Schnitt{};
  int32_t width = 1;
  int32_t len = 0;
};

}  // namespace zovo
