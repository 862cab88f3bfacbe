// The camera-model classes.
#include "instrument/camera_models.h"

namespace zovo {

namespace {

// The pause between repeated gain writes on the ICX cameras and after a Kappa gain write, taken on
// the frame clock.
constexpr int kGainRepeatMs = 25;

}  // namespace

// --- free-running cameras ---------------------------------------------------------

void TfreerunCamera::CameraInit(std::string& SN) {
  // suspended is cleared after the base initialization so the first startAcquisition does a real
  // start instead of a resume.
  TDCAMCamera::CameraInit(SN);
  suspended = false;
}

// After stopAcquisition the camera's stream is never stopped, so a resume only drops the frames
// that piled up meanwhile and answers 0. Otherwise the stream is started, and without an access
// object the start counts as failed with 1, which is kept in F_Error.
int TfreerunCamera::startAcquisition() {
  if (suspended) {
    if (access) access->DiscardFrames();
    suspended = false;
    return 0;
  }
  const int r = access ? access->startDMAacquisition() : 1;
  F_Error = r;
  return r;
}

// Only marks the pause; frames keep arriving until the next start discards them.
int TfreerunCamera::stopAcquisition() {
  suspended = true;
  return 0;
}

// Clears suspended so that a start after the end is a real start and not a resume.
int TfreerunCamera::endAcquisition() {
  const int r = TDCAMCamera::endAcquisition();
  suspended = false;
  return r;
}

// M10Bit is stored even when the camera is not ready. Format 0 picks mode 6 for 10-bit data and 5
// otherwise, keeping the current frame-rate code; format 7 keeps the current partial scan and
// changes only its colour mode (5 for 12-bit data). Other formats change only the flag.
void TAVT_D1Camera::setDataMode(TDataMode mode) {
  M10Bit = mode == TDataMode::Data10;
  if (!OK() || !access) return;
  if (access->dcamFormat() == 0) {
    access->setDCAMFormat(0, M10Bit ? 6 : 5, access->frameRateCode());
  } else if (access->dcamFormat() == 7) {
    PSINFO info = access->APIpsinfo;
    info.ColorMode = M10Bit ? 5 : 0;
    setPartialScan(info);
  }
}

// --- ICX-285 cameras ----------------------------------------------------------------

void TICX_285_Camera::construct() {
  KorrFrameAll = newFrame();
  TAVT_D1Camera::construct();
  FcanBinning = true;
}

void TICX_285_Camera::CameraInit(std::string& SN) {
  TfreerunCamera::CameraInit(SN);
  // Initialization ends in binning with offsets 0, 0 at frame-rate code 3; subclasses that follow
  // override both.
  setBinning(0, 0, true);
  setFramerate(3);
}

void TICX_285_Camera::setBinning(int X, int Y, bool aktiv) {
  // Switches to format 7, keeping the current mode, before the partial scan is written.
  if (access) access->setDCAMFormat(7, access->dcamMode(), 0);
  Binning = aktiv;
  BinningX = X;
  BinningY = Y;
  PSINFO info;
  if (aktiv) {
    // Binned: the model's binning mode, the offset from binnedOffset and a 640 x 480 window.
    // Unbinned: the model's sensor offsets and the full width and height.
    info.Mode = uint8_t(Binning2x2());
    binnedOffset(info.XPos, info.YPos);
    info.XSize = 640;
    info.YSize = 480;
  } else {
    info.Mode = 0;
    info.XPos = x_off();
    info.YPos = y_off();
    info.XSize = width();
    info.YSize = height();
  }
  info.ColorMode = M10Bit ? 5 : 0;
  setPartialScan(info);
  // The correction frame is rebuilt after every window change, so it always matches the current
  // binning and offsets.
  rebuildKorr();
}

// The same gain is written three times with 25 ms between writes, 50 ms of waiting in all.
void TICX_285_Camera::setGain(int32_t gain) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0) frameClock_.sleepMs(kGainRepeatMs);
    TDCAMCamera::setGain(gain);
  }
}

// In format 7 the window is reset to binning at offset 0, 0 whatever the binning was before, so
// that the colour mode follows M10Bit.
void TICX_285_Camera::setDataMode(TDataMode mode) {
  M10Bit = mode == TDataMode::Data10;
  if (!OK() || !access) return;
  if (access->dcamFormat() == 0)
    access->setDCAMFormat(0, M10Bit ? 6 : 5, access->frameRateCode());
  else if (access->dcamFormat() == 7)
    setBinning(0, 0, true);
}

// Every other field stays at its default: mode 0, position 0, 0 and colour mode 0 (8-bit data).
void TICX_285_Camera::setVGA8() {
  PSINFO info;
  info.XSize = 640;
  info.YSize = 480;
  setPartialScan(info);
}

void TICX_285_Camera::korrFrameChanged() {
  if (!KorrFrameAll || !KorrFrame) return;
  copyFrame(KorrFrame.get(), KorrFrameAll.get());
  rebuildKorr();
}

void TICX_285_Camera::rebuildKorr() {
  // Rebuilt from the full-sensor frame each time, so repeated binning changes
  // never compound.
  if (!KorrFrameAll || !KorrFrame) return;
  if (Binning) {
    copyFrame(KorrFrameAll.get(), KorrFrame.get());
    return;
  }
  // Unbinned, each pixel of the full-sensor frame covers 2 x 2 output pixels. Example: BinningX =
  // 10, x = 5, y = 3 read source column 12 and row BinningY + 1; sources past the edge are clamped
  // to the last column or row.
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      const int sx = std::clamp(BinningX + x / 2, 0, kImageWidth - 1);
      const int sy = std::clamp(BinningY + y / 2, 0, kImageHeight - 1);
      (*KorrFrame)[size_t(x) + size_t(kImageWidth) * y] = (*KorrFrameAll)[size_t(sx) + size_t(kImageWidth) * sy];
    }
  }
}

// The ICX initialization already binned at frame-rate code 3; this sets binning again and moves
// the rate to code 4.
void TAVT_Stingray125B::CameraInit(std::string& SN) {
  TICX_285_Camera::CameraInit(SN);
  setBinning(0, 0, true);
  setFramerate(4);
}

void TAVT_Manta125B::CameraInit(std::string& SN) {
  TAVT_Stingray125B::CameraInit(SN);
  if (access) access->setPacketsize(1500);
}

void TAVT_Manta145B::CameraInit(std::string& SN) {
  TICX_285_Camera::CameraInit(SN);
  setBinning(0, 0, true);
  setFramerate(4);
  if (access) access->setPacketsize(1500);
}

void TAVT_Manta145B_NIR::CameraInit(std::string& SN) {
  TAVT_Manta145B::CameraInit(SN);
  if (access) access->setNIRmode(1);
}

// The Manta145 initialization left binning on; this model ends unbinned on the full window at
// frame-rate code 4.
void TAVT_Manta223B::CameraInit(std::string& SN) {
  TAVT_Manta145B::CameraInit(SN);
  setBinning(0, 0, false);
  setFramerate(4);
  if (access) access->setPacketsize(1500);
}

void TAVT_Manta507B::CameraInit(std::string& SN) {
  TAVT_Manta145B::CameraInit(SN);
  if (access) access->setMaxPacketSize();
}

// --- Manta 033 -------------------------------------------------------------------------

namespace {

// The Manta 033's window on its sensor: 640 x 480 at (8, 6), with 12-bit data
// (colour mode 5) or 8-bit data.
PSINFO manta033Window(bool twelveBit) {
  PSINFO info;
  info.XPos = 8;
  info.YPos = 6;
  info.XSize = 640;
  info.YSize = 480;
  info.ColorMode = twelveBit ? 5 : 0;
  return info;
}

}  // namespace

// The larger packet size (8228) is used only when the GigE layer reports a maximum above 8227,
// else 1500; an access object that is not GigE gets no packet-size call.
void TAVT_Manta033B::CameraInit(std::string& SN) {
  TfreerunCamera::CameraInit(SN);
  setPartialScan(manta033Window(M10Bit));
  setFramerate(4);
  if (auto* gige = dynamic_cast<TGigE_API*>(access.get()))
    gige->setPacketsize(gige->maxPacketsize > 8227 ? 8228 : 1500);
}

// M10Bit is stored even when the camera is not ready, so a later window is built with it.
void TAVT_Manta033B::setDataMode(TDataMode mode) {
  M10Bit = mode == TDataMode::Data10;
  // The camera's pixel format goes with its window: the 16-bit mode set
  // after CameraInit would otherwise read the 8-bit data CameraInit asked
  // for as 16-bit data, 64 levels of the camera's 4096 in steps of 16.
  if (OK() && access) setPartialScan(manta033Window(M10Bit));
}

// The same window with 8-bit data (colour mode 0).
void TAVT_Manta033B::setVGA8() { setPartialScan(manta033Window(false)); }

// --- Kappa ---------------------------------------------------------------------------------

void TKappa_DX4_285::CameraInit(std::string& SN) {
  // If the first start answers 0, the acquisition is stopped and started once more; in either case
  // the initialization ends with a stop.
  TICX_285_Camera::CameraInit(SN);
  if (startAcquisition() == 0) {
    stopAcquisition();
    startAcquisition();
  }
  stopAcquisition();
}

void TKappa_DX4_285::setGain(int32_t gain) {
  // Written once, followed by a single 25 ms pause instead of the ICX's three writes.
  TDCAMCamera::setGain(gain);
  frameClock_.sleepMs(kGainRepeatMs);
}

// Every partial-scan change is followed by a packet size of 1992 bytes.
void TKappa_DX4_285::setPartialScan(const PSINFO& info) {
  TDCAMCamera::setPartialScan(info);
  if (access) access->setPacketsize(1992);
}

// Swaps the two bytes of every word of the image, so 0x1234 becomes 0x3412; nothing changes when
// the model asks for no byte swap or the frame is null.
void TKappa_DX4_285::adjustImage(Bildfeld* frame) {
  if (!frame || !needsByteSwap()) return;
  for (size_t i = 0; i < kImagePixels; ++i) {
    const uint16_t v = (*frame)[i];
    (*frame)[i] = uint16_t((v << 8) | (v >> 8));
  }
}

// --- factory ---------------------------------------------------------------------------------

std::unique_ptr<TDCAMCamera> createCamera(CameraEnv& env, TCameraTyp typ) {
  // The class comes from the type's row; only the Manta 507 gets its own resolution, and the
  // no-camera class is built without a model row.
  const CameraModel& m = cameraModel(typ);
  const TFrameRes res = typ == TCameraTyp::Manta507 ? TFrameRes::Res_Manta507B : TFrameRes::Res_640_480;
  switch (m.cls) {
    case CameraClass::NoCamera: return makeCamera<TnoCamera>(env, TFrameRes::Res_640_480);
    case CameraClass::Basler: return makeCamera<TBaslerCamera>(env, res, &m);
    case CameraClass::D1: return makeCamera<TAVT_D1Camera>(env, res, &m);
    case CameraClass::ICX: return makeCamera<TICX_285_Camera>(env, res, &m);
    case CameraClass::Stingray: return makeCamera<TAVT_Stingray125B>(env, res, &m);
    case CameraClass::Manta125: return makeCamera<TAVT_Manta125B>(env, res, &m);
    case CameraClass::Manta145: return makeCamera<TAVT_Manta145B>(env, res, &m);
    case CameraClass::Manta145NIR: return makeCamera<TAVT_Manta145B_NIR>(env, res, &m);
    case CameraClass::Manta223: return makeCamera<TAVT_Manta223B>(env, res, &m);
    case CameraClass::Manta507: return makeCamera<TAVT_Manta507B>(env, res, &m);
    case CameraClass::Manta033: return makeCamera<TAVT_Manta033B>(env, res, &m);
    case CameraClass::Kappa: return makeCamera<TKappa_DX4_285>(env, res, &m);
  }
  // Reached only for a class value outside the listed enumerators: such a camera is built as the
  // no-camera class.
  return makeCamera<TnoCamera>(env, TFrameRes::Res_640_480);
}

}  // namespace zovo
