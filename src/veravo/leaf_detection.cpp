// Leaf detection.
#include "leaf_detection.h"

#include <algorithm>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "status.h"

namespace veravo {

namespace {
// Caps each side so the casts to int stay exact and at most 10000 x 10000 bytes are read.
constexpr uint32_t kMaxSide = 10000;
constexpr size_t kMinPoints = 10;
}  // namespace

uint8_t LeafDetection::process(const uint8_t* buffer, uint32_t width, uint32_t height,
                               uint32_t threshold, uint32_t shrinkage) {
  timer_.start();
  log("(veravo_process_from_buffer) called");
  // A zero width or height passes this check but yields an empty image, which the normalisation
  // check below rejects with kProcessingFailed.
  if (width > kMaxSide || height > kMaxSide || !buffer) return kNothingToWorkOn;
  try {
    log("loading image");
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    cv::Mat input = cv::Mat::zeros(h, w, CV_8U);
    // The buffer is read as tightly packed rows of width bytes each.
    for (int r = 0; r < h; ++r)
      std::memcpy(input.ptr<uint8_t>(r), buffer + static_cast<size_t>(r) * width, width);
    log("width: ", width);
    log("height: ", height);
    log("threshold: ", threshold);
    log("contour_shrinkage_pxs: ", shrinkage);

    log("normalize image");
    cv::Mat normalized;
    if (!input.empty()) cv::normalize(input, normalized, 255, 0, cv::NORM_MINMAX, CV_8U);
    if (normalized.empty()) return kProcessingFailed;

    log("apply threshold to image in order to reduce noise and obtain binary mask");
    cv::Mat mask;
    // Pixels strictly above the threshold become 255. A threshold of 255 or more leaves an
    // all-zero mask, and so no contours.
    cv::threshold(normalized, mask, static_cast<double>(threshold), 255, cv::THRESH_BINARY);
    if (mask.empty()) return kProcessingFailed;

    log("applying erosion operation on binary mask");
    // A kernel wider than the picture erodes no further than one as wide: clamp
    // the size there, so (2n + 1) never overflows nor allocates a giant kernel.
    const int n = static_cast<int>(std::min<uint32_t>(shrinkage, std::max(width, height)));
    const cv::Mat kernel =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * n + 1, 2 * n + 1), cv::Point(n, n));
    // With the default border value, pixels outside the image do not count as background, so
    // shapes touching the edge are not eaten from outside.
    cv::erode(mask, mask, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
              cv::morphologyDefaultBorderValue());

    log("detecting contours in binary image");
    std::vector<std::vector<cv::Point>> found;
    // Takes only the outer outlines and ignores holes. Straight runs are compressed to their end
    // points, so the point count below measures corners rather than area.
    cv::findContours(mask, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE, cv::Point(0, 0));

    log("removing contours with less then 10 points");
    log("count before: ", found.size());
    std::erase_if(found, [](const auto& c) { return c.size() < kMinPoints; });
    log("count after:  ", found.size());

    log("reducing contours points (max. 100)");
    for (auto& contour : found) {
      log("start iter ");
      float epsilon = 0.001f;
      // Each pass loosens the tolerance by 0.05 pixels until the outline has at most 100 points.
      // Larger tolerances drop more points, which ends the loop. An outline that is already small
      // is settled on the first, near-exact pass.
      for (;;) {
        std::vector<cv::Point> approx;
        cv::approxPolyDP(contour, approx, epsilon, true);
        if (approx.size() <= kMaxLeafPoints) {
          contour = std::move(approx);
          break;
        }
        epsilon += 0.05f;
        log("step");
      }
    }
    for (size_t i = 0; i < found.size(); ++i)
      log("contour #", i, " has ", found[i].size(), " pts");

    // Only a complete run replaces the stored outlines.
    input_ = std::move(input);
    mask_ = std::move(mask);
    contours_ = std::move(found);
    timer_.stopAndLog();
    return kOk;
  } catch (...) {
    logNoThrow("Exception thrown!");
    return kProcessingFailed;
  }
}

uint8_t LeafDetection::getContour(int32_t x, int32_t y, uint32_t* count, int32_t* xs, int32_t* ys) {
  try {
    log("(leaf_detect_get_contour) called");
    timer_.start();
    // All three output pointers are required, and xs and ys must each hold kMaxLeafPoints entries.
    if (!count || !xs || !ys) {
      log("Exception catched!");
      return kProcessingFailed;
    }
    *count = 0;
    // A point inside no outline still answers kOk, with the count left at 0.
    const cv::Point2f point(static_cast<float>(x), static_cast<float>(y));
    const size_t n = contours_.size();
    for (size_t j = 0; j < n; ++j) {
      log("checking contour (", j, "/", n, ")");
      // Without distance measurement the test gives +1 inside, 0 on the edge and -1 outside, so a
      // point on an outline does not select it. The first outline that contains the point wins.
      if (cv::pointPolygonTest(contours_[j], point, false) > 0) {
        log("found contour!");
        const auto& c = contours_[j];
        // Never more than the caller's 100 entries.
        const size_t points = std::min<size_t>(c.size(), kMaxLeafPoints);
        for (size_t k = 0; k < points; ++k) {
          xs[k] = c[k].x;
          ys[k] = c[k].y;
        }
        *count = static_cast<uint32_t>(points);
        break;
      }
    }
    log("done");
    timer_.stopAndLog();
    return kOk;
  } catch (...) {
    logNoThrow("Exception catched!");
    return kProcessingFailed;
  }
}

}  // namespace veravo
