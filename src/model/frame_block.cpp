// Raw frame blocks of the record files.
#include "model/frame_block.h"

#include <bit>
#include <vector>

namespace zovo {

// Little-endian hosts send the words in one write. Other hosts split each word, low byte first,
// into a temporary buffer.
void writeFrameBlock16(ByteSink& out, const uint16_t* frame, size_t pixels) {
  if constexpr (std::endian::native == std::endian::little) {
    out.write(frame, pixels * 2);
  } else {
    std::vector<uint8_t> le(pixels * 2);
    for (size_t i = 0; i < pixels; ++i) {
      le[2 * i] = static_cast<uint8_t>(frame[i]);
      le[2 * i + 1] = static_cast<uint8_t>(frame[i] >> 8);
    }
    out.write(le.data(), le.size());
  }
}

// The bytes land directly in the frame. On a big-endian host each word is then byte-swapped in
// place.
void readFrameBlock16(ByteSource& in, uint16_t* frame, size_t pixels) {
  in.readExact(frame, pixels * 2, "a frame block");
  if constexpr (std::endian::native != std::endian::little) {
    for (size_t i = 0; i < pixels; ++i) frame[i] = static_cast<uint16_t>((frame[i] >> 8) | (frame[i] << 8));
  }
}

void readFrameBlock8(ByteSource& in, uint16_t* frame) {
  std::vector<uint8_t> bytes(kFrameBlock8Bytes);
  in.readExact(bytes.data(), bytes.size(), "an 8-bit frame block");
  // Each byte is multiplied by 4, so 255 gives 1020. The block's final byte is read, which keeps
  // the stream in step, but it is never stored.
  for (size_t i = 0; i < kWorkingImagePixels; ++i) frame[i] = static_cast<uint16_t>(bytes[i] * 4);
}

void readFrameBlock(ByteSource& in, uint16_t* frame, bool frames16) {
  if (frames16)
    readFrameBlock16(in, frame);
  else
    readFrameBlock8(in, frame);
}

}  // namespace zovo
