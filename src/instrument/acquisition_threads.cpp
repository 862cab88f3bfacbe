// The acquisition threads.
#include "instrument/acquisition_threads.h"

#include <pthread.h>

#include <algorithm>
#include <optional>

#include "instrument/device.h"
#include "instrument/device_gige3.h"
#include "io/ctrl_line.h"
#include "platform/controller_protocol.h"
#include "platform/message_log.h"

namespace zovo {

namespace {

constexpr int kSnapPaceMs = 20;
constexpr int kFlPaceMs = 10;
constexpr int kFramesPerPause = 50;  // the camera library's frame buffers
constexpr auto kFrameMutexWait = std::chrono::milliseconds(15);
constexpr int kUntypedLimit = 20;  // untyped frames before the status decides
constexpr int kUntypedMax = 1000;
constexpr int kPostPulseLast = 57;   // post-pulse frames fill the slots up to here
constexpr int kEarlyPostPulse = 17;  // post-pulse frames that count as low
constexpr int kSnapSkip = 3;
constexpr int kFlSkip = 2;
constexpr double kQuickSumMargin = 1.05;
constexpr double kRxTicksPerSecond = 1001605920.0;
constexpr uint8_t kStatusMl = ctrl::status::kMeasuringLight;
constexpr uint8_t kNoStatus = ctrl::status::kNone;
// A live image not current for this long while frames come (and at least
// this many of them) has its acquisition started again: as long as a
// record's F waits for it.
constexpr int kStaleLiveMs = kCurrentFWaitMs;
constexpr int kStaleLiveFrames = int(kInStepFrames);

HolderMutex& cameraRunMutex() {
  static std::shared_ptr<HolderMutex> m = namedMutex(kCameraRunMutexName);
  return *m;
}

// Runs a clean-up at the end of a scope; a clean-up that throws (a controller
// that falls silent while its lights are switched back) must not replace the
// exception that is already on its way to the program's handler.
template <class F>
class Finally {
 public:
  explicit Finally(F f) : f_(std::move(f)) {}
  ~Finally() {
    try {
      f_();
    } catch (...) {
    }
  }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F f_;
};

uint8_t statusOf(uint32_t flags) { return uint8_t(std::min<uint32_t>(flags, kNoStatus)); }

}  // namespace

// --- AcquisitionThread ---------------------------------------------------------------

AcquisitionThread::AcquisitionThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition, TThreadTyp typ,
                                     std::string name)
    : MyCamera(camera),
      OverlayScreen(screen),
      acquisition_(acquisition),
      state_(acquisition.state()),
      clock_(acquisition.clock()),
      P16alt(newFrame()),
      typ_(typ),
      name_(std::move(name)) {}

AcquisitionThread::~AcquisitionThread() { terminateAndWait(); }

void AcquisitionThread::start() {
  if (thread_.joinable() || finished_) return;
  try {
    thread_ = std::jthread([this] { body(stop_.get_token()); });
  } catch (...) {
    // A thread the system refuses has ended before it began: it delivers
    // nothing, and the live picture's watch starts the acquisition anew.
    finished_ = true;
    throw;
  }
}

void AcquisitionThread::terminateAndWait() {
  stop_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void AcquisitionThread::body(std::stop_token stop) {
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::exception_ptr failure;
  try {
    prepareBuffers();
    execute(stop);
  } catch (...) {
    failure = std::current_exception();
  }
  // The run is over before the handler hears of its failure, so the handler
  // sees the thread finished.
  inProgress_ = false;
  // The handler may look at the thread (or start the next one): it has left its run.
  finished_ = true;
  if (failure) handOver(failure);
}

void AcquisitionThread::handOver(std::exception_ptr e) const {
  const auto& handler = acquisition_.env().exceptionHandler;
  if (!handler) return;
  try {
    handler(std::move(e));
  } catch (...) {
    // The handler's own failure has nowhere further to go.
  }
}

void AcquisitionThread::prepareBuffers() { prepareFrame(P16alt.get(), pixels()); }

bool AcquisitionThread::pace(std::stop_token stop, int ms) {
  if (!acquisition_.env().pace) return !stop.stop_requested();
  return clock_.sleepMs(ms, stop) && !stop.stop_requested();
}

size_t AcquisitionThread::pixels() const {
  return size_t(std::clamp<int64_t>(MyCamera.AnzPixel(), 0, int64_t(kMaxPixelCount)));
}

void AcquisitionThread::frameLoop(std::stop_token stop, int paceMs, const std::function<void()>& step) {
  // The frames of this run have not shown their rhythm yet.
  settling_ = true;
  state_.outOfStep();
  lastFrameAt_ = clock_.monotonic();
  while (!endOwnRun_ && pace(stop, paceMs)) {
    // The pause gives the processor away; a camera faster than pause and
    // work together would fill its queue and lose frames, so every frame
    // that came meanwhile is taken before the next pause.
    for (int taken = 0; taken < kFramesPerPause && !stop.stop_requested() && !endOwnRun_; ++taken) {
      inProgress_ = true;
      if (MyCamera.Acquire() == 0) {
        lastFrameAt_ = clock_.monotonic();
        stepBroken_ = false;
        step();
        MyCamera.PostBuffer();
        state_.countFrameTaken();
        if (!stepBroken_) {
          state_.countFrameInStep();
          if (state_.inStep()) settling_ = false;
        }
      } else if (MyCamera.cameraLost()) {
        // The acquisition the camera restarts on its return begins a rhythm
        // of its own: the frames from before the loss say nothing of it.
        settling_ = true;
        state_.cameraWentAway();
        lostStep();
        lastFrameAt_ = clock_.monotonic();
      } else {
        noFrame();
      }
      inProgress_ = false;
      if (MyCamera.framesWaiting() == 0) break;
    }
  }
}

void AcquisitionThread::skipFrames(int n) {
  for (int i = 0; i < n; ++i)
    if (MyCamera.Acquire() == 0) MyCamera.PostBuffer();
}

uint8_t AcquisitionThread::takeStatusByte(bool sioLock) {
  uint8_t status = kNoStatus;
  if (MyCamera.FfiltersMLstatus) {
    status = statusOf(MyCamera.Flags());
  } else if (TVovozuzi* dev = device(); dev && dev->Typ() != noDarov) {
    std::optional<SioLock> lock;
    if (sioLock) lock.emplace();
    status = dev->line().ctrlReadByte();
    dev->clearInput();
  }
  MyCamera.lastStatusByte = status;
  return status;
}

void AcquisitionThread::frameError(int code) {
  MyCamera.FrameError(code, MyCamera.Frame_ID(), MyCamera.cycle);
  switch (code) {
    case frame_errors::kLowBrighter:
    case frame_errors::kGigE3Offset + frame_errors::kLowBrighter:
    case frame_errors::kTwoHigh:
    case frame_errors::kTwoLow:
    case frame_errors::kSyncLost: lostStep(); break;
    default: break;  // a frame left out for its lock is no break of the rhythm
  }
}

void AcquisitionThread::lostStep() {
  stepBroken_ = true;
  state_.outOfStep();
  if (settling_) resetFrames();
}

// --- FrameRateMeter -------------------------------------------------------------------

void FrameRateMeter::frame(uint32_t id, Clock::Duration now, AcquisitionState& state) {
  if (count_ == 0) {
    lastId_ = id;
    lastTime_ = now;
    count_ = 1;
    return;
  }
  if (++count_ <= every_) return;
  const double seconds = std::chrono::duration<double>(now - lastTime_).count();
  if (seconds > 0) state.setFrameRate(double(uint32_t(id - lastId_)) / seconds);
  lastId_ = id;
  lastTime_ = now;
  count_ = 1;
}

// --- TOverlayThread ------------------------------------------------------------------

TOverlayThread::TOverlayThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition)
    : AcquisitionThread(camera, screen, acquisition, TThreadTyp::OverlayThread, "Overlay") {}

TOverlayThread::~TOverlayThread() { terminateAndWait(); }

void TOverlayThread::execute(std::stop_token stop) {
  if (MyCamera.startAcquisitionFor(stop) != 0) return;
  Finally end([this] { MyCamera.stopAcquisition(); });
  while (!stop.stop_requested()) {
    inProgress_ = true;
    const bool good = MyCamera.Acquire() == 0 && MyCamera.data;
    if (good) {
      const Bildfeld& frame = *MyCamera.data;
      OverlayScreen.drawFrame(&frame);
      const int shift = displayShift();
      TVovozuzi* dev = device();
      for (Bildfeld* keep : {dev && dev->IR_aktiv ? MyCamera.IRFrame.get() : nullptr,
                             dev && dev->Red2_aktiv ? MyCamera.RedFrame.get() : nullptr}) {
        if (!keep) continue;
        for (size_t i = 0; i < kImagePixels; ++i) (*keep)[i] = uint16_t(frame[i] >> shift);
      }
      OverlayScreen.invalidate();
      MyCamera.PostBuffer();
      state_.countFrameTaken();
    }
    inProgress_ = false;
    // A camera that answers at once without a frame must not spin the thread.
    if (!good && !pace(stop, kFlPaceMs)) break;
  }
}

// --- TSnapFrameThread ----------------------------------------------------------------

TSnapFrameThread::TSnapFrameThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition)
    : TSnapFrameThread(camera, screen, acquisition, TThreadTyp::SnapThread, "Snap") {}

TSnapFrameThread::TSnapFrameThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition, TThreadTyp typ,
                                   std::string name)
    : AcquisitionThread(camera, screen, acquisition, typ, std::move(name)),
      highFrame256(std::make_unique<FrameAccumulator>()) {}

TSnapFrameThread::~TSnapFrameThread() { terminateAndWait(); }

void TSnapFrameThread::startFoAveraging() {
  avFoNr = 0;
  AverageHalted = false;
  resetFrames();
  averageFo = true;
}

// The thread holds the accumulators in a narrower form while that is exact;
// the 32-bit values are brought up to date when read.
const IntBildfeld* TSnapFrameThread::highAccumulator() const {
  TimedHolderGuard lock(frameMutex(), HolderMutex::kInfinite);
  return &highFrame256->values();
}

template <class F>
bool TSnapFrameThread::underFrameMutex(F accumulate) {
  TimedHolderGuard lock(frameMutex(), kFrameMutexWait);
  if (!lock.owned()) return false;
  accumulate();
  return true;
}

bool TSnapFrameThread::accumulateHighFrame(const Bildfeld& frame) {
  const int skip = state_.skipCount;
  if (first_high && skip > 0) {
    state_.skipCount = skip - 1;
    return false;
  }
  const size_t n = pixels();
  const int32_t off = MyCamera.Off;
  const int level = MyCamera.damping();
  FrameAccumulator& a = *highFrame256;
  if (first_high) {
    a.startOver();
    if (!averageFo) a.replace(frame, n, off, level);
  } else if (averageFo) {
    if (!AverageHalted) a.average(frame, n, off, avFoNr);
  } else {
    const int w = dampingWeight(level);
    if (w == 0)
      a.replace(frame, n, off, level);
    else if (w > 0)
      a.damp(frame, n, off, level);
  }
  state_.skipCount = 1;
  first_high = false;
  return true;
}

void TSnapFrameThread::prepareBuffers() {
  AcquisitionThread::prepareBuffers();
  highFrame256->prepare(pixels());
}

void TSnapFrameThread::execute(std::stop_token stop) {
  TimedHolderGuard run(cameraRunMutex(), HolderMutex::kInfinite);
  MyCamera.lostFrames = 0;
  MyCamera.setStatusbyteExtraction(false);
  if (const int r = MyCamera.startAcquisitionFor(stop); r != 0) {
    MyCamera.lostFrames = r;
    return;
  }
  Finally end([this] { MyCamera.stopAcquisition(); });
  skipFrames(kSnapSkip);
  if (MyCamera.Acquire() == 0) MyCamera.PostBuffer();
  FrameRateMeter rate(100);
  frameLoop(stop, kSnapPaceMs, [&] {
    if (!MyCamera.data) return;
    const Bildfeld& frame = *MyCamera.data;
    rate.frame(MyCamera.Frame_ID(), clock_.monotonic(), state_);
    MyCamera.new_Frame = true;
    // The camera object reads the accumulator under the same mutex.
    underFrameMutex([&] { accumulateHighFrame(frame); });
    newHighFrameEvent().set();
    if (const auto& log = acquisition_.env().log) log("Frame " + std::to_string(MyCamera.Frame_ID()));
  });
}

// --- TFlSnapFrameThread ----------------------------------------------------------------

TFlSnapFrameThread::TFlSnapFrameThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition)
    : TFlSnapFrameThread(camera, screen, acquisition, TThreadTyp::SnapThread, "Fluorescence") {}

TFlSnapFrameThread::TFlSnapFrameThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition, TThreadTyp typ,
                                       std::string name)
    : TSnapFrameThread(camera, screen, acquisition, typ, std::move(name)),
      lowFrame256(std::make_unique<FrameAccumulator>()) {}

TFlSnapFrameThread::~TFlSnapFrameThread() { terminateAndWait(); }

void TFlSnapFrameThread::endRun() { MyCamera.stopAcquisition(); }

void TFlSnapFrameThread::prepareBuffers() {
  TSnapFrameThread::prepareBuffers();
  lowFrame256->prepare(pixels());
}

const IntBildfeld* TFlSnapFrameThread::lowAccumulator() const {
  TimedHolderGuard lock(frameMutex(), HolderMutex::kInfinite);
  return &lowFrame256->values();
}

void TFlSnapFrameThread::execute(std::stop_token stop) {
  TimedHolderGuard run(cameraRunMutex(), HolderMutex::kInfinite);
  {
    // A collection after an earlier pulse ends with the thread that ran it.
    std::lock_guard lock(state_.slotsMutex);
    state_.slots.postPulse = false;
  }
  MyCamera.lostFrames = 0;
  TVovozuzi* dev = device();
  // The first frame is taken without measuring light; the light comes back
  // afterwards, and also when the run ends before that.
  const bool mlWas = dev && dev->ML_aktiv;
  bool mlBack = dev == nullptr;
  auto restoreMl = [&] {
    if (mlBack) return;
    mlBack = true;
    dev->doML(mlWas);
    dev->switchLEDs();
  };
  Finally atEnd([&] {
    abandonPulse();
    restoreMl();
  });
  if (dev) {
    dev->doML(false);
    dev->switchLEDs();
  }
  prepareStart();
  if (const int r = MyCamera.startAcquisitionFor(stop); r != 0) {
    MyCamera.lostFrames = r;
    return;
  }
  Finally end([this] { endRun(); });
  // Asked to stop while the start waited for the first frames (the status
  // records stopped, so no frame comes): the run ends at once, without
  // waiting for its first frames once more.
  if (stop.stop_requested()) return;
  if (MyCamera.Acquire() == 0) {
    if (MyCamera.data) lowQs = quickFrameSum(MyCamera.data);
    MyCamera.PostBuffer();
  } else if (waitsForFrames()) {
    noFrame();
  } else {
    MyCamera.lostFrames = 1;
    return;
  }
  restoreMl();
  skipFrames(kFlSkip);
  if (dev) dev->clearInput();
  untyped_ = 0;
  frameLoop(stop, kFlPaceMs, [this] { frameStep(); });
}

void TFlSnapFrameThread::frameStep() {
  const Bildfeld* cur = MyCamera.data;
  if (!cur) return;
  rate_.frame(MyCamera.Frame_ID(), clock_.monotonic(), state_);
  TVovozuzi* dev = device();
  uint8_t status = MyCamera.lastStatusByte;
  if (dev && dev->SP_aktiv) {
    const int i = MyCamera.iSP;
    if (i == 0) {
      dev->startSP();
      pulseStarted_ = true;
      // These controllers light the pulse from the next frame on.
      preTriggerDue_ = true;
      std::lock_guard lock(state_.slotsMutex);
      state_.slots = AcquisitionState::Slots{};
    }
    storePulseFrame(i, cur, 0, 0, 0, false);
    MyCamera.iSP = i + 1;
    if (i + 1 > MyCamera.SpAnz || i + 1 >= kSpFrameCount) {
      dev->SP_aktiv = false;
      pulseStarted_ = false;
      dev->stopSP();
      pulseDone();
    }
  } else {
    MyCamera.new_Frame = true;
    foAverageRequest();
    status = takeStatusByte(false);
    collectAfterPulse(*cur, true);
  }

  hlFrame typ = hlFrame::noTyp;
  const bool found = TypFromFrame(P16alt.get(), cur, typ, kVoteThreshold);
  if (found || untyped_ < kUntypedLimit) {
    untyped_ = found ? 0 : untyped_ + 1;
    voteAccumulate(*cur, typ, 0);
  } else {
    untyped_ = std::min(untyped_ + 1, kUntypedMax);
    const uint8_t leds = dev ? dev->LEDstatus() : uint8_t(status & ctrl::status::kLeds);
    const bool low = earlyAfterPulse() || !(status & kStatusMl) || (status & ctrl::status::kLeds) != leds;
    decideAccumulate(*cur, low, 0);
  }
  if (preTriggerDue_ || state_.framesOfNowAsk() != 0) keepPreTrigger();
  foAverageProgress();
  watchLiveImage();
  copyWords(cur, P16alt.get(), pixels());
}

bool TFlSnapFrameThread::accumulateHighFrame(const Bildfeld& frame) {
  const bool fresh = first_high;
  const bool taken = TSnapFrameThread::accumulateHighFrame(frame);
  if (taken) lastHighAt_ = clock_.monotonic();
  if (fresh) recentHigh_.clear();
  if (taken) recentHigh_.push(frame, pixels(), MyCamera.Off, size_t(1) << MyCamera.damping());
  lastFrame = hlFrame::highTyp;
  std::lock_guard lock(state_.slotsMutex);
  if (state_.slots.postPulse) state_.setSpFrameStatus(MyCamera.iSP + state_.slots.postCount - 1, kSpFrameHigh);
  return taken;
}

void TFlSnapFrameThread::accumulateLowFrame(const Bildfeld& frame) {
  const size_t n = pixels();
  const int level = MyCamera.damping();
  FrameAccumulator& a = *lowFrame256;
  if (first_low) recentLow_.clear();
  recentLow_.push(frame, n, 0, size_t(1) << level);
  if (first_low) {
    a.startOver();
    if (!averageFo) a.replace(frame, n, 0, level);
  } else if (averageFo) {
    if (!AverageHalted) a.average(frame, n, 0, avFoNr);
  } else {
    const int w = dampingWeight(level);
    if (w == 0)
      a.replace(frame, n, 0, level);
    else if (w > 0)
      a.damp(frame, n, 0, level);
  }
  first_low = false;
  lastLowAt_ = clock_.monotonic();
  lastFrame = hlFrame::lowTyp;
  {
    // Only frames of a post-pulse collection have a slot; later low frames
    // would mark the last collected slot as low.
    std::lock_guard lock(state_.slotsMutex);
    if (state_.slots.postPulse) state_.setSpFrameStatus(MyCamera.iSP + state_.slots.postCount - 1, kSpFrameLow);
  }
  if (averageFo && !AverageHalted) ++avFoNr;
}

void TFlSnapFrameThread::voteAccumulate(const Bildfeld& frame, hlFrame typ, int errorBase) {
  if (typ == hlFrame::highTyp) {
    if (!underFrameMutex([&] { accumulateHighFrame(frame); })) frameError(errorBase + frame_errors::kHighMutexVote);
  } else if (typ == hlFrame::lowTyp && lastFrame == hlFrame::highTyp) {
    if (!underFrameMutex([&] { accumulateLowFrame(frame); })) frameError(errorBase + frame_errors::kLowMutexVote);
  }
}

void TFlSnapFrameThread::decideAccumulate(const Bildfeld& frame, bool low, int errorBase) {
  const uint32_t qs = quickFrameSum(&frame);
  if (low) {
    lowQs = qs;
    ++lowNr;
    if (lastFrame == hlFrame::highTyp && !underFrameMutex([&] { accumulateLowFrame(frame); }))
      frameError(errorBase + frame_errors::kLowMutexStatus);
    return;
  }
  highQs = qs;
  if (double(lowQs) > kQuickSumMargin * double(highQs)) {
    frameError(errorBase + frame_errors::kLowBrighter);
    return;
  }
  lowNr = 0;
  if (!underFrameMutex([&] { accumulateHighFrame(frame); })) frameError(errorBase + frame_errors::kHighMutexStatus);
}

bool TFlSnapFrameThread::earlyAfterPulse() {
  std::lock_guard lock(state_.slotsMutex);
  return state_.slots.postPulse && state_.slots.postCount < kEarlyPostPulse;
}

void TFlSnapFrameThread::collectAfterPulse(const Bildfeld& frame, bool copy) {
  std::lock_guard lock(state_.slotsMutex);
  AcquisitionState::Slots& s = state_.slots;
  if (!s.postPulse) return;
  const int index = MyCamera.iSP + s.postCount;
  if (index > kPostPulseLast || index < 0) {
    s.postPulse = false;
    return;
  }
  if (copy) {
    if (Bildfeld* slot = MyCamera.SpFeld[size_t(index)]) copyWords(&frame, slot, pixels());
    s.filled = std::max(s.filled, index + 1);
  }
  ++s.postCount;
}

void TFlSnapFrameThread::storePulseFrame(int k, const Bildfeld* frame, uint8_t status, uint32_t id, uint16_t mlPulse,
                                         bool withIds) {
  if (k < 0 || k >= kSpFrameCount) return;
  {
    std::lock_guard lock(state_.slotsMutex);
    if (Bildfeld* slot = MyCamera.SpFeld[size_t(k)]) {
      if (frame)
        copyWords(frame, slot, pixels());
      else
        copyFrame(nullptr, slot);
    }
    state_.slots.filled = std::max(state_.slots.filled, k + 1);
    state_.slots.idsRecorded = withIds;
    if (withIds) {
      MyCamera.SpStatusFeld[size_t(k)] = status;
      MyCamera.SpIdFeld[size_t(k)] = id;
      MyCamera.SpQsFeld[size_t(k)] = uint32_t(mlPulse >> 1);
    }
  }
  state_.setSpFrameStatus(k, kSpFramePulse);
}

void TFlSnapFrameThread::pulseDone() {
  resetFrames();
  lastFrame = hlFrame::lowTyp;
  TVovozuzi* dev = device();
  if (dev && !MyCamera.FfiltersMLstatus) dev->clearInput();
  std::lock_guard lock(state_.slotsMutex);
  state_.slots.postPulse = true;
  state_.slots.postCount = 0;
}

void TFlSnapFrameThread::foAverageRequest() {
  if (MyCamera.Fo_averaging && MyCamera.iAv == 0 && !averageFo) startFoAveraging();
}

void TFlSnapFrameThread::foAverageProgress() {
  if (!MyCamera.Fo_averaging || !averageFo) return;
  MyCamera.iAv = int(avFoNr);
  if (MyCamera.iAv > MyCamera.AvAnz) {
    MyCamera.Fo_averaging = false;
    haltFoAveraging();
  }
}

void TFlSnapFrameThread::keepPreTrigger() {
  preTriggerDue_ = false;
  // A record's ask for the frames of now is answered however this ends.
  const uint64_t ask = state_.framesOfNowAsk();
  Finally answer([this, ask] { state_.answerFramesOfNow(ask); });
  if (!accumulatorsCurrent()) return;
  const size_t n = pixels();
  const size_t pairs = steadyRecentPairs(recentHigh_, recentLow_, size_t(1) << MyCamera.damping(), n);
  if (pairs == 0) return;
  // Made outside the slots' lock: only this thread keeps the frames.
  preTrigger_.hold(n);
  recentHigh_.mean(pairs, n, preTrigger_.highValues());
  recentLow_.mean(pairs, n, preTrigger_.lowValues());
  std::lock_guard lock(state_.slotsMutex);
  std::swap(preTrigger_, state_.preTrigger);
  state_.slots.preTrigger = true;
}

void TFlSnapFrameThread::watchLiveImage() {
  const TVovozuzi* dev = device();
  const Clock::Duration now = clock_.monotonic();
  // Where the frames cannot give both kinds (no measuring light, a pulse,
  // its first frames after, an Fo average, status records that stopped,
  // which the program tells of its own) nothing is owed.
  const bool owed = dev && dev->ML_aktiv && !dev->SP_aktiv && !averageFo && !earlyAfterPulse() &&
                    !MyCamera.statusRecordsMissing;
  if (!owed || !lastHighAt_ || !lastLowAt_) {
    if (!owed || !lastHighAt_) lastHighAt_ = now;
    if (!owed || !lastLowAt_) lastLowAt_ = now;
    staleFrames_ = 0;
    return;
  }
  if (now - std::min(*lastHighAt_, *lastLowAt_) < std::chrono::milliseconds(kStaleLiveMs)) {
    staleFrames_ = 0;
    return;
  }
  if (++staleFrames_ < kStaleLiveFrames) return;
  endOwnRun_ = true;
  logNotice(LogCategory::Camera,
            "The live image got no frame with the measuring light, or none without it, for " +
                std::to_string(kStaleLiveMs / 1000) + " s: its acquisition starts again");
}

void TFlSnapFrameThread::abandonPulse() {
  TVovozuzi* dev = device();
  if (!dev) return;
  // The controllers without EEPROM light the pulse until they are told to stop.
  if (pulseStarted_ && !dev->hasEEPROM()) dev->stopSP();
  pulseStarted_ = false;
  dev->SP_aktiv = false;
}

// --- TFlSnapFrameThreadGigE3 --------------------------------------------------------------

TFlSnapFrameThreadGigE3::TFlSnapFrameThreadGigE3(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition)
    : TFlSnapFrameThread(camera, screen, acquisition, TThreadTyp::SnapThread, "FluorescenceG3") {}

TFlSnapFrameThreadGigE3::~TFlSnapFrameThreadGigE3() { terminateAndWait(); }

void TFlSnapFrameThreadGigE3::prepareStart() {
  if (auto* g3 = dynamic_cast<TVovozuzi_Orbix_GigE3*>(device())) g3->enableTrigger(true, true);
  MyCamera.setStatusbyteExtraction(true);
  lastFrameAt_ = clock_.monotonic();
  // Whether the status records stopped is judged anew by this acquisition
  // (its frames, or none for a while): records that came back while an
  // earlier one was told so, or since, are not taken for missing while
  // this one still learns how they pair with its frames.
  MyCamera.statusRecordsMissing = false;
}

void TFlSnapFrameThreadGigE3::statusRecord(bool came) {
  if (came) {
    MyCamera.framesWithoutStatus = 0;
    MyCamera.statusRecordsMissing = false;
  } else if (MyCamera.framesWithoutStatus.fetch_add(1) + 1 >= kFramesWithoutStatus) {
    MyCamera.statusRecordsMissing = true;
  }
}

bool TFlSnapFrameThreadGigE3::waitsForFrames() {
  return MyCamera.FfiltersMLstatus && !MyCamera.cameraLost();
}

void TFlSnapFrameThreadGigE3::noFrame() {
  // The camera library hands out a frame only with its status record (it
  // learns how records and frames pair from the first ones that come): where
  // none comes, no frame comes either.
  if (!MyCamera.FfiltersMLstatus) return;
  if (clock_.monotonic() - lastFrameAt_ >= std::chrono::milliseconds(kStatusRecordsWaitMs))
    MyCamera.statusRecordsMissing = true;
}

void TFlSnapFrameThreadGigE3::endRun() { MyCamera.endAcquisition(); }

void TFlSnapFrameThreadGigE3::frameStep() {
  const Bildfeld* cur = MyCamera.data;
  if (!cur) return;
  MyCamera.cycle = MyCamera.cycle + 1;
  const bool extraction = MyCamera.FfiltersMLstatus;
  uint8_t status = takeStatusByte(true);
  const uint32_t id = extraction ? MyCamera.Frame_ID() : 0;
  if (extraction) statusRecord(status != kNoStatus);
  // "No status byte" (255) has the measuring-light bit set: a frame without
  // light and without a status byte disagrees too. When the status records
  // stop, every second frame so counts an error and the sync is lost, which
  // has the program restart the acquisition instead of showing a frozen image.
  const bool ml = MyCamera.ML_Pulse();
  if (ml != ((status & kStatusMl) != 0)) {
    status = ml ? uint8_t(status | kStatusMl) : uint8_t(status & ~kStatusMl);
    MyCamera.lastStatusByte = status;
    MyCamera.FrameError(frame_errors::kSyncLost, id, MyCamera.cycle);
    lostStep();
  }
  // The time stamps are 32-bit and wrap; their difference does not.
  const uint32_t rx = MyCamera.RxTime();
  if (haveRxTime_ && rx != lastRxTime_) state_.setFrameRate(kRxTicksPerSecond / double(uint32_t(rx - lastRxTime_)));
  lastRxTime_ = rx;
  haveRxTime_ = true;

  TVovozuzi* dev = device();
  if (dev && dev->SP_aktiv) {
    pulseFrame(*cur, status, id);
  } else {
    MyCamera.new_Frame = true;
    foAverageRequest();
    collectAfterPulse(*cur, false);
  }

  constexpr int kBase = frame_errors::kGigE3Offset;
  if (status == kNoStatus) {
    voteAccumulate(*cur, lastVote_, kBase);
  } else if (!extraction) {
    hlFrame typ = hlFrame::noTyp;
    const bool found = TypFromFrame(P16alt.get(), cur, typ, kVoteThreshold);
    lastVote_ = typ;
    if (found || untyped_ < kUntypedLimit) {
      untyped_ = found ? 0 : untyped_ + 1;
      voteAccumulate(*cur, typ, kBase);
    } else {
      untyped_ = std::min(untyped_ + 1, kUntypedMax);
      decideAccumulate(*cur, earlyAfterPulse() || !MyCamera.ML_Pulse(), kBase);
    }
  } else {
    // The status marks the pulse's frames (lit, and the two after), and the
    // capture takes them all: the frames after it show the leaf as it is
    // now, and counted low for the first 17 of the collection after the
    // pulse they would keep the live image, and so F, on the pulse's frames
    // for a second.
    const bool pulseMarked = (status & ctrl::status::kPhase) != 0;
    decideAccumulate(*cur, (pulseMarked && earlyAfterPulse()) || !MyCamera.ML_Pulse(), kBase);
  }
  if (preTriggerDue_ || state_.framesOfNowAsk() != 0) keepPreTrigger();
  foAverageProgress();
  watchLiveImage();
  // Only the image vote reads the previous frame, and with the status byte
  // in every frame no vote is taken.
  if (!extraction) copyWords(cur, P16alt.get(), pixels());
}

void TFlSnapFrameThreadGigE3::pulseFrame(const Bildfeld& frame, uint8_t status, uint32_t id) {
  TVovozuzi& dev = *device();
  if (MyCamera.iSP == 0) {
    dev.startSP();
    pulseStarted_ = true;
    capturing_ = false;
    darkModeDone_ = false;
    {
      std::lock_guard lock(state_.slotsMutex);
      state_.slots = AcquisitionState::Slots{};
    }
    MyCamera.iSP = 1;
    return;
  }
  if (!capturing_) {
    // The controller marks the frames of its pulse; the two frames before
    // the first marked one belong to the capture too.
    const uint8_t phase = status & ctrl::status::kPhaseAndLight;
    if (phase != (ctrl::status::kPhasePulse | kStatusMl) && phase != ctrl::status::kPhasePulse) return;
    capturing_ = true;
    // The frame that announces a plain pulse is lit by the measuring light
    // alone; the pulse lights the frames after it. An enhanced pulse lights
    // the first point of its curve in that frame already: F is kept from
    // the frames before it.
    if (dev.eSP())
      keepPreTrigger();
    else
      preTriggerDue_ = true;
    for (const CameraFrame* f : {&MyCamera.prepreFG_Frame, &MyCamera.prevFG_Frame}) {
      storePulseFrame(MyCamera.iSP - 1, f->pData, statusOf(f->Flags), f->FrameId, f->ML_Pulse, true);
      MyCamera.iSP = MyCamera.iSP + 1;
    }
  }
  storePulseFrame(MyCamera.iSP - 1, &frame, status, id, MyCamera.FG_Frame.ML_Pulse, true);
  MyCamera.iSP = MyCamera.iSP + 1;

  const int spAnz = MyCamera.SpAnz;
  GigE3Shared& shared = gige3Shared();
  if (!darkModeDone_ && MyCamera.iSP >= spAnz + 2 && shared.eSPDarkMode && dev.eSP()) {
    // The extra pulses ran in the dark at gain 0 and a long window; the
    // saturation pulse itself is taken at the settings from before.
    darkModeDone_ = true;
    if (auto* g3 = dynamic_cast<TVovozuzi_Orbix_GigE3*>(&dev)) g3->sendSPCurve(false);
    MyCamera.setGain(shared.savedGain);
    MyCamera.setPulseWidth(MyCamera.calcWindowWidth(1));
  }
  if (MyCamera.iSP > spAnz + 6 || MyCamera.iSP >= kSpFrameCount) {
    // The controller ends the pulse itself after its cycles.
    dev.SP_aktiv = false;
    pulseStarted_ = false;
    capturing_ = false;
    dev.getVoltageSP();
    pulseDone();
  }
}

// --- TdiffOverlayThread -------------------------------------------------------------------

TdiffOverlayThread::TdiffOverlayThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition)
    : TdiffOverlayThread(camera, screen, acquisition, "DiffOverlay") {}

TdiffOverlayThread::TdiffOverlayThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition,
                                       std::string name)
    : TFlSnapFrameThread(camera, screen, acquisition, TThreadTyp::OverlayThread, std::move(name)),
      AnzeigeThread(std::make_unique<TdiffOverlayAnzeigeThread>(*this)) {}

TdiffOverlayThread::~TdiffOverlayThread() { terminateAndWait(); }

void TdiffOverlayThread::start() {
  AcquisitionThread::start();
  AnzeigeThread->start();
}

void TdiffOverlayThread::terminateAndWait() {
  AcquisitionThread::terminateAndWait();
  if (AnzeigeThread) AnzeigeThread->terminateAndWait();
  newHighFrameEvent().reset();
}

void TdiffOverlayThread::execute(std::stop_token stop) {
  TimedHolderGuard run(cameraRunMutex(), HolderMutex::kInfinite);
  MyCamera.lostFrames = 0;
  if (const int r = MyCamera.startAcquisitionFor(stop); r != 0) {
    MyCamera.lostFrames = r;
    return;
  }
  Finally end([this] { MyCamera.stopAcquisition(); });
  TVovozuzi* dev = device();
  if (dev) {
    dev->setMLfreq(Flow);
    dev->setMLfreq(Fhigh);
  }
  skipFrames(2);
  if (MyCamera.Acquire() == 0) {
    highQs = quickFrameSum(MyCamera.data);
    MyCamera.PostBuffer();
  }
  if (MyCamera.Acquire() == 0) {
    lowQs = quickFrameSum(MyCamera.data);
    MyCamera.PostBuffer();
  }
  if (dev && !MyCamera.FfiltersMLstatus) dev->clearInput();
  lowQs = highQs = 0;
  lastFrame = hlFrame::lowTyp;
  frameLoop(stop, kFlPaceMs, [this] { overlayStep(); });
}

void TdiffOverlayThread::overlayStep() {
  const Bildfeld* cur = MyCamera.data;
  if (!cur) return;
  overlayRate_.frame(MyCamera.Frame_ID(), clock_.monotonic(), state_);
  const bool extraction = MyCamera.FfiltersMLstatus;
  takeStatusByte(false);
  if (MyCamera.ML_Pulse()) {
    if (lastFrame == hlFrame::highTyp) frameError(frame_errors::kTwoHigh);
    if (!extraction) {
      highQs = quickFrameSum(cur);
      if (double(lowQs) > kQuickSumMargin * double(highQs)) {
        // Out of step: the next frame is the high one and is handled as such.
        MyCamera.PostBuffer();
        const bool good = MyCamera.Acquire() == 0;
        if (TVovozuzi* dev = device()) dev->clearInput();
        cur = MyCamera.data;
        if (!good || !cur) return;
      }
    }
    if (lastFrame == hlFrame::lowTyp) {
      // A frame whose accumulation had to wait too long is left out, but it
      // still counts as the high frame of its pair.
      if (!underFrameMutex([&] { accumulateHighFrame(*cur); })) lastFrame = hlFrame::highTyp;
      MyCamera.new_Frame = true;
      newHighFrameEvent().set();
    }
  } else {
    if (lastFrame == hlFrame::lowTyp) frameError(frame_errors::kTwoLow);
    if (!extraction) lowQs = quickFrameSum(cur);
    if (lastFrame == hlFrame::highTyp && !underFrameMutex([&] { accumulateLowFrame(*cur); }))
      lastFrame = hlFrame::lowTyp;
  }
}

void TdiffOverlayThread::calcDiffImages() {
  TVovozuzi* dev = device();
  if (!dev) return;
  Bildfeld* ir = dev->IR_aktiv ? MyCamera.IRFrame.get() : nullptr;
  Bildfeld* red = dev->Red2_aktiv ? MyCamera.RedFrame.get() : nullptr;
  if (!ir && !red) return;
  const size_t n = pixels();
  // The acquisition thread waits at most 15 ms for the lock: only the copy is made under it.
  accumulators_.take(highAccumulator(), lowAccumulator(), n);
  const int32_t* high = accumulators_.high();
  const int32_t* low = accumulators_.low();
  for (size_t i = 0; i < n; ++i) {
    const uint16_t v = uint16_t(std::max(0, high[i] - low[i]) / 256);
    if (ir) (*ir)[i] = v;
    if (red) (*red)[i] = v;
  }
}

void TdiffOverlayThread::updatediffScreen() {
  if (terminated() || AnzeigeThread->terminated() || !MyCamera.new_Frame) return;
  calcDiffImages();
  MyCamera.new_Frame = false;
  TVovozuzi* dev = device();
  if (dev && dev->IR_aktiv) OverlayScreen.drawFrame(MyCamera.IRFrame.get());
  if (dev && dev->Red2_aktiv) OverlayScreen.drawFrame(MyCamera.RedFrame.get());
  OverlayScreen.invalidate();
}

// --- TmonoOverlayThread --------------------------------------------------------------------

TmonoOverlayThread::TmonoOverlayThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition)
    : TdiffOverlayThread(camera, screen, acquisition, "MonoOverlay") {}

TmonoOverlayThread::~TmonoOverlayThread() { terminateAndWait(); }

void TmonoOverlayThread::calcDiffImages() {
  TVovozuzi* dev = device();
  if (!dev) return;
  Bildfeld& out = *(dev->Red2_aktiv ? MyCamera.RedFrame : MyCamera.IRFrame);
  const size_t n = pixels();
  accumulators_.take(highAccumulator(), lowAccumulator(), n);
  const int32_t* high = accumulators_.high();
  const int32_t* low = accumulators_.low();
  for (size_t i = 0; i < n; ++i) out[i] = uint16_t(std::max(0, high[i] + low[i]) / 512);
}

// --- TdiffOverlayAnzeigeThread --------------------------------------------------------------

void TdiffOverlayAnzeigeThread::start() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this] { body(stop_.get_token()); });
}

void TdiffOverlayAnzeigeThread::terminateAndWait() {
  stop_.request_stop();
  if (!thread_.joinable()) return;
  newHighFrameEvent().set();  // wakes the wait at once
  thread_.join();
}

void TdiffOverlayAnzeigeThread::body(std::stop_token stop) {
  pthread_setname_np(pthread_self(), "OverlayDisplay");
  Event& event = newHighFrameEvent();
  try {
    while (!stop.stop_requested()) {
      if (event.wait(std::chrono::milliseconds(200)) && !stop.stop_requested()) owner_.updatediffScreen();
      event.reset();
    }
  } catch (...) {
    owner_.handOver(std::current_exception());
  }
}

}  // namespace zovo
