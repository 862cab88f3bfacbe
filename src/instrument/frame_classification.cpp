// Frame classification and accumulation.
#include "instrument/frame_classification.h"

#include <algorithm>
#include <bit>

#include "model/pixel_loops.h"

namespace zovo {

namespace {

constexpr int kPatches = 5;
constexpr int kPatchSize = 10;
constexpr int kPatchStepX = 107;
constexpr int kPatchStepY = 80;

}  // namespace

bool TypFromFrame(const Bildfeld* lowFrame, const Bildfeld* highFrame, hlFrame& typ, int Schwelle) {
  if (!lowFrame || !highFrame) return false;
  const int64_t limit = int64_t(Schwelle) * kPatchSize * kPatchSize;
  int votes = 0;
  for (int a = 1; a <= kPatches; ++a) {
    for (int b = 1; b <= kPatches; ++b) {
      int64_t sum = 0;
      for (int y = kPatchStepY * b + 1; y <= kPatchStepY * b + kPatchSize; ++y) {
        const size_t row = size_t(y) * kImageWidth;
        for (int x = kPatchStepX * a + 1; x <= kPatchStepX * a + kPatchSize; ++x)
          sum += int32_t((*highFrame)[row + size_t(x)]) - int32_t((*lowFrame)[row + size_t(x)]);
      }
      if (sum > limit)
        ++votes;
      else if (sum < -limit)
        --votes;
    }
  }
  typ = votes >= 1 ? hlFrame::highTyp : votes < 0 ? hlFrame::lowTyp : hlFrame::noTyp;
  return typ != hlFrame::noTyp;
}

int dampingWeight(int level) {
  switch (level) {
    case 0:
      return 0;
    case 1:
      return 128;
    case 2:
      return 64;
    case 3:
      return 32;
    case 4:
      return 16;
    case 5:
      return 8;
    default:
      return -1;
  }
}

// The loops below run over every pixel of every frame; they are written so
// that the compiler turns them into vector code (no branches, no aliasing).

// a div 256, truncated toward zero, in shifts.
inline int32_t div256(int32_t a) { return (a + ((a >> 31) & 255)) >> 8; }

ZOVO_PIXEL_LOOP void accumulateReplace(const Bildfeld& frame, IntBildfeld& acc, size_t n, int32_t offset) {
  n = std::min(n, kFrameElements);
  const uint16_t* __restrict px = frame.data();
  int32_t* __restrict a = acc.data();
  for (size_t i = 0; i < n; ++i) a[i] = (int32_t(px[i]) - offset) << 8;
}

ZOVO_PIXEL_LOOP void accumulateDamped(const Bildfeld& frame, IntBildfeld& acc, size_t n, int32_t offset,
                                      int32_t weight) {
  n = std::min(n, kFrameElements);
  const uint16_t* __restrict px = frame.data();
  int32_t* __restrict a = acc.data();
  if (weight > 0 && std::has_single_bit(uint32_t(weight))) {
    // The damping weights are powers of two: a shift instead of a multiply.
    const int s = std::countr_zero(uint32_t(weight));
    for (size_t i = 0; i < n; ++i) a[i] += (int32_t(px[i]) - offset - div256(a[i])) << s;
    return;
  }
  for (size_t i = 0; i < n; ++i) a[i] += (int32_t(px[i]) - offset - div256(a[i])) * weight;
}

void accumulateAverage(const Bildfeld& frame, IntBildfeld& acc, size_t n, int32_t offset, int32_t count) {
  n = std::min(n, kFrameElements);
  const int64_t c = std::max(count, 0);
  for (size_t i = 0; i < n; ++i) {
    const int64_t x = int64_t(frame[i]) - offset;
    acc[i] = int32_t((x * 256 + int64_t(acc[i]) * c) / (c + 1));
  }
}

}  // namespace zovo
