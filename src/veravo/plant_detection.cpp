// Plant detection.
#include "plant_detection.h"

#include <cstring>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "image_output.h"
#include "status.h"

namespace veravo {

namespace {

// The upper bound on each side of a caller's buffer, which keeps width*height at most 100,000,000
// bytes.
constexpr int kMaxSide = 10000;

// The grey form of an input: a conversion for colour images, else a copy.
cv::Mat greyOf(const cv::Mat& input) {
  cv::Mat grey;
  if (input.channels() > 1) {
    log("creating one channel (grayscale) representation for faster computation");
    cv::cvtColor(input, grey, cv::COLOR_BGR2GRAY);
  } else {
    grey = input.clone();
  }
  return grey;
}

}  // namespace

uint8_t PlantDetection::loadImage(const std::string& folder, const std::string& name) {
  log("(plant_detect_load_image) called");
  timer_.start();
  log("loading image '", name, "'");
  const std::string path = folder + name;
  cv::Mat input;
  try {
    // A failure that throws becomes kReadFailed. A file that cannot be read yields an empty Mat
    // and kNothingToWorkOn.
    input = cv::imread(path, cv::IMREAD_ANYDEPTH);
  } catch (const cv::Exception& e) {
    logOpenCvError(e);
    return kReadFailed;
  }
  if (input.empty()) {
    log("Error loading image: ", path);
    return kNothingToWorkOn;
  }
  cv::Mat grey;
  try {
    if (input.depth() != CV_8U) {
      // The contour steps work on 8-bit images only: scale other depths to 0..255.
      log("converting image to 8 bit");
      cv::Mat scaled;
      // NORM_MINMAX maps the image's own minimum to 0 and its maximum to 255. For 16-bit values
      // 1000..5000, 3000 becomes 128.
      cv::normalize(input, scaled, 255, 0, cv::NORM_MINMAX, CV_8U);
      input = scaled;
    }
    grey = greyOf(input);
  } catch (const cv::Exception& e) {
    logOpenCvError(e);
    return kProcessingFailed;
  }
  // Members change only after every step has succeeded, so a failed load keeps the earlier image.
  folder_ = folder;
  fileName_ = name;
  width_ = input.cols;
  height_ = input.rows;
  input_ = std::move(input);
  grey_ = std::move(grey);
  return kOk;
}

uint8_t PlantDetection::detect(uint8_t mode, uint8_t& threshold) {
  if (input_.empty() || grey_.empty()) return kNothingToWorkOn;
  // A failed detection leaves no mask behind.
  result_.release();
  log("preallocating some memory...");
  const cv::Size size = grey_.size();
  cv::Mat normalized = cv::Mat::zeros(size, CV_8U);
  cv::Mat binary = cv::Mat::zeros(size, CV_8U);
  cv::Mat separated = cv::Mat::zeros(size, CV_8U);

  log("normalizing, removing salt and pepper noise, thresholding");
  cv::normalize(grey_, normalized, 255, 0, cv::NORM_MINMAX, -1);
  cv::medianBlur(normalized, normalized, 3);
  // 0 or 255 asks for Otsu's threshold. The chosen value is written back through the reference,
  // which lets processBuffer's caller see it; process() always passes 0.
  if (threshold == 0 || threshold == 255) threshold = static_cast<uint8_t>(otsuThreshold(normalized));
  cv::threshold(normalized, binary, threshold, 255, cv::THRESH_BINARY);
  log("used threshold: ", threshold);

  log("disconnect shapes (by thinning)");
  const cv::Mat ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7), cv::Point(3, 3));
  // The 7x7 elliptic erosion cuts thin bridges between touching shapes, and the 3x3 opening then
  // removes leftover specks.
  cv::erode(binary, separated, ellipse, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
            cv::morphologyDefaultBorderValue());
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3), cv::Point(-1, -1));
  cv::morphologyEx(separated, separated, cv::MORPH_OPEN, square, cv::Point(-1, -1), 1,
                   cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());

  cv::Mat result = cv::Mat::zeros(size, CV_8U);
  // Pass 0 takes contours from the thinned image. If the mask then has at most 10 set pixels, pass
  // 1 retries on the unthinned binary image, where erosion cannot have erased small plants.
  for (int pass = 0; pass < 2; ++pass) {
    log("retrieving contours of objects (pass ", pass, ")");
    contours_.clear();
    cv::findContours(pass == 0 ? separated : binary, contours_, cv::RETR_LIST,
                     cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));
    // Any mode other than 0 only logs, so both passes run and kOk returns with an all-zero mask.
    if (mode == 0) {
      log("extracting features for blackgrass");
      if (!detectBlackgrass(contours_, result)) return kProcessingFailed;
    } else {
      log("Error");
    }
    if (cv::countNonZero(result) > 10) break;
  }
  result_ = std::move(result);
  return kOk;
}

uint8_t PlantDetection::process(uint8_t mode) {
  log("(plant_detect_process) called");
  uint8_t threshold = 0;
  try {
    return detect(mode, threshold);
  } catch (const cv::Exception& e) {
    logOpenCvError(e);
    return kProcessingFailed;
  }
}

uint8_t PlantDetection::processBuffer(uint8_t* buffer, int32_t width, int32_t height,
                                      uint8_t mode, uint8_t* threshold) {
  log("(plant_detect_process_from_buffer) called");
  timer_.start();
  // The checks run before the buffer is touched; a rejected buffer is left unchanged.
  if (width > kMaxSide || height > kMaxSide || width <= 0 || height <= 0 || !buffer || !threshold)
    return kNothingToWorkOn;
  log("loading image");
  try {
    cv::Mat input(height, width, CV_8U);
    // The buffer must hold width*height bytes in packed rows with no padding; a newly allocated
    // Mat is continuous, so one memcpy fills it.
    std::memcpy(input.data, buffer, static_cast<size_t>(width) * static_cast<size_t>(height));
    cv::Mat grey = greyOf(input);
    width_ = input.cols;
    height_ = input.rows;
    input_ = std::move(input);
    grey_ = std::move(grey);
  } catch (const cv::Exception& e) {
    logOpenCvError(e);
    return kProcessingFailed;
  }
  uint8_t status;
  try {
    status = detect(mode, *threshold);
  } catch (const cv::Exception& e) {
    logOpenCvError(e);
    status = kProcessingFailed;
  }
  if (status != kOk) return status;
  log("writing mask to buffer");
  // result_ has grey_'s size, width x height. Rows are copied one by one through ptr(), so nothing
  // depends on result_ being continuous.
  for (int r = 0; r < height; ++r)
    std::memcpy(buffer + static_cast<size_t>(r) * static_cast<size_t>(width), result_.ptr<uint8_t>(r),
                static_cast<size_t>(width));
  timer_.stopAndLog();
  return kOk;
}

uint8_t PlantDetection::save(const std::string& name) {
  log("(plant_detect_save_processed_image) called");
  if (result_.empty()) {
    log("error! no processed image in memory");
    return kNothingToWorkOn;
  }
  if (const uint8_t s = writeImage(result_, folder_, fileName_, name); s != kOk) return s;
  // The shared timer logs the time since the last start by either plant or leaf detection.
  timer_.stopAndLog();
  return kOk;
}

}  // namespace veravo
