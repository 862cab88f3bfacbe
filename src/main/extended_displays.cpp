// The histogram and radial profile of "Extended Settings".
#include "main/extended_displays.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "instrument/image_display.h"
#include "model/zoom_rec.h"
#include "platform/dib_canvas.h"

namespace zovo {

namespace {

constexpr uint8_t kWhite = 255;  // in the grey palette

std::string oneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// The part of the image the zoom window shows.
FrameRect zoomRegion(const TzoomRec& z) {
  // The start is clamped into the image and the size is cut to what remains. A start 40 pixels
  // before the right edge with a width of 100 gives a width of 40.
  const int x = std::clamp(int(z.FstartX), 0, int(kImageWidth));
  const int y = std::clamp(int(z.FstartY), 0, int(kImageHeight));
  const int w = std::min<int64_t>(z.Fwidth, kImageWidth - x);
  const int h = std::min<int64_t>(z.Fheight, kImageHeight - y);
  return FrameRect{x, y, w, h, int(kImageWidth)};
}

}  // namespace

ExtendedDisplays::Picture::Picture() : dib_(kPictureSize, kPictureSize) {
  dib_.setGreyPalette();
  dib_.fill(kWhite);
}

void ExtendedDisplays::show(const Bildfeld& shown, const TzoomRec& zoom) {
  // Nothing is computed or redrawn when neither box is checked.
  if (!histogram.checked() && !radial.checked()) return;
  const FrameRect region = zoomRegion(zoom);
  Dib8& dib = picture.dib_;
  if (histogram.checked()) {
    HistogramBins bins;
    // The raw mean from calcHistogram is printed at the foot of the bars. The mean and deviation
    // in the fields come from the bins.
    const int64_t rawMean = calcHistogram(&shown, region, bins);
    double mean = 0, deviation = 0;
    histogramStatistics(bins, mean, deviation);
    mw.setText(oneDecimal(mean));
    s.setText(oneDecimal(deviation));
    drawHistogram(dib, 0, 0, true, bins, kHistogramHeight, kWhite);
    Dib8Canvas canvas(dib);
    canvas.textOut(kMeanTextX, kMeanTextY, "___" + std::to_string(rawMean));
  }
  if (radial.checked()) {
    RadialProfile profile;
    calcRadialProfile(&shown, profile, region);
    HistogramBins bars;
    for (size_t r = 0; r < bars.size(); ++r)
      bars[r] = uint32_t(std::clamp<int64_t>(profile[r], 0, std::numeric_limits<uint32_t>::max()));
    drawHistogram(dib, 0, 0, false, bars, kPictureSize, kWhite);
  }
  // Listeners are told once, after both displays are drawn into the same picture.
  picture.changed();
}

}  // namespace zovo
