// Test helpers: picture files built byte by byte, so that a test can damage
// any field of them: BMP files (a 40-byte header, a grey palette) and TIFF
// files (the pixel data at byte 8, the directory behind it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zovo::test::pictures {

inline void set16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
inline void set32(std::string& b, size_t at, uint32_t v) {
  set16(b, at, uint16_t(v & 0xFFFF));
  set16(b, at + 2, uint16_t(v >> 16));
}
inline void put16(std::string& b, uint16_t v) {
  b.append(2, '\0');
  set16(b, b.size() - 2, v);
}
inline void put32(std::string& b, uint32_t v) {
  b.append(4, '\0');
  set32(b, b.size() - 4, v);
}

// ---- BMP: `pixels` as given (rows bottom-up, each padded to 4 bytes).

inline constexpr size_t kBmpWidthAt = 18, kBmpHeightAt = 22, kBmpBitsAt = 28, kBmpCompressionAt = 30,
                        kBmpColoursAt = 46;

inline std::string bmp(int width, int height, int bits, uint32_t compression, const std::string& pixels) {
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  const uint32_t dataAt = 14 + 40 + colours * 4;
  std::string b = "BM";
  put32(b, uint32_t(dataAt + pixels.size()));
  put32(b, 0);
  put32(b, dataAt);
  put32(b, 40);
  put32(b, uint32_t(width));
  put32(b, uint32_t(height));
  put16(b, 1);
  put16(b, uint16_t(bits));
  put32(b, compression);
  put32(b, uint32_t(pixels.size()));
  put32(b, 2835), put32(b, 2835);
  put32(b, 0), put32(b, 0);
  for (uint32_t i = 0; i < colours; ++i) put32(b, (i * 255 / (colours - 1)) * 0x010101u);
  return b + pixels;
}

/// An 8-bit grey BMP whose pixel (x, y), y counted from the top, is x + 10 y.
inline std::string grey8(int width, int height) {
  const int row = (width + 3) / 4 * 4;
  std::string px(size_t(row) * size_t(height), '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px[size_t(height - 1 - y) * size_t(row) + size_t(x)] = char(x + 10 * y);
  return bmp(width, height, 8, 0, px);
}

/// An 8-bit BMP of the run-length encoded `stream`.
inline std::string rle8(int width, int height, const std::string& stream) { return bmp(width, height, 8, 1, stream); }

// ---- TIFF: the values that do not fit in an entry follow the directory.

struct Tag {
  uint16_t tag, type;  ///< type 3 SHORT, else 4 bytes a value
  std::vector<uint32_t> values;
};
using Tags = std::vector<Tag>;

/// The tags of a 16-bit grey image in one uncompressed strip at byte 8.
inline Tags grey16Tags(int width, int height) {
  return {{256, 3, {uint32_t(width)}}, {257, 3, {uint32_t(height)}}, {258, 3, {16}},
          {259, 3, {1}},               {262, 3, {1}},                {273, 4, {8}},
          {277, 3, {1}},               {278, 3, {uint32_t(height)}}, {279, 4, {uint32_t(width * height * 2)}}};
}

/// The tags with `t` in place of the tag of its number (or added).
inline Tags with(Tags tags, Tag t) {
  for (Tag& old : tags)
    if (old.tag == t.tag) {
      old = std::move(t);
      return tags;
    }
  tags.push_back(std::move(t));
  return tags;
}

/// A TIFF of `tags` with `dataBytes` bytes of pixel data (0x55) at byte 8.
inline std::string tiff(const Tags& tags, size_t dataBytes, bool bigEndian = false) {
  const auto add16 = [&](std::string& s, uint16_t v) {
    put16(s, v);
    if (bigEndian) std::swap(s[s.size() - 2], s[s.size() - 1]);
  };
  const auto add32 = [&](std::string& s, uint32_t v) {
    add16(s, uint16_t(bigEndian ? v >> 16 : v & 0xFFFF));
    add16(s, uint16_t(bigEndian ? v & 0xFFFF : v >> 16));
  };
  const size_t dirAt = 8 + dataBytes + dataBytes % 2;
  const size_t valuesAt = dirAt + 2 + tags.size() * 12 + 4;
  std::string dir, values;
  add16(dir, uint16_t(tags.size()));
  for (const Tag& t : tags) {
    add16(dir, t.tag);
    add16(dir, t.type);
    add32(dir, uint32_t(t.values.size()));
    std::string v;
    for (uint32_t x : t.values) t.type == 3 ? add16(v, uint16_t(x)) : add32(v, x);
    if (v.size() <= 4) {
      v.resize(4, '\0');  // left-justified in the entry
      dir += v;
    } else {
      add32(dir, uint32_t(valuesAt + values.size()));
      values += v;
    }
  }
  add32(dir, 0);
  std::string b = bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  add32(b, uint32_t(dirAt));
  b.resize(dirAt, '\x55');
  return b + dir + values;
}

}  // namespace zovo::test::pictures
