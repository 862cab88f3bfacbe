// The watch over the camera: the lost-camera notice, and the look after the
// camera while nothing fetches frames (Measure off) and while a lost camera
// is away, so that a camera that went and came back is restored and Measure
// is as it was before the loss. The measurement control owns it and tells it
// when Measure goes off and on; the window runs its timer. GUI thread.
#pragma once

#include <functional>

#include "main/controls.h"

namespace zovo {

class ProgramContext;

class CameraWatch {
 public:
  static constexpr const char* kLostCameraNotice = "Camera connection lost";

  explicit CameraWatch(ProgramContext& run);
  CameraWatch(const CameraWatch&) = delete;
  CameraWatch& operator=(const CameraWatch&) = delete;

  /// The lost-camera notice: Measure off and disabled, "Camera connection
  /// lost" shown (from the event loop, once the caller has returned). Once
  /// per loss: a camera that went away is looked for until it is back, also
  /// while the notice waits for its OK, and Measure is then enabled again,
  /// and switched on again where the loss switched it off.
  void handleLostCamera();
  /// The look after the camera, every half second while it is enabled (the
  /// window runs it; tests fire it): while Measure is off (no frame fetch
  /// would find a loss), while a lost camera is away or its notice is open,
  /// and after the notice until the camera is back. A loss it finds runs as
  /// one found while measuring: the camera is restored when back, or given
  /// up with the notice.
  TimerState& timer() { return timer_; }
  /// Measure went off: the watch looks after the camera until Measure is
  /// on again.
  void measureStopped();
  /// Measure goes on: one look first, so that a camera that went and came
  /// back while Measure was off is restored before its acquisition starts.
  void measureStarting();
  /// The run goes down or offline: no returning camera enables Measure.
  void end();
  /// Measure is on, but its live picture ended by itself (its start found
  /// the camera away, or failed): the watch starts it again once the camera
  /// is there, and looks after a camera that went meanwhile.
  void liveEnded();
  /// Something is owed to the camera or the controller that talks through
  /// it once the camera is back (the lights set while it was away): the
  /// watch looks until it is back and then runs `returned`.
  void awaitReturn();
  /// Runs when the camera is there again after awaitReturn (the
  /// measurement control sends the lights again).
  std::function<void()> returned;
  /// Measure goes on again by itself when the camera is back: it was on as
  /// the loss switched it off and disabled it (nobody had switched it off
  /// after the camera went, and nothing, as a curve's end, has enabled it
  /// again meanwhile). While so, Measure stands on for a script's switch of
  /// it, which its disabled box refuses.
  bool measureOnReturn() const { return measureOnReturn_; }

 private:
  /// One tick of the timer.
  void look();

  ProgramContext& run_;
  bool lostCameraOnce_ = true;
  /// The camera that the notice reported lost is not back yet.
  bool awaitingCamera_ = false;
  /// The run went down: the watch stays off.
  bool ended_ = false;
  /// Measure went on while the camera was away, or its live picture ended
  /// by itself: the live picture starts when the camera is there.
  bool startOnReturn_ = false;
  /// Measure was on as the loss switched it off.
  bool measureOnReturn_ = false;
  /// `returned` runs once the camera is back.
  bool returnAwaited_ = false;

  TimerState timer_{500};
};

}  // namespace zovo
