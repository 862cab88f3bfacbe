// Frame classification and accumulation.
#include "instrument/frame_classification.h"

#include <algorithm>
#include <bit>
#include <cmath>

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

bool runsAvx2() {
  static const bool runs = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return runs;
}
#endif

// The damped step over n values in 32 bits.
void dampWide(const uint16_t* px, int32_t* a, size_t n, int32_t offset, int32_t weight) {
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

// ---- The narrow form ---------------------------------------------------------
// B = A / 2^s in 16 bits; with t = 8 - s, A div 256 = B div 2^t (the same
// real number, truncated toward zero) and the damped step is
// B := B + x - B div 2^t. One step moves B toward 2^t x and never past it:
// B - B div 2^t grows with B, so from any B in 16 bits the next B lies
// between min(B, (xmin - 1) 2^t + 1) and max(B, (xmax + 1) 2^t - 1). With
// 0 <= offset < 2^(15 - t) and every pixel at most 2^(15 - t) - 1 + offset,
// both bounds are inside 16 bits, and so is every intermediate sum.

constexpr size_t kNarrowBlock = 256;  // pixels checked before they are used

// The largest pixel the narrow form at scale t takes with this offset; -1
// when the offset itself is out of its range.
int32_t narrowPixelLimit(int t, int32_t offset) {
  const int32_t room = int32_t(1) << (15 - t);
  if (offset < 0 || offset >= room) return -1;
  return std::min<int32_t>(65535, room - 1 + offset);
}

// The brightest of a block's pixels.
inline int32_t blockTop(const uint16_t* p, size_t m) {
  int32_t top = 0;
  for (size_t i = 0; i < m; ++i) top = std::max(top, int32_t(p[i]));
  return top;
}

// B := (x) 2^t block by block; answers how many pixels it did: it stops at
// the first block holding a pixel above the limit.
ZOVO_PIXEL_LOOP size_t narrowReplace(const uint16_t* __restrict px, int16_t* __restrict b, size_t n, int32_t offset,
                                     int t, int32_t limit) {
  for (size_t start = 0; start < n; start += kNarrowBlock) {
    const size_t m = std::min(kNarrowBlock, n - start);
    const uint16_t* p = px + start;
    int16_t* v = b + start;
    if (blockTop(p, m) > limit) return start;
    for (size_t i = 0; i < m; ++i) v[i] = int16_t((int32_t(p[i]) - offset) * (int32_t(1) << t));
  }
  return n;
}

// B := B + x - B div 2^t, the same way block by block.
ZOVO_PIXEL_LOOP size_t narrowDamped(const uint16_t* __restrict px, int16_t* __restrict b, size_t n, int32_t offset,
                                    int t, int32_t limit) {
  const int32_t below = (int32_t(1) << t) - 1;
  for (size_t start = 0; start < n; start += kNarrowBlock) {
    const size_t m = std::min(kNarrowBlock, n - start);
    const uint16_t* p = px + start;
    int16_t* v = b + start;
    if (blockTop(p, m) > limit) return start;
    for (size_t i = 0; i < m; ++i) {
      const int32_t a = v[i];
      v[i] = int16_t(a + int32_t(p[i]) - offset - ((a + ((a >> 15) & below)) >> t));
    }
  }
  return n;
}

#if ZOVO_PIXEL_VERSIONS
// The same two passes 32 pixels at a time with AVX-512 in 16-bit lanes:
// every true value fits, so the wrapping 16-bit sums give it exactly. They
// stop at the first step holding a pixel above the limit and answer how many
// pixels they did; the narrow values are 64-byte aligned (whole steps from
// the start).
__attribute__((target("arch=x86-64-v4"))) size_t narrowReplaceAvx512(const uint16_t* px, int16_t* b, size_t n,
                                                                     int32_t offset, int t, int32_t limit) {
  constexpr __mmask32 all = 0xFFFFFFFF;
  const __m512i off = _mm512_set1_epi16(int16_t(offset)), top = _mm512_set1_epi16(int16_t(limit));
  const __m128i shift = _mm_cvtsi32_si128(t);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m512i p = _mm512_loadu_si512(px + i);
    if (_mm512_cmpgt_epu16_mask(p, top) != 0) break;
    _mm512_store_si512(b + i, _mm512_maskz_sll_epi16(all, _mm512_sub_epi16(p, off), shift));
  }
  return i;
}

__attribute__((target("arch=x86-64-v4"))) size_t narrowDampedAvx512(const uint16_t* px, int16_t* b, size_t n,
                                                                    int32_t offset, int t, int32_t limit) {
  constexpr __mmask32 all = 0xFFFFFFFF;
  const __m512i off = _mm512_set1_epi16(int16_t(offset)), top = _mm512_set1_epi16(int16_t(limit));
  const __m512i below = _mm512_set1_epi16(int16_t((1 << t) - 1));
  const __m128i shift = _mm_cvtsi32_si128(t);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m512i p = _mm512_loadu_si512(px + i);
    if (_mm512_cmpgt_epu16_mask(p, top) != 0) break;
    const __m512i v = _mm512_load_si512(b + i);
    // B div 2^t: (B + ((B >> 15) & (2^t - 1))) >> t.
    const __m512i sign = _mm512_maskz_srai_epi16(all, v, 15);
    const __m512i q = _mm512_maskz_sra_epi16(all, _mm512_add_epi16(v, _mm512_and_si512(sign, below)), shift);
    _mm512_store_si512(b + i, _mm512_add_epi16(v, _mm512_sub_epi16(_mm512_sub_epi16(p, off), q)));
  }
  return i;
}

// The same two passes 16 pixels at a time with AVX2. AVX2 has no unsigned
// 16-bit comparison: a step holds no pixel above the limit where the limit
// is the largest of each pixel and itself.
__attribute__((target("avx2"))) inline bool avx2AtMost(__m256i p, __m256i top) {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_max_epu16(p, top), top)) == -1;
}

__attribute__((target("avx2"))) size_t narrowReplaceAvx2(const uint16_t* px, int16_t* b, size_t n, int32_t offset,
                                                         int t, int32_t limit) {
  const __m256i off = _mm256_set1_epi16(int16_t(offset)), top = _mm256_set1_epi16(int16_t(limit));
  const __m128i shift = _mm_cvtsi32_si128(t);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
    if (!avx2AtMost(p, top)) break;
    _mm256_store_si256(reinterpret_cast<__m256i*>(b + i), _mm256_sll_epi16(_mm256_sub_epi16(p, off), shift));
  }
  return i;
}

__attribute__((target("avx2"))) size_t narrowDampedAvx2(const uint16_t* px, int16_t* b, size_t n, int32_t offset,
                                                        int t, int32_t limit) {
  const __m256i off = _mm256_set1_epi16(int16_t(offset)), top = _mm256_set1_epi16(int16_t(limit));
  const __m256i below = _mm256_set1_epi16(int16_t((1 << t) - 1));
  const __m128i shift = _mm_cvtsi32_si128(t);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
    if (!avx2AtMost(p, top)) break;
    __m256i* at = reinterpret_cast<__m256i*>(b + i);
    const __m256i v = _mm256_load_si256(at);
    // B div 2^t: (B + ((B >> 15) & (2^t - 1))) >> t.
    const __m256i q = _mm256_sra_epi16(_mm256_add_epi16(v, _mm256_and_si256(_mm256_srai_epi16(v, 15), below)), shift);
    _mm256_store_si256(at, _mm256_add_epi16(v, _mm256_sub_epi16(_mm256_sub_epi16(p, off), q)));
  }
  return i;
}
#endif

// Both passes: the widest vector one that runs, the blocks for the rest.
size_t narrowReplacePass(const uint16_t* px, int16_t* b, size_t n, int32_t offset, int t, int32_t limit) {
  size_t done = 0;
#if ZOVO_PIXEL_VERSIONS
  if (runsAvx512()) {
    done = narrowReplaceAvx512(px, b, n, offset, t, limit);
    if (n - done >= 32) return done;  // stopped at a pixel above the limit
  } else if (runsAvx2()) {
    done = narrowReplaceAvx2(px, b, n, offset, t, limit);
    if (n - done >= 16) return done;
  }
#endif
  return done + narrowReplace(px + done, b + done, n - done, offset, t, limit);
}

size_t narrowDampedPass(const uint16_t* px, int16_t* b, size_t n, int32_t offset, int t, int32_t limit) {
  size_t done = 0;
#if ZOVO_PIXEL_VERSIONS
  if (runsAvx512()) {
    done = narrowDampedAvx512(px, b, n, offset, t, limit);
    if (n - done >= 32) return done;
  } else if (runsAvx2()) {
    done = narrowDampedAvx2(px, b, n, offset, t, limit);
    if (n - done >= 16) return done;
  }
#endif
  return done + narrowDamped(px + done, b + done, n - done, offset, t, limit);
}

// A := B 2^s.
ZOVO_PIXEL_LOOP void widenValues(const int16_t* __restrict b, int32_t* __restrict a, size_t n, int s) {
  for (size_t i = 0; i < n; ++i) a[i] = int32_t(b[i]) * (int32_t(1) << s);
}

// B := A / 2^s; answers whether every A is a multiple of 2^s whose quotient
// fits in 16 bits (else B is of no use).
ZOVO_PIXEL_LOOP bool narrowValues(const int32_t* __restrict a, int16_t* __restrict b, size_t n, int s) {
  int32_t bad = 0;
  for (size_t i = 0; i < n; ++i) {
    const int32_t q = a[i] >> s;
    bad |= (q * (int32_t(1) << s)) ^ a[i];
    bad |= (q + 32768) >> 16;  // nonzero outside -32768 .. 32767
    b[i] = int16_t(q);
  }
  return bad == 0;
}

}  // namespace

void accumulateDamped(const Bildfeld& frame, IntBildfeld& acc, size_t n, int32_t offset, int32_t weight) {
  dampWide(frame.data(), acc.data(), std::min(n, kFrameElements), offset, weight);
}

void accumulateAverage(const Bildfeld& frame, IntBildfeld& acc, size_t n, int32_t offset, int32_t count) {
  n = std::min(n, kFrameElements);
  const int64_t c = std::max(count, 0);
  for (size_t i = 0; i < n; ++i) {
    const int64_t x = int64_t(frame[i]) - offset;
    acc[i] = int32_t((x * 256 + int64_t(acc[i]) * c) / (c + 1));
  }
}

// ---- FrameAccumulator ----------------------------------------------------------

bool FrameAccumulator::narrowFormUsed() {
#if ZOVO_PIXEL_VERSIONS
  // It pays with its AVX-512 and AVX2 passes; the compiler's code of the
  // portable loops for narrower vectors is slower than the 32-bit pass.
  return runsAvx512() || runsAvx2();
#else
  // (Builds without the vector versions, the sanitizer builds among them:
  // the portable loops, so that they are checked there.)
  return true;
#endif
}

FrameAccumulator::FrameAccumulator() : wide_(newAccumulator()), narrowAllowed_(narrowFormUsed()) {}

void FrameAccumulator::widen() {
  if (shift_ < 0) return;
  if (wideStale_) widenValues(narrow_->v, wide_->data(), count_, shift_);
  wideStale_ = false;
  shift_ = -1;
}

bool FrameAccumulator::tryNarrow(int shift, size_t n) {
  if (!narrowAllowed_ || shift_ >= 0 || n == 0) return false;
  if (!narrow_) narrow_ = std::make_unique<NarrowValues>();
  if (!narrowValues(wide_->data(), narrow_->v, n, shift)) return false;
  shift_ = shift;
  count_ = n;
  wideStale_ = false;
  return true;
}

const IntBildfeld& FrameAccumulator::values() {
  if (shift_ >= 0 && wideStale_) {
    widenValues(narrow_->v, wide_->data(), count_, shift_);
    wideStale_ = false;
  }
  return *wide_;
}

void FrameAccumulator::replace(const Bildfeld& frame, size_t n, int32_t offset, int level) {
  n = std::min(n, kFrameElements);
  // The scale of the level's steps (weight 2^(8 - level)); level 0 replaces
  // every frame and takes the widest pixel range.
  const int t = level >= 1 && level <= 5 ? level : 1;
  levelShift_ = 8 - t;
  // The values beyond n keep what they hold: with another count, widened.
  if (shift_ >= 0 && n != count_) widen();
  const int32_t limit = narrowPixelLimit(t, offset);
  if (narrowAllowed_ && limit >= 0 && n > 0) {
    if (!narrow_) narrow_ = std::make_unique<NarrowValues>();
    if (narrowReplacePass(frame.data(), narrow_->v, n, offset, t, limit) == n) {
      shift_ = 8 - t;
      count_ = n;
      wideStale_ = true;
      return;
    }
    narrowAllowed_ = false;
  }
  // Every value the narrow form held is replaced.
  shift_ = -1;
  wideStale_ = false;
  accumulateReplace(frame, *wide_, n, offset);
}

void FrameAccumulator::damp(const Bildfeld& frame, size_t n, int32_t offset, int level) {
  const int32_t weight = dampingWeight(level);
  if (weight <= 0) return;
  n = std::min(n, kFrameElements);
  const int s = std::countr_zero(uint32_t(weight));
  if (shift_ >= 0 && n != count_) widen();
  if (s != levelShift_) {
    // Another level: narrow again only where every value fits the new scale.
    levelShift_ = s;
    widen();
    tryNarrow(s, n);
  }
  if (shift_ >= 0) {
    const int t = 8 - s;
    const int32_t limit = narrowPixelLimit(t, offset);
    const size_t done = limit < 0 ? 0 : narrowDampedPass(frame.data(), narrow_->v, n, offset, t, limit);
    wideStale_ = true;
    if (done == n) return;
    // A pixel beyond the narrow range: the rest of this frame and what
    // follows in 32 bits.
    narrowAllowed_ = false;
    widen();
    dampWide(frame.data() + done, wide_->data() + done, n - done, offset, weight);
    return;
  }
  dampWide(frame.data(), wide_->data(), n, offset, weight);
}

void FrameAccumulator::average(const Bildfeld& frame, size_t n, int32_t offset, int32_t count) {
  widen();
  accumulateAverage(frame, *wide_, n, offset, count);
}

namespace {

// The sum of n pixels, in runs short enough for 32-bit lanes.
ZOVO_PIXEL_LOOP int64_t pixelSum(const uint16_t* __restrict px, size_t n) {
  constexpr size_t kRun = 1 << 15;  // 2^15 x 65535 < 2^32
  int64_t total = 0;
  for (size_t start = 0; start < n; start += kRun) {
    const size_t end = std::min(n, start + kRun);
    uint32_t run = 0;
    for (size_t i = start; i < end; ++i) run += px[i];
    total += run;
  }
  return total;
}

// sum[i] += px[i] - offset over n pixels.
ZOVO_PIXEL_LOOP void addFrame(const uint16_t* __restrict px, int32_t offset, int32_t* __restrict sum, size_t n) {
  for (size_t i = 0; i < n; ++i) sum[i] += int32_t(px[i]) - offset;
}

}  // namespace

void RecentFrames::push(const Bildfeld& frame, size_t n, int32_t offset, size_t capacity) {
  n = std::min(n, kFrameElements);
  capacity = std::max<size_t>(capacity, 1);
  if (capacity != ring_.size() || n != n_) {
    ring_.resize(capacity);
    n_ = n;
    count_ = 0;
    next_ = 0;
  }
  // Only the copy here, on every frame; the sums and the mean are made
  // once for a pulse.
  Kept& k = ring_[next_];
  k.pixels.resize(n);
  std::copy_n(frame.data(), n, k.pixels.data());
  k.offset = offset;
  next_ = (next_ + 1) % capacity;
  count_ = std::min(count_ + 1, capacity);
}

int64_t RecentFrames::sum(size_t back) const {
  if (back >= count_) return 0;
  const Kept& k = kept(back);
  return pixelSum(k.pixels.data(), n_) - int64_t(k.offset) * int64_t(n_);
}

void RecentFrames::mean(size_t frames, size_t n, int32_t* out) const {
  frames = std::min(frames, count_);
  n = std::min(n, n_);
  std::fill_n(out, n, 0);
  if (frames == 0) return;
  // At most 32 frames of 16 bits each: the sums fit in 32 bits, and so
  // does each sum times 256 over the frames.
  for (size_t j = 0; j < frames; ++j) addFrame(kept(j).pixels.data(), kept(j).offset, out, n);
  const int32_t count = int32_t(frames);
  for (size_t i = 0; i < n; ++i) out[i] = int32_t(int64_t(out[i]) * 256 / count);
}

size_t steadyRecentPairs(const RecentFrames& high, const RecentFrames& low, size_t pairs, size_t n) {
  pairs = std::min({pairs, high.count(), low.count()});
  if (pairs <= 1) return pairs;
  const auto signal = [&](size_t back) { return double(high.sum(back) - low.sum(back)); };
  const double last = signal(0);
  // An F half a percent off moves the Y(II) = 1 - F / Fm' made of it by
  // (1 - Y(II)) x 0.005: one in its third decimal at a Y(II) of 0.8, up to
  // five where Y(II) nears 0. No less than a 256th of a count a pixel,
  // below the noise of a frame.
  const double tolerance = std::max(std::abs(last) / 200.0, double(n) / 256.0);
  double total = last;
  size_t taken = 1;
  for (size_t j = 1; j < pairs; ++j) {
    total += signal(j);
    if (std::abs(total / double(j + 1) - last) > tolerance) break;
    taken = j + 1;
  }
  return taken;
}

}  // namespace zovo
