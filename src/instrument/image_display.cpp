// Display values, false colours, histograms and the radial profile.
#include "instrument/image_display.h"

#include <algorithm>
#include <cmath>

#include "platform/numerics.h"

namespace zovo {

namespace {

// The radial profile measures distances from this raster point even when a rectangle is passed, so
// an offset rectangle gets an off-centre profile.
constexpr int kCentreX = 320, kCentreY = 240;
// Only bins 0..200 are averaged and scaled; bins 201..255 keep their raw sums.
constexpr int kProfileBins = 201;  // bins 0..200 are evaluated

}  // namespace

// The bitmap is resized only when its size differs, and this happens before the null test, so a
// null frame still gives a 640 x 480 black bitmap.
void frameToDIB(const Bildfeld* frame, Dib8& dib) {
  if (dib.width() != kImageWidth || dib.height() != kImageHeight)
    dib.setSize(kImageWidth, kImageHeight);
  if (!frame) return dib.fill(0);
  const int shift = displayShift();
  const uint16_t* p = frame->data();
  uint8_t* out = dib.bits();
  // Example with shift 4: pixel 4095 gives 255, and pixel 5000 gives 312, which displayValue
  // limits to 255.
  for (size_t i = 0; i < kImagePixels; ++i) out[i] = displayValue(p[i], shift);
}

uint32_t countPixelsInBand(const Bildfeld* frame, int low, int high) {
  if (!frame) return 0;
  const int shift = displayShift();
  uint32_t n = 0;
  for (size_t i = 0; i < kImagePixels; ++i) {
    const int v = displayValue((*frame)[i], shift);
    // The comparison adds 1 or 0, with no branch.
    n += v >= low && v <= high;
  }
  return n;
}

void hlsToRgb(double& r, double& g, double& b, double saturation, double lightness, double hue) {
  // m1 and m2 are the lower and upper component levels; with lightness 0.5 and saturation 0.9, m2
  // = 0.95 and m1 = 0.05.
  const double m2 = lightness <= 0.5 ? lightness * (1 + saturation)
                                     : lightness + saturation - lightness * saturation;
  const double m1 = 2 * lightness - m2;
  const auto v = [m1, m2](double x) {
    if (x > 360) x -= 360;
    if (x < 60) return m1 + (m2 - m1) * x / 60;
    if (x < 180) return m2;
    if (x < 240) return m1 + (m2 - m1) * (240 - x) / 60;
    return m1;
  };
  if (saturation > 0) {
    r = v(hue);
    g = v(hue + 240);
    b = v(hue + 120);
  } else {
    // With saturation 0, m1 equals m2 equals the lightness, so every hue gives that grey.
    r = g = b = v(hue);
  }
}

void makeFalseColourPalette(int start, Palette32& palette) {
  // Clamping after rounding keeps components of 255 x c outside 0..255 within a byte.
  const auto byte = [](double c) { return uint32_t(std::clamp(nearest(255 * c), 0, 255)); };
  for (int i = 0; i < 256; ++i) {
    // Entry 255 is white whatever start is, so pixels that displayValue limits to 255 stand out.
    if (i == 255) {
      palette[i] = 0xFFFFFF;
    } else if (i < start) {
      palette[i] = 0;
    } else {
      double c1, c2, c3;
      // At i = start the hue is 125, which gives r = m2 = 0.95, g = v(365 - 360 = 5) = 0.125 and b
      // = m1 = 0.05, so the bytes are 242, 32 and 13.
      hlsToRgb(c1, c2, c3, 0.9, 0.5, double(i - start) * 360 / 280 + 125);
      palette[i] = byte(c1) << 16 | byte(c2) << 8 | byte(c3);
    }
  }
}

void setDibPalette(Dib8& dib, const Palette32& palette) {
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = palette[i];
    // Blue is taken from bits 0..7, green from 8..15 and red from 16..23, in that member order.
    dib.palette()[i] = RgbQuad{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
  }
}

namespace {

// Calls fn(row pointer, x of its first pixel, y, pixels) for each row of the
// rectangle that lies inside the frame and the raster's width.
template <typename RowFn>
void forEachRectRow(const Bildfeld& frame, const FrameRect& r, RowFn fn) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  // x1 is limited to the stride so a row cannot run into the next one; y is bounded only by the
  // frame-size test below.
  const int x1 = std::min(r.x + std::max(r.width, 0), r.stride), y1 = r.y + std::max(r.height, 0);
  if (x1 <= x0 || r.stride <= 0) return;
  for (int y = y0; y < y1; ++y) {
    const size_t start = size_t(y) * size_t(r.stride) + size_t(x0);
    // Each later row starts further on, so once one row overruns the frame no later row can fit.
    if (start + size_t(x1 - x0) > kFrameElements) return;
    fn(frame.data() + start, x0, y, x1 - x0);
  }
}

// The first width x height pixels as a rectangle: rows as wide as it is.
FrameRect firstPixels(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The product is formed in 64 bits so it cannot overflow; height drops to the whole rows that
  // fit.
  if (int64_t(width) * height > int64_t(kFrameElements)) height = int(kFrameElements / size_t(std::max(width, 1)));
  return FrameRect{0, 0, width, height, std::max(width, 1)};
}

}  // namespace

int64_t calcHistogram(const Bildfeld* frame, int width, int height, HistogramBins& bins) {
  return calcHistogram(frame, firstPixels(width, height), bins);
}

int64_t calcHistogram(const Bildfeld* frame, const FrameRect& rect, HistogramBins& bins) {
  bins.fill(0);
  int64_t sum = 0, n = 0;
  if (frame) {
    const int shift = displayShift();
    forEachRectRow(*frame, rect, [&](const uint16_t* row, int, int, int w) {
      for (int i = 0; i < w; ++i) {
        // Bins count display values but sum adds raw values, so the returned mean is in raw units,
        // truncated by the integer division.
        ++bins[displayValue(row[i], shift)];
        sum += row[i];
      }
      n += w;
    });
  }
  return n > 0 ? sum / n : 0;
}

void histogramStatistics(const HistogramBins& bins, double& mean, double& deviation) {
  double total = 0, weighted = 0;
  for (int i = 0; i < 256; ++i) {
    total += bins[i];
    weighted += double(bins[i]) * i;
  }
  mean = deviation = 0;
  if (total == 0) return;
  mean = weighted / total;
  double sq = 0;
  for (int i = 0; i < 256; ++i) sq += bins[i] * (mean - i) * (mean - i);
  deviation = std::sqrt(sq / total);
}

void drawHistogram(Dib8& bitmap, int x0, int y0, bool normalize, const HistogramBins& bins, int h,
                   uint8_t brush) {
  if (h < 1) return;
  int64_t k = 0;
  if (normalize) {
    uint64_t s = 0;
    for (uint32_t b : bins) s += b;
    // A bar reaches h once its bin holds k pixels. Example: 307,200 pixels and h = 100 give k =
    // 24,576, and a bin of 12,288 draws 50 rows.
    k = nearest64(double(s) / h * 8);
    // Returning here leaves the bitmap untouched: the background is not filled either.
    if (k == 0) return;
  }
  for (int y = y0; y <= y0 + h; ++y)
    for (int x = x0; x <= x0 + 255; ++x) bitmap.setPixel(x, y, brush);
  const int base = y0 + h;
  for (int i = 0; i < 256; ++i) {
    int64_t bar = normalize ? std::min<int64_t>(int64_t(bins[i]) * h / k, h) : bins[i];
    // Rows above the bitmap's top are clipped anyway.
    bar = std::min<int64_t>(bar, int64_t(base) + 1);
    for (int64_t j = 0; j < bar; ++j) bitmap.setPixel(x0 + i, int(base - j), 0);
  }
}

void calcRadialProfile(const Bildfeld* frame, RadialProfile& bins, int width, int height) {
  calcRadialProfile(frame, bins, firstPixels(width, height));
}

void calcRadialProfile(const Bildfeld* frame, RadialProfile& bins, const FrameRect& rect) {
  bins.fill(0);
  std::array<int64_t, 256> counts{};
  if (frame) {
    forEachRectRow(*frame, rect, [&](const uint16_t* row, int x0, int y, int w) {
      const double dy = y - kCentreY;
      for (int i = 0; i < w; ++i) {
        const double dx = x0 + i - kCentreX;
        // Example: pixel (0, 0) is 400 from the centre and lands in bin 200, the last bin
        // evaluated.
        const double r = roundPixel(std::sqrt(dx * dx + dy * dy) / 2);
        // Far corners of a large format lie beyond the table.
        if (r > 255) continue;
        bins[size_t(r)] += row[i];
        ++counts[size_t(r)];
      }
    });
  }
  int64_t largest = 0;
  for (int r = 0; r < kProfileBins; ++r) {
    // Integer mean x 255, so fractions of a level survive the later division.
    if (counts[r] > 0) bins[r] = bins[r] * 255 / counts[r];
    largest = std::max(largest, bins[r]);
  }
  // Dividing by largest div 255 brings the largest bin to about 255. Example: 51,000 gives 200,
  // and that bin becomes 255. A largest bin below 255 leaves the profile unscaled.
  const int64_t maximum = largest / 255;
  if (maximum > 0)
    for (int r = 0; r < kProfileBins; ++r) bins[r] /= maximum;
}

void TVideoFilter::setHelligkeit(Bildfeld* frame, int h) const {
  if (!frame) return;
  for (size_t i = 0; i < kImagePixels; ++i)
    (*frame)[i] = saturate16(int64_t(h) + ((*frame)[i] & 0xFF));
}

void TVideoFilter::setKontrast(Bildfeld* frame, double factor) const {
  // The factor is checked before the null test, so a bad factor throws even without a frame.
  if (!std::isfinite(factor)) throw ERangeError("Invalid contrast factor");
  if (!frame) return;
  for (size_t i = 0; i < kImagePixels; ++i)
    (*frame)[i] = uint16_t(roundPixel(std::clamp(((*frame)[i] & 0xFF) * factor, 0.0, 65535.0)));
}

}  // namespace zovo
