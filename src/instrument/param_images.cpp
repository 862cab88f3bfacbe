// Per-pixel parameter images. Each quotient is formed from exact integer
// products and rounded once, so that the rounding (ties to even) is that of
// the exact value; the rows are vector loops.
#include "instrument/param_images.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/pixel_loops.h"
#include "platform/numerics.h"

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

ZOVO_PIXEL_LOOP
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

ZOVO_PIXEL_LOOP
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

ZOVO_PIXEL_LOOP
void ynpqRow(const uint16_t* __restrict y, const uint16_t* __restrict yno, uint16_t* __restrict out,
             int32_t fs) {
  for (int x = 0; x < kRowPixels; ++x)
    out[x] = uint16_t(std::max(0, fs - int32_t(y[x]) - int32_t(yno[x])));
}

ZOVO_PIXEL_LOOP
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

ZOVO_PIXEL_LOOP
void etrRow(const uint16_t* __restrict y, const uint16_t* __restrict a, uint16_t* __restrict out,
            double factor) {
  for (int x = 0; x < kRowPixels; ++x) {
    // Zero Y or A gives 0 by itself.
    out[x] = toPixel(double(y[x]) * double(a[x]) * factor);
  }
}

ZOVO_PIXEL_LOOP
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

}  // namespace zovo
