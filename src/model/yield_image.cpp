// The yield images.
#include "model/yield_image.h"

#include <algorithm>
#include <array>
#include <optional>

#include "model/frame_means.h"
#include "model/pixel_loops.h"

namespace zovo {

namespace {

constexpr int kCentreX = 320, kCentreY = 240;

// The mask counts only when it is not dark at the image centre.
bool maskCounts(const Bildfeld* mask) {
  return mask && frameNeighbourhoodMean(mask, kCentreX, kCentreY, kImageHeight, kImageWidth, 1) != 0;
}

using YieldConsts = ImageThresholds;

// keep[x]: the mask lets pixel x of this row through.
using RowFlags = std::array<uint8_t, kRowPixels>;

// The mask rule of one row: the pixel's own mask value must exceed `least`
// and its 3 x 3 mask mean must exceed t12; everything passes without a
// counting mask.
void maskRow(std::optional<BoxRows>& maskMeans, const uint16_t* mask, int32_t least, int32_t t12,
             RowFlags& keep) {
  if (!maskMeans) return keep.fill(1);
  const double* sums = maskMeans->next();
  const double* counts = maskMeans->counts();
  // mean > t12 is sum >= (t12 + 1) x count for whole numbers.
  for (int x = 0; x < kRowPixels; ++x)
    keep[size_t(x)] = (mask[x] > least) & (sums[x] >= double(t12 + 1) * counts[x]);
}

// (Fm - F) / Fm x FS as the exact quotient of integers, rounded once.
ZOVO_WIDE_PIXEL_LOOP
void yieldRow(const uint16_t* __restrict fmRow, const uint16_t* __restrict fRow,
              const uint8_t* __restrict keep, uint16_t* __restrict out, YieldConsts c) {
  for (int x = 0; x < kRowPixels; ++x) {
    const int32_t fm = fmRow[x], e = fm - fRow[x];
    const double v = double(e) * double(c.fs) / double(fm);
    const bool ok = (keep[x] != 0) & (fm < c.t254) & (fm > c.t5) & (e > c.t1);
    out[x] = uint16_t(int32_t(roundPixel(ok ? v : 0.0)));
  }
}

// As yieldRow, but a noisy pixel (Fm - F < F) takes the neighbourhood means.
ZOVO_PIXEL_LOOP
void averagedYieldRow(const uint16_t* __restrict fmRow, const uint16_t* __restrict fRow,
                      const uint8_t* __restrict keep, const double* __restrict fmSums,
                      const double* __restrict fSums, const double* __restrict counts,
                      uint16_t* __restrict out, YieldConsts c) {
  for (int x = 0; x < kRowPixels; ++x) {
    const int32_t fmPixel = fmRow[x], f = fRow[x];
    // Truncated means; the sums are exact, so truncating their quotient is
    // the integer division.
    const int32_t fmMean = int32_t(fmSums[x] / counts[x]);
    const int32_t fMean = int32_t(fSums[x] / counts[x]);
    const bool noisy = fmPixel - f < f;
    const int32_t fm = noisy ? fmMean : fmPixel;
    const int32_t e = noisy ? fmMean - fMean : fmPixel - f;
    const double v = double(e) * double(c.fs) / double(fm);
    const bool ok = (keep[x] != 0) & (fmPixel < c.t254) & (fmPixel > c.t5) & (fm != 0) & (e > c.t1);
    out[x] = uint16_t(int32_t(roundPixel(ok ? v : 0.0)));
  }
}

void clearImage(Bildfeld* dst) { std::fill_n(dst->begin(), kImagePixels, uint16_t{0}); }

// The window sums read rows below the one being written: a result that
// replaces an input goes through a scratch frame.
template <typename Compute>
void intoTarget(Bildfeld* dst, std::initializer_list<const Bildfeld*> inputs, Compute compute) {
  if (std::find(inputs.begin(), inputs.end(), dst) == inputs.end()) return compute(*dst);
  FrameBuffer scratch = newFrame();
  compute(*scratch);
  std::copy_n(scratch->begin(), kImagePixels, dst->begin());
}

}  // namespace

struct YieldRows::State {
  const Bildfeld* mask;
  YieldConsts c;
  std::optional<BoxRows> maskMeans;
  RowFlags keep;
  size_t row = 0;  // first pixel of the next row
};

YieldRows::YieldRows(const Bildfeld* mask) : s_(std::make_unique<State>()) {
  s_->mask = mask;
  if (maskCounts(mask)) s_->maskMeans.emplace(*mask, 1);
}

YieldRows::~YieldRows() = default;

void YieldRows::nextRow() {
  State& s = *s_;
  maskRow(s.maskMeans, s.mask ? s.mask->data() + s.row : nullptr, s.c.t12, s.c.t12, s.keep);
  s.row += kRowPixels;
}

void YieldRows::yield(const uint16_t* F, const uint16_t* Fm, uint16_t* out) const {
  yieldRow(Fm, F, s_->keep.data(), out, s_->c);
}

void calcYieldImage(const Bildfeld* mask, const Bildfeld* F, const Bildfeld* Fm, Bildfeld* dst) {
  if (!dst) return;
  if (!F || !Fm) return clearImage(dst);
  intoTarget(dst, {mask, F, Fm}, [&](Bildfeld& out) {
    YieldRows rows(mask);
    for (size_t row = 0; row < kImagePixels; row += kRowPixels) {
      rows.nextRow();
      rows.yield(F->data() + row, Fm->data() + row, out.data() + row);
    }
  });
}

void calcYieldImageAveraged(const Bildfeld* mask, const Bildfeld* F, int radius, Bildfeld* dst,
                            const Bildfeld* Fm) {
  if (!dst) return;
  if (!F || !Fm) return clearImage(dst);
  const YieldConsts c;
  intoTarget(dst, {mask, F, Fm}, [&](Bildfeld& out) {
    std::optional<BoxRows> maskMeans;
    if (maskCounts(mask)) maskMeans.emplace(*mask, 1);
    BoxRows fmMeans(*Fm, radius), fMeans(*F, radius);
    RowFlags keep;
    for (size_t row = 0; row < kImagePixels; row += kRowPixels) {
      maskRow(maskMeans, mask ? mask->data() + row : nullptr, 0, c.t12, keep);
      const double* fmSums = fmMeans.next();
      const double* fSums = fMeans.next();
      averagedYieldRow(Fm->data() + row, F->data() + row, keep.data(), fmSums, fSums,
                       fmMeans.counts(), out.data() + row, c);
    }
  });
}

}  // namespace zovo
