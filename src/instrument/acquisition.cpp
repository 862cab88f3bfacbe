// The acquisition module: shared state, thread factory, named objects.
#include "instrument/acquisition.h"

#include "instrument/acquisition_threads.h"
#include "instrument/device.h"
#include "io/ctrl_line.h"

namespace zovo {

void initInstrumentLayer() {
  // newHighFrameEvent is called here so that its static event exists from the start.
  setFullScale(1023);
  newHighFrameEvent();
  namedEvent(kCurrentFrameFreeName, true, true);
  for (const char* name :
       {kFrameMutexName, kCameraRunMutexName, kShowFrameMutexName, kUpdatePictureName, kSioMutexName})
    namedMutex(name);
}

Event& newHighFrameEvent() {
  // The function-local static keeps one shared event for every caller; its first creation is
  // thread-safe by the language.
  static std::shared_ptr<Event> e = namedEvent(kNewHighFrameName, true, true);
  return *e;
}

// --- AcquisitionState -----------------------------------------------------------------

TFrameI AcquisitionState::spFrameStatus() const {
  TFrameI out{};
  // Each entry is loaded on its own with relaxed order, so the copy need not show all entries as
  // they stood at one instant.
  for (size_t i = 0; i < out.size(); ++i) out[i] = spFrameStatus_[i].load(std::memory_order_relaxed);
  return out;
}

int32_t AcquisitionState::spFrameStatus(int i) const {
  // An index outside 0..kSpFrameCount - 1 answers 0.
  return i >= 0 && i < kSpFrameCount ? spFrameStatus_[size_t(i)].load(std::memory_order_relaxed) : 0;
}

void AcquisitionState::setSpFrameStatus(int i, int32_t value) {
  if (i >= 0 && i < kSpFrameCount) spFrameStatus_[size_t(i)].store(value, std::memory_order_relaxed);
}

void AcquisitionState::resetSpFrameStatus() {
  for (auto& s : spFrameStatus_) s.store(kSpFrameEmpty, std::memory_order_relaxed);
}

// --- Acquisition ----------------------------------------------------------------------

Acquisition::Acquisition(AcquisitionEnv env) : env_(std::move(env)) {
  // A null clock is replaced by the default clock, so clock() can dereference it without a check.
  if (!env_.clock) env_.clock = &defaultClock();
}

Acquisition::~Acquisition() = default;

VideoThreadFactory Acquisition::threadFactory() {
  // The factory captures this: the module must outlive every use of it by the camera object.
  return [this](TPlinkCamera& camera, TCameraMode mode, FrameSink& screen) -> std::unique_ptr<TVideoThread> {
    // Cameras of any other type get no thread.
    auto* cam = dynamic_cast<TDCAMCamera*>(&camera);
    if (!cam) return nullptr;
    switch (mode) {
      case TCameraMode::Snap:
        return std::make_unique<TSnapFrameThread>(*cam, screen, *this);
      case TCameraMode::diffSnap:
        // A camera without an Owner gets the plain fluorescence thread.
        if (cam->Owner && cam->Owner->hasEEPROM())
          return std::make_unique<TFlSnapFrameThreadGigE3>(*cam, screen, *this);
        return std::make_unique<TFlSnapFrameThread>(*cam, screen, *this);
      case TCameraMode::Overlay:
        return std::make_unique<TOverlayThread>(*cam, screen, *this);
      case TCameraMode::diffOverlay:
        return std::make_unique<TdiffOverlayThread>(*cam, screen, *this);
      case TCameraMode::monoOverlay:
        return std::make_unique<TmonoOverlayThread>(*cam, screen, *this);
      case TCameraMode::None:
        break;
    }
    // TCameraMode::None, and any value not listed, gives no thread.
    return nullptr;
  };
}

}  // namespace zovo
