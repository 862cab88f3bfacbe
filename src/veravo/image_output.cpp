// Writing a result image beside the loaded one.
#include "image_output.h"

#include <filesystem>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "file_replacement.h"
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
    // Encoded in memory by the name's extension (the same bytes as imwrite
    // gives; its own writer does not notice a failed write), then written to
    // a temporary file beside the target that replaces it only once complete:
    // a failed save leaves the earlier file, often the loaded image itself,
    // as it was. OpenCV refuses an empty image.
    const std::string extension = std::filesystem::path(path).extension().string();
    std::vector<uchar> encoded;
    if (image.empty() || !cv::imencode(extension, image, encoded)) {
      log("Error saving image: ", path);
      return kWriteFailed;
    }
    FileReplacement out(path);
    if (!out.ok() || !out.write(encoded.data(), encoded.size()) || !out.commit()) {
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
