// Per-pixel parameter images of chlorophyll fluorescence over the 640 x 480
// working image. Every image is a 16-bit frame in which full scale FS stands
// for 1 (NPQ: for 4); t_k below is the image threshold k (FS + 1) div 256.
// Frames are passed by pointer; a null input frame reads as all zero unless
// a routine says otherwise, and a null output is left alone. Any thread, as
// long as no other thread writes the frames involved.
#pragma once

#include "model/frames.h"
#include "model/yield_image.h"

namespace zovo {

/// NPQ after Bilger and Bjorkman, (Fm - Fm') / Fm', as NPQ x FS / 4, rounded
/// and limited to 65535. Where Fm' > t5: 0 unless Fm - Fm' > t2; where
/// Fm' <= t5: FS when Fm > t25, else 0. All zero when Fm or Fm' is null.
void calcNPQImage(const Bildfeld* Fm, const Bildfeld* Fmp, Bildfeld* dst);

/// The frames calcQuenchingImages reads ...
struct QuenchingInputs {
  const Bildfeld* Fo = nullptr;   ///< dark-adapted
  const Bildfeld* Fm = nullptr;   ///< dark-adapted
  const Bildfeld* F = nullptr;    ///< before the pulse
  const Bildfeld* Fmp = nullptr;  ///< Fm' of the pulse
  const Bildfeld* NPQ = nullptr;  ///< of calcNPQImage
};
/// ... and the images it writes.
struct QuenchingOutputs {
  Bildfeld* FoStr = nullptr;  ///< Fo'
  Bildfeld* qN = nullptr;
  Bildfeld* qP = nullptr;
  Bildfeld* qL = nullptr;
  Bildfeld* YNO = nullptr;
};

/// Fo' after Oxborough and Baker, qN, qP, qL and Y(NO) after Kramer et al.
/// (2004) from Fo, Fm (dark-adapted), F and Fm' (after a pulse) and the NPQ
/// image of calcNPQImage:
///   Fo' = Fo / (Fv/Fm + Fo/Fm')   (Fo where that is not below FS or not defined)
///   qN = 1 - (Fm' - Fo')/(Fm - Fo),  qP = (Fm' - F)/(Fm' - Fo'),
///   qL = qP Fo'/F (qP where Fo' >= F),  Y(NO) = 1 / (NPQ + 1 + qL (Fm/Fo - 1)),
/// each scaled by FS, rounded and limited to FS, with the darkness tests of
/// each parameter (Fm > t12, Fm' > t5, differences above t2); Y(NO) is FS
/// where Fm or Fm' is too dark. qP is FS where Fm' - Fo' <= t2 only when Fm
/// and Fm' are the same frame and Fm > t25. When Fo or Fm is null the five
/// outputs are cleared.
void calcQuenchingImages(const QuenchingInputs& in, const QuenchingOutputs& out);

/// Y(NPQ) = max(0, FS - Y(II) - Y(NO)).
void calcYNPQImage(const Bildfeld* Y, const Bildfeld* YNO, Bildfeld* dst);

/// Absorptivity 1 - red/NIR x FS where red != 0, red < NIR and NIR > 15,
/// else 0; all zero when either frame is null or the red frame is empty.
void calcAbsorptivityImage(const Bildfeld* red, const Bildfeld* NIR, Bildfeld* dst);

/// ETR image: ETR = Y(II) x absorptivity x PAR / 2, stored as
/// ETR x FS / psLimit, i.e. round(Y/2 x A x PAR / psLimit / FS) per pixel
/// where both Y and A are non-zero, limited to 0..65535. A psLimit of 0 or
/// less gives an all-zero image; a PAR that is NaN or infinite raises
/// ERangeError.
void calcETRImage(double PAR, const Bildfeld* Y, const Bildfeld* A, Bildfeld* dst, double psLimit);

/// Inhibition against a reference yield: a := round(FS x Yref); per pixel
/// round((a - Y) / a x FS) where a > 0 and Y < a, else 0; all zero when src
/// is null or a is 0. ERangeError when FS x Yref cannot be an integer.
void calcInhibitionImage(const Bildfeld* src, Bildfeld* dst, double Yref);

/// The frames of one record's parameter images ...
struct RecordImageInputs {
  const Bildfeld* mask = nullptr;  ///< of both yield images (the record's Fm)
  const Bildfeld* Fo = nullptr;    ///< dark-adapted
  const Bildfeld* Fm = nullptr;    ///< dark-adapted
  const Bildfeld* F = nullptr;     ///< before the pulse
  const Bildfeld* Fmp = nullptr;   ///< Fm' of the pulse
  const Bildfeld* red = nullptr;   ///< remission frames of the absorptivity ...
  const Bildfeld* NIR = nullptr;
  const Bildfeld* A = nullptr;     ///< ... or an absorptivity image already made
  double PAR = 0;                  ///< of the ETR image
  double psLimit = 0;
  double Yref = 0;  ///< reference yield of the inhibition image
};
/// ... and the images made of them; a null one is neither made (unless
/// another needs it) nor stored. None may be one of the inputs.
struct RecordImageOutputs {
  Bildfeld* FvFm = nullptr;
  Bildfeld* YII = nullptr;
  Bildfeld* NPQ = nullptr;
  Bildfeld* FoStr = nullptr;  ///< Fo'
  Bildfeld* qN = nullptr;
  Bildfeld* qP = nullptr;
  Bildfeld* qL = nullptr;
  Bildfeld* YNO = nullptr;
  Bildfeld* YNPQ = nullptr;
  Bildfeld* absorptivity = nullptr;
  Bildfeld* ETR = nullptr;
  Bildfeld* inhibition = nullptr;
};

/// All the parameter images of a record in one pass over the rows (in bands
/// of rows on recordImagesThreads() threads), every
/// pixel as the routines above give it one image at a time:
///   FvFm = calcYieldImage(mask, Fo, Fm),  YII = calcYieldImage(mask, F, Fm'),
///   NPQ = calcNPQImage(Fm, Fm'),  calcQuenchingImages(Fo, Fm, F, Fm', NPQ),
///   YNPQ = calcYNPQImage(YII, YNO),  absorptivity = calcAbsorptivityImage(red, NIR),
///   ETR = calcETRImage(PAR, YII, A or absorptivity, psLimit),
///   inhibition = calcInhibitionImage(YII, Yref),
/// where an image that another one reads is made whether it is stored or
/// not. ERangeError (nothing written) for a PAR that is NaN or infinite and,
/// with an inhibition image, a reference yield that makes no whole number.
/// std::invalid_argument (nothing written) when an output is also an input.
void calcRecordImages(const RecordImageInputs& in, const RecordImageOutputs& out);

/// The builds of calcRecordImages' per-pixel loop, one per instruction set;
/// calcRecordImages runs the best one the processor has. Every build gives
/// the same pixels.
enum class RecordImagesBuild { Portable, AVX2, AVX512 };
/// Whether this processor (and this program's build) runs `build`.
bool runsRecordImagesBuild(RecordImagesBuild build);
/// calcRecordImages with the given build of the loop on `threads` threads
/// (bands of rows; 1 is the calling thread alone, at most 4), for comparing
/// the builds; std::invalid_argument when the processor does not run it.
/// Every build and every number of threads gives the same pixels.
void calcRecordImagesWith(RecordImagesBuild build, const RecordImageInputs& in, const RecordImageOutputs& out,
                          unsigned threads = 1);
/// The threads calcRecordImages works on: the processor's cores, at most 4.
unsigned recordImagesThreads();

}  // namespace zovo
