// The camera-access layer.
#include "instrument/camera_api.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/message_log.h"
#include "platform/named_sync.h"
#include "platform/numerics.h"

namespace zovo {

using namespace vedozed_flags;

namespace {

constexpr const char* kVimbaMutexName = "VimbaMutex";
constexpr uint32_t kFrameBufferCount = 50;
constexpr int kFramePolls = 101;          // 1 ms apart
// The library's status worker publishes one frame at a time, and the next
// only after this one was released: a fetch that asks again every 5 ms takes
// at most 200 frames a second, no more than the camera's top rate, so a
// thread that fell behind (a pulse's controller talk, a loaded machine)
// never caught up and the camera lost frames. Asked every millisecond, the
// same half a second of tries takes them several times as fast.
constexpr int kInvalidFrameRetries = 50;  // 1 ms apart
constexpr int kReleaseRetries = 1000;     // lent frames given back before giving up
constexpr int kFirstFrameRounds = 1001;   // 5 ms apart
constexpr uint8_t kBinningMode = 10;
constexpr uint32_t kBinnedSumLimit = 64000;

HolderMutex& vimbaMutex() {
  static std::shared_ptr<HolderMutex> m = namedMutex(kVimbaMutexName);
  return *m;
}

// The low byte of a failed result, 1 when that byte is 0 (a failure must not
// read as success).
int failureCode(uint32_t r) { return (r & 0xFF) != 0 ? int(r & 0xFF) : 1; }

uint16_t swap16(uint32_t v) { return static_cast<uint16_t>(((v & 0xFF) << 8) | ((v >> 8) & 0xFF)); }

// The camera's 16-bit form of a 12-bit pixel: shifted left by 4, bytes swapped.
uint16_t storedForm(uint32_t pixel12) { return swap16(pixel12 << 4); }
uint32_t pixelOf(uint16_t stored) { return swap16(stored) >> 4; }

}  // namespace

// --- pixel helpers -------------------------------------------------------------

void unpackMono12Pixels(const uint8_t* packed, size_t n, uint16_t* out) {
  for (size_t i = 0; i < n; i += 2) {
    const uint8_t* b = packed + i / 2 * 3;
    out[i] = storedForm(b[0] * 16u + (b[1] & 15u));
    if (i + 1 < n) out[i + 1] = storedForm(b[2] * 16u + (b[1] >> 4));
  }
}

uint32_t expandMono8(Bildfeld& frame, uint32_t length) {
  const size_t n = std::min<size_t>(length, kMaxPixelCount);
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
  // From the end: word i covers bytes 2i and 2i + 1, which are read already.
  for (size_t i = n; i-- > 0;) frame[i] = uint16_t(bytes[i] << 2);
  return uint32_t(2 * n);
}

void binFrame2x2(const uint16_t* wide, uint16_t* out) {
  constexpr int kW = 2 * kImageWidth;
  for (int y = 0; y < kImageHeight; ++y) {
    const uint16_t* r0 = wide + size_t(2 * y) * kW;
    const uint16_t* r1 = r0 + kW;
    for (int x = 0; x < kImageWidth; ++x) {
      // Sum the pixel values, not their byte-swapped words. The limit is on
      // the sum, so every 12-bit mean up to 4095 comes through; the word is
      // the mean shifted left by 4 (sum x 4), with its two fractional bits.
      const uint32_t sum = pixelOf(r0[2 * x]) + pixelOf(r0[2 * x + 1]) + pixelOf(r1[2 * x]) + pixelOf(r1[2 * x + 1]);
      const uint32_t word = std::min<uint32_t>(std::min(sum, kBinnedSumLimit) << 2, 0xFFFF);
      out[size_t(y) * kImageWidth + size_t(x)] = swap16(word);
    }
  }
}

// --- TCameraAPI: the serial line over the camera's registers ---------------------

void TCameraAPI::setDCAMFormat(int Format, int Mode, int RateOrColor) {
  dcamFormat_ = Format;
  dcamMode_ = Mode;
  if (Format == 7)
    colorCoding_ = RateOrColor;
  else
    frameRateCode_ = RateOrColor;
}

void TCameraAPI::waitTxReady() {
  for (int i = 0; i < 5; ++i) {
    uint32_t v = 0;
    getRegister(kSerialTxReady, v);
    if (v == 1) return;
    clock_.sleepMs(1);
  }
  // Gives up silently; the character is written all the same.
}

void TCameraAPI::sendCh(uint8_t ch) {
  waitTxReady();
  setRegister(kSerialTxData, uint32_t(ch) << 24);
  setRegister(kSerialTxGo, 1);
}

void TCameraAPI::send2Ch(uint8_t ch1, uint8_t ch2) {
  waitTxReady();
  for (uint8_t ch : {ch1, ch2}) {
    setRegister(kSerialTxData, uint32_t(ch) << 24);
    setRegister(kSerialTxGo, 1);
  }
}

std::optional<uint8_t> TCameraAPI::getRxChar() {
  const int64_t t0 = clock_.monotonicMs();
  uint32_t v = 0;
  const uint32_t r = getRegister(kSerialRxData, v);
  setRegister(kSerialRxCount, 1);
  lastReceiveMs_ = clock_.monotonicMs() - t0;
  if (r != 0) return std::nullopt;
  return static_cast<uint8_t>(v >> 24);
}

uint32_t TCameraAPI::getRxBytes() {
  uint32_t v = 0;
  return getRegister(kSerialRxCount, v) == 0 ? v : 0;
}

void TCameraAPI::clearSerin() { setRegister(kSerialControl, 3); }

// --- TVimbaAPIstatic ----------------------------------------------------------------

TVimbaAPIstatic::TVimbaAPIstatic(CameraEnv& env)
    : TGigE_API(*env.clock),
      env_(env),
      frameClock_(env.frameClock ? *env.frameClock : *env.clock),
      api_(*env.api),
      serial_(*env.api, frameClock_),
      unpack_(newFrame()) {
  for (auto& f : ring_) f = newFrame();
  packed12 = true;
  mono8 = false;
  VmbError = 0;
  CameraID = env.rememberedCamera;
}

TVimbaAPIstatic::~TVimbaAPIstatic() = default;

template <class F>
uint32_t TVimbaAPIstatic::guarded(F call) {
  const uint64_t generation = generation_;
  return checkConnection(call(), generation);
}

uint32_t TVimbaAPIstatic::checkConnection(uint32_t result, uint64_t generation) {
  if (result == kCameraHandleInvalid && CameraReady) {
    std::lock_guard lock(reconnectMutex_);
    // A call that began before the last restoration speaks of that loss.
    if (!lost_ && generation == generation_) markLost();
  }
  moveReconnectionOn();
  VmbError = result;
  return result;
}

void TVimbaAPIstatic::markLost() {
  lostAtMs_ = clock_.monotonicMs();
  tryingShown_ = false;
  closeInfoAtMs_.reset();
  givenUp_ = false;
  lost_ = true;
  if (env_.ui.infoShow) env_.ui.infoShow("Camera connection lost");
}

void TVimbaAPIstatic::moveReconnectionOn() {
  if (!lost_ && !infoPending_) return;
  std::unique_lock lock(reconnectMutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;  // another thread is at it
  const CameraUi& ui = env_.ui;
  auto show = [&ui](const char* text) {
    if (ui.infoShow) ui.infoShow(text);
  };
  auto close = [&ui] {
    if (ui.infoClose) ui.infoClose();
  };
  const int64_t now = clock_.monotonicMs();
  if (!lost_) {
    if (closeInfoAtMs_ && now >= *closeInfoAtMs_) {
      closeInfoAtMs_.reset();
      infoPending_ = false;
      close();
    }
    return;
  }
  if (!tryingShown_ && !givenUp_ && now - lostAtMs_ >= kTryingAfterMs) {
    tryingShown_ = true;
    show("Trying to reconnect...");
  }
  bool back = false;
  if (api_.getCameraReconnectFlag(back) != 0 || !back) {
    if (!givenUp_ && now - lostAtMs_ >= kReconnectGiveUpMs) {
      // The camera stays away: the box goes, the program tells the user.
      // The flag is still looked at, for a camera plugged in later.
      givenUp_ = true;
      close();
    }
    return;
  }
  // Back: the packet size and the features it lost, the acquisition that
  // ran when it went (none is started for a camera that was idle: the next
  // start would find it streaming), then the loss is over. A step that
  // fails is tried again at the next poll.
  api_.setPacketSize(1500);
  uint32_t r = api_.reinitializeCameraParameters();
  if (r == 0 && Frunning) r = startLibraryAcquisition();
  if (r == 0) r = api_.resetCameraReconnectFlag();
  if (r != 0) return;
  ++generation_;
  lost_ = false;
  givenUp_ = false;
  show("Camera reconnected");
  closeInfoAtMs_ = now + kReconnectedShownMs;
  infoPending_ = true;
}

bool TVimbaAPIstatic::pollConnection() {
  // Only a call finds a loss, and a camera that nothing acquires from is
  // called by nobody: it is asked once whether it is still there (the
  // library answers "lost" until the loss is reset, also once it is back).
  // Its result stays out of VmbError: an idle camera answers "not
  // streaming", which is no fault.
  if (!lost_ && !Frunning && CameraReady) {
    const uint64_t generation = generation_;
    uint32_t count = 0;
    if (api_.getCurrentFrameCount(count) == kCameraHandleInvalid) {
      std::lock_guard lock(reconnectMutex_);
      if (!lost_ && generation == generation_) markLost();
    }
  }
  moveReconnectionOn();
  return lost_ || infoPending_;
}

template <class F>
uint32_t TVimbaAPIstatic::retry(F call) {
  uint32_t r = 0;
  for (int i = 0; i < kTries; ++i) {
    r = guarded(call);
    if (r == 0) break;
    clock_.sleepMs(100);
  }
  return r;
}

void TVimbaAPIstatic::CameraFree() {
  if (CameraReady) VmbError = api_.cameraClose();
  CameraID = 0;
  CameraReady = false;
}

bool TVimbaAPIstatic::Camera_isopen() {
  std::string text;
  return api_.getCameraModelString(IDstr, text) == 0;
}

void TVimbaAPIstatic::clearSerin() { serial_.clearSerin(); }

void TVimbaAPIstatic::clearVideoBuffer() {
  clock_.sleepMs(200);
  TimedHolderGuard lock(vimbaMutex(), HolderMutex::kInfinite);
  api_.clearFramebuffer();
}

bool TVimbaAPIstatic::init(std::string& Modelname, std::string& SN) {
  std::vector<std::string> ids;
  bool listed = CameraReady;
  if (CameraReady) {
    VmbError = 0;
  } else {
    for (int i = 0; i < kTries; ++i) {
      ids.clear();
      const uint32_t r = guarded([&] { return api_.getCameraList(4, ids); });
      CameraID = env_.rememberedCamera != 0 ? env_.rememberedCamera : 1;
      if (r == 0) break;
      clock_.sleepMs(100);
    }
    listed = VmbError == 0 && !ids.empty();

    if (listed && SN != "0" && env_.rememberedCamera == 0) {
      CameraID = 0;
      for (size_t j = 0; j < ids.size(); ++j) {
        std::string serial;
        api_.getCameraSerialString(ids[j], serial);
        if (ids.size() == 1 || serial == SN) {
          CameraID = int32_t(j + 1);
          env_.rememberedCamera = CameraID;
          break;
        }
      }
      if (CameraID == 0) {
        if (env_.ui.errorBox) env_.ui.errorBox("No Camera with serial number " + SN + " found");
        listed = false;
      }
    }
    if (listed && ids.size() > 1 && env_.rememberedCamera == 0) {
      std::vector<std::string> models;
      for (const std::string& id : ids) {
        std::string model;
        models.push_back(api_.getCameraModelString(id, model) == 0 ? model : "unknown");
      }
      const int chosen = env_.ui.chooseCamera ? env_.ui.chooseCamera(models) : 0;
      CameraID = std::clamp(chosen, 0, int(ids.size()) - 1) + 1;
    }
    if (listed) {
      determine_maxPacketsize();
      CameraID = std::clamp<int32_t>(CameraID, 1, int32_t(ids.size()));
      IDstr = currentID = ids[size_t(CameraID) - 1].substr(0, VedozedApi::kIdLength);
      if (retry([&] { return api_.cameraOpen(IDstr); }) == 0) api_.setAcquisitionFramebufferSize(kFrameBufferCount);
    }
    CameraReady = listed && VmbError == 0;
  }

  if (listed && VmbError == 0) {
    std::string model;
    bool tried = false;
    for (int i = 0; i < kTries; ++i) {
      tried = true;
      model.clear();
      if (guarded([&] { return api_.getCameraModelString(IDstr, model); }) == 0) {
        bool fw = false;
        if (guarded([&] { return api_.isFirewire(fw); }) == 0) {
          Firewire = FireWireFlag = fw ? 1 : 0;
          break;
        }
      }
      clock_.sleepMs(100);
    }
    if (tried) {
      const size_t cut = model.find(" (");
      Modelname = cut == std::string::npos ? model : model.substr(0, cut);
    }
  }
  env_.rememberedCamera = CameraID;
  if (CameraID != 0 && !IDstr.empty()) {
    std::string serial;
    if (api_.getCameraSerialString(IDstr, serial) == 0) SN = serial;
  }
  return listed && VmbError == 0;
}

uint32_t TVimbaAPIstatic::getFrame(CameraFrame& frame, int /*timeout*/) {
  TimedHolderGuard lock(vimbaMutex(), HolderMutex::kInfinite);
  frame.pData = ring_[size_t(nextI)].get();
  if (lost_) {
    // No frame comes while the camera is away: a pause instead of a spin,
    // then a look whether it is back.
    frameClock_.sleepMs(kReconnectPollMs);
    moveReconnectionOn();
    if (lost_) return VmbError = kCameraHandleInvalid;
  }
  const uint64_t generation = generation_;
  for (int i = 0; i < kFramePolls; ++i) {
    uint32_t count = 0;
    guarded([&] { return api_.getCurrentFrameCount(count); });
    if (count != 0 || lost_) break;
    frameClock_.sleepMs(1);
  }
  if (lost_) return VmbError = kCameraHandleInvalid;
  uint32_t r = api_.getFrame(FrameRec);
  // A frame still lent is given back and the fetch repeated; a release that
  // is refused ends it (the next fetch would only be refused again).
  for (int i = 0; r == kCallReleaseFrame && i < kReleaseRetries; ++i) {
    if (api_.releaseFrame() != 0) break;
    r = api_.getFrame(FrameRec);
  }
  if (r == kFrameInvalid) {
    for (int i = 0; i < kInvalidFrameRetries && r != 0; ++i) {
      frameClock_.sleepMs(1);
      r = api_.getFrame(FrameRec);
    }
  }
  if (r == 0) {
    FrameRec.FrameId += kFrameIdOffset;
    Bildfeld* ringFrame = frame.pData;
    if (FrameRec.pData && ringFrame) {
      frame.Flags = FrameRec.Flags;
      frame.ML_Pulse = FrameRec.ML_Pulse;
      frame.Accquisitioncount = FrameRec.Accquisitioncount;
      frame.FrameId = FrameRec.FrameId;
      frame.TimeStamp = FrameRec.TimeStamp;
      // The length the library reports is trusted only up to the ring frame.
      frame.Length = std::min<uint32_t>(FrameRec.Length, uint32_t(kFrameBytes));
      std::memcpy(ringFrame->data(), FrameRec.pData, frame.Length);
      nextI = (nextI + 1) % kRingSize;
      if (mono8)
        frame.Length = expandMono8(*ringFrame, frame.Length);
      else if (Firewire == 0 && packed12)
        unpackMono12(*ringFrame, frame.Length);
    }
    frame.wordID = static_cast<uint16_t>(frame.FrameId);
    const Diagnostic d{frame.FrameId, frameCheckValue(ringFrame), frame.Flags};
    diag_[diagIndex_++ % kDiagnosticSize] = d;
    // With status bytes taken from the frames, a frame without one gives the
    // library's status worker time to catch up.
    if (start_with_Statusbyte_extraction && frame.Flags == 255) frameClock_.sleepMs(10);
    frame.RxTimeLow = frame.TimeStamp;
    api_.releaseFrame();
  }
  return checkConnection(r, generation);
}

uint32_t TVimbaAPIstatic::framesWaiting() {
  if (lost_) return 0;
  uint32_t count = 0;
  return api_.getCurrentFrameCount(count) == 0 ? count : 0;
}

void TVimbaAPIstatic::unpackMono12(Bildfeld& frame, uint32_t length) {
  const size_t pixels = size_t(std::max(AnzPixel(), 0));
  const size_t available = size_t(length) / 3 * 2;  // whole pixel pairs delivered
  // Binning mode 10 bins a full sensor image in software, when one came.
  const bool bin = APIpsinfo.Mode == kBinningMode && available >= 4 * pixels && 4 * pixels <= kMaxPixelCount &&
                   pixels == kImagePixels;
  const size_t n = std::min(bin ? 4 * pixels : pixels, std::min(available, kMaxPixelCount));
  const auto* packed = reinterpret_cast<const uint8_t*>(frame.data());
  unpackMono12Pixels(packed, n, unpack_->data());
  if (bin) {
    binFrame2x2(unpack_->data(), frame.data());
  } else {
    std::copy_n(unpack_->data(), n, frame.data());
    std::fill(frame.begin() + ptrdiff_t(n), frame.begin() + ptrdiff_t(std::max(n, pixels)), uint16_t{0});
  }
}

int TVimbaAPIstatic::getGain() {
  double v = 0;
  guarded([&] { return api_.getGain(v); });
  return truncChecked(v);
}

int TVimbaAPIstatic::getGamma() {
  double v = 0;
  guarded([&] { return api_.getGamma(v); });
  return truncChecked(v);
}

int TVimbaAPIstatic::getMaxGain() {
  double v = 0;
  guarded([&] { return api_.getGainMaxValue(v); });
  return truncChecked(v);
}

int TVimbaAPIstatic::getMaxGamma() {
  double v = 0;
  guarded([&] { return api_.getGammaMaxValue(v); });
  return truncChecked(v);
}

int TVimbaAPIstatic::getMaxPulseWidth() {
  double v = 0;
  guarded([&] { return api_.getExposureMaxValue(v); });
  return nearest(v / 20);
}

void TVimbaAPIstatic::SetFixedVideoFormat(int, int) {
  if (Firewire != 0) VmbError = 0;
}

void TVimbaAPIstatic::SetGain(int value) { guarded([&] { return api_.setGain(value); }); }
void TVimbaAPIstatic::setGamma(int value) { guarded([&] { return api_.setGamma(value); }); }
void TVimbaAPIstatic::SetBrightness(int value) { guarded([&] { return api_.setBlackLevel(value); }); }
void TVimbaAPIstatic::SetShutter(int value) { guarded([&] { return api_.setExposure(value * 20.0); }); }
void TVimbaAPIstatic::setTrigger(bool on) {
  const uint32_t r = guarded([&] { return api_.setTrigger(on); });
  // A camera that did not take its trigger takes no frame the controller
  // triggers: the refusal stands for the acquisition's (startRefusal) until
  // a trigger is set, and is said once.
  std::string refusal;
  if (on && r != 0) refusal = kTriggerRefused;
  bool told = false;
  {
    std::lock_guard lock(refusalMutex_);
    told = refusal == triggerRefusal_;
    triggerRefusal_ = refusal;
  }
  if (!refusal.empty() && !told) logNotice(LogCategory::Camera, std::string(kAcquisitionRefused) + ": " + refusal);
}
void TVimbaAPIstatic::SetTriggerDelay(double delay) { guarded([&] { return api_.setTriggerDelay(delay); }); }
void TVimbaAPIstatic::setStatusbyteExtraction(bool on) { guarded([&] { return api_.setStatusByteExtraction(on); }); }
void TVimbaAPIstatic::setPacketsize(int bytes) { guarded([&] { return api_.setPacketSize(bytes); }); }
void TVimbaAPIstatic::setNIRmode(int mode) { guarded([&] { return api_.setNIRMode(mode); }); }
void TVimbaAPIstatic::setMaxPacketSize() { guarded([&] { return api_.setMaxPacketSize(); }); }

uint32_t TVimbaAPIstatic::getRegister(uint32_t address, uint32_t& value) {
  return guarded([&] { return api_.readRegister(address, value); });
}

uint32_t TVimbaAPIstatic::setRegister(uint32_t address, uint32_t value) {
  return guarded([&] { return api_.writeRegister(address, value); });
}

std::optional<uint8_t> TVimbaAPIstatic::getRxChar() {
  std::optional<uint8_t> ch = serial_.getRxChar();
  lastReceiveMs_ = serial_.lastReceiveMs();
  return ch;
}

void TVimbaAPIstatic::getVimbaErrors(int32_t& vimbaError, uint32_t& apiError) {
  apiError = VmbError;
  vimbaError = 0;
  api_.getLastVimbaError(vimbaError);
}

int TVimbaAPIstatic::startAcquisition() {
  if (CameraID == 0) return 1;
  uint32_t r = 0;
  if (!CameraReady) {
    r = api_.cameraOpen(IDstr);
    if (r == 0) api_.setAcquisitionFramebufferSize(kFrameBufferCount);
    CameraReady = r == 0;
  }
  if (CameraReady) {
    // A stream that no acquisition owns (one the reconnection restarted
    // for an acquisition that ended meanwhile) ends first: the library
    // starts none over a running one, nor changes its status extraction.
    if (Frunning) stopStream();
    setStatusbyteExtraction(start_with_Statusbyte_extraction);
    r = guarded([&] { return startLibraryAcquisition(); });
    if (r == kNotStreaming) {
      stopStream();
      setStatusbyteExtraction(start_with_Statusbyte_extraction);
      r = guarded([&] { return startLibraryAcquisition(); });
    }
    frameClock_.sleepMs(100);
  }
  if (r != 0) return failureCode(r);
  // The frames land in the ring while the acquisition runs: its memory now,
  // not page by page then (a binned frame arrives at four times the size).
  const size_t pixels = size_t(std::max(AnzPixel(), 0));
  const size_t delivered = APIpsinfo.Mode == kBinningMode ? 4 * pixels : pixels;
  for (const FrameBuffer& f : ring_) prepareFrame(f.get(), delivered);
  prepareFrame(unpack_.get(), delivered);
  Frunning = true;
  uint32_t last = 0;
  for (int i = 0; i < kFirstFrameRounds; ++i) {
    uint32_t count = 0;
    // Guarded: a camera that goes while its first frames are awaited is
    // found lost here, told and reconnected.
    last = guarded([&] { return api_.getCurrentFrameCount(count); });
    if (last == 0 && count > 0) {
      bool synced = false;
      if (!start_with_Statusbyte_extraction || (api_.isStatusByteSynchronized(synced) == 0 && synced)) break;
    }
    // A thread asked to stop does not wait out the first frames: Measure
    // switched off, or the acquisition started again, waits for this
    // thread's end on the user's thread.
    if (lost_ || startStop_.stop_requested()) break;
    frameClock_.sleepMs(5);
  }
  if (last == 0) return 0;
  // A start that failed leaves nothing running: no stream that the
  // reconnection would restart for an acquisition that is not there, and
  // that the next start would find running.
  stopStream();
  return failureCode(last);
}

uint32_t TVimbaAPIstatic::startLibraryAcquisition() {
  errno = 0;
  const uint32_t r = api_.startAcquisition();
  // The library's refusal of the system: its reason in errno.
  const int reason = errno;
  std::string refusal;
  if (r & vedozed_flags::kOutOfMemory)
    refusal = reason == ENOMEM || reason == 0 ? std::string(kNoMemory)
                                              : std::string(kNoThread) + ": " + std::generic_category().message(reason);
  bool told = false;
  {
    std::lock_guard lock(refusalMutex_);
    told = refusal == refusal_;
    refusal_ = refusal;
  }
  // The acquisition is started again and again (a second apart while
  // measuring): the same refusal is said once.
  if (!refusal.empty() && !told) logNotice(LogCategory::Camera, std::string(kAcquisitionRefused) + ": " + refusal);
  return r;
}

std::string TVimbaAPIstatic::startRefusal() const {
  std::lock_guard lock(refusalMutex_);
  return refusal_.empty() ? triggerRefusal_ : refusal_;
}

void TVimbaAPIstatic::stopStream() {
  api_.stopAcquisition();
  Frunning = false;
}

int TVimbaAPIstatic::endAcquisition() {
  const uint32_t r = VmbError = api_.stopAcquisition();
  // A stop that failed leaves the library in doubt: start it afresh. Not so
  // when it failed for want of an open camera: a new handle cannot bring
  // back a camera that went away (the reconnection does, with the settings
  // the new handle would not know), and a camera merely closed is opened by
  // the next start.
  if (r != 0 && (r & kCameraHandleInvalid) == 0) {
    api_.cameraClose();
    api_.recreateHandle();
    const uint32_t opened = retry([&] { return api_.cameraOpen(currentID); });
    if (opened == 0) api_.setAcquisitionFramebufferSize(kFrameBufferCount);
    CameraReady = opened == 0;
  }
  setStatusbyteExtraction(false);
  Frunning = false;
  return r == 0 ? 0 : failureCode(r);
}

void TVimbaAPIstatic::setPartialScan(const PSINFO& info) {
  APIpsinfo = info;
  if (info.ColorMode == 5) {
    mono8 = false;
    guarded([&] { return api_.setFramebufferDepth(packed12 ? 2 : 1); });
  } else {
    mono8 = true;
    guarded([&] { return api_.setFramebufferDepth(0); });
  }
  const int b = info.Mode != 0 ? 2 : 1;
  guarded([&] { return api_.setImageBinning(b, b); });
  guarded([&] { return api_.setImageSize(info.XPos, info.YPos, info.XSize, info.YSize); });
}

int cameraCount(VedozedApi* api) {
  if (!api || !api->hasHandle()) return 0;
  std::vector<std::string> ids;
  if (api->getCameraList(4, ids) != 0) return 0;
  return int(ids.size());
}

}  // namespace zovo
