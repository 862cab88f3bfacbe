// Shape features of plant detection.
#include "plant_features.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cstring>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include "contour_fill.h"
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

namespace {

// Which sub-iterations remove a pixel, by its neighbourhood: bit k - 2 of the
// code is neighbour pk (p2 north, then clockwise to p9 north-west); bit 0 of
// the entry says the first sub-iteration removes it, bit 1 the second.
struct RemovalTable {
  uint8_t removes[256] = {};
  constexpr RemovalTable() {
    for (int code = 0; code < 256; ++code) {
      const int p2 = code & 1, p3 = code >> 1 & 1, p4 = code >> 2 & 1, p5 = code >> 3 & 1;
      const int p6 = code >> 4 & 1, p7 = code >> 5 & 1, p8 = code >> 6 & 1, p9 = code >> 7 & 1;
      const int C = ((p2 ^ 1) & (p3 | p4)) + ((p4 ^ 1) & (p5 | p6)) + ((p6 ^ 1) & (p7 | p8)) +
                    ((p8 ^ 1) & (p9 | p2));
      const int n1 = (p9 | p2) + (p3 | p4) + (p5 | p6) + (p7 | p8);
      const int n2 = (p2 | p3) + (p4 | p5) + (p6 | p7) + (p8 | p9);
      const int N = n1 < n2 ? n1 : n2;
      if (C != 1 || N < 2 || N > 3) continue;
      if ((p4 & (p5 | p6 | (p3 ^ 1))) == 0) removes[code] |= 1;
      if ((p8 & (p2 | p9 | (p7 ^ 1))) == 0) removes[code] |= 2;
    }
  }
};
constexpr RemovalTable kRemoval;

// Flags of a pixel in the thinning's work buffers.
constexpr uint8_t kQueued[2] = {1, 2};  // waiting for sub-iteration 0 / 1
constexpr uint8_t kFrozen = 4;          // never examined: on the outer rows or columns, or not exactly 1

inline uint64_t load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}


// The thinning of an 8-bit image whose pixels count by their lowest bit:
// answers that bit of every pixel after it, row by row. Pixels off the outer
// rows and columns are examined when they are exactly 1, or, with
// `lowestBitOnly`, whenever their lowest bit is set (the image is then read as
// image AND 1).
std::vector<uint8_t> thinned(const cv::Mat& image, bool lowestBitOnly) {
  CV_Assert(image.type() == CV_8UC1);
  const int rows = image.rows, cols = image.cols;
  std::vector<uint8_t> value(static_cast<size_t>(rows) * cols);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* in = image.ptr<uint8_t>(r);
    uint8_t* v = value.data() + static_cast<size_t>(r) * cols;
    for (int c = 0; c < cols; ++c) v[c] = in[c] & 1;
  }
  if (rows < 3 || cols < 3) return value;
  // A pixel's verdict depends only on its eight neighbours, so it can change
  // only when a neighbour is removed. Every pixel keeps its neighbourhood code
  // up to date, and a sub-iteration examines just the pixels that the table
  // says it removes, as found when they were last touched: the same removals
  // as examining every pixel, at a cost of a few steps per removed pixel
  // instead of the area at every iteration.
  const ptrdiff_t W = cols;
  const size_t n = static_cast<size_t>(rows) * cols;
  std::vector<uint8_t> code(n, 0), flags(n);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* in = image.ptr<uint8_t>(r);
    uint8_t* f = flags.data() + static_cast<size_t>(r) * cols;
    const bool edgeRow = r == 0 || r == rows - 1;
    for (int c = 0; c < cols; ++c)
      f[c] = edgeRow || c == 0 || c == cols - 1 || (lowestBitOnly ? !(in[c] & 1) : in[c] != 1)
                 ? kFrozen
                 : 0;
  }
  // Neighbourhood codes, bit k - 2 for pk, eight pixels at a time (each byte
  // holds 0 or 1, so the shifted bytes never carry into one another).
  for (int r = 1; r < rows - 1; ++r) {
    const uint8_t* up = value.data() + static_cast<size_t>(r - 1) * cols;
    const uint8_t* mid = up + cols;
    const uint8_t* down = mid + cols;
    uint8_t* out = code.data() + static_cast<size_t>(r) * cols;
    int c = 1;
    for (; c + 8 <= cols - 1; c += 8) {
      const uint64_t k = load8(up + c) | load8(up + c + 1) << 1 | load8(mid + c + 1) << 2 |
                         load8(down + c + 1) << 3 | load8(down + c) << 4 | load8(down + c - 1) << 5 |
                         load8(mid + c - 1) << 6 | load8(up + c - 1) << 7;
      std::memcpy(out + c, &k, sizeof k);
    }
    for (; c < cols - 1; ++c)
      out[c] = static_cast<uint8_t>(up[c] | up[c + 1] << 1 | mid[c + 1] << 2 | down[c + 1] << 3 |
                                    down[c] << 4 | down[c - 1] << 5 | mid[c - 1] << 6 | up[c - 1] << 7);
  }

  // Raw pointers: stores through bytes may alias anything, and would make the
  // compiler reload the vectors' own pointers at every step.
  uint8_t* const __restrict val = value.data();
  uint8_t* const __restrict cod = code.data();
  uint8_t* const __restrict flg = flags.data();
  const ptrdiff_t nb[8] = {-W, -W + 1, 1, W + 1, W, W - 1, -1, -W - 1};  // p2 .. p9
  std::vector<int32_t> queue[2], removals;
  auto enqueue = [&](ptrdiff_t o) __attribute__((always_inline)) {
    const uint8_t verdict = kRemoval.removes[cod[o]];
    if ((verdict & 1) && !(flg[o] & kQueued[0])) {
      flg[o] |= kQueued[0];
      queue[0].push_back(static_cast<int32_t>(o));
    }
    if ((verdict & 2) && !(flg[o] & kQueued[1])) {
      flg[o] |= kQueued[1];
      queue[1].push_back(static_cast<int32_t>(o));
    }
  };
  for (ptrdiff_t o = W + 1; o < static_cast<ptrdiff_t>(n) - W - 1; ++o)
    if (val[o] && !(flg[o] & kFrozen)) enqueue(o);

  for (int iteration = 0; iteration < 60000; ++iteration) {
    bool removedAny = false;
    for (int sub = 0; sub < 2; ++sub) {
      // All removals of a sub-iteration are decided on the image as it stood before it.
      removals.clear();
      const uint8_t queued = kQueued[sub];
      for (const int32_t o : queue[sub]) {
        flg[o] &= static_cast<uint8_t>(~queued);
        if (val[o] && (kRemoval.removes[cod[o]] >> sub & 1)) removals.push_back(o);
      }
      queue[sub].clear();
      if (removals.empty()) continue;
      removedAny = true;
      for (const int32_t o : removals) val[o] = 0;
      // Each neighbour is judged again with its code as it now stands; one
      // judged before a later removal next to it is judged again then, and
      // an entry that went stale is dropped when examined.
      for (const int32_t o : removals) {
        auto touch = [&](ptrdiff_t q, uint8_t bit) __attribute__((always_inline)) {
          cod[q] &= static_cast<uint8_t>(~bit);
          if (val[q] && !(flg[q] & kFrozen)) enqueue(q);
        };
        // o is the opposite neighbour of each: north of o sees o as its p6, and so on.
        touch(o + nb[0], 1u << 4);
        touch(o + nb[1], 1u << 5);
        touch(o + nb[2], 1u << 6);
        touch(o + nb[3], 1u << 7);
        touch(o + nb[4], 1u << 0);
        touch(o + nb[5], 1u << 1);
        touch(o + nb[6], 1u << 2);
        touch(o + nb[7], 1u << 3);
      }
    }
    if (!removedAny) break;
  }
  return value;
}

}  // namespace

void thinGuoHall(cv::Mat& image01) {
  const std::vector<uint8_t> value = thinned(image01, false);
  for (int r = 0; r < image01.rows; ++r) {
    uint8_t* out = image01.ptr<uint8_t>(r);
    const uint8_t* v = value.data() + static_cast<size_t>(r) * image01.cols;
    for (int c = 0; c < image01.cols; ++c)
      if (out[c] == 1 && !v[c]) out[c] = 0;
  }
}

int skeletonPixels(const cv::Mat& mask, cv::Point origin, cv::Size picture) {
  const std::vector<uint8_t> value = thinned(mask, true);
  // Only the part at least 16 pixels inside the picture's border counts.
  constexpr int kBorder = 16;
  const cv::Rect inner = cv::Rect(kBorder - origin.x, kBorder - origin.y, picture.width - 2 * kBorder,
                                  picture.height - 2 * kBorder) &
                         cv::Rect(0, 0, mask.cols, mask.rows);
  int count = 0;
  for (int r = inner.y; r < inner.y + inner.height; ++r) {
    const uint8_t* v = value.data() + static_cast<size_t>(r) * mask.cols;
    for (int c = inner.x; c < inner.x + inner.width; ++c) count += v[c];
  }
  return count;
}

cv::Moments binaryMoments(const cv::Mat& crop, cv::Point origin) {
  CV_Assert(crop.type() == CV_8UC1);
  // Sums of x^0 .. x^3 over 0 <= x < n, exact in 64 bits for n up to 10000.
  auto s1 = [](int64_t n) { return n * (n - 1) / 2; };
  auto s2 = [](int64_t n) { return (n - 1) * n * (2 * n - 1) / 6; };
  auto s3 = [&](int64_t n) { return s1(n) * s1(n); };
  // 128-bit totals: third moments of a 10000 x 10000 picture pass 64 bits.
  __extension__ typedef __int128 I;
  I m00 = 0, m10 = 0, m01 = 0, m20 = 0, m11 = 0, m02 = 0, m30 = 0, m21 = 0, m12 = 0, m03 = 0;
  for (int y = 0; y < crop.rows; ++y) {
    const uint8_t* p = crop.ptr<uint8_t>(y);
    const int cols = crop.cols;
    // Row sums by runs of set pixels: each run adds its closed-form sums.
    int64_t n = 0, sx = 0, sx2 = 0, sx3 = 0;
    for (int x = 0; x < cols;) {
      while (x < cols && !p[x]) ++x;
      const int a = x;
      while (x < cols && p[x]) ++x;
      if (x == a) break;
      n += x - a;
      sx += s1(x) - s1(a);
      sx2 += s2(x) - s2(a);
      sx3 += s3(x) - s3(a);
    }
    if (n == 0) continue;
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

ContourVerdict examineContour(const std::vector<Contour>& contours, int index, cv::Size picture) {
  ContourVerdict v;
  log("working on contour: ", index + 1, "/", static_cast<int>(contours.size()));
  // The filled contour is drawn into its bounding box widened by one blank
  // pixel (clipped to the picture): the thinning then sees every neighbour it
  // would see in the full picture, and pixels on the picture's edge stay
  // unexamined, so the box gives what a full-picture mask gives.
  const Contour& contour = contours[index];
  cv::Rect box = cv::boundingRect(contour);
  box = cv::Rect(box.x - 1, box.y - 1, box.width + 2, box.height + 2) &
        cv::Rect(0, 0, picture.width, picture.height);
  v.origin = box.tl();
  v.mask = cv::Mat::zeros(box.size(), CV_8U);
  fillContour(v.mask, contour, 255, -v.origin);

  if (cv::countNonZero(v.mask) < 70) {
    log("rejecting countour due to small size");
    return v;
  }
  log("calculating skeleton of selected contour");
  const int skeleton = skeletonPixels(v.mask, v.origin, picture);
  if (skeleton <= 3) {
    log("skeleton is invalid -> skipping feature 3 (set to zero)");
    return v;
  }
  log("skeleton is valid -> calculating feature 3");
  v.feature3 = cv::arcLength(contour, true) / skeleton;
  log("calculating feature 12");
  double hu[7];
  cv::HuMoments(binaryMoments(v.mask, v.origin), hu);
  v.feature12 = hu[1];
  v.accepted = v.feature12 > 0.688484 && v.feature3 > 0.0796403;
  return v;
}

bool detectBlackgrass(const std::vector<Contour>& contours, cv::Mat& result) {
  const int n = static_cast<int>(contours.size());
  const cv::Size picture = result.size();
  std::mutex resultMutex;  // guards result: accepted masks are ORed in one at a time
  std::atomic<bool> failed{false};
  // The work of the examinations: the boxes they draw, thin and measure. A
  // team pays only when the work is spread: with one contour far larger than
  // the rest its threads would just wait for the one that examines it.
  int64_t pixels = 0, largest = 0;
  for (const Contour& c : contours) {
    const cv::Rect box = cv::boundingRect(c);
    const int64_t area = static_cast<int64_t>(box.width + 2) * (box.height + 2);
    pixels += area;
    largest = std::max(largest, area);
  }
  const bool team = worthParallel(pixels - largest);
  // Contours differ widely in size: each thread takes the next one when it is free.
#pragma omp parallel for schedule(dynamic) if (team)
  for (int i = 0; i < n; ++i) {
    // Nothing may leave an OpenMP iteration: an error is noted and answered after the loop.
    try {
      ContourVerdict v = examineContour(contours, i, picture);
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
