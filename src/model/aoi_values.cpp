// The values of one AOI in one record: which it has, and their formulas.
#include "model/aoi_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/date_hex.h"
#include "platform/numerics.h"

namespace zovo {

namespace {

// A value that is not there.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Signal units per frame-mean unit: 8 at display shift 0, 4 at 1, 2 at 2.
double signalScale() { return 8.0 / double(1 << displayShift()); }

// A mean as the AOI signal holds it: to half a count.
double asHeld(double mean) { return signalToMean(meanToSignal(mean)); }

}  // namespace

// The mean is scaled by signalScale, passed through nearest and offset by 2048 into a 12-bit raw
// count, which raw12ToValue turns into a signal value.
double meanToSignal(double m) { return raw12ToValue(nearest(signalScale() * m) + 2048); }

// True while the offset raw count stays at or below 4095. At display shift 0, a mean of 255 gives
// 2040 + 2048 = 4088 and holds, while 256 gives 4096 and does not.
bool signalHolds(double m) { return nearest(signalScale() * m) + 2048 <= 4095; }

double signalToMean(double x) {
  // A value that is not there stays so.
  if (std::isnan(x)) return x;
  // Divides the raw count by the same scale that meanToSignal multiplies by.
  return valueToRaw12(x) / signalScale();
}

// Gives a full phrase for each gap. AoiGap::None, and any value outside the enum, gives an empty
// view.
std::string_view aoiGapReason(AoiGap gap) {
  switch (gap) {
    case AoiGap::None: break;
    case AoiGap::OutsidePicture: return "it has no pixel in the picture";
    case AoiGap::MaskedOut: return "its mask leaves no pixel";
    case AoiGap::Saturated: return "its Fm' is saturated";
    case AoiGap::NoFmAboveFo: return "it has no Fm above its Fo";
    case AoiGap::FmPrimeNotAboveF: return "its Fm' is not above its F";
    case AoiGap::FoZero: return "its Fo is 0";
    case AoiGap::NoReferenceYield: return "the reference AOI of the inhibition has no Y(II) above 0";
  }
  return {};
}

// Gives a short table label for each gap. AoiGap::None gives an empty view, as in aoiGapReason.
std::string_view aoiGapLabel(AoiGap gap) {
  switch (gap) {
    case AoiGap::None: break;
    case AoiGap::OutsidePicture: return "no pixel";
    case AoiGap::MaskedOut: return "mask empty";
    case AoiGap::Saturated: return "Fm' saturated";
    case AoiGap::NoFmAboveFo: return "Fm not above Fo";
    case AoiGap::FmPrimeNotAboveF: return "Fm' not above F";
    case AoiGap::FoZero: return "Fo 0";
    case AoiGap::NoReferenceYield: return "no ref. Y(II)";
  }
  return {};
}

// ---- Which values an AOI has ------------------------------------------------

PixelVerdict judgePixels(const PixelFacts& p, const ImageThresholds& t) {
  // When the mask leaves pixels, the mean is used. The AOI still counts as saturated if Fm'
  // clipped, or if F or Fm' would not fit the 12-bit signal.
  if (p.maskLeavesPixels) {
    if (p.fmPrimeClipped || !signalHolds(p.Fms) || !signalHolds(p.F)) return {AoiGap::Saturated, AoiSource::Mean};
    return {AoiGap::None, AoiSource::Mean};
  }
  if (!p.inPicture) return {AoiGap::OutsidePicture, AoiSource::None};
  if (p.fmPrimeClipped) return {AoiGap::Saturated, AoiSource::Whole};
  // The set's first record: its F is the Fo and its Fm' the Fm.
  if (p.firstRecordWithFm && p.Fms > t.t5 && p.Fms - p.F <= t.t1) return {AoiGap::NoFmAboveFo, AoiSource::Whole};
  // An Fm' below its F leaves the yield, and so the mask, nothing.
  const double F = asHeld(p.F), Fms = asHeld(p.Fms);
  // The values are compared as the signal holds them, so this verdict agrees with the check
  // aoiValues makes on held levels.
  if (Fms > t.t5 && F - Fms > t.t1 && signalHolds(p.F) && signalHolds(p.Fms))
    return {AoiGap::FmPrimeNotAboveF, AoiSource::Whole};
  return {AoiGap::MaskedOut, AoiSource::None};
}

// Only a clean result becomes NoFmAboveFo. The test !(fm > fo) also catches a NaN fm or fo.
AoiGap withDarkPair(AoiGap gap, bool quenching, double fo, double fm) {
  if (gap == AoiGap::None && quenching && fm != 0 && !(fm > fo)) return AoiGap::NoFmAboveFo;
  return gap;
}

// Every value starts out absent (NaN). aoiValues fills only those its gap allows.
AoiValues::AoiValues()
    : Abs(kNoValue),
      Yield(kNoValue),
      PS(kNoValue),
      calcFoStr(kNoValue),
      NPQ(kNoValue),
      qN(kNoValue),
      qP(kNoValue),
      qL(kNoValue),
      Y_NO(kNoValue),
      Y_NPQ(kNoValue) {}

// Works in stages, and each gap stops at the first value that needs what is missing. An AOI
// outside the picture or masked out gets nothing, and a saturated one gets only Abs.
AoiValues aoiValues(const AoiInputs& in, const ImageThresholds& t) {
  AoiValues v;
  v.gap = in.gap;
  if (in.gap == AoiGap::OutsidePicture || in.gap == AoiGap::MaskedOut) return v;
  v.Abs = absorptivity(in.red, in.nir);
  if (in.gap == AoiGap::Saturated) return v;  // F alone: nothing that needs Fm'

  const Levels& l = in.levels;
  if (l.Fms > t.t5 && l.F - l.Fms > t.t1) {
    if (v.gap == AoiGap::None) v.gap = AoiGap::FmPrimeNotAboveF;
    return v;
  }
  // With no Fm above Fo and Fm at or below t12, the yield is not formed. Otherwise the yield and
  // PS are formed, but no quenching values.
  if (v.gap == AoiGap::NoFmAboveFo && l.Fm <= t.t12) return v;
  v.Yield = yieldII(l, t);
  v.PS = photosynthesisRate(in.par, v.Yield, v.Abs, in.psLimit);
  if (v.gap == AoiGap::NoFmAboveFo) return v;

  const double foP = foPrime(l);
  v.calcFoStr = foP / double(t.fs);
  // Without quenching, fixed values stand in for the quenching values: all of the absorbed light
  // goes to Y_NO.
  if (!in.quenching) {
    v.NPQ = v.qN = v.qP = v.qL = 0.0;
    v.Y_NO = 1.0;
    v.Y_NPQ = 0.0;
    return v;
  }
  v.NPQ = npqQuarter(l, t);
  v.qN = qN(l, foP, t);
  v.qP = qP(l, foP, t);
  // With F and Fo' both non-positive, qL is left absent and the gap becomes FoZero.
  if (l.F <= 0 && !(foP > 0)) {
    if (v.gap == AoiGap::None) v.gap = AoiGap::FoZero;
  } else {
    v.qL = qL(l, v.qP, foP);
  }
  // yNO divides by Fo unless Fm or Fm' is below its threshold, in which case it returns 1 early.
  // Only the dividing case needs Fo above 0.
  if (!(l.Fm <= t.t12 || l.Fms <= t.t5) && !(l.Fo > 0)) {
    if (v.gap == AoiGap::None) v.gap = AoiGap::FoZero;
    return v;
  }
  v.Y_NO = yNO(l, v.NPQ, v.qL, t);
  v.Y_NPQ = yNPQ(v.Yield, v.Y_NO);
  return v;
}

// A yield of 0.45 against a reference of 0.6 gives (0.6 - 0.45) / 0.6 = 0.25. A reference that is
// not listed gives 0.
Inhibition inhibitionOf(double yield, bool refListed, double yref) {
  if (std::isnan(yield)) return {kNoValue, AoiGap::None};
  if (!refListed) return {0.0, AoiGap::None};
  if (!(yref > 0)) return {kNoValue, AoiGap::NoReferenceYield};
  return {inhibition(yref, yield), AoiGap::None};
}

// ---- The formulas -------------------------------------------------------------

double fvFm(double fo, double fm, const ImageThresholds& t) {
  // fo 400 and fm 2000 give 0.8. The thresholds are compared in frame-mean units via signalToMean.
  if (signalToMean(fm) <= t.t12 || fm == 0 || signalToMean(fm - fo) <= t.t1) return 0.0;
  return (fm - fo) / fm;
}

double yieldII(const Levels& l, const ImageThresholds& t) {
  // A zero Fm skips the Fm test. Fm' 1600 and F 400 give 0.75.
  if ((l.Fm != 0 && l.Fm <= t.t12) || l.Fms <= t.t5 || l.Fms - l.F <= t.t1) return 0.0;
  return (l.Fms - l.F) / l.Fms;
}

// red 30 and nir 100 give 0.7. nir must exceed both red and 15.
double absorptivity(double red, double nir) { return red > 0 && nir > red && nir > 15 ? 1 - red / nir : 0.0; }

// PAR 500, yield 0.6 and Abs 0.8 give 120, before the cap at limit.
double photosynthesisRate(int32_t par, double yield, double abs, double limit) {
  const double ps = abs > 0 ? par * yield * abs / 2 : 0.0;
  return ps > limit ? limit : ps;
}

double electronTransportRate(int32_t par, double yield, double abs, double factor) {
  return par * yield * (abs > 0 ? 0.5 * abs : factor);
}

// Gives NPQ/4, rounded in counts of fs. With fs 1000, Fm 2000 and Fm' 1000, this is 250 / 1000 =
// 0.25. yNO multiplies it back by 4.
double npqQuarter(const Levels& l, const ImageThresholds& t) {
  const double N = t.fs;
  double L;
  if (l.Fms <= t.t5)
    L = l.Fm <= t.t25 ? 0.0 : N;
  else
    L = l.Fm - l.Fms <= t.t2 ? 0.0 : nearest((l.Fm - l.Fms) / l.Fms * N / 4);
  return L / N;
}

double foPrime(const Levels& l) {
  // Fo 400, Fm 2000 and Fm' 1000 give d = 0.8 + 0.4 = 1.2, so Fo' = 333.3. A zero level or d <= 0
  // leaves Fo.
  const double d = l.Fm != 0 && l.Fms != 0 ? (l.Fm - l.Fo) / l.Fm + l.Fo / l.Fms : 0.0;
  return d > 0 ? l.Fo / d : l.Fo;
}

double qN(const Levels& l, double foP, const ImageThresholds& t) {
  const double N = t.fs;
  // (Fm - Fm') / (Fm - Fo') is rounded in counts of fs and clamped to 0..1.
  if (l.Fm <= t.t12 || l.Fms <= t.t5 || l.Fms - foP <= t.t2) return 0.0;
  const double L = l.Fm - foP <= 0 || l.Fm - l.Fms <= t.t2 ? 0.0 : nearest((l.Fm - l.Fms) / (l.Fm - foP) * N);
  return std::clamp(L, 0.0, N) / N;
}

double qP(const Levels& l, double foP, const ImageThresholds& t) {
  const double N = t.fs;
  if (l.Fm <= t.t12) return 0.0;
  double L;
  // When Fm' is within t2 of Fo', the result is 1 only if the record repeats the dark pair exactly
  // and Fm is above t25.
  if (l.Fms - foP <= t.t2) {
    const bool same = l.Fm == l.Fms && l.Fo == l.F;
    L = same && l.Fm > t.t25 ? N : 0.0;
  } else {
    L = l.Fms - l.F <= t.t2 ? 0.0 : nearest((l.Fms - l.F) / (l.Fms - foP) * N);
  }
  return std::min(L, N) / N;
}

double qL(const Levels& l, double qp, double foP) {
  if (l.F <= 0) return 0.0;
  // An Fo' at or above F leaves qP unscaled.
  return foP >= l.F ? qp : qp * foP / l.F;
}

double yNO(const Levels& l, double npq4, double ql, const ImageThresholds& t) {
  if (l.Fm <= t.t12 || l.Fms <= t.t5) return 1.0;
  // The result is 1/(NPQ + 1 + (Fm/Fo - 1)·qL), capped at 1.
  const double s = 4 * npq4 + 1 + (l.Fm / l.Fo - 1) * ql;
  return std::min(s > 0 ? 1 / s : 0.0, 1.0);
}

// Whatever the yield and Y_NO leave over, never below 0.
double yNPQ(double yield, double yno) { return std::max(0.0, 1 - yield - yno); }

double inhibition(double yref, double yield) { return (yref - yield) / yref; }

}  // namespace zovo
