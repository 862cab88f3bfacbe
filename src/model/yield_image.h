// The yield images: Fv/Fm or Y(II) per pixel, scaled so that full scale
// stands for 1.
#pragma once

#include <cstdint>
#include <memory>

#include "model/frames.h"

namespace zovo {

/// Fv/Fm (F = Fo, Fm = Fm) or Y(II) (F, Fm = Fm') over the 640 x 480 image.
/// With t_k the image thresholds of full scale FS: a pixel is
/// (Fm - F) / Fm x FS, rounded, when t5 < Fm < t254, Fm - F > t1 and (when
/// the mask counts) the mask pixel exceeds t12; else 0. The mask counts only
/// when its 3 x 3 mean at the image centre (320, 240) is not 0, and then a
/// pixel whose 3 x 3 mask mean is at most t12 is 0. dst := 0 when F or Fm is
/// null; nothing for a null dst. dst may be one of the inputs.
void calcYieldImage(const Bildfeld* mask, const Bildfeld* F, const Bildfeld* Fm, Bildfeld* dst);

/// calcYieldImage a row at a time, for passes that compute several images
/// together: the mask rule of a row is worked out once and serves every
/// yield image of the same mask. Rows come in order, 0 first.
class YieldRows {
 public:
  explicit YieldRows(const Bildfeld* mask);
  ~YieldRows();
  YieldRows(const YieldRows&) = delete;
  YieldRows& operator=(const YieldRows&) = delete;

  /// Moves on to the next row.
  void nextRow();
  /// The current row of calcYieldImage(mask, F, Fm, ...) into `out`, from
  /// the same row of F and Fm (kImageWidth pixels each).
  void yield(const uint16_t* F, const uint16_t* Fm, uint16_t* out) const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

/// Y(II) as calcYieldImage, for noisy pixels: the mask condition is mask != 0,
/// and where Fm - F < F the pixel uses the (2 radius + 1)-square
/// neighbourhood means: Fm := mean(Fm), Fm - F := mean(Fm) - mean(F); the
/// pixel is (Fm - F) / Fm x FS when Fm != 0 and Fm - F > t1, else 0.
void calcYieldImageAveraged(const Bildfeld* mask, const Bildfeld* F, int radius, Bildfeld* dst,
                            const Bildfeld* Fm);

}  // namespace zovo
