// Raw frame blocks of the record files: the 640 x 480 image and one pixel
// after it, as 16-bit little-endian words or as bytes; and the larger blocks
// of the RGB companion file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/byte_stream.h"

namespace zovo {

/// Pixels of a whole frame buffer (room for 1280 x 960 and one).
inline constexpr size_t kFramePixels = 1228801;
/// Pixels of a frame block: the 640 x 480 image and one after it.
inline constexpr size_t kFileFramePixels = 307201;
/// Pixels of the working image that an 8-bit block widens into a frame.
inline constexpr size_t kWorkingImagePixels = 307200;
/// Bytes of a 16-bit and of an 8-bit frame block.
inline constexpr size_t kFrameBlock16Bytes = 2 * kFileFramePixels;  // 614,402
inline constexpr size_t kFrameBlock8Bytes = kFileFramePixels;       // 307,201
/// Pixels and bytes of an RGB frame block (1280 x 960 and one word).
inline constexpr size_t kRgbFramePixels = kFramePixels;
inline constexpr size_t kRgbFrameBlockBytes = 2 * kRgbFramePixels;  // 2,457,602

/// Writes `pixels` 16-bit words of `frame` little-endian, no tag.
void writeFrameBlock16(ByteSink& out, const uint16_t* frame, size_t pixels = kFileFramePixels);
/// Reads `pixels` 16-bit words into `frame`. A block cut short is damage:
/// EReadError, and the frame holds what came.
void readFrameBlock16(ByteSource& in, uint16_t* frame, size_t pixels = kFileFramePixels);
/// Reads an 8-bit block: the first 307,200 bytes become pixels x 4, the
/// last byte is dropped and the pixel after the image keeps its value.
/// A block cut short is damage (EReadError).
void readFrameBlock8(ByteSource& in, uint16_t* frame);
/// readFrameBlock16 or readFrameBlock8.
void readFrameBlock(ByteSource& in, uint16_t* frame, bool frames16);

}  // namespace zovo
