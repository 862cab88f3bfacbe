// The values of one AOI in one record of the imaging set, in two parts: the
// decision which values the AOI has (and, where it lacks some, why), and the
// formulas that make them; and the AOI signal the set holds its means in.
// Every level is on the frame-mean scale (full scale N), as the thresholds
// are; what the set holds as signal values it turns back with signalToMean
// before it asks here. Pure functions.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/frames.h"

namespace zovo {

/// An AOI mean as the signal of a 12-bit converter with 2048 as zero and
/// 10/4096 per count: raw12ToValue(nearest(k m) + 2048) with k = 8 shifted
/// right by the display shift (2 at full scale 1023).
double meanToSignal(double m);
/// The way back: valueToRaw12(x) / k, in frame-mean units.
double signalToMean(double x);
/// Whether meanToSignal holds the mean: the converter's counts above its
/// zero end at 2047 (1023.5 at full scale 1023); a mean beyond, which frames
/// of a camera's 12-bit values give, would wrap round to a small signal.
bool signalHolds(double m);

/// Why an AOI of a record lacks values. A value that is not there is a NaN
/// in the record's arrays: the report and the table files leave its cell
/// empty, the charts leave a gap, and nothing of it is written to a record
/// file (the records' values are computed anew from their frames).
enum class AoiGap : uint8_t {
  None,            ///< every value
  OutsidePicture,  ///< the AOI has no pixel in the picture: no value at all
  MaskedOut,       ///< its mask leaves no pixel: no value at all
  /// Every Fm' pixel of the AOI (of its mask) is saturated, or its Fm' or F
  /// mean lies beyond the top of the AOI signal (frames of 12-bit values
  /// above full scale): F stays (unless it is beyond that top), Fm' and
  /// everything made from it have no value. Where the mask leaves no pixel
  /// for that reason (every pixel of the AOI saturated, all of it leaf), F
  /// is the mean over the AOI's own pixels.
  Saturated,
  /// The set's Fm of the AOI is missing or not above its Fo: no NPQ, Fo',
  /// qN, qP, qL, Y(NO) or Y(NPQ); no Y(II) either where the dark-adapted
  /// check of Y(II) stands on that Fm (an Fm not above t12), nor in the
  /// set's first record when that record's Fm' lies below its F. (An Fm of
  /// 0, a set without its Fo, Fm measurement, keeps the fixed values of a
  /// set without Fm frame.) In the masked evaluation the first record's
  /// mask then leaves no pixel (its Fm', the set's Fm, is not above its F):
  /// F and Fm' are the means over the AOI's own pixels, as over the whole AOI.
  NoFmAboveFo,
  /// The record's Fm' (above t5) lies below its F by more than the noise
  /// threshold t1: F and Fm' stay, Y(II) and everything made from Fm' have
  /// no value. In the masked evaluation the yield mask then leaves no pixel:
  /// F and Fm' are the means over the AOI's own pixels.
  FmPrimeNotAboveF,
  /// The set's Fo of the AOI is 0: no Y(NO) or Y(NPQ) (the Kramer term is 0
  /// times infinity there), nor a qL where F is 0 as well (the set's first
  /// record, whose F is the Fo: Fo' / F is 0 over 0).
  FoZero,
  /// The reference AOI of the inhibition has no Y(II) above 0 in the
  /// record: no inhibition (a quotient over 0).
  NoReferenceYield,
};
/// The reason in words ("its Fm' is saturated"); empty for None.
std::string_view aoiGapReason(AoiGap gap);
/// The reason in a few words for a label on the picture ("Fm' saturated");
/// empty for None.
std::string_view aoiGapLabel(AoiGap gap);

// ---- Which values an AOI has ------------------------------------------------

/// What an AOI's pixels show in a record, before anything is made of them.
struct PixelFacts {
  bool inPicture = true;         ///< the AOI has a pixel in the picture
  bool maskLeavesPixels = true;  ///< its mask leaves one (without a mask: inPicture)
  /// Every Fm' pixel of the pixels looked at lies at t254 or above: those
  /// of the mask, or the AOI's own where the mask leaves none.
  bool fmPrimeClipped = false;
  /// The F and Fm' means over those pixels.
  double F = 0, Fms = 0;
  /// The set's first record (its F the Fo, its Fm' the Fm) in a set with an
  /// Fm frame.
  bool firstRecordWithFm = false;
};

/// The pixels an AOI's F and Fm' are taken over.
enum class AoiSource : uint8_t {
  Mean,   ///< those its means walk: its mask's when it has one
  Whole,  ///< its own, where its mask leaves none for a reason the values show
  None,   ///< none: no value at all
};

struct PixelVerdict {
  AoiGap gap;
  AoiSource source;
};

/// What the pixels allow. A mean of no pixel is no measurement, an Fm' of
/// clipped pixels none either (the parameter images leave such pixels out
/// alike), nor a mean beyond the AOI signal (F's too: it is saturated as
/// well). A mask that leaves no pixel is told by its cause, seen over the
/// AOI's own pixels (their means as the AOI signal holds them): every Fm'
/// pixel clipped (all leaf, no background saturates); in the set's first
/// record an Fm' above t5 within t1 of F (an Fm not above Fo); an Fm' above
/// t5 below F by more than t1. Then F and Fm' are taken over the whole AOI;
/// for any other cause the AOI has no value (MaskedOut).
PixelVerdict judgePixels(const PixelFacts& p, const ImageThresholds& t);

/// `gap`, or NoFmAboveFo where nothing else is missing and the set's
/// dark-adapted pair (signal values) stands on no ground: a set with an Fm
/// frame, whose Fm of the AOI is without value or not above its Fo. An Fm
/// of 0 is a set without its Fo, Fm measurement, evaluated as one without
/// Fm frame.
AoiGap withDarkPair(AoiGap gap, bool quenching, double fo, double fm);

/// The fluorescence levels of an AOI: the set's dark-adapted Fo and Fm (Fm
/// 0: not measured; NaN: no value) and the record's F and Fm'.
struct Levels {
  double Fo = 0, Fm = 0, F = 0, Fms = 0;
};

/// Everything an AOI's values are made of.
struct AoiInputs {
  /// What the pixels and the dark-adapted pair left (judgePixels,
  /// withDarkPair).
  AoiGap gap = AoiGap::None;
  Levels levels;
  double red = 0, nir = 0;  ///< the remission means (0 without their frames)
  int32_t par = 0;
  bool quenching = false;  ///< the set has an Fm frame
  double psLimit = 50.0;
};

/// An AOI's values as the record holds them (NaN: no value) and why some
/// are missing.
struct AoiValues {
  AoiGap gap = AoiGap::None;
  double Abs, Yield, PS, calcFoStr, NPQ, qN, qP, qL, Y_NO, Y_NPQ;
  AoiValues();
};

/// The values the AOI has, made by the formulas below:
/// - no pixel (OutsidePicture, MaskedOut): none;
/// - Saturated: the absorptivity alone;
/// - an Fm' above t5 below F by more than t1: the absorptivity alone
///   (FmPrimeNotAboveF): a yield of 0 there would look measured; an Fm'
///   within the noise of F (dead tissue) is a yield of 0, and a dark one
///   (not above t5) the fully quenched leaf;
/// - NoFmAboveFo: Y(II) and PS besides, unless the set's Fm is not above
///   t12 (the yield's dark-adapted check would stand on it);
/// - without an Fm frame the quenching values are fixed (NPQ, qN, qP, qL 0,
///   Y(NO) 1, Y(NPQ) 0), Fo' is made;
/// - no qL where F and Fo' are both 0 (0 over 0), no Y(NO) and Y(NPQ) where
///   Fo is 0 and Fm, Fm' pass Y(NO)'s guards (0 times infinity): FoZero.
AoiValues aoiValues(const AoiInputs& in, const ImageThresholds& t);

/// An AOI's inhibition and why it has none.
struct Inhibition {
  double value;
  AoiGap gap;  ///< None or NoReferenceYield
};
/// Inhibition of an AOI of Y(II) `yield` against the reference AOI's `yref`:
/// none for an AOI without Y(II), nor while the reference has no Y(II)
/// above 0 (a quotient over 0: NoReferenceYield). A reference outside the
/// AOI list (refListed false) gives 0.
Inhibition inhibitionOf(double yield, bool refListed, double yref);

// ---- The formulas -------------------------------------------------------------
// Each gives its parameter as the record holds it, with the guards of the
// parameter images (a pixel too dark there gives 0).

/// Fv/Fm of the dark-adapted pair from the header's signal values: (Fm -
/// Fo) / Fm; 0 where Fm is 0 or not above t12, or above Fo by no more than
/// t1.
double fvFm(double fo, double fm, const ImageThresholds& t);
/// Y(II), Genty: (Fm' - F) / Fm'; 0 where Fm' is not above t5 or above F by
/// no more than t1, or where the set's Fm (one that is not 0) is not above
/// t12. An Fm without value (NaN) is not tested, as no Fm.
double yieldII(const Levels& l, const ImageThresholds& t);
/// Absorptivity from the red and NIR remission: 1 - red / NIR where red is
/// above 0, NIR above red and above 15; else 0.
double absorptivity(double red, double nir);
/// PS: PAR x Y(II) x absorptivity / 2 (0 without absorptivity), at most
/// `limit`.
double photosynthesisRate(int32_t par, double yield, double abs, double limit);
/// ETR: PAR x Y(II) x (0.5 x absorptivity when measured, else `factor`).
double electronTransportRate(int32_t par, double yield, double abs, double factor);
/// NPQ / 4, Bilger and Bjorkman, in steps of 1/N: nearest((Fm - Fm') / Fm'
/// x N / 4) / N; 0 where Fm' is not below Fm by more than t2. A dark Fm'
/// (not above t5) gives 1, or 0 where Fm is not above t25.
double npqQuarter(const Levels& l, const ImageThresholds& t);
/// Fo', Oxborough and Baker: Fo / ((Fm - Fo) / Fm + Fo / Fm'); Fo itself
/// where Fm or Fm' is 0 or the divisor not above 0.
double foPrime(const Levels& l);
/// qN with the guards of the qN image, in steps of 1/N: (Fm - Fm') / (Fm -
/// Fo'); 0 where Fm is not above t12, Fm' not above t5 or not above Fo' by
/// more than t2, or Fm' not below Fm by more than t2.
double qN(const Levels& l, double foP, const ImageThresholds& t);
/// qP, in steps of 1/N, at most 1: (Fm' - F) / (Fm' - Fo'); 0 where Fm is
/// not above t12 or Fm' not above F by more than t2. Where Fm' is not above
/// Fo' by more than t2: 1 for the dark-adapted pair itself (Fm' = Fm, F =
/// Fo, Fm above t25), else 0.
double qP(const Levels& l, double foP, const ImageThresholds& t);
/// qL, Kramer et al.: qP x Fo' / F, qP itself where Fo' is not below F, 0
/// where F is not above 0.
double qL(const Levels& l, double qp, double foP);
/// Y(NO), Kramer et al.: 1 / (NPQ + 1 + qL (Fm / Fo - 1)) with NPQ = 4 x
/// `npq4`, at most 1 (0 where the sum is not above 0); 1 where Fm is not
/// above t12 or Fm' not above t5. Fo above 0 (else no value, aoiValues).
double yNO(const Levels& l, double npq4, double ql, const ImageThresholds& t);
/// Y(NPQ): 1 - Y(II) - Y(NO), at least 0.
double yNPQ(double yield, double yno);
/// Inhibition: (Yref - Y) / Yref.
double inhibition(double yref, double yield);

}  // namespace zovo
