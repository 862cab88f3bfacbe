// The camera object.
#include "instrument/camera.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "instrument/camera_pictures.h"
#include "instrument/device.h"
#include "instrument/image_display.h"
#include "instrument/param_images.h"
#include "instrument/tiff_files.h"
#include "platform/controller_protocol.h"
#include "platform/message_log.h"
#include "platform/named_sync.h"
#include "platform/numerics.h"

namespace zovo {

namespace {

// Upper bound on the pairs multi_snap_diffFrame averages; each pair is two acquired frames, so at
// most 200 frames go into one difference image.
constexpr int kMaxSnapPairs = 100;
// checkOverload reports an overload only when more than this many pixels of the high accumulator
// lie above its limit.
constexpr int kOverloadPixels = 3000;
constexpr int kKorrRadius = 5;  // 11 x 11 neighbourhood of the flat-field correction
// wait4Camera looks for a camera up to this many times, about a second apart (10 x 100 ms), so it
// gives up after roughly 31 seconds.
constexpr int kCameraWaitRounds = 31;
constexpr uint32_t kOneShotRegister = 1564;

// currentFrame waits for this named event on entry and sets it again on every way out; the static
// is created once, on the first call.
Event& currentFrameFree() {
  static std::shared_ptr<Event> e = namedEvent(kCurrentFrameFreeName, true, true);
  return *e;
}

// An accumulator element as a pixel value: pixel x 256 shifted back. A pixel
// below the black offset accumulates negative and shows as 0.
inline int64_t accumulatorPixel(int32_t a) { return a < 0 ? 0 : a >> 8; }

// The kinds the accumulators give.
bool fromAccumulators(Frametyp ft) {
  // These four kinds are computed in currentFrame from the thread's high and low accumulators;
  // every other kind is a stored frame (storedFrame) or FvFm.
  return ft == Frametyp::diff || ft == Frametyp::back || ft == Frametyp::pulse || ft == Frametyp::Sum;
}

// The types whose frames the camera turns by 180 degrees unless rotate is set.
bool turnedType(TCameraTyp t) {
  // The test depends on the order of TCameraTyp: both ranges are inclusive, so every enumerator
  // declared between the named ends counts as turned too.
  const int v = int(t);
  return (v >= int(TCameraTyp::D1) && v <= int(TCameraTyp::Marlin146)) ||
         (v >= int(TCameraTyp::Pike145) && v <= int(TCameraTyp::DX4_205));
}

}  // namespace

// The acquisition thread writes the accumulators under this shared named mutex; the readers in
// this file take it with an unbounded wait.
HolderMutex& frameMutex() {
  static std::shared_ptr<HolderMutex> m = namedMutex(kFrameMutexName);
  return *m;
}

// The buffers only ever grow, and they grow before the lock is taken, so no allocation happens
// while "FrameMutex" is held. A null accumulator clears its has-flag and leaves the old values in
// its buffer.
void AccumulatorCopy::take(const IntBildfeld* high, const IntBildfeld* low, size_t n) {
  n = std::min(n, kMaxPixelCount);
  if (high_.size() < n) high_.resize(n);
  if (low_.size() < n) low_.resize(n);
  TimedHolderGuard lock(frameMutex(), HolderMutex::kInfinite);
  n_ = n;
  hasHigh_ = high != nullptr;
  hasLow_ = low != nullptr;
  if (high) std::copy_n(high->data(), n, high_.data());
  if (low) std::copy_n(low->data(), n, low_.data());
}

// Sizes the buffers and marks both accumulators present without copying anything, so whatever the
// buffers held before counts as current.
void AccumulatorCopy::hold(size_t n) {
  n = std::min(n, kMaxPixelCount);
  if (high_.size() < n) high_.resize(n);
  if (low_.size() < n) low_.resize(n);
  n_ = n;
  hasHigh_ = true;
  hasLow_ = true;
}

// --- TPlinkCamera ---------------------------------------------------------------------

TPlinkCamera::TPlinkCamera(CameraEnv& env, TFrameRes resolution)
    : CameraResolution(resolution),
      env_(env),
      clock_(*env.clock),
      frameClock_(env.frameClock ? *env.frameClock : *env.clock) {}

// The thread is joined before any member goes away, so it never uses a camera that is being
// destroyed.
TPlinkCamera::~TPlinkCamera() { stopThread(); }

// Does nothing without a thread; otherwise it asks the thread to end, joins it and destroys it, so
// calling it twice is harmless.
void TPlinkCamera::stopThread() {
  if (!CameraThread) return;
  CameraThread->terminateAndWait();
  CameraThread.reset();
}

// The frame buffers must exist before clearAllFrames copies into them and before CameraInit.
// Decimation and damping are only set once the camera reports OK.
void TPlinkCamera::construct() {
  use12Bit = false;
  F_Faktor = 1.0;
  M10Bit = false;
  SatWarning = false;
  synclost = false;
  for (FrameBuffer* f : {&KorrFrame, &calcFostrFrame, &FoStrFrame, &FsFrame, &YieldFrame, &qLFrame, &yNPQFrame,
                         &yNOFrame, &IRFrame, &RedFrame, &ChlFrame, &PSFrame, &FoFrame, &FmFrame, &NPQFrame,
                         &qNFrame, &qPFrame})
    *f = newFrame();
  clearAllFrames();
  CameraInit(env_.serialNumber);
  if (OK()) {
    setDecimation(false);
    setDamping(0);
  }
}

// Does nothing at this level; TDCAMCamera defines its own multi_snap_Frame.
void TPlinkCamera::multi_snap_Frame(FrameBuffer&, TFrameRes, int) {}

// Does nothing at this level; TDCAMCamera defines its own multi_snap_diffFrame.
void TPlinkCamera::multi_snap_diffFrame(Frametyp, FrameBuffer&, int, TFrameRes) {}

// Does nothing at this level; TDCAMCamera defines its own setPulseWidth and setGain.
void TPlinkCamera::setPulseWidth(int32_t) {}
void TPlinkCamera::setGain(int32_t) {}

// Creates its own buffer the first time it has none. Here multi_snap_Frame leaves the frame empty,
// so data keeps its old contents. The call returns 0 in every case.
int TPlinkCamera::Acquire() {
  if (!data) {
    ownData_ = newFrame();
    data = ownData_.get();
  }
  FrameBuffer frame;
  multi_snap_Frame(frame, CameraResolution, 1);
  if (frame) copyFrame(frame.get(), data);
  return 0;
}

// 1280 x 960 gives 1228800 pixels; every other resolution counts as 640 x 480, which is 307200.
int TPlinkCamera::AnzPixel() const {
  return CameraResolution == TFrameRes::Res_1280_960 ? 1228800 : 307200;
}

// The old thread is always stopped first, so every call replaces the running thread. Mode None, a
// missing screen or a missing thread factory leave the camera with no thread at all.
void TPlinkCamera::run(TCameraMode Mode) {
  synclost = false;
  newSp = false;
  Fo_averaging = false;
  stopThread();
  if (!Screen || Mode == TCameraMode::None || !env_.threadFactory) return;
  CameraThread = env_.threadFactory(*this, Mode, *Screen);
  if (!CameraThread) return;
  // What the system refused, a thread or the memory for it, is noted and
  // goes to the caller; the log says it once, not at every start again.
  const auto refused = [this] {
    // The lambda is only called inside a catch block, so current_exception is the exception just
    // caught, and the bare throw passes it on unchanged to the caller.
    const std::string why = exceptionText(std::current_exception(), "unknown error");
    if (why != threadRefusal_) logNotice(LogCategory::Camera, std::string(kAcquisitionRefused) + ": " + why);
    threadRefusal_ = why;
    throw;
  };
  // Only refusals by the system (system_error, bad_alloc) are noted. Any other exception from
  // start passes through without being logged. A successful start forgets the last refusal, so a
  // later one is logged again.
  try {
    CameraThread->start();
    threadRefusal_.clear();
  } catch (const std::system_error&) {
    refused();
  } catch (const std::bad_alloc&) {
    refused();
  }
}

// FYield and Inhibition share YieldFrame. The accumulator kinds and any kind not listed give null.
Bildfeld* TPlinkCamera::storedFrame(Frametyp ft) const {
  switch (ft) {
    case Frametyp::Fo: return FoFrame.get();
    case Frametyp::FoStr: return FoStrFrame.get();
    case Frametyp::Fm: return FmFrame.get();
    case Frametyp::Fs: return FsFrame.get();
    case Frametyp::FYield:
    case Frametyp::Inhibition: return YieldFrame.get();
    case Frametyp::FyNPQ: return yNPQFrame.get();
    case Frametyp::FyNO: return yNOFrame.get();
    case Frametyp::Absorb: return ChlFrame.get();
    case Frametyp::PS: return PSFrame.get();
    case Frametyp::IR: return IRFrame.get();
    case Frametyp::NPQ: return NPQFrame.get();
    case Frametyp::Red: return RedFrame.get();
    case Frametyp::qN: return qNFrame.get();
    case Frametyp::qP: return qPFrame.get();
    case Frametyp::qL: return qLFrame.get();
    case Frametyp::Korr: return KorrFrame.get();
    default: return nullptr;
  }
}

void TPlinkCamera::recalcParameterImages() {
  // Y(II) and ETR; with a measured Fm also NPQ, Fo', the quenching images,
  // Y(NO) and Y(NPQ). All in one pass over the rows.
  RecordImageOutputs out{.YII = YieldFrame.get(), .ETR = PSFrame.get()};
  // Without a measured Fm the Fm-dependent outputs stay null, so calcRecordImages gets only Y(II)
  // and ETR to fill. PAR counts as 0 when there is no device.
  if (validFmFrame) {
    out.NPQ = NPQFrame.get();
    out.FoStr = calcFostrFrame.get();
    out.qN = qNFrame.get();
    out.qP = qPFrame.get();
    out.qL = qLFrame.get();
    out.YNO = yNOFrame.get();
    out.YNPQ = yNPQFrame.get();
  }
  calcRecordImages({.mask = FmFrame.get(), .Fo = FoFrame.get(), .Fm = FmFrame.get(), .F = FoStrFrame.get(),
                    .Fmp = FsFrame.get(), .A = ChlFrame.get(), .PAR = Owner ? double(Owner->PAR) : 0.0,
                    .psLimit = env_.PSLimit.load()},
                   out);
}

// The SetAgain guard sets the event again on every return path. With no thread, or with the plain
// overlay thread, the call returns 0 and leaves PCFrame untouched. A pending newSp recalculates
// the parameter images before any kind is read. The result is always 0.
int TPlinkCamera::currentFrame(Frametyp ft, FrameBuffer& PCFrame, int) {
  Event& free = currentFrameFree();
  free.wait();
  struct SetAgain {
    Event& e;
    ~SetAgain() { e.set(); }
  } setAgain{free};

  TVideoThread* t = CameraThread.get();
  if (!t || t->typ() == TThreadTyp::OverlayThread) return 0;
  if (!PCFrame) PCFrame = newFrame();
  if (newSp) {
    recalcParameterImages();
    newSp = false;
  }
  Bildfeld& out = *PCFrame;
  const size_t n = std::min(pixelCount(), kMaxPixelCount);

  // FvFm is computed from the stored Fm and Fo, with Fm as the mask, and not from the
  // accumulators.
  if (ft == Frametyp::FvFm) {
    calcYieldImage(FmFrame.get(), FoFrame.get(), FmFrame.get(), &out);
    return 0;
  }
  if (fromAccumulators(ft)) {
    // The thread waits at most 15 ms for the lock and drops its frame after
    // that: only the copy is made under it.
    std::lock_guard copyLock(accumulatorsMutex_);
    // accumulatorsMutex_ keeps the shared copy in accumulators_ whole while it is taken and turned
    // into the output image.
    accumulators_.take(t->highAccumulator(), t->lowAccumulator(), n);
    accumulatorImage(ft, accumulators_.high(), accumulators_.low(), n, out);
    return 0;
  }
  // A kind with no stored frame gives a null source, which is the form this file uses elsewhere to
  // clear a frame.
  copyFrame(storedFrame(ft), &out);
  return 0;
}

// Each element is pixel x 256; negative elements count as 0. For example, high 25600 and low 12800
// give h = 100 and l = 50. With F_Faktor 1 and correction 0, diff is 50; with correction 64 the
// factor is 1 + 64/64 = 2, giving 100.
void TPlinkCamera::accumulatorImage(Frametyp ft, const int32_t* high, const int32_t* low, size_t n,
                                    Bildfeld& out) const {
  const Bildfeld& korr = *KorrFrame;
  const double f = F_Faktor;
  for (size_t i = 0; i < n; ++i) {
    const int64_t h = high ? accumulatorPixel(high[i]) : 0;
    const int64_t l = low ? accumulatorPixel(low[i]) : 0;
    int64_t v = 0;
    switch (ft) {
      case Frametyp::diff: {
        const double d = double(h - l) * f * (korr[i] / 64.0 + 1);
        // A large factor on a large correction is kept at the 16-bit limit.
        v = std::isfinite(d) ? int64_t(std::nearbyint(std::clamp(d, 0.0, 65535.0))) : 0;
        break;
      }
      case Frametyp::back: v = l; break;
      case Frametyp::pulse: v = h; break;
      // Sum and any other kind not listed take the integer mean, which truncates: (3 + 4) / 2 = 3.
      default: v = (l + h) / 2; break;
    }
    out[i] = saturate16(v);
  }
}

// An unknown kind, a negative index or an index past kFrameElements all give 0, which looks the
// same as a pixel whose value is 0.
int TPlinkCamera::getPixel(Frametyp ft, int index) const {
  const Bildfeld* f = storedFrame(ft);
  if (!f || index < 0 || size_t(index) >= kFrameElements) return 0;
  return (*f)[size_t(index)];
}

// Takes the live difference image through currentFrame, allocating FoStrFrame if it has no frame
// yet.
void TPlinkCamera::storeFoStr() { currentFrame(Frametyp::diff, FoStrFrame); }

// Valid only when both accumulators were taken, some pixels were copied and the high quick sum is
// greater than the low one.
bool TPlinkCamera::validDiff(const AccumulatorCopy& taken) const {
  const size_t n = std::min({taken.size(), pixelCount(), kMaxPixelCount});
  if (!taken.high() || !taken.low() || n == 0) return false;
  return quickAccumulatorSum(taken.high(), n) > quickAccumulatorSum(taken.low(), n);
}

// On false, FoStrFrame is left as it was. On true it is cleared first, so pixels past n read 0.
bool TPlinkCamera::storeFoStr(const AccumulatorCopy& taken) {
  if (!validDiff(taken)) return false;
  const size_t n = std::min({taken.size(), pixelCount(), kMaxPixelCount});
  if (!FoStrFrame) FoStrFrame = newFrame();
  copyFrame(nullptr, FoStrFrame.get());
  accumulatorImage(Frametyp::diff, taken.high(), taken.low(), n, *FoStrFrame);
  return true;
}

// Fm is taken from the current Fs; validFmFrame lets recalcParameterImages fill the Fm-dependent
// images.
void TPlinkCamera::storeFm() {
  copyFrame(FsFrame.get(), FmFrame.get());
  validFmFrame = true;
}

// The parameter images are not recomputed here; newSp makes the next currentFrame recompute them.
void TPlinkCamera::calcSPfromFt() {
  copyFrame(FoStrFrame.get(), FsFrame.get());
  newSp = true;
}

// With keepFoFm the record goes back to its dark-adapted start: F and Fo' copy Fo, Fs copies Fm,
// and the yield is recomputed from these copies. validFmFrame is kept. Without keepFoFm every
// record frame is cleared and validFmFrame drops.
void TPlinkCamera::clearSpFrames(bool keepFoFm) {
  if (keepFoFm) {
    copyFrame(FoFrame.get(), FoStrFrame.get());
    copyFrame(FoFrame.get(), calcFostrFrame.get());
    copyFrame(FmFrame.get(), FsFrame.get());
    for (Bildfeld* f : {PSFrame.get(), NPQFrame.get(), qNFrame.get(), qPFrame.get()}) copyFrame(nullptr, f);
    calcYieldImage(FmFrame.get(), FoStrFrame.get(), FsFrame.get(), YieldFrame.get());
  } else {
    for (Bildfeld* f : {FoStrFrame.get(), calcFostrFrame.get(), FsFrame.get(), YieldFrame.get(), PSFrame.get(),
                        NPQFrame.get(), qNFrame.get(), qPFrame.get(), qLFrame.get(), yNPQFrame.get(), yNOFrame.get(),
                        FoFrame.get(), FmFrame.get()})
      copyFrame(nullptr, f);
    validFmFrame = false;
  }
}

// Also clears the correction and the Chl, IR and Red images; korrFrameChanged tells dependents the
// correction is now zero.
void TPlinkCamera::clearAllFrames() {
  clearSpFrames(false);
  for (Bildfeld* f : {KorrFrame.get(), ChlFrame.get(), IRFrame.get(), RedFrame.get()}) copyFrame(nullptr, f);
  korrFrameChanged();
}

// Dialogs are shown unless noDialog exists and returns true. The help text for a missing file is
// shown at most once per environment (korrHelpShown), and either failure resets the correction.
void TPlinkCamera::loadKorrFrame(const std::filesystem::path& fname) {
  std::error_code ec;
  const bool dialogs = !(env_.ui.noDialog && env_.ui.noDialog());
  if (!std::filesystem::is_regular_file(fname, ec)) {
    if (dialogs && !env_.korrHelpShown) {
      env_.korrHelpShown = true;
      if (env_.ui.beep) env_.ui.beep();
      if (env_.ui.commentDialog)
        env_.ui.commentDialog(
            "Image Correction",
            {"Image correction file " + fname.string() + " not found.",
             "Correction images have to be measured under identical optical conditions at which the",
             "actual experiments are done. ",
             "With every type of Measuring Head three different correction images can be stored:",
             "Type 1, Type 2 and Rodud or Zuze, Veda, VOSK V317 and RGB.",
             "For measuring Image Correction please proceed as follows:",
             "",
             "- set the optical conditions under which the actual measurements are going to be done ",
             "  (working distance, focusing position, see above)",
             "- select Type 1, Type 2 or Rodud/Zuze/Veda/VOSK V317/RGB (under Settings/Image",
             "  Correction)",
             "- in the case of RODUD-/ZUZE- and VEDA-versions place at least two layers of white",
             "  paper (e.g. folded DIN-A4) into sample plane; in the case of the RUVIK-",
             "  version the plastic fluorescence standard",
             "- put the image somewhat out of focus to avoid imaging fine structures of the white",
             "  paper tissue or dust etc. on the surface of the fluorescence standard",
             "- press the measure button (under Settings/Image Correction)",
             "The measured correction image will be saved until it is overwritten by a new",
             "measurement. The correction images will remain valid as long as the same optical",
             "parameters apply (LED Illumination Unit, working distance, focusing position, camera",
             "objective lens, microscope objective lens).",
             "For more detailed information, please refer to the manual"});
    }
    resetKorr();
    return;
  }
  // A correction is a 16-bit image of the working size; anything else would
  // scale every image by values that mean something else.
  bool taken = false;
  // An ETiffError from the loader counts as a refusal; any other exception passes to the caller.
  // resetKorr below also clears whatever a failed load left in KorrFrame.
  if (isGrey16Tiff(fname, kImageWidth, kImageHeight)) {
    try {
      loadGreyTiff16(fname, *KorrFrame);
      taken = true;
    } catch (const ETiffError&) {
    }
  }
  if (!taken) {
    if (dialogs && env_.ui.errorBox)
      env_.ui.errorBox("Image correction file " + fname.string() + " is not a 640 x 480 16-bit grey image.");
    resetKorr();
    return;
  }
  korrFrameChanged();
}

// A zero correction means the factor 1 + 0/64 = 1 for every pixel.
void TPlinkCamera::resetKorr() {
  copyFrame(nullptr, KorrFrame.get());
  korrFrameChanged();
}

// The input frame is normalized in place. Each element becomes 64 * m / p - 64, so the factor 1 +
// Korr/64 equals m / p and the brightest mean gets 0. For example, m = 4000 and p = 2000 give 64,
// which is a factor of 2. A mean of 0 gives 0.
void TPlinkCamera::setPictureKorr(Bildfeld* pInF) {
  if (!pInF) return;
  normalizeFrameToFullScale(pInF);
  // Mean of the 11 x 11 neighbourhood inside the image, from a summed-area table.
  constexpr int W = kImageWidth, H = kImageHeight;
  // The table has an extra zero row and column, so each entry is this row's running sum plus the
  // entry above it.
  std::vector<int64_t> sat(size_t(W + 1) * (H + 1), 0);
  for (int y = 0; y < H; ++y) {
    int64_t row = 0;
    for (int x = 0; x < W; ++x) {
      row += (*pInF)[size_t(x) + size_t(W) * y];
      sat[size_t(x + 1) + size_t(W + 1) * (y + 1)] = sat[size_t(x + 1) + size_t(W + 1) * y] + row;
    }
  }
  std::vector<int32_t> mean(size_t(W) * H);
  int32_t m = 0;
  for (int y = 0; y < H; ++y) {
    // Near the edges the window is clipped: at pixel (0,0) it covers x and y 0..5, 36 pixels, and
    // the sum is divided by that count; the integer division truncates.
    const int y0 = std::max(0, y - kKorrRadius), y1 = std::min(H, y + kKorrRadius + 1);
    for (int x = 0; x < W; ++x) {
      const int x0 = std::max(0, x - kKorrRadius), x1 = std::min(W, x + kKorrRadius + 1);
      const int64_t sum = sat[size_t(x1) + size_t(W + 1) * y1] - sat[size_t(x0) + size_t(W + 1) * y1] -
                          sat[size_t(x1) + size_t(W + 1) * y0] + sat[size_t(x0) + size_t(W + 1) * y0];
      const int32_t v = int32_t(sum / (int64_t(x1 - x0) * (y1 - y0)));
      mean[size_t(x) + size_t(W) * y] = v;
      m = std::max(m, v);
    }
  }
  const int32_t fs = fullScale();
  for (size_t i = 0; i < kImagePixels; ++i) {
    const int32_t p = mean[i];
    (*KorrFrame)[i] = p > 0 ? uint16_t(std::clamp<int64_t>(nearest64(64.0 * m / p - 64), 0, fs)) : 0;
  }
  korrFrameChanged();
}

// Rings are 2 pixels wide around the centre of the 640 x 480 image. For example, a ring at profile
// value 85 gives 255 * 64 / 85 - 64 = 128, a factor of 3. A corner lies at distance 400, ring 200,
// which is clamped to the last ring the profile has.
void TPlinkCamera::calcRadialKorr(Frametyp ft) {
  FrameBuffer image;
  currentFrame(ft, image);
  RadialProfile profile{};
  calcRadialProfile(image.get(), profile, kImageWidth, kImageHeight);
  // The profile is scaled so that its brightest ring is 255; the correction
  // brings every ring up to that ring (factor 1 + Korr/64), so the brightest
  // ring keeps factor 1.
  constexpr double kProfileTop = 255.0;
  const int32_t fs = fullScale();
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      const double d = std::sqrt(double((x - 320) * (x - 320) + (y - 240) * (y - 240)));
      const size_t r = std::min<size_t>(size_t(std::nearbyint(d / 2)), profile.size() - 1);
      const int64_t p = profile[r];
      const int64_t k = p > 0 ? nearest64(kProfileTop * 64 / double(p) - 64) : 0;
      (*KorrFrame)[size_t(x) + size_t(kImageWidth) * y] = uint16_t(std::clamp<int64_t>(k, 0, fs));
    }
  }
  korrFrameChanged();
}

// Levels outside 0..5 are ignored and the old level stays. Level 5 stands for 2^5 = 32 frame pairs
// in the pre-trigger keep.
void TPlinkCamera::setDamping(int level) {
  if (level < 0 || level > 5) return;
  damping_ = level;
}

// Without a thread there are no accumulators, and nothing happens.
void TPlinkCamera::resetFrames() {
  if (CameraThread) CameraThread->resetFrames();
}

// Off is a count on the full scale per volt. For example, with full scale 1023 an Off of 102 gives
// 99.7, which rounds to 100 mV. setOffsetmV(100) gives 102.3, which rounds to 102, and the result
// is clamped to the byte range 0..255.
int TPlinkCamera::getOffsetmV() const { return nearest(Off * 1000.0 / fullScale()); }

void TPlinkCamera::setOffsetmV(int mV) { Off = uint8_t(std::clamp(nearest(mV * double(fullScale()) / 1000), 0, 255)); }

// The accumulators are read under "FrameMutex", as currentFrame reads them:
// the acquisition thread writes them under it, one accumulation at a time.
bool TPlinkCamera::checkOverload() const {
  const TVideoThread* t = CameraThread.get();
  const IntBildfeld* high = t ? t->highAccumulator() : nullptr;
  if (!high) return false;
  // Display level 254 brought to pixel scale, then x 256 for the accumulator's scale. For example,
  // with shift 2: 1016 * 256 = 260096.
  const int64_t limit = int64_t(254 << displayShift()) * 256;
  int over = 0;
  {
    TimedHolderGuard lock(frameMutex(), HolderMutex::kInfinite);
    // The loop counts over the full image size, whatever resolution is set.
    for (size_t i = 0; i < kImagePixels; ++i) over += (*high)[i] > limit;
  }
  return over > kOverloadPixels;
}

// False without a thread or without either accumulator; otherwise the high quick sum must exceed
// the low one.
bool TPlinkCamera::validDiffFrame() const {
  const TVideoThread* t = CameraThread.get();
  if (!t || !t->highAccumulator() || !t->lowAccumulator()) return false;
  TimedHolderGuard lock(frameMutex(), HolderMutex::kInfinite);
  return quickAccumulatorSum(t->highAccumulator()) > quickAccumulatorSum(t->lowAccumulator());
}

// Keeps only the latest lost frame's details; lostFrames keeps counting. A lost sync sets
// synclost, which the next run clears.
void TPlinkCamera::FrameError(int caller, uint32_t FrameId, int Ncycle) {
  ++lostFrames;
  calledBy = caller;
  if (caller == kFrameErrorSyncLost) synclost = true;
  lastLost = FrameId;
  cycle = Ncycle;
  lastLostStatusPrev = 0;
  lastLostStatusNext = 0;
}

void TPlinkCamera::updateChl() { calcAbsorptivityImage(RedFrame.get(), IRFrame.get(), ChlFrame.get()); }

// Anz + 1 frames, clamped to 0..kSpFrameCount; for example, Anz 4 fills 5 slots. Without a thread
// the camera is started and stopped here, and a failed Acquire leaves its slot unchanged but still
// releases the buffer.
void TPlinkCamera::snap_multi_Frames(TFrameFeld& Frames, TFrameRes, int Anz) {
  const int n = std::clamp(Anz + 1, 0, kSpFrameCount);
  TVideoThread* t = CameraThread.get();
  if (!t) {
    if (startAcquisition() != 0) return;
    for (int i = 0; i < n; ++i) {
      if (Acquire() == 0) copyFrame(data, Frames[size_t(i)]);
      PostBuffer();
    }
    stopAcquisition();
    return;
  }
  // The snap thread flags each frame; a thread that stops delivering leaves
  // the rest as they are after about a second per frame.
  for (int i = 0; i < n; ++i) {
    new_Frame = false;
    // The wait is polled every millisecond on frameClock_, which is the ordinary clock when the
    // environment gives no frame clock.
    for (int wait = 0; wait < 1000 && !new_Frame; ++wait) frameClock_.sleepMs(1);
    if (new_Frame) copyFrame(data, Frames[size_t(i)]);
  }
}

// --- TDCAMCamera ------------------------------------------------------------------------

TDCAMCamera::TDCAMCamera(CameraEnv& env, TFrameRes resolution, const CameraModel* model)
    : TPlinkCamera232(env, resolution), model_(model ? *model : genericCameraModel()) {}

// The thread is stopped before the camera access is freed, so it no longer reads frames while
// CameraFree runs.
TDCAMCamera::~TDCAMCamera() {
  stopThread();
  CameraFree();
}

// Without an API in the environment access stays null, and every guarded TDCAMCamera method below
// then does nothing or returns its neutral value.
std::unique_ptr<TCameraAPI> TDCAMCamera::makeAccess() {
  if (!env_.api) return nullptr;
  return std::make_unique<TVimbaAPIstatic>(env_);
}

// access must exist before the base construct, which calls CameraInit through it. The camera type
// is detected afterwards, reading the gain only from a camera that is OK.
void TDCAMCamera::construct() {
  F_Error = 0;
  NrFrames = 0;
  FcanBinning = false;
  FfiltersMLstatus = false;
  Camera_OK = false;
  MLkorrektur = false;
  setResolution(CameraResolution);
  access = makeAccess();
  FG_Frame = prevFG_Frame = prepreFG_Frame = CameraFrame{};
  ModelName.clear();
  rotate = mirror = false;
  TPlinkCamera232::construct();
  Ctyp = detectCameraTyp(OK(), OK() ? getMaxGain() : 0, ModelName, [this] { return getRevision(); });
  // A picture that is missing stays empty; one that is refused too, said
  // once in the run.
  for (auto [name, picture] : {std::pair{"Ft.bmp", &FtBild}, {"Fs.bmp", &FsBild}}) {
    const std::filesystem::path file = env_.programFolder / name;
    std::string refusal;
    // A loaded picture, or a refusal with no text, goes on to the next name; only a refusal with
    // text is reported.
    if (loadGreyPicture(file, *picture, &refusal) || refusal.empty()) continue;
    const std::string text = "Picture " + file.string() + " not read: " + refusal;
    // insert().second is only true for a text not yet in the set, so each refusal is logged once
    // per environment.
    if (env_.pictureRefusalsSaid.insert(text).second) logNotice(LogCategory::Camera, text);
  }
  ShadingBild = FsBild;
}

void TDCAMCamera::setResolution(TFrameRes r) {
  CameraResolution = r;
  Fwidth = uint32_t(width());
  Fheight = uint32_t(height());
  setFrameFormat(width(), height());
}

// setFramerate restarts the thread in Snap mode, so a successful init also starts a snap thread
// when a screen and a thread factory exist.
void TDCAMCamera::CameraInit(std::string& SN) {
  AcqMode = TAcqMode::FreeRun;
  Camera_OK = access && access->init(ModelName, SN);
  if (Camera_OK) {
    access->getFormat7_CSR();
    setVGA8();
    setFramerate(ModelName == "Dolphin F145b" || ModelName == "DX4-285FW" ? 3 : 4);
    frameClock_.sleepMs(100);
  }
}

void TDCAMCamera::CameraFree() {
  if (access) access->CameraFree();
}

// Does not acquire: the frame is cleared and FtBild is copied into its top-left corner, clipped to
// the image size.
void TDCAMCamera::multi_snap_Frame(FrameBuffer& PCFrame, TFrameRes, int) {
  if (!PCFrame) PCFrame = newFrame();
  copyFrame(nullptr, PCFrame.get());
  const int w = std::min(FtBild.width(), kImageWidth), h = std::min(FtBild.height(), kImageHeight);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) (*PCFrame)[size_t(x) + size_t(kImageWidth) * y] = FtBild.pixel(x, y);
}

// Frames go alternately into a and b. A failed Acquire adds nothing, but the sums are still
// divided by Anz. For example, with Anz 2 and a pixel summing 400 lit and 200 dark, diff is 2 *
// 200 / 2 = 200 and Sum is 600 / 2 / 2 = 150.
void TDCAMCamera::multi_snap_diffFrame(Frametyp ft, FrameBuffer& PCFrame, int Anz, TFrameRes) {
  Anz = std::min(Anz, kMaxSnapPairs);
  if (Anz < 1 || startAcquisition() != 0) return;
  const size_t n = std::min(pixelCount(), kMaxPixelCount);
  std::vector<int64_t> a(n, 0), b(n, 0);
  for (int k = 0; k < Anz; ++k) {
    for (std::vector<int64_t>* sum : {&a, &b}) {
      if (Acquire() == 0 && data)
        for (size_t i = 0; i < n; ++i) (*sum)[i] += (*data)[i];
      PostBuffer();
    }
  }
  stopAcquisition();
  // The lit sum is the brighter one in the first column.
  int64_t colA = 0, colB = 0;
  // Stepping by the width visits indices 0, w, 2w and so on, which is the first column only.
  for (size_t i = 0; i < n; i += size_t(width())) {
    colA += a[i];
    colB += b[i];
  }
  const std::vector<int64_t>& lit = colA >= colB ? a : b;
  const std::vector<int64_t>& dark = colA >= colB ? b : a;
  if (!PCFrame) PCFrame = newFrame();
  const int64_t fs = fullScale();
  for (size_t i = 0; i < n; ++i) {
    int64_t v = 0;
    switch (ft) {
      case Frametyp::diff: v = 2 * (lit[i] - dark[i]); break;
      case Frametyp::back: v = dark[i]; break;
      case Frametyp::pulse: v = lit[i]; break;
      case Frametyp::Sum: v = (lit[i] + dark[i]) / 2; break;
      default: v = 0; break;
    }
    (*PCFrame)[i] = uint16_t(std::clamp<int64_t>(v / Anz, 0, fs));
  }
}

void TDCAMCamera::triggerOneShot() { WriteQuadlet(kOneShotRegister, 0x80000000); }

// The thread is stopped while the rate changes and then restarted in Snap mode, whatever mode ran
// before.
void TDCAMCamera::setFramerate(int code) {
  run(TCameraMode::None);
  if (access) access->SetFrameRate(code);
  run(TCameraMode::Snap);
}

void TDCAMCamera::setPulseWidth(int32_t width) {
  if (access) access->SetShutter(width);
}

// Integer division: with a divisor of 20, 1000 us gives a width of 50.
void TDCAMCamera::setPulseWidth_us(int us) { setPulseWidth(us / model_.pulseDivisor); }

void TDCAMCamera::setGain(int32_t gain) {
  if (access) access->SetGain(gain);
}

void TDCAMCamera::setBright(int b) {
  if (access) access->SetBrightness(b);
}

int32_t TDCAMCamera::getGain() { return access ? access->getGain() : 0; }
int TDCAMCamera::getGamma() { return access ? access->getGamma() : 0; }
void TDCAMCamera::setGamma(int g) {
  if (access) access->setGamma(g);
}
int TDCAMCamera::getMaxGamma() { return access ? access->getMaxGamma() : 0; }
int TDCAMCamera::getMaxGain() { return access ? access->getMaxGain() : 0; }
int TDCAMCamera::getMaxPulseWidth() { return access ? access->getMaxPulseWidth() : 0; }

// Callers treat any nonzero result as failure; without access the result is 1.
int TDCAMCamera::startAcquisition() { return access ? access->startAcquisition() : 1; }

// The stop token reaches the access only for the length of this start: the Reset guard clears it
// on return or on an exception.
int TDCAMCamera::startAcquisitionFor(std::stop_token stop) {
  if (!access) return startAcquisition();
  access->setStartStop(std::move(stop));
  struct Reset {
    TCameraAPI& a;
    ~Reset() { a.setStartStop({}); }
  } reset{*access};
  // The model's start (a resumed free-running camera starts nothing).
  return startAcquisition();
}
// Unlike endAcquisition, this does not release the held frames first.
int TDCAMCamera::stopAcquisition() { return access ? access->endAcquisition() : 0; }

int TDCAMCamera::endAcquisition() {
  postallBuffers();
  return access ? access->endAcquisition() : 0;
}

int TDCAMCamera::AnzPixel() const { return access ? access->AnzPixel() : 0; }

int TDCAMCamera::Error() const { return F_Error - int(access ? access->error() : 0); }

// The mode is ignored; the format set is the same as setVGA8's.
void TDCAMCamera::setDataMode(TDataMode) {
  if (access) access->SetFixedVideoFormat(0, 5);
}

void TDCAMCamera::setVGA8() {
  if (access) access->SetFixedVideoFormat(0, 5);
}

// ColorMode 5 switches use12Bit on, which makes adjustImage shift by 4 instead of 6.
void TDCAMCamera::setPartialScan(const PSINFO& info) {
  use12Bit = info.ColorMode == 5;
  if (access) access->setPartialScan(info);
}

uint32_t TDCAMCamera::getFrame(CameraFrame& frame, int timeout) {
  if (!access) return vedozed_flags::kCameraHandleInvalid;
  return M10Bit ? access->getFrame16(frame, timeout) : access->getFrame(frame, timeout);
}

void TDCAMCamera::getVimbaErrors(int32_t& vimbaError, uint32_t& apiError) {
  vimbaError = 0;
  apiError = 0;
  if (access) access->getVimbaErrors(vimbaError, apiError);
}

// Words are byte-swapped where needed, then shifted down to 12 bits (shift 4) or 10 bits (shift
// 6). For example, 0x1234 swapped is 0x3412, which shifted by 4 gives 0x341. The top value is 4095
// or 1023.
void TDCAMCamera::adjustImage(Bildfeld* frame) {
  if (!frame) return;
  const size_t n = std::min(pixelCount(), kMaxPixelCount);
  const bool swap = needsByteSwap();
  const int shift = use12Bit ? 4 : 6;
  // An 8-bit transfer arrives widened (byte b as the word b << 2), not in
  // the camera's 16-bit form: the swap moves its high byte to where the
  // shift drops it, and a bright pixel would come out dark. It is beyond
  // what the frame can show: full scale.
  const auto* vimba = dynamic_cast<const TVimbaAPIstatic*>(access.get());
  const bool widened = swap && vimba && vimba->mono8;
  const auto top = uint16_t(0xFFFF >> shift);
  for (size_t i = 0; i < n; ++i) {
    uint16_t v = (*frame)[i];
    // A widened byte b is b << 2, so the high byte is nonzero once b reaches 64.
    const bool beyond = widened && (v >> 8) != 0;
    if (swap) v = uint16_t((v << 8) | (v >> 8));
    (*frame)[i] = beyond ? top : uint16_t(v >> shift);
  }
}

int32_t TDCAMCamera::frameFullScale() const {
  // The turned types' 12-bit data keep all twelve bits (adjustImage).
  return turnedType(Ctyp) && M10Bit && use12Bit ? 4095 : fullScale();
}

// The frame history moves back one place before the new frame is read. A good frame whose id is
// not the last id + 1 is reported: after 41, a frame with id 44 gives FrameError with 42 expected
// and 44 as the cycle. A failed frame still updates the id, the pointers and NrFrames, so
// PostBuffer will release it.
int TDCAMCamera::Acquire() {
  prepreFG_Frame = prevFG_Frame;
  prevFG_Frame = FG_Frame;
  const bool good = getFrame(FG_Frame, 1000) == 0;
  const uint32_t id = FG_Frame.FrameId;
  frameId_ = id;
  if (good && lastFrameId_ && id != *lastFrameId_ + 1) {
    FrameError(kFrameErrorIdGap, *lastFrameId_ + 1, int(id));
  } else {
    cycle = 0;
  }
  lastFrameId_ = id;
  // data16 is only replaced in 10-bit mode.
  data16 = M10Bit ? FG_Frame.pData : data16;
  data = FG_Frame.pData;
  ++NrFrames;
  if (!good) return 1;
  // In one-shot mode the next frame is triggered before this one is corrected.
  if (AcqMode == TAcqMode::OneShot) triggerOneShot();
  correctFrame();
  return 0;
}

void TDCAMCamera::correctFrame() {
  Bildfeld* cur = FG_Frame.pData;
  if (!cur) return;
  // Orientation and depth (one reading of the orientation a frame).
  const bool rotated = rotate, mirrored = mirror;
  // Turned types are rotated by default. Mirror alone flips the rows, and rotate with mirror
  // mirrors them. Rotate alone leaves the frame as it came, because rotating cancels the camera's
  // turn.
  if (turnedType(Ctyp)) {
    if (M10Bit) adjustImage(data16);
    if (!rotated && !mirrored)
      rotateFrame180(cur);
    else if (mirrored && !rotated)
      flipFrameRows(cur);
    else if (rotated && mirrored)
      mirrorFrameRows(cur);
  } else if (rotated) {
    rotateFrame180(cur);
  }

  Bildfeld* prev = prevFG_Frame.pData;
  const size_t n = std::min(pixelCount(), kMaxPixelCount);
  // The first frame with measuring light after one without: scale its
  // difference to the previous frame by the compensation of the light state.
  if (MLkorrektur && prev && (FG_Frame.ML_Pulse & 1) && !(prevFG_Frame.ML_Pulse & 1)) {
    double ref = Owner ? Owner->ML_AL_compensation() : 1.0;
    if ((prevFG_Frame.Flags & ctrl::status::kPhase) && Owner) ref *= Owner->ML_SP_compensation();
    if (ref > 0 && ref != 1) {
      for (size_t i = 0; i < n; ++i) {
        const double v = (*prev)[i] + std::nearbyint(ref * (double((*cur)[i]) - (*prev)[i]));
        (*cur)[i] = uint16_t(std::clamp(v, 0.0, 65535.0));
      }
    }
  }
  // ML_Pulse below 2 gives deltaSum 1. Otherwise it is the relative change of the check value
  // against the previous frame.
  if (FG_Frame.ML_Pulse < 2) {
    deltaSum = 1.0;
  } else {
    const double c = frameCheckValue(cur);
    deltaSum = (c - double(frameCheckValue(prev))) / c;
  }
}

// The frame's own flag is used where the device reports the measuring light on IN2; otherwise the
// last status byte decides.
bool TDCAMCamera::ML_Pulse() const {
  if (Owner && Owner->MLonIN2()) return (FG_Frame.ML_Pulse & 1) != 0;
  return (lastStatusByte & ctrl::status::kMeasuringLight) != 0;
}

// With more than two frames held, the two older ones are released (3 becomes 1). Otherwise the
// current one is released.
void TDCAMCamera::PostBuffer() {
  if (!access) return;
  if (NrFrames > 2) {
    access->releaseFrame(prepreFG_Frame);
    access->releaseFrame(prevFG_Frame);
    NrFrames -= 2;
  } else if (NrFrames > 0) {
    access->releaseFrame(FG_Frame);
    --NrFrames;
  }
}

// All three held frames are released and the count drops to 0, whatever it was.
void TDCAMCamera::postallBuffers() {
  if (access)
    for (CameraFrame* f : {&FG_Frame, &prevFG_Frame, &prepreFG_Frame}) access->releaseFrame(*f);
  NrFrames = 0;
}

bool TDCAMCamera::hasSio() {
  // The inquiry is read once, then cached; only an answer of 7 counts as having a serial port.
  if (!sio_) sio_ = ReadQuad(VedozedSerialPort::kSioInquiry) == 7;
  return *sio_;
}

void TDCAMCamera::sendCh(uint8_t b) {
  if (access) access->sendCh(b);
}

void TDCAMCamera::send2Ch(uint8_t b1, uint8_t b2) {
  if (access) access->send2Ch(b1, b2);
}

std::optional<uint8_t> TDCAMCamera::getRxChar() { return access ? access->getRxChar() : std::nullopt; }

uint32_t TDCAMCamera::getRxBytes() { return access ? access->getRxBytes() : 0; }

void TDCAMCamera::clearSerin() {
  if (access) access->clearSerin();
}

void TDCAMCamera::setTrigger(bool on) {
  if (access) access->setTrigger(on);
}

void TDCAMCamera::setTriggerDelay(double d) {
  if (access) access->SetTriggerDelay(d);
}

// Only a Vimba access gets the extraction flag; FfiltersMLstatus follows the request in every
// case.
void TDCAMCamera::setStatusbyteExtraction(bool on) {
  if (auto* vimba = dynamic_cast<TVimbaAPIstatic*>(access.get())) vimba->start_with_Statusbyte_extraction = on;
  FfiltersMLstatus = on;
}

bool TDCAMCamera::isopen() { return access && access->Camera_isopen(); }

// One register value means 2015; any other value, including the 0 that ReadQuad gives without
// access, means 2014.
int TDCAMCamera::getRevision() { return ReadQuad(kRevisionRegister) == 0x0201200E ? 2015 : 2014; }

void TDCAMCamera::setDCAMFormat(int format, int mode, int rateOrColor) {
  if (access) access->setDCAMFormat(format, mode, rateOrColor);
}

// Gives 0 without access, or when getRegister leaves the value unset.
uint32_t TDCAMCamera::ReadQuad(uint32_t address) {
  uint32_t v = 0;
  if (access) access->getRegister(address, v);
  return v;
}

void TDCAMCamera::WriteQuad(uint32_t address, uint32_t value) {
  if (access) access->setRegister(address, value);
}

void TDCAMCamera::clearVideoBuffer() {
  if (access) access->clearVideoBuffer();
}

// Returns the round (1..31) in which a camera was found, or 0 when none came.
int TDCAMCamera::wait4Camera() {
  for (int round = 1; round <= kCameraWaitRounds; ++round) {
    if (cameraCount(env_.api) > 0) return round;
    // About a second, with the user interface kept alive.
    for (int i = 0; i < 10; ++i) {
      processPendingMessages(env_.ui.processMessages);
      clock_.sleepMs(100);
    }
  }
  return 0;
}

// --- TnoCamera -----------------------------------------------------------------------------

TnoCamera::TnoCamera(CameraEnv& env, TFrameRes resolution) : TDCAMCamera(env, resolution, &cameraModel(TCameraTyp::Unknown)) {}

// The full construct runs, detection included, and the type is then forced to Unknown regardless
// of what was detected.
void TnoCamera::construct() {
  TDCAMCamera::construct();
  Ctyp = TCameraTyp::Unknown;
}

}  // namespace zovo
