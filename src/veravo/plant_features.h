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
/// removes nothing or after 60,000 iterations. Its cost follows the outline as
/// it shrinks (each pixel is looked at when it or a neighbour changes), not
/// the image's area times the iterations.
void thinGuoHall(cv::Mat& image01);

/// The number of pixels of the skeleton of a filled mask (non-zero inside)
/// that lie at least 16 pixels inside the picture's border: the thinning of
/// mask AND 1 with its border band cleared. `mask` is the part of the picture
/// (of size `picture`) whose top-left corner sits at `origin`.
int skeletonPixels(const cv::Mat& mask, cv::Point origin, cv::Size picture);

/// Raw moments of the non-zero pixels of an 8-bit crop, taken in the
/// coordinates of the full picture (the crop's top-left corner at `origin`),
/// completed as cv::moments(mask, true) completes them.
cv::Moments binaryMoments(const cv::Mat& crop, cv::Point origin);

/// The verdict on one contour.
struct ContourVerdict {
  bool accepted = false;
  double feature3 = 0.0;   // closed arc length / skeleton pixels
  double feature12 = 0.0;  // second Hu moment invariant of the filled contour
  cv::Mat mask;            // filled contour, 255 inside, cropped to its box
  cv::Point origin;        // where the mask sits in the picture
};

/// Examines contour `index` of `contours` in a picture of size `picture`
/// (logging as it goes): filled mask, size test (at least 70 pixels),
/// skeleton (more than 3 pixels), and the blackgrass features
/// feature12 > 0.688484 and feature3 > 0.0796403.
ContourVerdict examineContour(const std::vector<Contour>& contours, int index, cv::Size picture);

/// Examines every contour in an OpenMP loop and ORs the accepted masks into
/// `result` (full picture size, 8-bit). An error inside one examination is
/// caught there; the answer is false when any examination failed.
bool detectBlackgrass(const std::vector<Contour>& contours, cv::Mat& result);

}  // namespace veravo
