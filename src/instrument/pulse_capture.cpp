// Saturation-pulse capture.
#include "instrument/pulse_capture.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include "instrument/acquisition.h"
#include "instrument/acquisition_threads.h"
#include "instrument/device.h"
#include "instrument/device_gige3.h"
#include "platform/controller_protocol.h"

namespace zovo {

namespace {

constexpr int kPulsePollMs = 10;
constexpr int kSaturatedPixels = 2999;
constexpr int32_t kRepairLimit = 32000;
constexpr int kRepairLastSlot = 58;  // a filled-in slot needs its neighbour two above
constexpr int kPulseFirstSlot = 2;   // the frame that announces the pulse
constexpr int kFoAverageBaseMs = 5000;
constexpr int kFoAveragePerFrameMs = 1000;
// Besides the frames in the camera's queue: the one the thread handles now
// and the one the camera is still delivering.
constexpr uint64_t kFramesOnTheirWay = 2;

size_t pulsePixels() { return std::min(pixelCount(), kMaxPixelCount); }

}  // namespace

PulsePairs pulsePairs(int count, int extraOffset) {
  const int n = count >= 10 ? 4 : count >= 8 ? 3 : count >= 6 ? 2 : 1;
  const int a = extraOffset > 0 ? extraOffset - 2 : 0;
  PulsePairs p;
  for (int j = 1; j <= n; ++j) {
    const int hi = a + count - 2 * j + 4, lo = hi - 1;
    if (lo < 0 || hi >= kSpFrameCount) continue;
    p.high.push_back(hi);
    p.low.push_back(lo);
  }
  return p;
}

void combinePulseFrames(const TFrameFeld16& frames, int count, int extraOffset, Bildfeld& Fs) {
  const PulsePairs all = pulsePairs(count, extraOffset);
  std::vector<const Bildfeld*> high, low;
  for (size_t j = 0; j < all.high.size(); ++j) {
    const Bildfeld* h = frames[size_t(all.high[j])];
    const Bildfeld* l = frames[size_t(all.low[j])];
    if (!h || !l) continue;
    high.push_back(h);
    low.push_back(l);
  }
  if (high.empty()) {
    copyFrame(nullptr, &Fs);
    return;
  }
  const size_t n = pulsePixels();
  const int32_t pairs = int32_t(high.size());
  for (size_t i = 0; i < n; ++i) {
    int32_t h = 0, l = 0;
    for (int32_t j = 0; j < pairs; ++j) {
      h += (*high[size_t(j)])[i];
      l += (*low[size_t(j)])[i];
    }
    Fs[i] = h > l ? uint16_t((h - l) / pairs) : 0;
  }
}

int32_t pulseSaturationLevel(int32_t frameFullScale) { return int32_t(255 * (int64_t(frameFullScale) + 1) / 256); }

int markSaturatedPulsePixels(const TFrameFeld16& frames, int count, int extraOffset, int32_t level, Bildfeld& marks) {
  const PulsePairs pairs = pulsePairs(count, extraOffset);
  std::vector<const Bildfeld*> read;
  for (size_t j = 0; j < pairs.high.size(); ++j) {
    const Bildfeld* h = frames[size_t(pairs.high[j])];
    const Bildfeld* l = frames[size_t(pairs.low[j])];
    if (!h || !l) continue;
    read.push_back(h);
    read.push_back(l);
  }
  const size_t n = pulsePixels();
  std::fill(marks.begin(), marks.begin() + std::ptrdiff_t(n), uint16_t(0));
  int marked = 0;
  for (const Bildfeld* f : read)
    for (size_t i = 0; i < n; ++i)
      if ((*f)[i] >= level && !marks[i]) {
        marks[i] = 1;
        ++marked;
      }
  return marked;
}

PulseRepair repairLostPulseFrame(const TFrameFeld16& frames, TFrameStatusFeld& status, TFrameIDFeld& ids,
                                 TFrameQSFeld& quickSums, int n) {
  PulseRepair r;
  const int top = std::min(2 * n, kSpFrameCount - 1);
  const size_t pixels = pulsePixels();
  for (int i = 1; i <= n && i < kSpFrameCount; ++i) {
    if (ids[size_t(i)] == ids[0] + uint32_t(i)) continue;
    for (int k = top; k > i; --k) {
      const auto dst = size_t(k), src = size_t(k - 1);
      if (frames[dst]) {
        if (frames[src])
          copyWords(frames[src], frames[dst], pixels);
        else
          copyFrame(nullptr, frames[dst]);
      }
      status[dst] = status[src];
      ids[dst] = ids[src];
      quickSums[dst] = quickSums[src];
    }
    if (i >= kRepairLastSlot) return r;
    r.position = i;
    Bildfeld* hole = frames[size_t(i)];
    r.prev = status[size_t(i - 1)];
    status[size_t(i)] = 0;
    quickSums[size_t(i)] = 0;
    ids[size_t(i)] = 0;
    r.next = status[size_t(i + 1)];
    if (!hole) return r;
    copyFrame(nullptr, hole);
    const Bildfeld* after = frames[size_t(i + 2)];
    if (i < 2) {
      if (after) copyWords(after, hole, pixels);
      return r;
    }
    const Bildfeld* before = frames[size_t(i - 2)];
    if (!before || !after) return r;
    for (size_t p = 0; p < pixels; ++p)
      (*hole)[p] = uint16_t(std::min<int32_t>(int32_t((*before)[p]) + (*after)[p], kRepairLimit) >> 1);
    return r;
  }
  return r;
}

namespace {

// Whether `ok` holds for every slot of `slots`; a slot that was filled in
// from the slots two either side of it stands for those two.
template <class Ok>
bool everyReadSlot(const std::vector<int>& slots, int repaired, Ok ok) {
  for (int i : slots) {
    if (i == repaired && repaired >= 0) {
      if (!ok(i + 2) || (i >= 2 && !ok(i - 2))) return false;
      continue;
    }
    if (!ok(i)) return false;
  }
  return true;
}

}  // namespace

bool pulseFramesWhole(const TFrameStatusFeld& status, const TFrameIDFeld& ids, int count, int extraOffset,
                      int repaired) {
  auto ofThePulse = [&](int i) {
    return i > 0 && i < kSpFrameCount && i != repaired && ids[size_t(i)] == ids[0] + uint32_t(i) &&
           (status[size_t(i)] & ctrl::status::kPhase) == ctrl::status::kPhasePulse;
  };
  // The capture keeps the two frames before the pulse's first in slots 0
  // and 1: a frame lost before it moved the pulse up by a slot.
  if (!ofThePulse(kPulseFirstSlot)) return false;
  const PulsePairs pairs = pulsePairs(count, extraOffset);
  return everyReadSlot(pairs.high, repaired, ofThePulse) && everyReadSlot(pairs.low, repaired, ofThePulse);
}

bool pulseHighFramesLit(const TFrameStatusFeld& status, int count, int extraOffset, int repaired) {
  auto lit = [&](int i) { return i >= 0 && i < kSpFrameCount && (status[size_t(i)] & ctrl::status::kMeasuringLight); };
  return everyReadSlot(pulsePairs(count, extraOffset).high, repaired, lit);
}

// --- Acquisition: the capture ------------------------------------------------------------

namespace {

using Refusal = PulseResult::Refusal;

// A refusal and its warning; None: none.
struct Refused {
  Refusal why = Refusal::None;
  std::string text;
  explicit operator bool() const { return why != Refusal::None; }
};

// Before the pulse is fired: a camera that is away, frames that do not yet
// alternate with the measuring light, a curve the controller cannot take.
Refused refusalBeforePulse(Acquisition& acq, TPlinkCamera& camera, const TVovozuzi& dev, bool use_eSP) {
  // No frame comes from a camera that is away: said now, not after the wait.
  if (camera.cameraLost()) return {Refusal::CameraLost, kCameraLostWarning};
  // Frames that do not yet alternate with the measuring light again after
  // the camera came back give no Fm': the pulse's high frames may be dark
  // ones. The pulse waits for them, a while.
  Clock& clock = acq.clock();
  const AcquisitionState& state = acq.state();
  const int64_t inStepEnd = clock.monotonicMs() + kInStepWaitMs;
  while (Acquisition::delivering(camera) && state.settlingAfterLoss() && !camera.cameraLost() &&
         clock.monotonicMs() < inStepEnd)
    clock.sleepMs(kPulsePollMs);
  if (camera.cameraLost()) return {Refusal::CameraLost, kCameraLostWarning};
  if (Acquisition::delivering(camera) && state.settlingAfterLoss())
    return {Refusal::FramesOutOfStep, kFramesOutOfStepWarning};
  if (use_eSP) {
    // A curve the controller cannot take would make it pulse its previous
    // curve while the record gets the steps of this one.
    if (const auto* g3 = dynamic_cast<const TVovozuzi_Orbix_GigE3*>(&dev)) {
      std::string why = g3->spCurveRefusal();
      if (!why.empty()) return {Refusal::CurveRefused, std::move(why)};
    }
  }
  return {};
}

// A fired pulse: whether the thread served it, the extended pulse's frames
// before the pulse's, and the slots the combination reads.
struct Fired {
  bool served = false;
  int extra = 0;
  int needed = 0;
};

// Fires the pulse into the request's slots and waits for its frames.
Fired firePulse(Acquisition& acq, TPlinkCamera& camera, TVovozuzi& dev, const PulseRequest& r) {
  AcquisitionState& state = acq.state();
  {
    // A collection after the last pulse ends here: its frames would land in
    // the slots of this one.
    std::lock_guard lock(state.slotsMutex);
    camera.SpFeld = r.into;
    state.slots = AcquisitionState::Slots{};
  }
  Fired fired;
  int spAnz = r.frames;
  const bool eSPWas = dev.eSP();
  dev.SeteSP(r.use_eSP);
  if (r.use_eSP) {
    fired.extra = dev.Anz_eSPframes();
    spAnz += fired.extra;
  }
  camera.SpAnz = spAnz;
  camera.iSP = 0;
  // The thread writes the pulse frames while the pulse runs: their memory
  // now, not page by page then.
  for (const Bildfeld* f : r.into) prepareFrame(f, pulsePixels());

  dev.SPtyp = r.FoFm ? aFmSP : r.use_eSP ? aeSP : aSP;
  dev.SP_aktiv = true;
  // The thread clears the request when it has the pulse frames; the frames
  // the combination reads may come after that (the frames after the pulse
  // of the controllers without EEPROM), so wait for them as well, as long as
  // the thread still collects.
  for (int i : pulsePairs(r.frames, fired.extra).high) fired.needed = std::max(fired.needed, i + 1);
  auto done = [&] {
    if (dev.SP_aktiv) return false;
    std::lock_guard lock(state.slotsMutex);
    return r.frames <= 0 || state.slots.filled >= fired.needed || !state.slots.postPulse;
  };
  Clock& clock = acq.clock();
  const int64_t end = clock.monotonicMs() + kPulseWaitMs;
  while (!done() && clock.monotonicMs() < end) clock.sleepMs(kPulsePollMs);
  fired.served = !dev.SP_aktiv;
  dev.SP_aktiv = false;
  dev.SeteSP(eSPWas);
  return fired;
}

// The pulse's frames as they came: Fm' made of them apart from Fs (a pulse
// refused for its frames leaves Fs as it was), the accumulators at the
// trigger, the repair of a lost frame.
struct PulseFrames {
  FrameBuffer made;
  AccumulatorCopy preTrigger;
  bool triggerCopy = false;  ///< the thread copied the accumulators at this pulse's trigger
  PulseRepair repair;
};

// Takes the frames from the slots, under their lock: a thread that did not
// finish in time may still be storing frames.
Refused takePulseFrames(AcquisitionState& state, TPlinkCamera& camera, const PulseRequest& r, const Fired& fired,
                        PulseFrames& out) {
  std::lock_guard slots(state.slotsMutex);
  const int n = r.frames, extra = fired.extra;
  if (!fired.served || !(n <= 0 || state.slots.filled >= fired.needed)) {
    // The slots hold frames of an earlier pulse, or none: Fm' would be a
    // stale frame.
    return {Refusal::NotCaptured, kPulseNotCapturedWarning};
  }
  if (r.fAtTrigger && state.slots.preTrigger) {
    std::swap(out.preTrigger, state.preTrigger);
    out.triggerCopy = true;
  }
  state.SpStatusCopy = camera.SpStatusFeld;
  state.SpIdCopy = camera.SpIdFeld;
  state.SpQsCopy = camera.SpQsFeld;
  // Only a capture that recorded the frame identifiers shows a gap.
  const bool ids = state.slots.idsRecorded;
  if (ids) out.repair = repairLostPulseFrame(r.into, state.SpStatusCopy, state.SpIdCopy, state.SpQsCopy, n);
  if (ids && n > 0 && !pulseFramesWhole(state.SpStatusCopy, state.SpIdCopy, n, extra, out.repair.position)) {
    // More frames were lost than one (a loaded machine that fell behind
    // the camera), the lost one was filled in from a frame outside the
    // pulse, or one lost before the pulse moved its frames up a slot: Fm'
    // would be made of frames that are not the pulse's, or not in their
    // place.
    return {Refusal::FramesLost, kPulseFramesLostWarning};
  }
  if (ids && n > 0 && !pulseHighFramesLit(state.SpStatusCopy, n, extra, out.repair.position)) {
    // A high frame without the measuring light that no repair made good:
    // Fm' would be a dark frame's. The pulse gives no Fm' (Fm', Fo and Fm
    // stay as they were).
    return {Refusal::FramesWrong, kPulseFramesWrongWarning};
  }
  camera.SpSatCount = 0;
  if (n > 0) {
    out.made = newFrame();
    combinePulseFrames(r.into, n, extra, *out.made);
    // Saturation shows in the frames themselves, not in their difference.
    if (!camera.SpSatFrame) camera.SpSatFrame = newFrame();
    camera.SpSatCount =
        markSaturatedPulsePixels(r.into, n, extra, pulseSaturationLevel(camera.frameFullScale()), *camera.SpSatFrame);
  } else {
    camera.SpSatFrame.reset();
  }
  return {};
}

// The Fm' factor of a pulse: the table's for a pulse without actinic light.
// Not for an extended pulse: its record's Fm' is corrected by the fit of
// the pulse curve it takes, which makes good the same shortfall of the
// pulse that the table's factor stands for; both would correct it twice.
double pulseFactor(const AcquisitionEnv& env, const TVovozuzi& dev, const PulseRequest& r) {
  const double FmKomp = r.FmKomp;
  if (r.use_eSP) return FmKomp;
  if ((!dev.ALon() || dev.ALstep() == 0) && env.FsALoff) {
    // The table holds factors for the pulse steps 1..10 only. The factor
    // corrects what the pulse of that step leaves below Fm'; the caller's
    // factor (the Fm factor, the special routine's normalization) stays.
    const int step = dev.SPstep();
    if (step >= 1 && step <= 10) return FmKomp * env.FsALoff->getFactor(step);
  }
  return FmKomp;
}

}  // namespace

PulseResult Acquisition::snapSp(TPlinkCamera& camera, const PulseRequest& r) {
  auto refuse = [&](Refused refused) {
    if (env_.warning) env_.warning(refused.text);
    return PulseResult::refused(refused.why, std::move(refused.text));
  };
  TVovozuzi* dev = camera.Owner;
  if (!dev) return refuse({Refusal::NotCaptured, kPulseNotCapturedWarning});
  if (Refused before = refusalBeforePulse(*this, camera, *dev, r.use_eSP)) return refuse(std::move(before));
  const Fired fired = firePulse(*this, camera, *dev, r);
  PulseFrames frames;
  if (Refused taken = takePulseFrames(state_, camera, r, fired, frames)) return refuse(std::move(taken));
  camera.lastLostStatusPrev = frames.repair.prev;
  camera.lastLostStatusNext = frames.repair.next;

  // The record's F: the trigger's where the request asks for it, else the
  // one its caller stored. A record whose F the trigger did not give makes
  // none: the F stored before is that of an earlier record, and the pulse
  // is refused, with its reason, before Fs, Fo and Fm take its frames.
  using F = PulseResult::F;
  const F f = !r.fAtTrigger            ? F::Stored
              : !frames.triggerCopy    ? F::StoredNoCopy
              : camera.validDiff(frames.preTrigger) ? F::AtTrigger
                                                    : F::StoredNotValid;
  if (f == F::StoredNoCopy || f == F::StoredNotValid) {
    PulseResult refused = f == F::StoredNoCopy ? refuse({Refusal::FNotTaken, kFNotTakenWarning})
                                               : refuse({Refusal::FNotValid, kFNotValidWarning});
    refused.f = f;
    return refused;
  }

  PulseResult result = PulseResult::taken(f);
  if (r.frames > 0) {
    Bildfeld& Fs = *frames.made;
    const double FmKomp = pulseFactor(env_, *dev, r);
    result.FmKomp = FmKomp;
    const Bildfeld& korr = *camera.KorrFrame;
    const size_t n = pulsePixels();
    const int32_t saturated = 254 << displayShift();
    int over = 0;
    for (size_t i = 0; i < n; ++i) {
      const double v = double(Fs[i]) * FmKomp * (korr[i] / 64.0 + 1);
      Fs[i] = std::isfinite(v) ? uint16_t(std::nearbyint(std::clamp(v, 0.0, 65535.0))) : 0;
      over += Fs[i] > saturated;
    }
    camera.SatWarning = over > kSaturatedPixels;
    // Clipped frames make Fm' too low, by more than the instrument
    // resolves where they cover enough of an AOI; the record says where.
    if (r.aoiRefusal) {
      std::string why = r.aoiRefusal(*camera.SpSatFrame, Fs);
      if (!why.empty()) {
        // Fs was made: the factor it carries is told as for a pulse taken.
        PulseResult refused = refuse({Refusal::AoiRefused, std::move(why)});
        refused.FmKomp = FmKomp;
        refused.f = f;
        return refused;
      }
    }
    copyWords(&Fs, camera.FsFrame.get(), n);
  }
  if (f == F::AtTrigger) camera.storeFoStr(frames.preTrigger);
  if (r.FoFm) {
    camera.storeFo();
    camera.storeFm();
  }
  camera.newSp = true;
  return result;
}

bool Acquisition::snapFoStrAv(TPlinkCamera& camera, int Anz) {
  auto* thread = dynamic_cast<TFlSnapFrameThread*>(camera.thread());
  if (!thread || thread->finished()) return false;
  camera.AvAnz = Anz;
  camera.iAv = 0;
  camera.Fo_averaging = true;
  // Low frames come with every second frame; a thread that stops delivering
  // must not hold the main thread for ever.
  const int64_t end = clock().monotonicMs() + kFoAverageBaseMs + int64_t(std::max(Anz, 0)) * kFoAveragePerFrameMs;
  while (camera.Fo_averaging && !thread->finished() && clock().monotonicMs() < end) {
    processPendingMessages(env_.processMessages);
    clock().sleepMs(kPulsePollMs);
  }
  const bool done = !camera.Fo_averaging;
  camera.Fo_averaging = false;
  thread->averageFo = false;
  return done;
}

bool Acquisition::delivering(const TPlinkCamera& camera) {
  const auto* thread = dynamic_cast<const AcquisitionThread*>(camera.thread());
  return thread && !thread->finished();
}

bool Acquisition::awaitFramesAfterNow(TPlinkCamera& camera) {
  if (!delivering(camera)) return false;
  // The queue is a FIFO: once the thread has taken as many frames as were
  // captured before now, every later one was captured after now.
  const uint64_t before = uint64_t(camera.framesWaiting()) + kFramesOnTheirWay;
  const uint64_t target = state_.framesTaken() + before;
  const int64_t end = clock().monotonicMs() + kFoAverageBaseMs + int64_t(before) * kFoAveragePerFrameMs;
  while (state_.framesTaken() < target && delivering(camera) && !camera.cameraLost() && clock().monotonicMs() < end) {
    processPendingMessages(env_.processMessages);
    clock().sleepMs(kPulsePollMs);
  }
  return state_.framesTaken() >= target;
}

}  // namespace zovo
