// The mean of several extended saturation pulses.
#include "main/pulse_average.h"

#include <algorithm>

namespace zovo {

void PulseFrameSum::clear() {
  if (sum_.empty())
    sum_.assign(size_t(kSpFrameCount) * kImagePixels, 0);
  else
    std::fill(sum_.begin(), sum_.end(), 0u);
  count_ = 0;
}

void PulseFrameSum::add(const TFrameFeld16& frames) {
  if (sum_.empty()) clear();
  for (int f = 0; f < kSpFrameCount; ++f) {
    const Bildfeld* src = frames[size_t(f)];
    if (!src) continue;
    uint32_t* dst = sum_.data() + size_t(f) * kImagePixels;
    const uint16_t* s = src->data();
    for (size_t i = 0; i < kImagePixels; ++i) dst[i] += s[i];
  }
  ++count_;
}

void PulseFrameSum::averageInto(const TFrameFeld16& frames, int n) const {
  if (sum_.empty()) return;
  const uint32_t div = uint32_t(std::max(n, 1));
  for (int f = 0; f < kSpFrameCount; ++f) {
    Bildfeld* dst = frames[size_t(f)];
    if (!dst) continue;
    const uint32_t* src = sum_.data() + size_t(f) * kImagePixels;
    uint16_t* d = dst->data();
    for (size_t i = 0; i < kImagePixels; ++i) d[i] = uint16_t(std::min<uint32_t>(src[i] / div, 65535u));
  }
}

}  // namespace zovo
