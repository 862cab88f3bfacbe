// Writing a result image beside the loaded one.
#include "image_output.h"

#include <opencv2/imgcodecs.hpp>

#include "log.h"
#include "status.h"

namespace veravo {

uint8_t writeImage(const cv::Mat& image, const std::string& folder, const std::string& loadedName,
                   const std::string& argument) {
  std::string name = argument;
  if (name.empty() && !loadedName.empty()) {
    log("overwriting imported image file");
    name = loadedName;
  }
  log("saving image '", name, "'");
  const std::string path = folder + name;
  try {
    // OpenCV refuses an empty image, and answers false for a folder that is missing.
    if (image.empty() || !cv::imwrite(path, image)) {
      log("Error saving image: ", path);
      return kWriteFailed;
    }
  } catch (const cv::Exception& e) {
    logOpenCvError(e);
    return kWriteFailed;
  }
  return kOk;
}

}  // namespace veravo
