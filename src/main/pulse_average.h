// The mean of several extended saturation pulses: the 60 pulse frames of each
// pulse are summed pixel by pixel in 32 bits (16 pulses of full-scale pixels
// overflow 16 bits), then the sum divided by the pulse count replaces the
// pulse frames.
#pragma once

#include <cstdint>
#include <vector>

#include "model/frames.h"

namespace zovo {

/// Over the 307,200 pixels of the working image of each frame. Main thread.
class PulseFrameSum {
 public:
  /// Zeroes the sum (the memory is taken at the first use and kept).
  void clear();
  /// Adds the frames of one pulse; a missing frame adds nothing.
  void add(const TFrameFeld16& frames);
  /// Each frame := its pixels' sums div n (n >= 1); missing frames stay missing.
  void averageInto(const TFrameFeld16& frames, int n) const;
  /// Pulses added since clear.
  int count() const { return count_; }

 private:
  std::vector<uint32_t> sum_;
  int count_ = 0;
};

}  // namespace zovo
