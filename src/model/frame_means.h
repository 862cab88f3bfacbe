// Neighbourhood means of frames and bitmaps: the single-point means of the
// mouse read-out and the fitting code, and whole-image box sums for the
// image computations.
#pragma once

#include <cstdint>
#include <vector>

#include "model/frames.h"
#include "platform/dib.h"

namespace zovo {

/// Truncated integer mean of the frame's pixels (i, j) with |i - x| <= r,
/// |j - y| <= r, 0 <= i < width, 0 <= j < height (pixel (i, j) at
/// i + width j); the pixel (x, y) itself when no pixel qualifies. 0 for a
/// null frame; ERangeError when width x height exceeds a frame or the lone
/// pixel lies outside it.
int32_t frameNeighbourhoodMean(const Bildfeld* frame, int x, int y, int height, int width, int r);

/// Mean display value of the bitmap's pixels in the (2r + 1) x (2r + 1)
/// square around (x, y) inside 640 x 480, times full scale div 255:
/// (sum div n) x full scale div 255; with no pixel inside,
/// pixel(x, y) x full scale div 255.
int32_t dibNeighbourhoodMean(const Dib8& dib, int x, int y, int r);

/// The (2r + 1) x (2r + 1) window sums of the 640 x 480 working image,
/// clipped at the image edges, handed out row by row from the top with a
/// running column sum (no per-pixel window loop, no frame-sized buffers).
/// Sums and counts are whole numbers held exactly as doubles, ready for the
/// vector loops. mean(x) equals frameNeighbourhoodMean(frame, x, row(), 480,
/// 640, r) for every pixel of the image. A negative radius acts as 0. The
/// frame must stay unchanged until the last row has been taken.
class BoxRows {
 public:
  BoxRows(const Bildfeld& frame, int r);

  /// Window sums of the next row (0 first), kImageWidth of them.
  const double* next();
  /// Row of the sums `next` handed out last.
  int row() const { return y_ - 1; }
  /// Pixel counts of the clipped windows of that row.
  const double* counts() const { return counts_.data(); }
  /// Truncated window mean at (x, row()).
  int32_t mean(int x) const { return int32_t(sums_[size_t(x)] / counts_[size_t(x)]); }

 private:
  void windowRowByPrefix();

  const Bildfeld& frame_;
  int r_;
  int y_ = 0;
  std::vector<uint32_t> columns_;  // sums over the window's rows, per column (< 2^26)
  std::vector<uint64_t> prefix_;
  std::vector<double> sums_, counts_;
  std::vector<uint32_t> colCount_, rowCount_;
};

}  // namespace zovo
