// Leaf segmentation of 16-bit fluorescence images: seeds from the distance to
// the plant's edges, watershed, and each leaf shrunk by one pixel.
#pragma once

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "veravo.h"

namespace veravo {

inline constexpr SegmentationParams kDefaultParams{0.22, 50, 50, 50, 0, 10, 0};

/// The images of leaf segmentation, kept between calls.
/// Thread context: one calling thread at a time.
class LeafSegmentation {
 public:
  /// Reads folder + name as the 16-bit image and its 8-bit colour and grey
  /// forms; the earlier set stays untouched when any step fails.
  uint8_t loadImage(const std::string& folder, const std::string& name);
  /// Reads a raw float file as the 8-bit height image (width, height and skip
  /// masked to 16 bits); a load that fails once the sizes are taken leaves an
  /// all-zero height image of the requested size.
  uint8_t loadHeight(const std::string& folder, const std::string& name, uint32_t width,
                     uint32_t height, uint32_t skip);
  uint8_t process(const SegmentationParams& params);
  uint8_t save(const std::string& name) const;

  const cv::Mat& result() const { return result_; }
  /// The height image read from a file; empty when there is none, or only
  /// the all-zero image of a failed load.
  const cv::Mat& heightImage() const { return heightImage_; }
  /// The size of the height image, the all-zero one included; empty without one.
  cv::Size heightSize() const { return heightImage_.empty() ? blankHeight_ : heightImage_.size(); }
  cv::Rect region() const { return region_; }

 private:
  /// The height image inside the region, median-filtered twice in place;
  /// left empty without a height image.
  uint8_t heightInRegion(const cv::Rect& region, cv::Mat& heightRegion);

  std::string folder_;
  std::string fileName_;
  int width_ = 0;
  int height_ = 0;
  cv::Mat fluorescence_;  // 16-bit, 1 channel
  cv::Mat colour_;        // 8-bit, 3 channels: input of the watershed
  cv::Mat grey_;          // 8-bit, 1 channel
  cv::Mat heightImage_;   // 8-bit; median-filtered in place by every process()
  cv::Size blankHeight_;  // the all-zero height image's size, while it stands in for one
  cv::Rect region_;       // widened bounding rectangle of the plant
  cv::Mat shrunkLeaves_;  // 8-bit, 255 inside the shrunken leaves
  cv::Mat result_;        // 16-bit
};

}  // namespace veravo
