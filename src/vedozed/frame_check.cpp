// Mono12Packed unpacking and the frame check value that travels in ML_Pulse.
#include "vedozed/frame_check.h"

#include <algorithm>
#include <vector>

namespace vedozed {

void unpackMono12Packed(const uint8_t* src, uint16_t* dst, size_t pixelCount) {
  if (!src) return;
  size_t i = 0;
  // Whole groups of six bytes (four pixels) first, then what is left.
  for (; i + 4 <= pixelCount; i += 4, src += 6) {
    // Every three bytes hold two pixels: the low nibble of the middle byte belongs to the first
    // pixel, the high nibble to the second. For example, AB CD EF gives 0xABD and 0xEFC.
    dst[i] = static_cast<uint16_t>(src[0] << 4 | (src[1] & 0x0F));
    dst[i + 1] = static_cast<uint16_t>(src[2] << 4 | src[1] >> 4);
    dst[i + 2] = static_cast<uint16_t>(src[3] << 4 | (src[4] & 0x0F));
    dst[i + 3] = static_cast<uint16_t>(src[5] << 4 | src[4] >> 4);
  }
  for (; i + 2 <= pixelCount; i += 2, src += 3) {
    dst[i] = static_cast<uint16_t>(src[0] << 4 | (src[1] & 0x0F));
    dst[i + 1] = static_cast<uint16_t>(src[2] << 4 | src[1] >> 4);
  }
  // An odd last pixel reads two bytes: its high byte and the shared middle byte.
  if (i < pixelCount) dst[i] = static_cast<uint16_t>(src[0] << 4 | (src[1] & 0x0F));
}

// Each full three bytes give two pixels, and two left-over bytes give one more. For example, 7
// bytes give 4 pixels and 8 bytes give 5.
size_t mono12PackedPixels(size_t length) { return length / 3 * 2 + (length % 3 == 2 ? 1 : 0); }

int32_t frameQuersumme(const uint8_t* data, size_t length, uint32_t width, uint32_t height) {
  if (!data) return 0;
  // The product is computed in 64 bits, so width * height cannot wrap in 32-bit arithmetic.
  const size_t n = std::min<size_t>(uint64_t{width} * height, mono12PackedPixels(length));
  if (n < 2) return 0;
  std::vector<uint16_t> pixels(n);
  unpackMono12Packed(data, pixels.data(), n);
  double mean = 0.0;
  // Incremental mean over pixels[0] to pixels[n-2]; the last pixel is left out. For example, with
  // pixels 100, 200 and x, the mean goes to 100, then 150, and the result is 15000.
  for (size_t k = 1; k < n; ++k) mean += (pixels[k - 1] - mean) * (1.0 / static_cast<double>(k));
  // The conversion truncates toward zero.
  return static_cast<int32_t>(mean * 100.0);
}

}  // namespace vedozed
