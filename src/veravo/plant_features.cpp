// Shape features of plant detection.
#include "plant_features.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include "log.h"
#include "parallel.h"
#include "status.h"

namespace veravo {

int otsuThreshold(const cv::Mat& image8) {
  CV_Assert(image8.type() == CV_8UC1);
  constexpr int N = 256;
  int64_t h[N] = {};
  for (int r = 0; r < image8.rows; ++r) {
    const uint8_t* p = image8.ptr<uint8_t>(r);
    for (int c = 0; c < image8.cols; ++c) ++h[p[c]];
  }
  const double total = static_cast<double>(image8.rows) * image8.cols;
  if (total == 0) return 0;
  const double scale = 1.0 / total;
  double mu = 0;
  for (int i = 0; i < N; ++i) mu += i * static_cast<double>(h[i]);
  mu *= scale;

  // The running class mean is rescaled to a sum before each step and back to
  // a mean after it, exactly as OpenCV does, so both pick the same level.
  double mu1 = 0, q1 = 0, maxSigma = 0;
  int best = 0;
  for (int i = 0; i < N; ++i) {
    const double p = static_cast<double>(h[i]) * scale;
    mu1 *= q1;
    q1 += p;
    const double q2 = 1.0 - q1;
    if (std::min(q1, q2) < FLT_EPSILON || std::max(q1, q2) > 1.0 - FLT_EPSILON) continue;
    mu1 = (mu1 + i * p) / q1;
    const double mu2 = (mu - q1 * mu1) / q2;
    const double sigma = q1 * q2 * (mu1 - mu2) * (mu1 - mu2);
    if (sigma > maxSigma) {
      maxSigma = sigma;
      best = i;
    }
  }
  return best;
}

void thinGuoHall(cv::Mat& image01) {
  CV_Assert(image01.type() == CV_8UC1);
  const int rows = image01.rows, cols = image01.cols;
  if (rows < 3 || cols < 3) return;
  std::vector<uint8_t*> removals;
  for (int iteration = 0; iteration < 60000; ++iteration) {
    bool removedAny = false;
    for (int sub = 0; sub < 2; ++sub) {
      // All removals of a sub-iteration are decided on the image as it stood before it.
      removals.clear();
      for (int r = 1; r < rows - 1; ++r) {
        const uint8_t* up = image01.ptr<uint8_t>(r - 1);
        uint8_t* mid = image01.ptr<uint8_t>(r);
        const uint8_t* down = image01.ptr<uint8_t>(r + 1);
        for (int c = 1; c < cols - 1; ++c) {
          if (mid[c] != 1) continue;
          const int p2 = up[c] & 1, p3 = up[c + 1] & 1, p4 = mid[c + 1] & 1, p5 = down[c + 1] & 1;
          const int p6 = down[c] & 1, p7 = down[c - 1] & 1, p8 = mid[c - 1] & 1, p9 = up[c - 1] & 1;
          const int C = ((p2 ^ 1) & (p3 | p4)) + ((p4 ^ 1) & (p5 | p6)) + ((p6 ^ 1) & (p7 | p8)) +
                        ((p8 ^ 1) & (p9 | p2));
          if (C != 1) continue;
          const int n1 = (p9 | p2) + (p3 | p4) + (p5 | p6) + (p7 | p8);
          const int n2 = (p2 | p3) + (p4 | p5) + (p6 | p7) + (p8 | p9);
          const int N = std::min(n1, n2);
          if (N < 2 || N > 3) continue;
          const int m = sub == 0 ? (p4 & (p5 | p6 | (p3 ^ 1))) : (p8 & (p2 | p9 | (p7 ^ 1)));
          if (m == 0) removals.push_back(mid + c);
        }
      }
      for (uint8_t* p : removals) *p = 0;
      removedAny = removedAny || !removals.empty();
    }
    if (!removedAny) break;
  }
}

void clearPictureBorder(cv::Mat& image, cv::Point origin, cv::Size full) {
  constexpr int kBorder = 16;
  const cv::Rect inner(kBorder - origin.x, kBorder - origin.y, full.width - 2 * kBorder,
                       full.height - 2 * kBorder);
  const cv::Rect keep = inner.width > 0 && inner.height > 0
                            ? inner & cv::Rect(0, 0, image.cols, image.rows)
                            : cv::Rect();
  for (int r = 0; r < image.rows; ++r) {
    uint8_t* p = image.ptr<uint8_t>(r);
    if (r < keep.y || r >= keep.y + keep.height || keep.width <= 0) {
      std::fill(p, p + image.cols, uint8_t{0});
      continue;
    }
    std::fill(p, p + keep.x, uint8_t{0});
    std::fill(p + keep.x + keep.width, p + image.cols, uint8_t{0});
  }
}

cv::Moments binaryMoments(const cv::Mat& crop, cv::Point origin) {
  CV_Assert(crop.type() == CV_8UC1);
  // 128-bit sums: third moments of a 10000 x 10000 picture pass 64 bits.
  __extension__ typedef __int128 I;
  I m00 = 0, m10 = 0, m01 = 0, m20 = 0, m11 = 0, m02 = 0, m30 = 0, m21 = 0, m12 = 0, m03 = 0;
  for (int y = 0; y < crop.rows; ++y) {
    const uint8_t* p = crop.ptr<uint8_t>(y);
    I n = 0, sx = 0, sx2 = 0, sx3 = 0;
    for (int x = 0; x < crop.cols; ++x) {
      if (!p[x]) continue;
      const I X = x;
      n += 1;
      sx += X;
      sx2 += X * X;
      sx3 += X * X * X;
    }
    const I Y = y;
    m00 += n;
    m10 += sx;
    m01 += Y * n;
    m20 += sx2;
    m11 += Y * sx;
    m02 += Y * Y * n;
    m30 += sx3;
    m21 += Y * sx2;
    m12 += Y * Y * sx;
    m03 += Y * Y * Y * n;
  }
  // Exact integer shift into picture coordinates (x + dx, y + dy).
  const I dx = origin.x, dy = origin.y;
  const I M10 = m10 + dx * m00;
  const I M01 = m01 + dy * m00;
  const I M20 = m20 + 2 * dx * m10 + dx * dx * m00;
  const I M11 = m11 + dx * m01 + dy * m10 + dx * dy * m00;
  const I M02 = m02 + 2 * dy * m01 + dy * dy * m00;
  const I M30 = m30 + 3 * dx * m20 + 3 * dx * dx * m10 + dx * dx * dx * m00;
  const I M21 = m21 + dy * m20 + 2 * dx * m11 + 2 * dx * dy * m10 + dx * dx * m01 + dx * dx * dy * m00;
  const I M12 = m12 + dx * m02 + 2 * dy * m11 + 2 * dx * dy * m01 + dy * dy * m10 + dx * dy * dy * m00;
  const I M03 = m03 + 3 * dy * m02 + 3 * dy * dy * m01 + dy * dy * dy * m00;
  auto d = [](I v) { return static_cast<double>(v); };
  return cv::Moments(d(m00), d(M10), d(M01), d(M20), d(M11), d(M02), d(M30), d(M21), d(M12),
                     d(M03));
}

ContourVerdict examineContour(const std::vector<Contour>& contours, int index, cv::Size picture,
                              ContourWork work) {
  ContourVerdict v;
  log("working on contour: ", index + 1, "/", static_cast<int>(contours.size()));
  if (work == ContourWork::Cropped) {
    // One blank pixel around the box: the thinning then sees every neighbour it
    // would see in the full picture, and pixels on the picture's edge stay unexamined.
    cv::Rect box = cv::boundingRect(contours[index]);
    box = cv::Rect(box.x - 1, box.y - 1, box.width + 2, box.height + 2) &
          cv::Rect(0, 0, picture.width, picture.height);
    v.origin = box.tl();
    v.mask = cv::Mat::zeros(box.size(), CV_8U);
  } else {
    v.mask = cv::Mat::zeros(picture, CV_8U);
  }
  cv::drawContours(v.mask, contours, index, cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(),
                   INT_MAX, -v.origin);

  if (cv::countNonZero(v.mask) < 70) {
    log("rejecting countour due to small size");
    return v;
  }
  log("calculating skeleton of selected contour");
  cv::Mat skeleton = v.mask & 1;
  thinGuoHall(skeleton);
  clearPictureBorder(skeleton, v.origin, picture);
  const int skeletonPixels = cv::countNonZero(skeleton);
  if (skeletonPixels <= 3) {
    log("skeleton is invalid -> skipping feature 3 (set to zero)");
    return v;
  }
  log("skeleton is valid -> calculating feature 3");
  v.feature3 = cv::arcLength(contours[index], true) / skeletonPixels;
  log("calculating feature 12");
  const cv::Moments m = work == ContourWork::Cropped ? binaryMoments(v.mask, v.origin)
                                                     : cv::moments(v.mask, true);
  double hu[7];
  cv::HuMoments(m, hu);
  v.feature12 = hu[1];
  v.accepted = v.feature12 > 0.688484 && v.feature3 > 0.0796403;
  return v;
}

bool detectBlackgrass(const std::vector<Contour>& contours, cv::Mat& result, ContourWork work) {
  const int n = static_cast<int>(contours.size());
  const cv::Size picture = result.size();
  std::mutex resultMutex;  // guards result: accepted masks are ORed in one at a time
  std::atomic<bool> failed{false};
  // The work of the examinations: the masks they draw and thin.
  int64_t pixels = 0;
  for (const Contour& c : contours) {
    const cv::Rect box = cv::boundingRect(c);
    pixels += work == ContourWork::Cropped ? static_cast<int64_t>(box.width + 2) * (box.height + 2)
                                         : static_cast<int64_t>(picture.area());
  }
  const bool team = worthParallel(pixels);
#pragma omp parallel for schedule(static) if (team)
  for (int i = 0; i < n; ++i) {
    // Nothing may leave an OpenMP iteration: an error is noted and answered after the loop.
    try {
      ContourVerdict v = examineContour(contours, i, picture, work);
      if (v.accepted) {
        std::lock_guard lock(resultMutex);
        cv::Mat target = result(cv::Rect(v.origin, v.mask.size()));
        cv::bitwise_or(target, v.mask, target);
      }
    } catch (const cv::Exception& e) {
      failed = true;
      logNoThrow("OpenCV exception thrown: ", e.err);
    } catch (...) {
      failed = true;
      logNoThrow("Exception thrown!");
    }
  }
  return !failed;
}

}  // namespace veravo
