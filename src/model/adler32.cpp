// The Adler-32 checksum that ends every zlib stream.
#include "model/adler32.h"

#include <algorithm>

#include "model/pixel_loops.h"

namespace zovo {

namespace {

constexpr uint64_t kModulus = 65521;
constexpr size_t kLanes = 32;
// Rows of 32 bytes summed before the lanes are folded into the checksum:
// a lane's second sum reaches 255 * 4096 * 4095 / 2 < 2^32.
constexpr size_t kRowsPerBlock = 4096;

}  // namespace

// Over a block of R rows of 32 bytes x[r][j], lane j keeps
//   a[j] = sum over r of x[r][j]
//   b[j] = sum over r of x[r][j] * (R - 1 - r)
// and the checksum's sums continue as
//   s1 += sum of a[j]
//   s2 += 32 R * s1 + sum of x[r][j] * (32 (R - r) - j)
//       = 32 R * s1 + 32 * sum of (b[j] + a[j]) - sum of j * a[j].
ZOVO_PIXEL_LOOP uint32_t updateAdler32(uint32_t adler, const unsigned char* __restrict data, size_t n) {
  uint64_t s1 = adler & 0xffff, s2 = adler >> 16;
  while (n >= kLanes) {
    const size_t rows = std::min(n / kLanes, kRowsPerBlock);
    uint32_t a[kLanes] = {}, b[kLanes] = {};
    for (size_t r = 0; r < rows; ++r, data += kLanes)
      for (size_t j = 0; j < kLanes; ++j) {
        b[j] += a[j];
        a[j] += data[j];
      }
    uint64_t sumA = 0, sumB = 0, weighted = 0;
    for (size_t j = 0; j < kLanes; ++j) {
      sumA += a[j];
      sumB += b[j];
      weighted += j * uint64_t{a[j]};
    }
    const uint64_t bytes = rows * kLanes;
    s2 = (s2 + bytes * s1 + kLanes * (sumB + sumA) - weighted) % kModulus;
    s1 = (s1 + sumA) % kModulus;
    n -= bytes;
  }
  for (size_t i = 0; i < n; ++i) {
    s1 += data[i];
    s2 += s1;
  }
  return static_cast<uint32_t>((s2 % kModulus) << 16 | (s1 % kModulus));
}

}  // namespace zovo
