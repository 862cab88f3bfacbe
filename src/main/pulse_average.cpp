// The mean of several extended saturation pulses.
#include "main/pulse_average.h"

#include <algorithm>

#include "model/pixel_loops.h"

namespace zovo {

namespace {

ZOVO_PIXEL_LOOP void addPixels(uint32_t* __restrict sum, const uint16_t* __restrict pixels, size_t n) {
  for (size_t i = 0; i < n; ++i) sum[i] += pixels[i];
}

// The quotient in double is exact here: sums stay far below 2^53 and a
// quotient just below an integer stays below it.
ZOVO_PIXEL_LOOP void dividePixels(uint16_t* __restrict out, const uint32_t* __restrict sum, size_t n, double div) {
  for (size_t i = 0; i < n; ++i) out[i] = uint16_t(std::min(double(sum[i]) / div, 65535.0));
}

}  // namespace

void PulseFrameSum::clear() {
  if (sum_.empty())
    sum_.assign(size_t(kSpFrameCount) * kImagePixels, 0);
  else
    std::fill(sum_.begin(), sum_.end(), 0u);
  count_ = 0;
}

void PulseFrameSum::add(const TFrameFeld16& frames) {
  if (sum_.empty()) clear();
  for (int f = 0; f < kSpFrameCount; ++f)
    if (const Bildfeld* src = frames[size_t(f)]) addPixels(sum_.data() + size_t(f) * kImagePixels, src->data(), kImagePixels);
  ++count_;
}

void PulseFrameSum::averageInto(const TFrameFeld16& frames, int n) const {
  if (sum_.empty()) return;
  const double div = double(std::max(n, 1));
  for (int f = 0; f < kSpFrameCount; ++f)
    if (Bildfeld* dst = frames[size_t(f)])
      dividePixels(dst->data(), sum_.data() + size_t(f) * kImagePixels, kImagePixels, div);
}

}  // namespace zovo
