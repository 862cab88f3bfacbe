// The acquisition module of a run: the acquisition threads the camera object
// starts, the state they share with the saturation-pulse capture and the main
// window, and the named synchronisation objects of the instrument layer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "fit_core/message_pump.h"
#include "instrument/camera.h"
#include "instrument/camera_env.h"
#include "instrument/pulse_capture.h"
#include "model/frames.h"
#include "platform/clock.h"
#include "platform/named_sync.h"

namespace zovo {

class TFs_ALoff;
class TDCAMCamera;

/// Names of the instrument layer's synchronisation objects.
inline constexpr const char* kNewHighFrameName = "newhighFrame";
inline constexpr const char* kCameraRunMutexName = "CameraRunMutex";
inline constexpr const char* kShowFrameMutexName = "showFrameMutex";
inline constexpr const char* kUpdatePictureName = "updatePicture";

/// The initialization of the instrument layer (once, at program start, before
/// the main window exists): full scale 1023, the events "newhighFrame" and
/// "currentFramefree" (manual reset, created set) and the mutexes
/// "FrameMutex", "CameraRunMutex", "showFrameMutex", "updatePicture" and
/// "SioMutex". The camera library's log and handle are the program's. Main thread.
void initInstrumentLayer();

/// "newhighFrame": set after each high accumulation of the snap and overlay
/// threads, awaited by the overlay display thread. Any thread.
Event& newHighFrameEvent();

/// What the acquisition threads and the pulse capture need of the program.
/// Written by the main thread before the threads start.
struct AcquisitionEnv {
  Clock* clock = &defaultClock();
  /// The program's exception handler: gets the exception that ended an
  /// acquisition thread, on that thread. Empty: the exception is dropped.
  std::function<void(std::exception_ptr)> exceptionHandler;
  /// The program log ("Frame " + identifier from the snap thread); empty: off.
  std::function<void(const std::string&)> log;
  /// A warning of the pulse capture (main thread); empty: nothing shown.
  std::function<void(const std::string&)> warning;
  /// Keeps the user interface alive while snapFoStrAv waits (main thread).
  ProcessMessages processMessages;
  /// The Fm' correction factors of pulses without actinic light; null: the
  /// caller's factor is kept.
  const TFs_ALoff* FsALoff = nullptr;
  /// The snap threads wait 10 or 20 ms on the clock before every frame, which
  /// paces their loops; tests that feed frames themselves switch it off.
  bool pace = true;
};

/// The warning of a pulse asked for while the camera is away.
inline constexpr const char* kCameraLostWarning = "Camera connection lost";
/// The warning of a pulse refused because the frames do not yet alternate
/// with the measuring light (a camera just back, an acquisition just started).
inline constexpr const char* kFramesOutOfStepWarning = "Camera frames not in step with the measuring light";
/// The warning of a pulse whose frames cannot be what a pulse gives: a high
/// frame without the measuring light, or Fm' below F over the AOIs.
inline constexpr const char* kPulseFramesWrongWarning =
    "Saturation pulse frames out of step with the measuring light";
/// The warning of a record refused because no frames came for its F since
/// the accumulators last started afresh (after a pulse, the camera's
/// return): F would show the frames from before.
inline constexpr const char* kFramesLateWarning = "Camera frames for F did not come in time";
/// The longest wait for them.
inline constexpr int kCurrentFWaitMs = 3000;
/// The refusal of a pulse while the frames come without the controller's
/// status records (the window says it too, once a silence).
inline constexpr const char* kStatusRecordsMissingWarning =
    "Vovozuzi does not answer: no status comes with the camera frames";
/// The frames in a row without their status byte, and the time without a
/// frame, after which the status records are taken to have stopped.
inline constexpr int kFramesWithoutStatus = 10;
inline constexpr int kStatusRecordsWaitMs = 3000;
/// The warning of a pulse whose frames the acquisition did not all get (a
/// loaded machine): Fm' would be made of frames that are not the pulse's.
inline constexpr const char* kPulseFramesLostWarning = "Saturation pulse frames lost";
/// The frames in a row that must alternate with the measuring light before
/// F and a pulse are taken from them: four high and four low.
inline constexpr uint64_t kInStepFrames = 8;
/// The longest wait for them before a pulse is refused.
inline constexpr int kInStepWaitMs = 3000;

/// The state the acquisition threads share with the pulse capture and the
/// main window (one set per run). Any thread unless a member says otherwise.
class AcquisitionState {
 public:
  AcquisitionState() { resetSpFrameStatus(); }

  /// The pulse-frame statuses (10 pulse frame, 15 low, 30 high, 0 empty).
  TFrameI spFrameStatus() const;
  int32_t spFrameStatus(int i) const;
  /// Index outside 0..59: nothing.
  void setSpFrameStatus(int i, int32_t value);
  void resetSpFrameStatus();

  /// Frames per second as last measured by the running thread.
  double frameRate() const { return frameRate_.load(std::memory_order_relaxed); }
  void setFrameRate(double r) { frameRate_.store(r, std::memory_order_relaxed); }

  /// Frames the acquisition threads have taken from the camera and handled
  /// (counted on for the whole run, whichever thread took them).
  uint64_t framesTaken() const { return framesTaken_.load(); }
  void countFrameTaken() { framesTaken_.fetch_add(1); }

  /// Frames the running thread took in a row in step with the measuring
  /// light: since it started, since the camera came back or since the last
  /// frame that broke the rhythm of high and low frames.
  uint64_t framesInStep() const { return framesInStep_.load(); }
  bool inStep() const { return framesInStep() >= kInStepFrames; }
  void countFrameInStep() {
    if (framesInStep_.fetch_add(1) + 1 >= kInStepFrames) backFromLoss_.store(false);
  }
  void outOfStep() { framesInStep_.store(0); }
  /// The camera was away and its frames are not in step yet: F and pulses
  /// wait for them (a while) or are refused.
  bool settlingAfterLoss() const { return backFromLoss_.load(); }
  /// The camera went away. A collection after a pulse ends with it: the
  /// frames after the return are no pulse's, and taken for its first frames
  /// they would be kept out of the accumulators, which would then go on
  /// showing the frames from before the loss.
  void cameraWentAway() {
    backFromLoss_.store(true);
    outOfStep();
    std::lock_guard lock(slotsMutex);
    slots.postPulse = false;
  }

  /// The skip count of the first high frame after a reset (1 at start, back
  /// to 1 after every first high frame).
  std::atomic<int> skipCount{1};

  /// The status bytes, identifiers and quick sums of the last capture's
  /// pulse frames, copied by snapSp. Main thread.
  TFrameStatusFeld SpStatusCopy{};
  TFrameIDFeld SpIdCopy{};
  TFrameQSFeld SpQsCopy{};

  // ---- The pulse-frame slots. `slotsMutex` guards the camera object's
  // SpFeld pointers (snapSp sets them, the acquisition thread copies frames
  // into them) and `slots`. Invariant: 0 <= filled <= 60.
  struct Slots {
    bool postPulse = false;    ///< collecting frames after a pulse
    int postCount = 0;         ///< frames counted after the pulse
    int filled = 0;            ///< slots 0 .. filled - 1 hold frames of this capture
    bool idsRecorded = false;  ///< the capture recorded frame identifiers
    bool preTrigger = false;   ///< preTrigger holds this capture's accumulators
  };
  std::mutex slotsMutex;
  Slots slots;  // guarded by slotsMutex
  /// The accumulators as they stood at the last frame before the pulse's
  /// light, copied by the acquisition thread as it starts the pulse (or
  /// sees it announced). Guarded by slotsMutex; this capture's where
  /// slots.preTrigger.
  AccumulatorCopy preTrigger;

  /// A record whose F is not taken at a pulse's trigger (an Ft record, the
  /// special pulse routine's, which changes the gain before its pulse) asks
  /// the running fluorescence thread for the same frames: after its next
  /// frame the thread keeps them in preTrigger, with slots.preTrigger where
  /// it kept any, and answers. askFramesOfNow (main thread) clears
  /// slots.preTrigger and gives the ask's number; framesOfNowAnswered(ask)
  /// holds once the thread answered it (or a later ask).
  uint64_t askFramesOfNow() {
    {
      std::lock_guard lock(slotsMutex);
      slots.preTrigger = false;
    }
    return framesOfNowAsked_.fetch_add(1) + 1;
  }
  bool framesOfNowAnswered(uint64_t ask) const { return framesOfNowAnswered_.load() >= ask; }
  /// The acquisition thread: the ask it has yet to answer (0: none), which
  /// it answers once it kept the frames or found none to keep.
  uint64_t framesOfNowAsk() const {
    const uint64_t asked = framesOfNowAsked_.load();
    return asked > framesOfNowAnswered_.load() ? asked : 0;
  }
  void answerFramesOfNow(uint64_t ask) {
    if (ask > framesOfNowAnswered_.load()) framesOfNowAnswered_.store(ask);
  }

 private:
  std::array<std::atomic<int32_t>, kSpFrameCount> spFrameStatus_{};
  std::atomic<double> frameRate_{0};
  std::atomic<uint64_t> framesTaken_{0};
  std::atomic<uint64_t> framesInStep_{0};
  std::atomic<bool> backFromLoss_{false};
  std::atomic<uint64_t> framesOfNowAsked_{0}, framesOfNowAnswered_{0};
};

/// The acquisition module: hands the camera object its threads and captures
/// saturation pulses. Create it before the camera object and free it after.
class Acquisition {
 public:
  explicit Acquisition(AcquisitionEnv env = {});
  ~Acquisition();
  Acquisition(const Acquisition&) = delete;
  Acquisition& operator=(const Acquisition&) = delete;

  /// The factory to install as CameraEnv::threadFactory: Snap gives the snap
  /// thread; diffSnap the GigE3 fluorescence thread when the camera's device
  /// has an EEPROM, else the fluorescence thread; Overlay the plain overlay
  /// thread; diffOverlay and monoOverlay the difference-overlay threads. A
  /// camera that is not a TDCAMCamera gets none. Main thread.
  VideoThreadFactory threadFactory();

  /// Captures the saturation pulse the request asks for (see
  /// pulse_capture.h). A refusal, with its warning, when no pulse was
  /// captured: an extended pulse whose curve the controller cannot take
  /// (nothing is fired), a pulse whose frames the acquisition thread did not
  /// deliver within the wait (no thread, a controller that did not pulse) or
  /// whose frames are not the pulse's, frames the request's AOIs refuse, or
  /// a pulse that was to take its record's F at the trigger and got none
  /// valid there.
  /// Fs, Fo, Fm and validFm then stay as they were and no new parameter
  /// images are due. Main thread; blocks for up to 4 s.
  PulseResult snapSp(TPlinkCamera& camera, const PulseRequest& request);
  /// Averages the live F over Anz frames; false when the average did not
  /// finish in time (no fluorescence thread, or it stopped delivering).
  /// Main thread.
  bool snapFoStrAv(TPlinkCamera& camera, int Anz);
  /// Waits until the frames the camera had captured when called (those in
  /// its queue and the one on its way) have passed through the acquisition
  /// thread, so that the frames it handles next were captured after the
  /// call: after a change of the light, what comes next shows the new light
  /// however far the thread lags behind the camera. False when the camera
  /// has no running acquisition thread, the frames did not come in time or
  /// the camera went away meanwhile.
  /// Main thread.
  bool awaitFramesAfterNow(TPlinkCamera& camera);
  /// Whether the camera's acquisition thread is one of this module's and
  /// still runs (frames can still come). Any thread.
  static bool delivering(const TPlinkCamera& camera);

  AcquisitionEnv& env() { return env_; }
  const AcquisitionEnv& env() const { return env_; }
  AcquisitionState& state() { return state_; }
  const AcquisitionState& state() const { return state_; }
  Clock& clock() const { return *env_.clock; }

 private:
  AcquisitionEnv env_;
  AcquisitionState state_;
};

}  // namespace zovo
