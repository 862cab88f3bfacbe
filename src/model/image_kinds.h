// The image kinds the camera object hands out, the frame classification and
// the camera enumerations shared by the instrument layer, the record set and
// the main window. (The controller, head, light and pulse kinds are in
// instrument/device_types.h.)
#pragma once

#include <cstdint>

namespace zovo {

/// The 22 image kinds of the camera object, in this order.
enum class Frametyp : uint8_t {
  diff,        ///< live fluorescence: high minus low accumulator, corrected
  Fo,          ///< stored Fo frame
  FoStr,       ///< stored F frame (Fo', Ft)
  Fm,          ///< stored Fm frame
  Fs,          ///< stored Fm' frame of the last saturation pulse
  FvFm,        ///< Fv/Fm image
  FYield,      ///< Y(II) image
  FyNPQ,       ///< Y(NPQ) image
  FyNO,        ///< Y(NO) image
  Absorb,      ///< absorptivity image
  PS,          ///< ETR image
  IR,          ///< NIR remission image
  NPQ,         ///< NPQ image
  Red,         ///< red remission image
  qN,          ///< qN image
  qP,          ///< qP image
  qL,          ///< qL image
  Inhibition,  ///< the Y(II) image
  back,        ///< low accumulator (frames without measuring light)
  pulse,       ///< high accumulator (frames with measuring light)
  Korr,        ///< image correction frame
  Sum,         ///< mean of the low and high accumulators
};
inline constexpr int kFrametypCount = 22;


/// Classification of one frame by the acquisition threads.
enum class hlFrame : uint8_t { noTyp, lowTyp, highTyp, eSP1, eSP2, eSP3, eSP4, eSP5, eSP6, eSP7 };

enum class TCameraTyp : uint8_t {
  Unknown, ibot, A302fs, D1, D1_neu, Dolphin, AVT033, Gras03S3M, Scout640_74fm, Marlin146,
  Pike032, Pike145, Stingray125, Manta033, Manta125, Manta145, Manta145NIR, Manta223,
  Manta235, Manta507, DX4_285, DX4_205, AD_130
};

enum class TCameraMode : uint8_t { None, Snap, diffSnap, Overlay, diffOverlay, monoOverlay };

enum class TFrameRes : uint8_t {
  Res_160_120, Res_320_240, Res_512_512, Res_640_480, Res_1280_960, Res_Manta507B
};

enum class TAcqMode : uint8_t { FreeRun, OneShot };

enum class TDataMode : uint8_t { Data8, Data10 };

}  // namespace zovo
