// Plant detection: thresholds, morphology and the blackgrass features give a
// 0/255 mask of the accepted objects of an 8-bit grey image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "log.h"
#include "plant_features.h"

namespace veravo {

/// The images of plant detection, kept between calls.
/// Thread context: one calling thread at a time (the contour loop inside is parallel).
class PlantDetection {
 public:
  explicit PlantDetection(JobTimer& timer) : timer_(timer) {}

  /// Reads folder + name; images of another depth are scaled to 8 bits.
  /// The earlier image stays when any step fails.
  uint8_t loadImage(const std::string& folder, const std::string& name);
  /// Detection on the loaded image with Otsu's threshold.
  uint8_t process(uint8_t mode);
  /// Detection on a caller's buffer; the mask replaces the buffer's content.
  uint8_t processBuffer(uint8_t* buffer, int32_t width, int32_t height, uint8_t mode,
                        uint8_t* threshold);
  uint8_t save(const std::string& name);

  const cv::Mat& resultMask() const { return result_; }

 private:
  uint8_t detect(uint8_t mode, uint8_t& threshold);

  JobTimer& timer_;
  std::string folder_;
  std::string fileName_;
  int width_ = 0;
  int height_ = 0;
  cv::Mat input_;  // 8-bit
  cv::Mat grey_;   // 8-bit, 1 channel
  cv::Mat result_;
  std::vector<Contour> contours_;
};

}  // namespace veravo
