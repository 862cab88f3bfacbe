// Turning 16-bit frames into what the user sees: display values in the 8-bit
// bitmap, the false-colour palette, histograms and the radial profile. None
// of it holds state.
#pragma once

#include <array>
#include <cstdint>

#include "model/frame_means.h"
#include "model/frames.h"
#include "platform/dib.h"

namespace zovo {

/// 256 colours, each with its three 8-bit components in bits 16..23
/// (red), 8..15 (green) and 0..7 (blue).
using Palette32 = std::array<uint32_t, 256>;

/// The display value of a pixel: shifted right by the display shift, so that
/// full scale maps to 255; pixels above full scale show as 255.
inline uint8_t displayValue(uint16_t pixel, int shift) {
  const int v = pixel >> shift;
  return uint8_t(v > 255 ? 255 : v);
}

/// Sizes the bitmap to 640 x 480 (its palette stays) and writes the display
/// values of the working image; all black for a null frame.
void frameToDIB(const Bildfeld* frame, Dib8& dib);

/// Number of the 307,200 pixels whose display value lies in low .. high;
/// 0 for a null frame.
uint32_t countPixelsInBand(const Bildfeld* frame, int low, int high);

/// The false-colour palette: entries below start black, entry 255 white,
/// entry i of start .. 254 the HLS colour of hue (i - start) x 360 / 280 + 125
/// degrees, saturation 0.9, lightness 0.5.
void makeFalseColourPalette(int start, Palette32& palette);

/// Copies a palette into the bitmap's colour table.
void setDibPalette(Dib8& dib, const Palette32& palette);

/// HLS to three fractions 0..1. The hue is in degrees and has red at 120 and
/// green at 240 (the usual hue plus 120); values up to 480 are accepted.
void hlsToRgb(double& r, double& g, double& b, double saturation, double lightness, double hue);

/// 256 bins of display values (values above 255 in bin 255).
using HistogramBins = std::array<uint32_t, 256>;

/// A rectangle of a frame: its first pixel at (x, y) of a raster whose rows
/// are `stride` pixels apart. The routines over it take only the pixels that
/// lie inside both the raster's rows and the frame.
struct FrameRect {
  int x = 0, y = 0, width = 0, height = 0;
  int stride = kImageWidth;
};

/// Histogram over the first width x height pixels (at most a whole frame);
/// answers the mean raw pixel value (sum div pixels, 0 for no pixels or a
/// null frame).
int64_t calcHistogram(const Bildfeld* frame, int width, int height, HistogramBins& bins);
/// The same over a rectangle of the frame.
int64_t calcHistogram(const Bildfeld* frame, const FrameRect& rect, HistogramBins& bins);

/// Mean bin index weighted by the counts, and the standard deviation
/// sqrt(sum count (mean - index)^2 / sum count); both 0 for an empty histogram.
void histogramStatistics(const HistogramBins& bins, double& mean, double& deviation);

/// Draws 256 bars of at most h pixels: fills x0 .. x0 + 255 by y0 .. y0 + h
/// with `brush`, then a black (0) bar of bar_i pixels upwards from row
/// y0 + h in column x0 + i. With normalize, k := round(sum / h x 8) and
/// bar_i := bins_i x h div k, at most h (nothing at all is drawn when k is 0);
/// without, bar_i := bins_i. Nothing for h < 1.
void drawHistogram(Dib8& bitmap, int x0, int y0, bool normalize, const HistogramBins& bins, int h,
                   uint8_t brush);

/// Radial intensity profile around the image centre (320, 240): bin r holds
/// the pixels at a distance of about 2r. Bins 0..200 become mean x 255,
/// then divided by the profile maximum (their largest div 255) when that is
/// above 0.
using RadialProfile = std::array<int64_t, 256>;
void calcRadialProfile(const Bildfeld* frame, RadialProfile& bins, int width, int height);
/// The same over a rectangle of the frame (the distances still from the
/// raster's (320, 240)).
void calcRadialProfile(const Bildfeld* frame, RadialProfile& bins, const FrameRect& rect);

/// The display filter of the device set-up (brightness and contrast on the
/// low byte of each of the 307,200 pixels).
class TVideoFilter {
 public:
  /// Every pixel := h + its low byte, limited to 0..65535.
  void setHelligkeit(Bildfeld* frame, int h) const;
  /// Every pixel := round(low byte x factor), limited to 0..65535;
  /// ERangeError for a NaN or infinite factor.
  void setKontrast(Bildfeld* frame, double factor) const;
};

}  // namespace zovo
