// Drawing one filled contour.
#pragma once

#include <climits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace veravo {

/// Draws `contour` filled (8-connected) with `value`, shifted by `offset`.
inline void fillContour(cv::Mat& image, const std::vector<cv::Point>& contour, int value,
                        cv::Point offset = {}) {
  // A list of just this contour, sharing its points: handed a whole list, the
  // drawing sets up every contour of it, so drawing each of n contours in
  // turn would cost n^2.
  const std::vector<cv::Mat> one{cv::Mat(contour)};
  cv::drawContours(image, one, 0, cv::Scalar(value), cv::FILLED, cv::LINE_8, cv::noArray(), INT_MAX,
                   offset);
}

}  // namespace veravo
