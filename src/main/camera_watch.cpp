// The watch over the camera.
#include "main/camera_watch.h"

#include <new>
#include <system_error>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/main_controls.h"
#include "main/picture_pipeline.h"
#include "main/program_events.h"
#include "main/program_context.h"

namespace zovo {

CameraWatch::CameraWatch(ProgramContext& run) : run_(run) { timer_.onTimer = [this] { look(); }; }

void CameraWatch::handleLostCamera() {
  if (!lostCameraOnce_) return;
  lostCameraOnce_ = false;
  MainControls& c = run_.controls();
  TDCAMCamera* cam = run_.camera();
  const bool away = cam && cam->cameraLost() && !ended_;
  // A camera that went away comes back to the Measure it left: on, where
  // Measure is on now. The last word on it holds: a switch off after the
  // camera went (the user's, a peer's script line) leaves it off; a pause
  // of its own (a save, "New Record", a script's load) switches it on again
  // at its end, also while the camera is away, and its live picture then
  // starts once the camera is back.
  measureOnReturn_ = away && c.measure.checked();
  c.measure.setChecked(false);
  c.measure.setEnabled(false);
  run_.state().measureHeld = away ? kCameraLostWarning : "The camera reported an error";
  // A camera that went away is looked for from now on (also while the
  // notice is open); one that reported an error without going is not.
  if (away) {
    awaitingCamera_ = true;
    timer_.setEnabled(true);
  }
  // The notice waits for its OK from the event loop, not inside the look
  // or the refresh that found the loss: a timer does not tick again while
  // its own tick waits in a box, and the camera's return must not wait for
  // the user.
  const auto notice = [this] { run_.messageDlg(kLostCameraNotice, MsgType::Warning, mbOK); };
  if (run_.env().post)
    run_.env().post([notice, alive = run_.aliveToken()] {
      if (alive.lock()) notice();
    });
  else
    notice();
}

void CameraWatch::look() {
  TDCAMCamera* cam = run_.camera();
  if (!cam) {
    // No camera to look after (the hardware went).
    awaitingCamera_ = false;
    startOnReturn_ = false;
    measureOnReturn_ = false;
    returnAwaited_ = false;
    timer_.setEnabled(false);
    return;
  }
  MainControls& c = run_.controls();
  // A camera that nothing acquires from is asked whether it is still there;
  // a lost one's reconnection is moved on, which restores the camera when
  // it is back and shows "Camera reconnected".
  const bool more = cam->pollConnection();
  const bool lost = cam->cameraLost();
  // Away too long while nothing measured: the notice, as the live picture
  // gives it while measuring (once per loss).
  if (lost && cam->cameraGivenUp()) handleLostCamera();
  // Measure enabled again while the camera is away (the end of a curve,
  // which switches it off): it is as that left it, and the return leaves
  // it so.
  if (awaitingCamera_ && c.measure.enabled()) measureOnReturn_ = false;
  if (awaitingCamera_ && !lost) {
    awaitingCamera_ = false;
    // A later loss is told again.
    lostCameraOnce_ = true;
    // The error of the loss is over.
    c.errorField.setText("");
    c.errorField.setVisible(false);
    // Measure can be switched on again, unless the controller was lost
    // meanwhile (its error keeps Measure off until a restart).
    const TVovozuzi* dev = run_.device();
    const bool again = measureOnReturn_;
    measureOnReturn_ = false;
    if (dev && dev->connected) {
      c.measure.setEnabled(true);
      // Measuring goes on as it did before the loss, as it does after a
      // short one.
      if (again && !c.measure.checked()) c.measure.setChecked(true);
    }
  }
  // What was owed to the camera's return (the lights set meanwhile).
  if (returnAwaited_ && !lost) {
    returnAwaited_ = false;
    if (returned) returned();
  }
  // Measure went on while the camera was away, or its live picture ended by
  // itself: with the camera there, the live picture starts now, as it goes
  // on after a loss while measuring. A record in progress keeps the camera
  // as it is until its end.
  if (startOnReturn_ && !lost && !run_.events().activity.recordInProgress()) {
    startOnReturn_ = false;
    if (c.measure.checked() && run_.picture().captureTimer().enabled() && !Acquisition::delivering(*cam)) {
      try {
        run_.picture().enableCapture();
      } catch (const std::system_error&) {
        // The system refused the acquisition its thread: the camera said so
        // and every record refused names it; the watch tries again.
        startOnReturn_ = true;
      } catch (const std::bad_alloc&) {
        startOnReturn_ = true;
      }
    }
  }
  // The watch ends once Measure is on and nothing is left to look after.
  if (!more && !awaitingCamera_ && !startOnReturn_ && !returnAwaited_ && c.measure.checked())
    timer_.setEnabled(false);
}

void CameraWatch::measureStopped() {
  startOnReturn_ = false;
  if (!ended_ && run_.camera()) timer_.setEnabled(true);
}

void CameraWatch::measureStarting() {
  if (!timer_.enabled()) return;
  look();
  TDCAMCamera* cam = run_.camera();
  startOnReturn_ = cam && cam->cameraLost() && timer_.enabled();
}

void CameraWatch::end() {
  ended_ = true;
  awaitingCamera_ = false;
  startOnReturn_ = false;
  measureOnReturn_ = false;
  returnAwaited_ = false;
  timer_.setEnabled(false);
}

void CameraWatch::liveEnded() {
  if (ended_ || !run_.camera()) return;
  startOnReturn_ = true;
  timer_.setEnabled(true);
}

void CameraWatch::awaitReturn() {
  if (ended_ || !run_.camera()) return;
  returnAwaited_ = true;
  timer_.setEnabled(true);
}

}  // namespace zovo
