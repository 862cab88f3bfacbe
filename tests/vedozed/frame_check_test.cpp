// Mono12Packed unpacking against bytes built from the public GigE Vision
// layout, and the frame check value.
#include "vedozed/frame_check.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vedozed {
namespace {

// An independent packer: two 12-bit pixels a, b into three bytes
// (a >> 4, (b & 0xF) << 4 | (a & 0xF), b >> 4).
std::vector<uint8_t> pack(const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < pixels.size(); i += 2) {
    const uint16_t a = pixels[i];
    const uint16_t b = i + 1 < pixels.size() ? pixels[i + 1] : 0;
    out.push_back(static_cast<uint8_t>(a >> 4));
    out.push_back(static_cast<uint8_t>((b & 0xF) << 4 | (a & 0xF)));
    if (i + 1 < pixels.size()) out.push_back(static_cast<uint8_t>(b >> 4));
  }
  return out;
}

TEST(UnpackMono12Packed, FollowsTheGigEVisionLayout) {
  const uint8_t bytes[] = {0xAB, 0xCD, 0xEF};
  uint16_t px[2] = {};
  unpackMono12Packed(bytes, px, 2);
  EXPECT_EQ(px[0], 0xABD);
  EXPECT_EQ(px[1], 0xEFC);
}

TEST(UnpackMono12Packed, RoundTripsEveryPixelCountThroughAnIndependentPacker) {
  std::mt19937 rng(7);
  for (size_t n : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 640u * 480u}) {
    std::vector<uint16_t> pixels(n);
    for (auto& p : pixels) p = static_cast<uint16_t>(rng() & 0xFFF);
    const std::vector<uint8_t> bytes = pack(pixels);
    EXPECT_EQ(mono12PackedPixels(bytes.size()), n);
    std::vector<uint16_t> out(n, 0xFFFF);
    unpackMono12Packed(bytes.data(), out.data(), n);
    EXPECT_EQ(out, pixels) << n;
  }
  uint16_t untouched = 1;
  unpackMono12Packed(nullptr, &untouched, 1);
  EXPECT_EQ(untouched, 1);
}

TEST(FrameQuersumme, IsTheMeanOfAllButTheLastPixelTimesHundred) {
  const std::vector<uint16_t> pixels = {100, 200, 301, 4095};  // the last pixel does not count
  const std::vector<uint8_t> bytes = pack(pixels);
  EXPECT_EQ(frameQuersumme(bytes.data(), bytes.size(), 2, 2), 20033);  // 200.333... * 100
  EXPECT_EQ(frameQuersumme(bytes.data(), bytes.size(), 1, 1), 0);
  EXPECT_EQ(frameQuersumme(bytes.data(), bytes.size(), 0, 7), 0);
  EXPECT_EQ(frameQuersumme(nullptr, 0, 2, 2), 0);
}

TEST(FrameQuersumme, NeverReadsPastTheFrameLength) {
  // The frame claims 4 pixels but holds 3 bytes (2 pixels): only those count.
  const std::vector<uint8_t> bytes = pack({1000, 3000});
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());  // sized exactly, so ASan sees an overrun
  EXPECT_EQ(frameQuersumme(exact.data(), exact.size(), 2, 2), 100000);
}

}  // namespace
}  // namespace vedozed
