// Mono12Packed unpacking and the frame check value that travels in ML_Pulse.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vedozed {

/// Unpacks `pixelCount` Mono12Packed pixels (GigE Vision layout: bytes
/// B0 B1 B2 give B0*16 + (B1 & 0x0F), then B2*16 + (B1 >> 4)) into 16-bit
/// words. Reads at most the bytes those pixels occupy: ceil(1.5 * pixelCount)
/// rounded to the byte that holds the last pixel's low bits. A null source
/// does nothing.
void unpackMono12Packed(const uint8_t* src, uint16_t* dst, size_t pixelCount);

/// The number of whole Mono12Packed pixels that `length` bytes hold.
size_t mono12PackedPixels(size_t length);

/// The frame check value: the running mean of the first n - 1 pixels of the
/// Mono12Packed data, times 100, truncated; n = width * height, but never more
/// pixels than `length` bytes hold. 0 for fewer than 2 pixels or null data.
int32_t frameQuersumme(const uint8_t* data, size_t length, uint32_t width, uint32_t height);

}  // namespace vedozed
