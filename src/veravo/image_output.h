// Writing a result image beside the loaded one.
#pragma once

#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

namespace veravo {

/// Writes `image` to folder + name, the format following the name's
/// extension, through a temporary file and a rename (a failure leaves the
/// file there as it was); an empty name means the loaded file's name.
/// Answers 0, or 253 when the image is empty or cannot be written.
uint8_t writeImage(const cv::Mat& image, const std::string& folder, const std::string& loadedName,
                   const std::string& name);

}  // namespace veravo
