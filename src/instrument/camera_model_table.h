// The camera models: how a camera is recognised from its maximum gain and
// model name, and the constants in which the model classes differ.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "model/image_kinds.h"

namespace zovo {

/// The exposure window of a light pulse of P x 20 us.
enum class WindowRule : uint8_t {
  P,           ///< P
  PDiv3Plus1,  ///< P div 3 + 1
  D1New,       ///< 3 for P = 1, else (P - 2) div 3 + 3
  PPlusK,      ///< P + k
  Gras,        ///< round(2.5 P + 25)
  PDiv2Plus2,  ///< P div 2 + 2
  TwoPPlus10,  ///< 2 P + 10
};

/// Gain of gain step i (1..20): a table, or i (or 2 i) up to a limit.
enum class GainRule : uint8_t { Identity, D1, ICX, AVT033, Pike, Kappa, Gras, Linear, Double };

/// The class a camera model is built as (its behaviour; the constants come
/// from the model's row).
enum class CameraClass : uint8_t {
  NoCamera,      ///< TnoCamera
  Basler,        ///< TBaslerCamera
  D1,            ///< TAVT_D1Camera
  ICX,           ///< TICX_285_Camera
  Stingray,      ///< TAVT_Stingray125B and TAVT_Pike145B
  Manta125,      ///< TAVT_Manta125B and TJAI_AD130
  Manta145,      ///< TAVT_Manta145B
  Manta145NIR,   ///< TAVT_Manta145B_NIR
  Manta223,      ///< TAVT_Manta223B
  Manta507,      ///< TAVT_Manta507B
  Manta033,      ///< TAVT_Manta033B
  Kappa,         ///< TKappa_DX4_285
};

/// One camera model.
struct CameraModel {
  TCameraTyp typ;
  const char* className;
  const char* name;  ///< what Name shows
  CameraClass cls;
  WindowRule window;
  int windowK;  ///< k of P + k
  GainRule gain;
  int gainLimit;       ///< largest step of the Linear and Double rules
  int defaultBright;
  int irGain;          ///< default IR gain; -1: maximum gain x 3 div 6
  int frameDelay;
  int maxFramerate;
  int xOff, yOff;      ///< sensor offsets of the 640 x 480 window
  int binning2x2;      ///< partial-scan mode for binning
  bool byteSwap;
  int pulseDivisor;    ///< setPulseWidth_us: shutter = us div this

  int calcWindowWidth(int pulse20us) const;
  int gain20(int step) const;
  int defaultIRgain(int maxGain) const { return irGain >= 0 ? irGain : maxGain * 3 / 6; }
};

/// The row of a camera type (Unknown, ibot and Scout640_74fm: the
/// placeholder's row).
const CameraModel& cameraModel(TCameraTyp typ);
/// The constants of the generic probe camera (TDCAMCamera).
const CameraModel& genericCameraModel();

/// The display name of a type, as the generic probe shows it ("IBot",
/// "Scout scA640-74fm" included).
std::string cameraTypName(TCameraTyp typ);

/// Recognises a camera from its maximum gain (truncated) and model name;
/// `revision` is asked only for maximum gain 1023 (2014 or 2015). A camera
/// that is not there is Unknown.
TCameraTyp detectCameraTyp(bool present, int maxGain, const std::string& modelName,
                           const std::function<int()>& revision);

}  // namespace zovo
