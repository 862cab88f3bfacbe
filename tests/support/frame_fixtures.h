// Test helpers for frame work: filling frames.
#pragma once

#include <cstdint>
#include <functional>
#include <random>

#include "model/frames.h"
#include "model/working_frame.h"

namespace zovo::test {

/// A zeroed frame whose working pixels are value(x, y).
inline FrameBuffer frameOf(const std::function<int(int, int)>& value) {
  FrameBuffer f = newFrame();
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x)
      (*f)[size_t(x) + size_t(y) * kImageWidth] = uint16_t(value(x, y));
  return f;
}

/// A frame whose working pixels all hold v.
inline FrameBuffer uniformFrame(int v) {
  return frameOf([v](int, int) { return v; });
}

/// A frame of random working pixels in lo..hi.
inline FrameBuffer randomFrame(std::mt19937& rng, int lo, int hi) {
  std::uniform_int_distribution<int> d(lo, hi);
  return frameOf([&](int, int) { return d(rng); });
}

/// The same as the working frames that records hold.
inline SharedWorkingFrame workingFrameOf(const std::function<int(int, int)>& value) {
  return workingCopy(frameOf(value).get());
}
inline SharedWorkingFrame uniformWorkingFrame(int v) { return workingCopy(uniformFrame(v).get()); }
inline SharedWorkingFrame randomWorkingFrame(std::mt19937& rng, int lo, int hi) {
  return workingCopy(randomFrame(rng, lo, hi).get());
}

inline uint16_t& at(Bildfeld& f, int x, int y) { return f[size_t(x) + size_t(y) * kImageWidth]; }
inline uint16_t at(const Bildfeld& f, int x, int y) { return f[size_t(x) + size_t(y) * kImageWidth]; }
inline uint16_t& at(WorkingFrame& f, int x, int y) { return f[size_t(x) + size_t(y) * kImageWidth]; }
inline uint16_t at(const WorkingFrame& f, int x, int y) { return f[size_t(x) + size_t(y) * kImageWidth]; }

}  // namespace zovo::test
