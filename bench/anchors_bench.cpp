// The benchmarks' anchors, built as the pixel loops they are measured against
// are (-O3, an AVX2 clone chosen at load time).
#include "anchors.h"

#include <algorithm>

#include "model/pixel_loops.h"

namespace zovo::bench {

ZOVO_PIXEL_LOOP uint64_t sumPixels(const uint16_t* __restrict p, size_t n) {
  uint64_t total = 0;
  for (size_t at = 0; at < n; at += 65536) {
    const size_t m = std::min<size_t>(65536, n - at);
    uint32_t s = 0;
    for (size_t i = 0; i < m; ++i) s += p[at + i];
    total += s;
  }
  return total;
}

}  // namespace zovo::bench
