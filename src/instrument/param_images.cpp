// Per-pixel parameter images. Each quotient is formed from exact integer
// products and rounded once, so that the rounding (ties to even) is that of
// the exact value; the rows are vector loops, and every vector width gives
// the same pixels. The images of a record can also be made together, a row
// of each at a time, while the row's frames stay in the cache.
#include "instrument/param_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "model/pixel_loops.h"
#include "model/yield_image.h"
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

const uint16_t* rowOf(const Bildfeld* f, size_t r) { return f ? f->data() + r : nullptr; }

void storeRow(const Row& row, Bildfeld* dst, size_t r) {
  if (dst) std::copy(row.begin(), row.end(), dst->begin() + ptrdiff_t(r));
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

void calcRecordImages(const RecordImageInputs& in, const RecordImageOutputs& out) {
  const Bildfeld* inputs[] = {in.mask, in.Fo, in.Fm, in.F, in.Fmp, in.red, in.NIR, in.A};
  const Bildfeld* outputs[] = {out.FvFm, out.YII, out.NPQ, out.FoStr, out.qN, out.qP,
                               out.qL, out.YNO, out.YNPQ, out.absorptivity, out.ETR, out.inhibition};
  for (const Bildfeld* o : outputs)
    if (o && std::find(std::begin(inputs), std::end(inputs), o) != std::end(inputs))
      throw std::invalid_argument("calcRecordImages: an output is also an input");
  if (!std::isfinite(in.PAR)) throw ERangeError("Invalid PAR");
  const int64_t a = out.inhibition ? nearest64(fullScale() * in.Yref) : 0;

  // What is made: the stored images and those they read.
  const bool ynpq = out.YNPQ, etr = out.ETR, inhibition = out.inhibition;
  const bool quenching = out.FoStr || out.qN || out.qP || out.qL || out.YNO || ynpq;
  const bool npq = out.NPQ || quenching;
  const bool yII = out.YII || ynpq || etr || inhibition;
  const bool absorptivity = out.absorptivity || (etr && !in.A);
  // Where the routines give all zero.
  const bool fvfmZero = !in.Fo || !in.Fm, yIIZero = !in.F || !in.Fmp, npqZero = !in.Fm || !in.Fmp;
  const bool quenchingZero = !in.Fo || !in.Fm;
  const bool absorptivityZero = absorptivity && (!in.red || !in.NIR || isEmptyFrame(in.red));
  const bool etrZero = !(in.psLimit > 0);
  const bool inhibitionZero = a <= 0;

  const Thresholds t;
  const double fs = t.fs;
  const double etrFactor = etrZero ? 0.0 : std::clamp(in.PAR / (2 * in.psLimit * fs), -1e300, 1e300);
  const bool samePair = in.Fm == in.Fmp;
  const uint16_t* zeros = pixelsOf(nullptr);
  YieldRows yields(in.mask);
  Row yRow{}, npqOut{}, ynpqOut{}, absRow{}, etrOut{}, inhOut{};
  QuenchingRows q{};
  for (size_t r = 0; r < kImagePixels; r += kRowPixels) {
    yields.nextRow();
    if (out.FvFm && !fvfmZero) {
      yields.yield(rowOf(in.Fo, r), rowOf(in.Fm, r), out.FvFm->data() + r);
    } else if (out.FvFm) {
      std::fill_n(out.FvFm->begin() + ptrdiff_t(r), kRowPixels, uint16_t{0});
    }
    if (yII) {
      if (yIIZero) yRow.fill(0);
      else yields.yield(rowOf(in.F, r), rowOf(in.Fmp, r), yRow.data());
      storeRow(yRow, out.YII, r);
    }
    if (npq) {
      if (npqZero) npqOut.fill(0);
      else npqRow(rowOf(in.Fm, r), rowOf(in.Fmp, r), npqOut.data(), t);
      storeRow(npqOut, out.NPQ, r);
    }
    if (quenching) {
      if (quenchingZero) {
        q = QuenchingRows{};
      } else {
        const uint16_t* f = in.F ? in.F->data() + r : zeros;
        const uint16_t* fmp = in.Fmp ? in.Fmp->data() + r : zeros;
        quenchingRow(rowOf(in.Fo, r), rowOf(in.Fm, r), f, fmp, npqOut.data(), &q, samePair, t);
      }
      storeRow(q.foStr, out.FoStr, r);
      storeRow(q.qN, out.qN, r);
      storeRow(q.qP, out.qP, r);
      storeRow(q.qL, out.qL, r);
      storeRow(q.yNO, out.YNO, r);
    }
    if (ynpq) {
      ynpqRow(yRow.data(), q.yNO.data(), ynpqOut.data(), t.fs);
      storeRow(ynpqOut, out.YNPQ, r);
    }
    if (absorptivity) {
      if (absorptivityZero) absRow.fill(0);
      else absorptivityRow(rowOf(in.red, r), rowOf(in.NIR, r), absRow.data(), fs);
      storeRow(absRow, out.absorptivity, r);
    }
    if (etr) {
      const uint16_t* aRow = in.A ? in.A->data() + r : absRow.data();
      if (etrZero) etrOut.fill(0);
      else etrRow(yRow.data(), aRow, etrOut.data(), etrFactor);
      storeRow(etrOut, out.ETR, r);
    }
    if (inhibition) {
      if (inhibitionZero) inhOut.fill(0);
      else inhibitionRow(yRow.data(), inhOut.data(), double(a), fs);
      storeRow(inhOut, out.inhibition, r);
    }
  }
}

}  // namespace zovo
