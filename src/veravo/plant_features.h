// Shape features of plant detection: Otsu's threshold, Guo-Hall thinning,
// and the examination of one contour (skeleton ratio and second Hu moment).
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace veravo {

using Contour = std::vector<cv::Point>;

/// Otsu's threshold of an 8-bit single-channel image: the first level with
/// the largest between-class variance (0 when no level qualifies); the value
/// that OpenCV's THRESH_OTSU uses.
int otsuThreshold(const cv::Mat& image8);

/// Guo-Hall thinning in place on a 0/1 8-bit image: only pixels off the
/// image's outer rows and columns are examined; stops after an iteration that
/// removes nothing or after 60,000 iterations.
void thinGuoHall(cv::Mat& image01);

/// Clears every pixel of `image` that lies closer than 16 pixels to the border
/// of the full picture; `image` is the part of that picture (of size `full`)
/// whose top-left corner sits at `origin`.
void clearPictureBorder(cv::Mat& image, cv::Point origin, cv::Size full);

/// Raw moments of the non-zero pixels of an 8-bit crop, taken in the
/// coordinates of the full picture (the crop's top-left corner at `origin`),
/// completed as cv::moments(mask, true) completes them.
cv::Moments binaryMoments(const cv::Mat& crop, cv::Point origin);

/// How each contour is examined: on a mask cropped to its bounding box (the
/// working form) or on a mask of the full picture (the plain form, kept as the
/// baseline that the cropped form must match).
enum class ContourWork { Cropped, FullPicture };

/// The verdict on one contour.
struct ContourVerdict {
  bool accepted = false;
  double feature3 = 0.0;   // closed arc length / skeleton pixels
  double feature12 = 0.0;  // second Hu moment invariant of the filled contour
  cv::Mat mask;            // filled contour, 255 inside
  cv::Point origin;        // where the mask sits in the picture
};

/// Examines contour `index` of `contours` (logging as it goes): filled mask,
/// size test (at least 70 pixels), skeleton (more than 3 pixels), and the
/// blackgrass features feature12 > 0.688484 and feature3 > 0.0796403.
ContourVerdict examineContour(const std::vector<Contour>& contours, int index, cv::Size picture,
                              ContourWork work);

/// Examines every contour in an OpenMP loop and ORs the accepted masks into
/// `result` (full picture size, 8-bit). An error inside one examination is
/// caught there; the answer is false when any examination failed.
bool detectBlackgrass(const std::vector<Contour>& contours, cv::Mat& result, ContourWork work);

}  // namespace veravo
