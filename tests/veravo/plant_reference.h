// Plant detection in its plain form, step by step as it is described: every
// contour drawn as a mask of the full picture, a thinning that examines every
// pixel in every sub-iteration, and OpenCV's own moments and Otsu threshold.
// Slow (the thinning costs the area at each iteration); the library's
// detection must give the same masks and features.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace veravo::test::reference {

/// The Guo-Hall thinning with the detection's removal rule, on a 0/1 image.
inline void thin(cv::Mat& img) {
  const int rows = img.rows, cols = img.cols;
  if (rows < 3 || cols < 3) return;
  cv::Mat next;
  for (int iteration = 0; iteration < 60000; ++iteration) {
    bool removedAny = false;
    for (int sub = 0; sub < 2; ++sub) {
      // Removals go to a second buffer, copied back after the sub-iteration.
      img.copyTo(next);
      bool removed = false;
      for (int r = 1; r < rows - 1; ++r) {
        const uint8_t* up = img.ptr<uint8_t>(r - 1);
        const uint8_t* mid = img.ptr<uint8_t>(r);
        const uint8_t* down = img.ptr<uint8_t>(r + 1);
        for (int c = 1; c < cols - 1; ++c) {
          if (mid[c] != 1) continue;
          // p2 north, then clockwise to p9 north-west.
          const int p2 = up[c] & 1, p3 = up[c + 1] & 1, p4 = mid[c + 1] & 1, p5 = down[c + 1] & 1;
          const int p6 = down[c] & 1, p7 = down[c - 1] & 1, p8 = mid[c - 1] & 1, p9 = up[c - 1] & 1;
          const int C = (!p2 && (p3 || p4)) + (!p4 && (p5 || p6)) + (!p6 && (p7 || p8)) +
                        (!p8 && (p9 || p2));
          const int N1 = (p9 || p2) + (p3 || p4) + (p5 || p6) + (p7 || p8);
          const int N2 = (p2 || p3) + (p4 || p5) + (p6 || p7) + (p8 || p9);
          const int N = std::min(N1, N2);
          const bool m = sub == 0 ? (p4 && (p5 || p6 || !p3)) : (p8 && (p2 || p9 || !p7));
          if (C == 1 && N >= 2 && N <= 3 && !m) {
            next.at<uint8_t>(r, c) = 0;
            removed = true;
          }
        }
      }
      next.copyTo(img);
      removedAny = removedAny || removed;
    }
    if (!removedAny) break;
  }
}

/// What the examination of one contour found.
struct Verdict {
  bool small = true;    // fewer than 70 pixels
  int skeleton = 0;     // skeleton pixels after the border was cleared
  double feature3 = 0;
  double feature12 = 0;
  bool accepted = false;
  cv::Mat mask;  // full picture
};

inline Verdict examine(const std::vector<std::vector<cv::Point>>& contours, int i, cv::Size picture) {
  Verdict v;
  v.mask = cv::Mat::zeros(picture, CV_8U);
  cv::drawContours(v.mask, contours, i, cv::Scalar(255), cv::FILLED, cv::LINE_8);
  if (cv::countNonZero(v.mask) < 70) return v;
  v.small = false;
  cv::Mat skeleton = v.mask & 1;
  thin(skeleton);
  skeleton *= 255;
  for (int r = 0; r < skeleton.rows; ++r)
    for (int c = 0; c < skeleton.cols; ++c)
      if (r < 16 || c < 16 || r >= skeleton.rows - 16 || c >= skeleton.cols - 16)
        skeleton.at<uint8_t>(r, c) = 0;
  v.skeleton = cv::countNonZero(skeleton);
  if (v.skeleton <= 3) return v;
  v.feature3 = cv::arcLength(contours[i], true) / v.skeleton;
  double hu[7];
  cv::HuMoments(cv::moments(v.mask, true), hu);
  v.feature12 = hu[1];
  v.accepted = v.feature12 > 0.688484 && v.feature3 > 0.0796403;
  return v;
}

/// The detection of an 8-bit grey picture: the mask and the threshold used
/// (0 and 255 ask for Otsu's).
inline cv::Mat detect(const cv::Mat& grey, uint8_t mode, uint8_t& threshold) {
  cv::Mat normalized, binary, separated, unused;
  cv::normalize(grey, normalized, 255, 0, cv::NORM_MINMAX, -1);
  cv::medianBlur(normalized, normalized, 3);
  if (threshold == 0 || threshold == 255)
    threshold = static_cast<uint8_t>(
        cv::threshold(normalized, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
  cv::threshold(normalized, binary, threshold, 255, cv::THRESH_BINARY);
  cv::erode(binary, separated, cv::getStructuringElement(cv::MORPH_ELLIPSE, {7, 7}, {3, 3}));
  cv::morphologyEx(separated, separated, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
  cv::Mat result = cv::Mat::zeros(grey.size(), CV_8U);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(pass == 0 ? separated : binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    if (mode == 0)
      for (int i = 0; i < static_cast<int>(contours.size()); ++i) {
        const Verdict v = examine(contours, i, grey.size());
        if (v.accepted) result |= v.mask;
      }
    if (cv::countNonZero(result) > 10) break;
  }
  return result;
}

}  // namespace veravo::test::reference
