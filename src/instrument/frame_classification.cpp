// Frame classification and accumulation.
#include "instrument/frame_classification.h"

#include <algorithm>
#include <bit>

#include "model/pixel_loops.h"

#if ZOVO_PIXEL_VERSIONS
#include <immintrin.h>
#endif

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

namespace {

// The damped step with a power-of-two weight, a shift s.
ZOVO_PIXEL_LOOP void dampedByShift(const uint16_t* __restrict px, int32_t* __restrict a, size_t n, int32_t offset,
                                   int s) {
  for (size_t i = 0; i < n; ++i) a[i] += (int32_t(px[i]) - offset - div256(a[i])) << s;
}

ZOVO_PIXEL_LOOP void dampedByWeight(const uint16_t* __restrict px, int32_t* __restrict a, size_t n,
                                    int32_t offset, int32_t weight) {
  for (size_t i = 0; i < n; ++i) a[i] += (int32_t(px[i]) - offset - div256(a[i])) * weight;
}

#if ZOVO_PIXEL_VERSIONS
// The same step 16 pixels at a time with AVX-512, the same integer
// operations (the accumulator is read and written once per pixel, and this
// pass runs on every frame). Answers how many pixels it did: the whole
// steps of 16.
__attribute__((target("arch=x86-64-v4"))) size_t dampedByShiftAvx512(const uint16_t* px, int32_t* a, size_t n,
                                                                      int32_t offset, int s) {
  // (The zero-masked forms: the others start from an undefined vector, which
  // GCC 12 warns about.)
  constexpr __mmask16 all = 0xFFFF;
  const __m512i off = _mm512_set1_epi32(offset), below256 = _mm512_set1_epi32(255);
  const __m128i shift = _mm_cvtsi32_si128(s);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i p =
        _mm512_maskz_cvtepu16_epi32(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i)));
    const __m512i v = _mm512_loadu_si512(a + i);
    // div256: (a + ((a >> 31) & 255)) >> 8.
    const __m512i sign = _mm512_maskz_srai_epi32(all, v, 31);
    const __m512i q = _mm512_maskz_srai_epi32(all, _mm512_add_epi32(v, _mm512_and_si512(sign, below256)), 8);
    const __m512i step = _mm512_maskz_sll_epi32(all, _mm512_sub_epi32(_mm512_sub_epi32(p, off), q), shift);
    _mm512_storeu_si512(a + i, _mm512_add_epi32(v, step));
  }
  return i;
}

constexpr uintptr_t kCacheLine = 64;

bool runsAvx512() {
  static const bool runs = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v4") != 0;
  }();
  return runs;
}
#endif

}  // namespace

void accumulateDamped(const Bildfeld& frame, IntBildfeld& acc, size_t n, int32_t offset, int32_t weight) {
  n = std::min(n, kFrameElements);
  const uint16_t* px = frame.data();
  int32_t* a = acc.data();
  if (weight > 0 && std::has_single_bit(uint32_t(weight))) {
    // The damping weights are powers of two: a shift instead of a multiply.
    const int s = std::countr_zero(uint32_t(weight));
    size_t done = 0;
#if ZOVO_PIXEL_VERSIONS
    if (runsAvx512()) {
      // The accumulators come from the heap 16 bytes past a cache line: the
      // few pixels up to the next line first, so that every 64-byte load and
      // store of the wide pass covers one line instead of straddling two.
      done = std::min(n, (kCacheLine - reinterpret_cast<uintptr_t>(a) % kCacheLine) % kCacheLine / sizeof(int32_t));
      dampedByShift(px, a, done, offset, s);
      done += dampedByShiftAvx512(px + done, a + done, n - done, offset, s);
    }
#endif
    dampedByShift(px + done, a + done, n - done, offset, s);
    return;
  }
  dampedByWeight(px, a, n, offset, weight);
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
