// Neighbourhood means of frames and bitmaps.
#include "model/frame_means.h"

#include <algorithm>
#include <utility>

#include "platform/numerics.h"

namespace zovo {

// The square is clipped to [0, width) x [0, height) in 64-bit arithmetic, so a large r or large
// coordinates cannot overflow. For x = 1, y = 0, r = 1 in a 640-wide frame, the window is columns
// 0..2 and rows 0..1, six pixels.
int32_t frameNeighbourhoodMean(const Bildfeld* frame, int x, int y, int height, int width, int r) {
  if (!frame) return 0;
  if (width < 0 || height < 0 || int64_t(width) * height > int64_t(kFrameElements))
    throw ERangeError("Image size out of range");
  const int64_t x0 = std::max<int64_t>(int64_t(x) - r, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(x) + r, int64_t(width) - 1);
  const int64_t y0 = std::max<int64_t>(int64_t(y) - r, 0);
  const int64_t y1 = std::min<int64_t>(int64_t(y) + r, int64_t(height) - 1);
  // The clipped window is empty only when r is negative or (x, y) lies off the image. The lone
  // pixel is then taken at x + width y, provided that index falls inside the buffer.
  if (x0 > x1 || y0 > y1) {
    const int64_t i = int64_t(x) + int64_t(width) * y;
    if (i < 0 || i >= int64_t(kFrameElements)) throw ERangeError();
    return (*frame)[size_t(i)];
  }
  uint64_t sum = 0;
  for (int64_t j = y0; j <= y1; ++j) {
    const uint16_t* row = frame->data() + j * width;
    for (int64_t i = x0; i <= x1; ++i) sum += row[i];
  }
  return int32_t(sum / uint64_t((x1 - x0 + 1) * (y1 - y0 + 1)));
}

int32_t dibNeighbourhoodMean(const Dib8& dib, int x, int y, int r) {
  const int64_t fs = fullScale();
  const int64_t x0 = std::max<int64_t>(int64_t(x) - r, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(x) + r, kImageWidth - 1);
  const int64_t y0 = std::max<int64_t>(int64_t(y) - r, 0);
  const int64_t y1 = std::min<int64_t>(int64_t(y) + r, kImageHeight - 1);
  if (x0 > x1 || y0 > y1) return int32_t(dib.pixel(x, y) * fs / 255);
  int64_t sum = 0;
  for (int64_t j = y0; j <= y1; ++j)
    for (int64_t i = x0; i <= x1; ++i) sum += dib.pixel(int(i), int(j));
  const int64_t n = (x1 - x0 + 1) * (y1 - y0 + 1);
  // The mean is truncated before scaling: a sum of 10 over n = 4 gives 2, and with full scale 1023
  // that gives 2 x 1023 / 255 = 8.
  return int32_t(sum / n * fs / 255);
}

namespace {

// Small windows add their columns directly: clipped at the two ends, a
// fixed-width loop in between.
template <int R>
void windowRow(const uint32_t* __restrict col, double* __restrict sums) {
  // The window must fit inside the row (2R + 1 <= 640). Columns 0..R-1 and W-R..W-1 add their
  // clipped spans. The columns in between use the unrolled sum of 2R + 1 columns.
  constexpr int W = kImageWidth;
  const auto clipped = [&](int x) {
    uint32_t s = 0;
    for (int i = std::max(x - R, 0); i <= std::min(x + R, W - 1); ++i) s += col[i];
    sums[x] = double(int32_t(s));
  };
  for (int x = 0; x < R; ++x) clipped(x);
  // At most 7 columns below 2^26 each; the window is spelled out so that
  // the loop becomes vector code.
  const auto window = [col]<size_t... K>(int x, std::index_sequence<K...>) {
    return (int32_t(col[x - R + int(K)]) + ...);
  };
  for (int x = R; x < W - R; ++x) sums[x] = double(window(x, std::make_index_sequence<2 * R + 1>()));
  for (int x = W - R; x < W; ++x) clipped(x);
}

// Gives the pixel count of a clipped 2r + 1 span at each position. For n = 480 and r = 2 this is
// 3, 4, 5, ..., 5, 4, 3.
std::vector<uint32_t> windowCounts(int n, int r) {
  std::vector<uint32_t> c(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) c[size_t(i)] = uint32_t(std::min(i + r, n - 1) - std::max(i - r, 0) + 1);
  return c;
}

void addRow(uint32_t* __restrict columns, const uint16_t* __restrict row) {
  for (int x = 0; x < kImageWidth; ++x) columns[x] += row[x];
}

void subtractRow(uint32_t* __restrict columns, const uint16_t* __restrict row) {
  for (int x = 0; x < kImageWidth; ++x) columns[x] -= row[x];
}

}  // namespace

// The column sums start over rows 0..r, or over all rows once r >= 479, which is the window of row
// 0. Each call to next() then slides the window one row down.
BoxRows::BoxRows(const Bildfeld& frame, int r)
    // Beyond the image size a larger radius changes nothing.
    : frame_(frame), r_(std::clamp(r, 0, kImageWidth)) {
  columns_.assign(kImageWidth, 0);
  prefix_.assign(kImageWidth + 1, 0);
  sums_.assign(kImageWidth, 0);
  counts_.assign(kImageWidth, 0);
  colCount_ = windowCounts(kImageWidth, r_);
  rowCount_ = windowCounts(kImageHeight, r_);
  for (int y = 0; y <= std::min(r_, kImageHeight - 1); ++y)
    addRow(columns_.data(), frame_.data() + size_t(y) * kImageWidth);
}

// Prefix sums over the column sums turn each window into a single subtraction. With r = 640, left
// and right both become 640, so every x takes the first loop and gets the whole-row total.
void BoxRows::windowRowByPrefix() {
  constexpr int W = kImageWidth;
  const int r = r_;
  uint64_t* prefix = prefix_.data();
  for (int x = 0; x < W; ++x) prefix[x + 1] = prefix[x] + columns_[size_t(x)];
  // Window [x - r, x + r] clipped to the row: the ends apart, the middle as
  // one plain loop. The sums stay below 2^53.
  const int left = std::min(r, W), right = std::max(left, W - r);
  double* sums = sums_.data();
  for (int x = 0; x < left; ++x) sums[x] = double(prefix[std::min(x + r, W - 1) + 1]);
  for (int x = left; x < right; ++x) sums[x] = double(prefix[x + r + 1] - prefix[x - r]);
  for (int x = right; x < W; ++x) sums[x] = double(prefix[W] - prefix[std::max(x - r, 0)]);
}

const double* BoxRows::next() {
  // Only 480 rows can be taken; the 481st call throws.
  if (y_ >= kImageHeight) throw ERangeError("No further image row");
  // Radii up to 3 use the unrolled column loops. Larger radii use the prefix pass.
  switch (r_) {
    case 0: windowRow<0>(columns_.data(), sums_.data()); break;
    case 1: windowRow<1>(columns_.data(), sums_.data()); break;
    case 2: windowRow<2>(columns_.data(), sums_.data()); break;
    case 3: windowRow<3>(columns_.data(), sums_.data()); break;
    default: windowRowByPrefix();
  }
  // Each count is the product of the clipped column span and row span. At row 0, x = 0, r = 1 this
  // gives 2 x 2 = 4.
  const double rows = rowCount_[size_t(y_)];
  for (int x = 0; x < kImageWidth; ++x) counts_[size_t(x)] = double(colCount_[size_t(x)]) * rows;
  // Move the column window one row down.
  const int add = y_ + r_ + 1, drop = y_ - r_;
  if (add < kImageHeight) addRow(columns_.data(), frame_.data() + size_t(add) * kImageWidth);
  if (drop >= 0) subtractRow(columns_.data(), frame_.data() + size_t(drop) * kImageWidth);
  ++y_;
  return sums_.data();
}

}  // namespace zovo
