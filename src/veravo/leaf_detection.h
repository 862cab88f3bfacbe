// Leaf detection: outer contours of a thresholded, eroded 8-bit image,
// simplified to at most 100 points, and the look-up of the one containing a point.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "log.h"

namespace veravo {

/// The most points a stored leaf outline has (the callers' array size).
inline constexpr uint32_t kMaxLeafPoints = 100;

/// The leaf outlines of the last successful detection.
/// Thread context: one calling thread at a time.
class LeafDetection {
 public:
  explicit LeafDetection(JobTimer& timer) : timer_(timer) {}

  uint8_t process(const uint8_t* buffer, uint32_t width, uint32_t height, uint32_t threshold,
                  uint32_t shrinkage);
  uint8_t getContour(int32_t x, int32_t y, uint32_t* count, int32_t* xs, int32_t* ys);

  const std::vector<std::vector<cv::Point>>& contours() const { return contours_; }

 private:
  JobTimer& timer_;
  cv::Mat input_;
  cv::Mat mask_;
  std::vector<std::vector<cv::Point>> contours_;
};

}  // namespace veravo
