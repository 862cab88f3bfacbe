// Per-pixel parameter images. Each quotient is formed from exact integer
// products and rounded once, so that the rounding (ties to even) is that of
// the exact value; the rows are vector loops, and every vector width gives
// the same pixels. The images of a record can also be made together, a row
// of each at a time, while the row's frames stay in the cache; that pass
// works in single precision, with twice the pixels per step, and proves each
// pixel equal to the exact one or hands its step to the exact pass.
#include "instrument/param_images.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "model/pixel_loops.h"
#include "model/yield_image.h"
#include "platform/numerics.h"

#if ZOVO_PIXEL_VERSIONS
#include <immintrin.h>
#endif

namespace zovo {

namespace {

// Null input frames read as this one.
const Bildfeld& zeroFrame() {
  static const Bildfeld zeros{};
  return zeros;
}

const uint16_t* pixelsOf(const Bildfeld* f) { return (f ? f : &zeroFrame())->data(); }

void clearImage(Bildfeld* dst) {
  if (dst) std::fill_n(dst->begin(), kImagePixels, uint16_t{0});
}

// Rounds and limits to 16 bits. The row loops compute every branch and pick
// a value with ?: between plain values (no conversion on the not-taken side),
// which keeps them free of control flow.
inline double clampPixel(double v) { return v < 0 ? 0.0 : (v > 65535 ? 65535.0 : v); }
inline uint16_t toPixel(double v) { return uint16_t(int32_t(roundPixel(clampPixel(v)))); }

using Thresholds = ImageThresholds;

using Row = std::array<uint16_t, kRowPixels>;

ZOVO_WIDE_PIXEL_LOOP
void npqRow(const uint16_t* __restrict fmRow, const uint16_t* __restrict fmpRow,
            uint16_t* __restrict out, Thresholds t) {
  for (int x = 0; x < kRowPixels; ++x) {
    const int32_t fm = fmRow[x], fmp = fmpRow[x];
    const double fs = t.fs;
    const double npq = double(fm - fmp) * fs / (4.0 * fmp);
    const double lit = fm - fmp > t.t2 ? npq : 0.0;
    const double dark = fm > t.t25 ? fs : 0.0;
    out[x] = toPixel(fmp > t.t5 ? lit : dark);
  }
}

struct QuenchingRows {
  Row foStr, qN, qP, qL, yNO;
};

ZOVO_WIDE_PIXEL_LOOP
void quenchingRow(const uint16_t* __restrict foRow, const uint16_t* __restrict fmRow,
                  const uint16_t* __restrict fRow, const uint16_t* __restrict fmpRow,
                  const uint16_t* __restrict npqRow, QuenchingRows* __restrict out, bool samePair,
                  Thresholds t) {
  const double fs = t.fs;
  for (int x = 0; x < kRowPixels; ++x) {
    const double fo = foRow[x], fm = fmRow[x], f = fRow[x], fmp = fmpRow[x];
    // Fo' = Fo / x with x = (Fm - Fo)/Fm + Fo/Fm' = n / (Fm Fm'): Fo' = p / n.
    // The products stay below 2^53, so they and the tests on them are exact.
    const double n = (fm - fo) * fmp + fo * fm;
    const double p = fo * fm * fmp;
    const bool calculated = (fm != 0) & (fmp != 0) & (n > 0) & (p < fs * n);
    const double foStr = calculated ? roundPixel(p / n) : fo;
    const bool lit = (fm > t.t12) & (fmp > t.t5);
    const double opened = fmp - foStr;  // Fm' - Fo'
    // qN = 1 - (Fm' - Fo') / (Fm - Fo).
    const double qnRatio = fs - opened * fs / (fm - fo);
    const bool qnDefined = lit & (fo < fm) & (opened > t.t2);
    const double qn = qnDefined ? std::max(0.0, std::min(qnRatio, fs)) : 0.0;
    // qP = (Fm' - F) / (Fm' - Fo').
    const double qpRatio = std::min((fmp - f) * fs / opened, fs);
    const double qpOpen = fmp - f > t.t2 ? qpRatio : 0.0;
    const double qpClosed = samePair & (fm > t.t25) ? fs : 0.0;
    const double qpLit = opened > t.t2 ? qpOpen : qpClosed;
    const double qp = lit ? qpLit : 0.0;
    // qL = qP Fo' / F where Fo' < F.
    const double qlScaled = qp * foStr / f;
    const double qlSome = foStr < f ? qlScaled : qp;
    const double ql = f != 0 ? qlSome : 0.0;
    // Y(NO) = 1 / (NPQ + 1 + qL (Fm/Fo - 1)), all terms scaled by FS.
    const double dSome = double(npqRow[x]) * 4 + fs + (fm - fo) * ql / fo;
    const double d = fo != 0 ? dSome : 0.0;
    const double ynoSome = std::min(roundPixel(fs * fs / d), fs);
    const double ynoLit = d > 0 ? ynoSome : 0.0;
    const double yno = lit ? ynoLit : fs;
    out->foStr[size_t(x)] = uint16_t(int32_t(foStr));
    out->qN[size_t(x)] = uint16_t(int32_t(roundPixel(qn)));
    out->qP[size_t(x)] = uint16_t(int32_t(roundPixel(qp)));
    out->qL[size_t(x)] = uint16_t(int32_t(roundPixel(ql)));
    out->yNO[size_t(x)] = uint16_t(int32_t(yno));
  }
}

ZOVO_WIDE_PIXEL_LOOP
void ynpqRow(const uint16_t* __restrict y, const uint16_t* __restrict yno, uint16_t* __restrict out,
             int32_t fs) {
  for (int x = 0; x < kRowPixels; ++x)
    out[x] = uint16_t(std::max(0, fs - int32_t(y[x]) - int32_t(yno[x])));
}

ZOVO_WIDE_PIXEL_LOOP
void absorptivityRow(const uint16_t* __restrict red, const uint16_t* __restrict nir,
                     uint16_t* __restrict out, double fs) {
  for (int x = 0; x < kRowPixels; ++x) {
    const int32_t r = red[x], n = nir[x];
    // 1 - red / NIR = (NIR - red) / NIR.
    const double a = double(n - r) * fs / double(n);
    const bool measured = (r != 0) & (r < n) & (n > 15);
    out[x] = uint16_t(int32_t(roundPixel(measured ? a : 0.0)));
  }
}

ZOVO_WIDE_PIXEL_LOOP
void etrRow(const uint16_t* __restrict y, const uint16_t* __restrict a, uint16_t* __restrict out,
            double factor) {
  for (int x = 0; x < kRowPixels; ++x) {
    // Zero Y or A gives 0 by itself.
    out[x] = toPixel(double(y[x]) * double(a[x]) * factor);
  }
}

ZOVO_WIDE_PIXEL_LOOP
void inhibitionRow(const uint16_t* __restrict y, uint16_t* __restrict out, double a, double fs) {
  for (int x = 0; x < kRowPixels; ++x) {
    const double d = a - y[x];
    const double v = d * fs / a;
    out[x] = uint16_t(int32_t(roundPixel(d > 0 ? v : 0.0)));
  }
}

template <typename RowFn>
void forEachRow(RowFn fn) {
  for (size_t row = 0; row < kImagePixels; row += kRowPixels) fn(row);
}

}  // namespace

void calcNPQImage(const Bildfeld* Fm, const Bildfeld* Fmp, Bildfeld* dst) {
  if (!dst) return;
  if (!Fm || !Fmp) return clearImage(dst);
  const Thresholds t;
  forEachRow([&](size_t r) { npqRow(Fm->data() + r, Fmp->data() + r, dst->data() + r, t); });
}

void calcQuenchingImages(const QuenchingInputs& in, const QuenchingOutputs& out) {
  if (!in.Fo || !in.Fm) {
    for (Bildfeld* f : {out.FoStr, out.YNO, out.qL, out.qP, out.qN}) clearImage(f);
    return;
  }
  const Thresholds t;
  // qP may count full where Fm' does not rise above Fo' only for the
  // dark-adapted pair itself.
  const bool samePair = in.Fm == in.Fmp;
  const uint16_t *fo = in.Fo->data(), *fm = in.Fm->data(), *f = pixelsOf(in.F), *npq = pixelsOf(in.NPQ),
                 *fmp = pixelsOf(in.Fmp);
  QuenchingRows rows;
  // The outputs are written a row at a time after the row is computed, so an
  // output may replace an input.
  const auto store = [](const Row& row, Bildfeld* dst, size_t r) {
    if (dst) std::copy(row.begin(), row.end(), dst->begin() + ptrdiff_t(r));
  };
  forEachRow([&](size_t r) {
    quenchingRow(fo + r, fm + r, f + r, fmp + r, npq + r, &rows, samePair, t);
    store(rows.foStr, out.FoStr, r);
    store(rows.qN, out.qN, r);
    store(rows.qP, out.qP, r);
    store(rows.qL, out.qL, r);
    store(rows.yNO, out.YNO, r);
  });
}

void calcYNPQImage(const Bildfeld* Y, const Bildfeld* YNO, Bildfeld* dst) {
  if (!dst) return;
  const int32_t fs = fullScale();
  forEachRow([&](size_t r) { ynpqRow(pixelsOf(Y) + r, pixelsOf(YNO) + r, dst->data() + r, fs); });
}

void calcAbsorptivityImage(const Bildfeld* red, const Bildfeld* NIR, Bildfeld* dst) {
  if (!dst) return;
  if (!red || !NIR || isEmptyFrame(red)) return clearImage(dst);
  const double fs = fullScale();
  forEachRow([&](size_t r) { absorptivityRow(red->data() + r, NIR->data() + r, dst->data() + r, fs); });
}

void calcETRImage(double PAR, const Bildfeld* Y, const Bildfeld* A, Bildfeld* dst, double psLimit) {
  if (!std::isfinite(PAR)) throw ERangeError("Invalid PAR");
  if (!dst) return;
  if (!(psLimit > 0) || !Y || !A) return clearImage(dst);
  // Y/2 x A x PAR / PSLimit / FS; a tiny limit saturates rather than
  // overflowing to infinity.
  const double factor = std::clamp(PAR / (2 * psLimit * fullScale()), -1e300, 1e300);
  forEachRow([&](size_t r) { etrRow(Y->data() + r, A->data() + r, dst->data() + r, factor); });
}

void calcInhibitionImage(const Bildfeld* src, Bildfeld* dst, double Yref) {
  const int64_t a = nearest64(fullScale() * Yref);
  if (!dst) return;
  if (!src || a <= 0) return clearImage(dst);
  const double fs = fullScale();
  forEachRow([&](size_t r) { inhibitionRow(src->data() + r, dst->data() + r, double(a), fs); });
}

namespace {

// ---- The images of a record together -----------------------------------
// Several pixels at a time in registers (8 with AVX-512, 4 with AVX2, 2 in
// the portable build), every image of the record from the same loads, with
// the formulas and the order of operations of the row loops above (so the
// same pixels); GCC's vector types let one source serve every build.

// The vector types of a loop build with `lanes` pixels per step, native
// to its instruction set: V the pixels as doubles.
#define ZV_TYPES(lanes)                                                                   \
  typedef double V __attribute__((vector_size(8 * (lanes))));                             \
  typedef uint16_t U16 __attribute__((vector_size(2 * (lanes))));                         \
  typedef uint8_t U8 __attribute__((vector_size(lanes)));                                 \
  typedef int32_t I32 __attribute__((vector_size(4 * (lanes))));                          \
  constexpr int kLanes = (lanes);                                                         \
  static_assert(kRowPixels % kLanes == 0)

// The operations on vector values are macros rather than functions: GCC
// lowers the vector operations of a function for that function's own
// target, so a helper function would bring scalar code into the AVX-512
// build. A vector condition is used where it is formed (a ? b : c) so that
// it stays in the mask registers.
//   ZV_LOAD(p):     the pixels at p as doubles.
//   ZV_STORE(p, v): v (whole numbers 0..65535) as the pixels at p.
//   ZV_IFn(a, b, ..., v, w): a & b & ... ? v : w, as nested selects.
//   ZV_MIN, ZV_MAX: std::min, std::max (NaN as they treat it).
//   ZV_ROUND:       roundPixel.
//   ZV_PIXEL:       toPixel: limited to 0..65535, then rounded.
#define ZV_LOAD(p)                                                                        \
  __extension__({                                                                         \
    U16 u_;                                                                               \
    std::memcpy(&u_, (p), sizeof u_);                                                     \
    __builtin_convertvector(__builtin_convertvector(u_, I32), V);                         \
  })
#define ZV_STORE(p, v)                                                                    \
  do {                                                                                    \
    const U16 u_ = __builtin_convertvector(__builtin_convertvector((v), I32), U16);       \
    std::memcpy((p), &u_, sizeof u_);                                                     \
  } while (0)
#define ZV_IF2(a, b, v, w) ((a) ? ((b) ? (v) : (w)) : (w))
#define ZV_IF3(a, b, c, v, w) ((a) ? ZV_IF2(b, c, v, w) : (w))
#define ZV_IF4(a, b, c, d, v, w) ((a) ? ZV_IF3(b, c, d, v, w) : (w))
#define ZV_MIN(a, b) ((b) < (a) ? (b) : (a))
#define ZV_MAX(a, b) ((a) < (b) ? (b) : (a))
#define ZV_ROUND(v) (((v) + magic) - magic)
#define ZV_PIXEL(v) ZV_ROUND((v) < 0 ? zero : ((v) > 65535 ? top : (v)))

// The largest full scale for which the record pass works in single
// precision (with the exact pass where it cannot settle a pixel).
constexpr double kSinglePrecisionFullScale = 4095;

// What a record pass makes, and its constants.
struct RecordPass {
  bool fvfm = false, yII = false, npq = false, quenching = false, ynpq = false, absorptivity = false,
       etr = false, inhibition = false;
  bool fvfmZero = false, yIIZero = false, npqZero = false, quenchingZero = false, absorptivityZero = false,
       etrZero = false, inhibitionZero = false;
  bool samePair = false;
  double fs = 0, t1 = 0, t2 = 0, t5 = 0, t12 = 0, t25 = 0, t254 = 0;
  double etrFactor = 0, a = 0;
};

// One row: inputs (null where absent), outputs (null where not stored).
struct RecordRow {
  const uint16_t *fo, *fm, *f, *fmp, *red, *nir, *A;
  const uint8_t* keep;
  uint16_t *fvfm, *yII, *npq, *foStr, *qN, *qP, *qL, *yNO, *ynpq, *absorptivity, *etr, *inhibition;
};

// The loops are built once per instruction set from the same source, and
// the processor's best build is chosen at run time. (GCC lowers the vector
// types of a function for the target it is compiled for, so target_clones,
// which clones after that, would leave scalar code in the AVX-512 build.)
// Each build has the exact pass (in double precision, the formulas of the
// row loops above) over a part of a row, and the single-precision pass over
// a whole row, which hands the steps it cannot settle to the exact pass.
#define ZF_TYPES(lanes)                                                                   \
  typedef float F __attribute__((vector_size(4 * (lanes))));                              \
  typedef uint16_t U16 __attribute__((vector_size(2 * (lanes))));                         \
  typedef uint8_t U8 __attribute__((vector_size(lanes)));                                 \
  typedef int32_t I32 __attribute__((vector_size(4 * (lanes))));                          \
  typedef uint32_t U32 __attribute__((vector_size(4 * (lanes))));                         \
  constexpr int kLanes = (lanes);                                                         \
  static_assert(kRowPixels % kLanes == 0 && sizeof(U16) + sizeof(U8) > 0)
//   ZF_LOAD(p), ZF_STORE(p, v): as ZV_LOAD and ZV_STORE, in single precision;
//   ZF_KEEP(p): the lanes whose keep byte at p is set. Each build has its
//   own (GCC converts whole vectors through their halves); these are the
//   portable ones.
//   ZF_ROUND(v):  v (|v| < 2^22) rounded half to even (the portable one; the
//                 AVX2 and AVX-512 builds round with an instruction).
#define ZF_LOAD_PORTABLE(p)                                                               \
  __extension__({                                                                         \
    U16 u_;                                                                               \
    std::memcpy(&u_, (p), sizeof u_);                                                     \
    __builtin_convertvector(__builtin_convertvector(u_, I32), F);                         \
  })
#define ZF_STORE_PORTABLE(p, v)                                                           \
  do {                                                                                    \
    const U16 u_ = __builtin_convertvector(__builtin_convertvector((v), I32), U16);       \
    std::memcpy((p), &u_, sizeof u_);                                                     \
  } while (0)
#define ZF_KEEP_PORTABLE(p)                                                               \
  __extension__({                                                                         \
    U8 k_;                                                                                \
    std::memcpy(&k_, (p), sizeof k_);                                                     \
    __builtin_convertvector(k_, I32) != 0;                                                \
  })
#define ZF_MIN(a, b) ZF_IF(ZF_LT((b), (a)), (b), (a))
#define ZF_MAX(a, b) ZF_IF(ZF_LT((a), (b)), (b), (a))
#define ZF_ABS(v) ((F)((I32)(v) & 0x7fffffff))  // the sign bit cleared
#define ZF_ROUND(v) (((v) + magic) - magic)
//   ZF_RCP(b):    1 / b, a division (the AVX-512 build has its own).
#define ZF_RCP(b) ((zero + 1.0f) / (b))
//   ZF_U32(v):    the whole numbers v (|v| < 2^31) as 32-bit words, modulo 2^32.
//   ZF_SETTLE(near, ok, v, rounded, num, den, ties): for the lanes `near`,
//                 where v lies within a small margin (below 1/8) of the
//                 half-integer h next to it, sets rounded to the exact
//                 quotient num / den of whole numbers rounded half to even.
//                 num and den are 32-bit words modulo 2^32 and den < 2^29
//                 where `ok` is set: then num / den lies within 1/4 of h,
//                 so 2 num - 2h den lies within den / 2 of 0, and its value
//                 modulo 2^32 gives its sign. Lanes without `ok`, and exact
//                 ties unless `ties` is set, are left in doubt.
#define ZF_U32(v) __builtin_convertvector(__builtin_convertvector((v), I32), U32)
#define ZF_SETTLE(near, ok, v, rounded, num, den, ties)                                   \
  do {                                                                                    \
    const M near_ = (near);                                                               \
    if (ZF_ANY(near_)) {                                                                  \
      const F odd_ = ZF_IF(near_, ZF_IF(ZF_LT((v), (rounded)), (rounded)*2.0f - 1.0f, (rounded)*2.0f + 1.0f), zero); \
      const I32 diff_ = (I32)((num)*2u - ZF_U32(odd_) * (den));                           \
      const F low_ = (odd_ - 1.0f) * 0.5f, high_ = low_ + 1.0f;                           \
      const F even_ = ZF_IF(ZF_EQ(ZF_ROUND(low_ * 0.5f) * 2.0f, low_), low_, high_);      \
      doubt |= near_ & ~((ok) & ((ties) ? all : ZF_INE0(diff_)));                         \
      rounded = ZF_IF(near_, ZF_IF(ZF_IGT0(diff_), high_, ZF_IF(ZF_ILT0(diff_), low_, even_)), (rounded)); \
    }                                                                                     \
  } while (0)
// The masks as vectors of 0 / -1 (the portable and AVX2 builds; the
// AVX-512 build, last, has its own).
#define ZF_ALL (~I32{})
#define ZF_LT(a, b) ((a) < (b))
#define ZF_LE(a, b) ((a) <= (b))
#define ZF_GT(a, b) ((a) > (b))
#define ZF_GE(a, b) ((a) >= (b))
#define ZF_EQ(a, b) ((a) == (b))
#define ZF_NE(a, b) ((a) != (b))
#define ZF_IGT0(d) ((d) > 0)
#define ZF_ILT0(d) ((d) < 0)
#define ZF_INE0(d) ((d) != 0)
#define ZF_IF(m, a, b) ((m) ? (a) : (b))
#define ZF_UIF(m, a, b) ((m) ? (a) : (b))

void recordRowsExactPortable(const RecordRow& r, const RecordPass& c, int from, int to) {
  ZV_TYPES(2);
#include "instrument/record_row.inc"
}
void recordRowSinglePortable(const RecordRow& r, const RecordPass& c) {
  ZF_TYPES(4);
  typedef I32 M;
#define ZF_LOAD ZF_LOAD_PORTABLE
#define ZF_STORE ZF_STORE_PORTABLE
#define ZF_KEEP ZF_KEEP_PORTABLE
#define ZF_EXACT(from, to) recordRowsExactPortable(r, c, from, to)
#define ZF_ANY(m)                                                                         \
  __extension__({                                                                         \
    bool any_ = false;                                                                    \
    for (int i_ = 0; i_ < kLanes; ++i_) any_ |= (m)[i_] != 0;                             \
    any_;                                                                                 \
  })
#include "instrument/record_row_single.inc"
#undef ZF_LOAD
#undef ZF_STORE
#undef ZF_KEEP
#undef ZF_EXACT
#undef ZF_ANY
}
#if ZOVO_PIXEL_VERSIONS
__attribute__((target("avx2"))) void recordRowsExactAvx2(const RecordRow& r, const RecordPass& c, int from,
                                                         int to) {
  ZV_TYPES(4);
#include "instrument/record_row.inc"
}
__attribute__((target("avx2"))) void recordRowSingleAvx2(const RecordRow& r, const RecordPass& c) {
  ZF_TYPES(8);
  typedef I32 M;
#define ZF_LOAD(p) __builtin_convertvector(I32(_mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)(p)))), F)
#define ZF_STORE(p, v)                                                                    \
  do {                                                                                    \
    const __m256i i_ = __m256i(__builtin_convertvector((v), I32));                        \
    _mm_storeu_si128((__m128i*)(p),                                                       \
                     _mm_packus_epi32(_mm256_castsi256_si128(i_), _mm256_extracti128_si256(i_, 1))); \
  } while (0)
#define ZF_KEEP(p) (I32(_mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)(p)))) != 0)
#define ZF_EXACT(from, to) recordRowsExactAvx2(r, c, from, to)
#undef ZF_ROUND
#define ZF_ROUND(v) F(_mm256_round_ps((v), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC))
#define ZF_ANY(m) (!_mm256_testz_si256(__m256i(m), __m256i(m)))
#include "instrument/record_row_single.inc"
#undef ZF_LOAD
#undef ZF_STORE
#undef ZF_KEEP
#undef ZF_EXACT
#undef ZF_ANY
}
__attribute__((target("arch=x86-64-v4"))) void recordRowsExactAvx512(const RecordRow& r, const RecordPass& c,
                                                                      int from, int to) {
  ZV_TYPES(8);
#include "instrument/record_row.inc"
}
__attribute__((target("arch=x86-64-v4"))) void recordRowSingleAvx512(const RecordRow& r, const RecordPass& c) {
  ZF_TYPES(16);
  // The masks in mask registers, one bit a lane.
  typedef __mmask16 M;
#undef ZF_ALL
#undef ZF_LT
#undef ZF_LE
#undef ZF_GT
#undef ZF_GE
#undef ZF_EQ
#undef ZF_NE
#undef ZF_IGT0
#undef ZF_ILT0
#undef ZF_INE0
#undef ZF_IF
#undef ZF_UIF
#undef ZF_MIN
#undef ZF_MAX
#define ZF_ALL M(0xFFFF)
#define ZF_LT(a, b) _mm512_cmp_ps_mask((a), (b), _CMP_LT_OQ)
#define ZF_LE(a, b) _mm512_cmp_ps_mask((a), (b), _CMP_LE_OQ)
#define ZF_GT(a, b) _mm512_cmp_ps_mask((a), (b), _CMP_GT_OQ)
#define ZF_GE(a, b) _mm512_cmp_ps_mask((a), (b), _CMP_GE_OQ)
#define ZF_EQ(a, b) _mm512_cmp_ps_mask((a), (b), _CMP_EQ_OQ)
#define ZF_NE(a, b) _mm512_cmp_ps_mask((a), (b), _CMP_NEQ_UQ)
#define ZF_IGT0(d) _mm512_cmpgt_epi32_mask(__m512i(d), _mm512_setzero_si512())
#define ZF_ILT0(d) _mm512_cmplt_epi32_mask(__m512i(d), _mm512_setzero_si512())
#define ZF_INE0(d) _mm512_test_epi32_mask(__m512i(d), __m512i(d))
#define ZF_IF(m, a, b) F(_mm512_mask_blend_ps((m), (b), (a)))
#define ZF_UIF(m, a, b) U32(_mm512_mask_blend_epi32((m), __m512i(b), __m512i(a)))
// vminps (x, y) is x < y ? x : y, and vmaxps (x, y) is x > y ? x : y.
#define ZF_MIN(a, b) F(_mm512_maskz_min_ps(0xFFFF, (b), (a)))
#define ZF_MAX(a, b) F(_mm512_maskz_max_ps(0xFFFF, (b), (a)))
// (The zero-masked forms: the others start from an undefined vector, which
// GCC 12 warns about.)
#define ZF_LOAD(p)                                                                        \
  __builtin_convertvector(I32(_mm512_maskz_cvtepu16_epi32(0xFFFF, _mm256_loadu_si256((const __m256i*)(p)))), F)
#define ZF_STORE(p, v)                                                                    \
  _mm256_storeu_si256((__m256i*)(p), _mm512_maskz_cvtepi32_epi16(0xFFFF, __m512i(__builtin_convertvector((v), I32))))
#define ZF_KEEP(p)                                                                        \
  __extension__({                                                                         \
    const __m128i k_ = _mm_loadu_si128((const __m128i*)(p));                              \
    _mm_test_epi8_mask(k_, k_);                                                           \
  })
#define ZF_EXACT(from, to) recordRowsExactAvx512(r, c, from, to)
#undef ZF_ROUND
#define ZF_ROUND(v) F(_mm512_maskz_roundscale_ps(0xFFFF, (v), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC))
// The estimate r within 2^-14 of 1 / b, refined: r + r (1 - b r), with
// fused multiply-adds, is within 2^-28 + u of 1 / b. Divisions would be the
// better part of the pass.
#undef ZF_RCP
#define ZF_RCP(b)                                                                         \
  __extension__({                                                                         \
    const F b_ = (b), r_ = F(_mm512_maskz_rcp14_ps(0xFFFF, b_));                          \
    F(_mm512_fmadd_ps(r_, _mm512_fnmadd_ps(b_, r_, zero + 1.0f), r_));                   \
  })
#define ZF_ANY(m) (M(m) != 0)
#include "instrument/record_row_single.inc"
#undef ZF_LOAD
#undef ZF_STORE
#undef ZF_KEEP
#undef ZF_EXACT
#undef ZF_ANY
}
#endif

using RowLoop = void (*)(const RecordRow&, const RecordPass&);

template <void (*exact)(const RecordRow&, const RecordPass&, int, int)>
void wholeRowExact(const RecordRow& r, const RecordPass& c) {
  exact(r, c, 0, kRowPixels);
}

RowLoop rowLoop(RecordImagesBuild build, bool single) {
#if ZOVO_PIXEL_VERSIONS
  if (build == RecordImagesBuild::AVX512)
    return single ? recordRowSingleAvx512 : wholeRowExact<recordRowsExactAvx512>;
  if (build == RecordImagesBuild::AVX2) return single ? recordRowSingleAvx2 : wholeRowExact<recordRowsExactAvx2>;
#endif
  (void)build;
  return single ? recordRowSinglePortable : wholeRowExact<recordRowsExactPortable>;
}

// The most threads a pass uses: beyond, it is bound by the memory the
// images are written to.
constexpr unsigned kMaxRecordImagesThreads = 4;

// The helper threads of the bands of rows, started at the first pass that
// wants them and kept until the program ends, so that a pass does not pay
// for starting threads. A pass hands its work to the helpers that are free
// and waits only for those that took it up.
class BandHelpers {
 public:
  explicit BandHelpers(unsigned count) {
    threads_.reserve(count);
    try {
      for (unsigned k = 0; k < count; ++k) threads_.emplace_back([this](std::stop_token stop) { serve(stop); });
    } catch (const std::system_error&) {
      // Fewer threads to be had: the passes use those there are.
    }
  }
  ~BandHelpers() {
    for (std::jthread& t : threads_) t.request_stop();
    threads_.clear();  // joins
  }

  // Runs `work` on the calling thread and on up to `helpers` helper threads
  // at once; `work` takes its share until nothing is left. One pass at a
  // time uses the helpers; another one meanwhile runs on its own thread.
  void run(const std::function<void()>& work, unsigned helpers) {
    std::unique_lock pass(passMutex_, std::try_to_lock);
    if (!pass.owns_lock()) return work();
    {
      std::lock_guard lock(m_);
      job_ = &work;
      slots_ = helpers;
    }
    wake_.notify_all();
    work();
    std::unique_lock lock(m_);
    job_ = nullptr;  // a helper waking from now on finds nothing to do
    slots_ = 0;
    idle_.wait(lock, [&] { return active_ == 0; });
  }

 private:
  void serve(std::stop_token stop) {
    std::unique_lock lock(m_);
    for (;;) {
      if (!wake_.wait(lock, stop, [&] { return job_ && slots_ > 0; })) return;
      --slots_;
      ++active_;
      const std::function<void()>* job = job_;
      lock.unlock();
      (*job)();
      lock.lock();
      if (--active_ == 0) idle_.notify_all();
    }
  }

  std::mutex passMutex_;
  std::mutex m_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  const std::function<void()>* job_ = nullptr;
  unsigned slots_ = 0, active_ = 0;
  std::vector<std::jthread> threads_;
};

BandHelpers& bandHelpers() {
  static BandHelpers helpers(kMaxRecordImagesThreads - 1);
  return helpers;
}

RecordImagesBuild bestBuild() {
  static const RecordImagesBuild best = [] {
    for (RecordImagesBuild b : {RecordImagesBuild::AVX512, RecordImagesBuild::AVX2})
      if (runsRecordImagesBuild(b)) return b;
    return RecordImagesBuild::Portable;
  }();
  return best;
}

#undef ZF_TYPES
#undef ZF_LOAD_PORTABLE
#undef ZF_STORE_PORTABLE
#undef ZF_KEEP_PORTABLE
#undef ZF_MIN
#undef ZF_MAX
#undef ZF_ABS
#undef ZF_ROUND
#undef ZF_RCP
#undef ZF_U32
#undef ZF_SETTLE
#undef ZF_ALL
#undef ZF_LT
#undef ZF_LE
#undef ZF_GT
#undef ZF_GE
#undef ZF_EQ
#undef ZF_NE
#undef ZF_IGT0
#undef ZF_ILT0
#undef ZF_INE0
#undef ZF_IF
#undef ZF_UIF
#undef ZV_TYPES
#undef ZV_LOAD
#undef ZV_STORE
#undef ZV_IF2
#undef ZV_IF3
#undef ZV_IF4
#undef ZV_MIN
#undef ZV_MAX
#undef ZV_ROUND
#undef ZV_PIXEL

// keep[x] := mask[x] > t12 and the 3 x 3 sum at x (the rows above and
// below given, zeros beyond the image) >= least x the window's pixel count,
// `least` being (t12 + 1) x the window's rows. The sums are exact integers.
ZOVO_PIXEL_LOOP
void maskRowKeep(const uint16_t* __restrict above, const uint16_t* __restrict mask,
                 const uint16_t* __restrict below, int32_t t12, int32_t least, int32_t* __restrict columns,
                 uint8_t* __restrict keep) {
  // columns[x + 1]: the window's rows summed at column x; 0 beyond the row.
  columns[0] = columns[kRowPixels + 1] = 0;
  for (int x = 0; x < kRowPixels; ++x) columns[x + 1] = int32_t(mask[x]) + above[x] + below[x];
  for (int x = 0; x < kRowPixels; ++x) {
    const int32_t sum = columns[x] + columns[x + 1] + columns[x + 2];
    keep[x] = (mask[x] > t12) & (sum >= 3 * least);
  }
  // The windows at both ends of the row have two columns.
  for (const int x : {0, kRowPixels - 1}) {
    const int32_t sum = columns[x] + columns[x + 1] + columns[x + 2];
    keep[x] = (mask[x] > t12) & (sum >= 2 * least);
  }
}

#if ZOVO_PIXEL_VERSIONS
// maskRowKeep with AVX-512, 32 pixels a step, in saturating 16-bit sums:
// a sum of pixels saturated at 65535 is min(65535, the sum), which decides
// "sum >= n" alike for every n up to 65535, and 3 x least is at most
// 9 x (t12 + 1) <= 27657.
__attribute__((target("arch=x86-64-v4"))) void maskRowKeepAvx512(const uint16_t* __restrict above,
                                                                  const uint16_t* __restrict mask,
                                                                  const uint16_t* __restrict below, int32_t t12,
                                                                  int32_t least, uint16_t* __restrict columns,
                                                                  uint8_t* __restrict keep) {
  static_assert(kRowPixels % 32 == 0);
#define ZM_LOAD(p) _mm512_loadu_si512(p)
  // columns[x + 1]: the window's rows summed at column x; 0 beyond the row.
  columns[0] = columns[kRowPixels + 1] = 0;
  for (int x = 0; x < kRowPixels; x += 32)
    _mm512_storeu_si512(columns + x + 1,
                        _mm512_adds_epu16(_mm512_adds_epu16(ZM_LOAD(mask + x), ZM_LOAD(above + x)), ZM_LOAD(below + x)));
  const __m512i threshold = _mm512_set1_epi16(int16_t(3 * least)), lit = _mm512_set1_epi16(int16_t(t12));
  const __m256i ones = _mm256_set1_epi8(1);
  for (int x = 0; x < kRowPixels; x += 32) {
    const __m512i sum =
        _mm512_adds_epu16(_mm512_adds_epu16(ZM_LOAD(columns + x), ZM_LOAD(columns + x + 1)), ZM_LOAD(columns + x + 2));
    const __mmask32 kept =
        _mm512_cmpgt_epu16_mask(ZM_LOAD(mask + x), lit) & _mm512_cmpge_epu16_mask(sum, threshold);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + x), _mm256_maskz_mov_epi8(kept, ones));
  }
  // The windows at both ends of the row have two columns.
  for (const int x : {0, kRowPixels - 1}) {
    const int32_t sum = int32_t(columns[x]) + columns[x + 1] + columns[x + 2];
    keep[x] = (mask[x] > t12) & (sum >= 2 * least);
  }
#undef ZM_LOAD
}
#endif

// The mask rule of the yield images for every row: the mask counts only
// when its 3 x 3 mean at the image centre is not 0, and then a pixel passes
// when its own mask value and its 3 x 3 mask mean (the window clipped at the
// borders) exceed t12. The sums are exact integers.
class MaskRows {
 public:
  // `wide`: with the AVX-512 build of the row.
  MaskRows(const Bildfeld* mask, int32_t t12, bool wide) : mask_(mask), t12_(t12), wide_(wide) {
    keep_.fill(1);
    if (!mask) return;
    int64_t centre = 0;
    for (int y = 239; y <= 241; ++y)
      for (int x = 319; x <= 321; ++x) centre += (*mask)[size_t(x) + size_t(y) * kImageWidth];
    counts_ = centre / 9 != 0;
  }
  const uint8_t* row(int y) {
    if (counts_) compute(y);
    return keep_.data();
  }

 private:
  void compute(int y) {
    static const std::array<uint16_t, kRowPixels> zeroRow{};
    const uint16_t* m = mask_->data() + size_t(y) * kImageWidth;
    const bool above = y > 0, below = y + 1 < kImageHeight;
    const int32_t rows = 1 + above + below;
#if ZOVO_PIXEL_VERSIONS
    if (wide_)
      return maskRowKeepAvx512(above ? m - kImageWidth : zeroRow.data(), m,
                               below ? m + kImageWidth : zeroRow.data(), t12_, (t12_ + 1) * rows, wideColumns_.data(),
                               keep_.data());
#endif
    maskRowKeep(above ? m - kImageWidth : zeroRow.data(), m, below ? m + kImageWidth : zeroRow.data(),
                t12_, (t12_ + 1) * rows, columns_.data(), keep_.data());
  }

  const Bildfeld* mask_;
  int32_t t12_;
  bool wide_;
  bool counts_ = false;
  std::array<int32_t, kRowPixels + 2> columns_{};
  std::array<uint16_t, kRowPixels + 2> wideColumns_{};
  std::array<uint8_t, kRowPixels> keep_;
};

}  // namespace

bool runsRecordImagesBuild(RecordImagesBuild build) {
  if (build == RecordImagesBuild::Portable) return true;
#if ZOVO_PIXEL_VERSIONS
  __builtin_cpu_init();
  if (build == RecordImagesBuild::AVX2) return __builtin_cpu_supports("avx2");
  if (build == RecordImagesBuild::AVX512) return __builtin_cpu_supports("x86-64-v4");
#endif
  return false;
}

unsigned recordImagesThreads() {
  static const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxRecordImagesThreads);
  return threads;
}

void calcRecordImages(const RecordImageInputs& in, const RecordImageOutputs& out) {
  calcRecordImagesWith(bestBuild(), in, out, recordImagesThreads());
}

void calcRecordImagesWith(RecordImagesBuild build, const RecordImageInputs& in, const RecordImageOutputs& out,
                          unsigned threads) {
  if (!runsRecordImagesBuild(build)) throw std::invalid_argument("calcRecordImages: this processor lacks that build");
  const Bildfeld* inputs[] = {in.mask, in.Fo, in.Fm, in.F, in.Fmp, in.red, in.NIR, in.A};
  const Bildfeld* outputs[] = {out.FvFm, out.YII, out.NPQ, out.FoStr, out.qN, out.qP,
                               out.qL, out.YNO, out.YNPQ, out.absorptivity, out.ETR, out.inhibition};
  for (const Bildfeld* o : outputs)
    if (o && std::find(std::begin(inputs), std::end(inputs), o) != std::end(inputs))
      throw std::invalid_argument("calcRecordImages: an output is also an input");
  if (!std::isfinite(in.PAR)) throw ERangeError("Invalid PAR");
  const int64_t a = out.inhibition ? nearest64(fullScale() * in.Yref) : 0;

  const Thresholds t;
  RecordPass c;
  // What is made: the stored images and those they read.
  c.ynpq = out.YNPQ;
  c.etr = out.ETR;
  c.inhibition = out.inhibition;
  c.fvfm = out.FvFm;
  c.quenching = out.FoStr || out.qN || out.qP || out.qL || out.YNO || c.ynpq;
  c.npq = out.NPQ || c.quenching;
  c.yII = out.YII || c.ynpq || c.etr || c.inhibition;
  c.absorptivity = out.absorptivity || (c.etr && !in.A);
  // Where the routines give all zero.
  c.fvfmZero = !in.Fo || !in.Fm;
  c.yIIZero = !in.F || !in.Fmp;
  c.npqZero = !in.Fm || !in.Fmp;
  c.quenchingZero = !in.Fo || !in.Fm;
  c.absorptivityZero = c.absorptivity && (!in.red || !in.NIR || isEmptyFrame(in.red));
  c.etrZero = !(in.psLimit > 0);
  c.inhibitionZero = a <= 0;
  c.samePair = in.Fm == in.Fmp;
  c.fs = t.fs;
  c.t1 = t.t1, c.t2 = t.t2, c.t5 = t.t5, c.t12 = t.t12, c.t25 = t.t25, c.t254 = t.t254;
  c.etrFactor = c.etrZero ? 0.0 : std::clamp(in.PAR / (2 * in.psLimit * c.fs), -1e300, 1e300);
  c.a = double(a);

  const uint16_t* zeros = pixelsOf(nullptr);
  const auto input = [&](const Bildfeld* f, size_t r) { return (f ? f->data() : zeros) + r; };
  const auto output = [](Bildfeld* f, size_t r) { return f ? f->data() + r : nullptr; };
  // The single-precision pass pays off for the full scales of 10- and
  // 12-bit cameras; beyond, its margins would leave too many pixels in doubt.
  const RowLoop loop = rowLoop(build, c.fs <= kSinglePrecisionFullScale);
  // The rows [from, to); every row is made of its own rows of the frames
  // (and the mask rows next to it) alone.
  const auto band = [&](int from, int to) {
    MaskRows mask(in.mask, t.t12, build == RecordImagesBuild::AVX512);
    for (int y = from; y < to; ++y) {
      const size_t r = size_t(y) * kRowPixels;
      const RecordRow row{input(in.Fo, r), input(in.Fm, r), input(in.F, r), input(in.Fmp, r),
                          input(in.red, r), input(in.NIR, r), in.A ? in.A->data() + r : nullptr,
                          mask.row(y),
                          output(out.FvFm, r), output(out.YII, r), output(out.NPQ, r),
                          output(out.FoStr, r), output(out.qN, r), output(out.qP, r),
                          output(out.qL, r), output(out.YNO, r), output(out.YNPQ, r),
                          output(out.absorptivity, r), output(out.ETR, r), output(out.inhibition, r)};
      loop(row, c);
    }
  };
  // Bands of rows taken in turn by the calling thread and the helpers that
  // are free while it works, so that on a busy machine, where a helper may
  // wake late, the caller does the rows alone rather than wait for it.
  // Nothing in a band throws: the frames and settings were checked above.
  constexpr int kBandRows = 16;
  std::atomic<int> nextBand{0};
  const std::function<void()> bands = [&] {
    for (int from; (from = nextBand.fetch_add(kBandRows, std::memory_order_relaxed)) < kImageHeight;)
      band(from, std::min(from + kBandRows, kImageHeight));
  };
  const unsigned helpers = std::clamp(threads, 1u, kMaxRecordImagesThreads) - 1;
  if (helpers == 0) return bands();
  bandHelpers().run(bands, helpers);
}

}  // namespace zovo
