// The run context.
#include "main/program_context.h"

#include <cstdio>
#include <typeinfo>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/hardware_bootstrap.h"
#include "io/usb_port.h"
#include "main/aoi_curve_list.h"
#include "main/main_controls.h"
#include "main/picture_pipeline.h"
#include "model/ecom_error.h"
#include "model/text_log.h"

namespace zovo {

ProgramContext::ProgramContext(RunServices services) : s_(services) {
  cameraWatch_.onTimer = [this] { watchCamera(); };
}

ProgramContext::~ProgramContext() = default;

TVovozuzi* ProgramContext::device() const { return s_.hardware.device.get(); }

TDCAMCamera* ProgramContext::camera() const { return s_.hardware.camera.get(); }

AoiCurveListModel& ProgramContext::aoiCurveList() const { return static_cast<AoiCurveListModel&>(*s_.aoiCurveList); }

void ProgramContext::updatePicture() const { s_.picture->updatePicture(); }

int ProgramContext::timeMessage(const std::string& text, MsgType type, unsigned buttons, int closeMs, int defaultResult) {
  if (NoDialog || !s_.env.dialogs) return defaultResult != 0 ? defaultResult : kResultCancel;
  return dialogs().timeMessage(text, type, buttons, closeMs, defaultResult);
}

int ProgramContext::messageDlg(const std::string& text, MsgType type, unsigned buttons) {
  if (NoDialog || !s_.env.dialogs) return (buttons & mbYes) ? kResultYes : kResultOk;
  return dialogs().messageDlg(text, type, buttons);
}

void ProgramContext::logLine(const std::string& text) {
  programLogPrint(text);
  std::fprintf(stderr, "Zovozarad: %s\n", text.c_str());
}

void ProgramContext::handleAppException(std::exception_ptr e, bool unattended) {
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    // Only the exact classes: a subclass is an ordinary error.
    if (typeid(ex) == typeid(EcomError) || typeid(ex) == typeid(EUSBPort)) {
      timeMessage("Communication Error! Reset Vovozuzi.", MsgType::Error, mbOK, 10000, kResultOk);
      if (TVovozuzi* dev = device()) dev->connected = false;
      controls().measure.setChecked(false);
      controls().measure.setEnabled(false);
      return;
    }
    if (unattended)
      logLine(ex.what());
    else if (s_.env.dialogs)
      dialogs().showException(ex.what());
  } catch (...) {
    if (unattended)
      logLine("Unknown exception");
    else if (s_.env.dialogs)
      dialogs().showException("Unknown exception");
  }
}

void ProgramContext::reportException(std::exception_ptr e) {
  if (!s_.env.post) return;
  s_.env.post([this, e, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) handleAppException(e);
  });
}

void ProgramContext::handleLostCamera() {
  if (!lostCameraOnce_) return;
  lostCameraOnce_ = false;
  controls().measure.setChecked(false);
  controls().measure.setEnabled(false);
  // A camera that went away is looked for from now on (also while the
  // notice is open); one that reported an error without going is not.
  if (TDCAMCamera* cam = camera(); cam && cam->cameraLost() && !cameraWatchEnded_) {
    awaitingCamera_ = true;
    cameraWatch_.setEnabled(true);
  }
  messageDlg("Camera connection lost", MsgType::Warning, mbOK);
}

void ProgramContext::watchCamera() {
  TDCAMCamera* cam = camera();
  if (!cam) {
    // No camera to look after (the hardware went).
    awaitingCamera_ = false;
    cameraWatch_.setEnabled(false);
    return;
  }
  MainControls& c = controls();
  // A camera that nothing acquires from is asked whether it is still there;
  // a lost one's reconnection is moved on, which restores the camera when
  // it is back and shows "Camera reconnected".
  const bool more = cam->pollConnection();
  const bool lost = cam->cameraLost();
  // Away too long while nothing measured: the notice, as the live picture
  // gives it while measuring (once per loss).
  if (lost && cam->cameraGivenUp()) handleLostCamera();
  if (awaitingCamera_ && !lost) {
    awaitingCamera_ = false;
    // A later loss is told again.
    lostCameraOnce_ = true;
    // The error of the loss is over.
    c.errorField.setText("");
    c.errorField.setVisible(false);
    // Measure can be switched on again, unless the controller was lost
    // meanwhile (its error keeps Measure off until a restart).
    const TVovozuzi* dev = device();
    if (dev && dev->connected) c.measure.setEnabled(true);
  }
  // Measure went on while the camera was away, so its acquisition could not
  // start: back, the live picture starts now, as it goes on after a loss
  // while measuring.
  if (startOnReturn_ && !lost) {
    startOnReturn_ = false;
    if (c.measure.checked() && !cam->isrunning()) picture().enableCapture();
  }
  // The watch ends once Measure is on and nothing is left to look after.
  if (!more && !awaitingCamera_ && !startOnReturn_ && c.measure.checked()) cameraWatch_.setEnabled(false);
}

void ProgramContext::measureStopped() {
  startOnReturn_ = false;
  if (!cameraWatchEnded_ && camera()) cameraWatch_.setEnabled(true);
}

void ProgramContext::measureStarting() {
  if (!cameraWatch_.enabled()) return;
  watchCamera();
  TDCAMCamera* cam = camera();
  startOnReturn_ = cam && cam->cameraLost() && cameraWatch_.enabled();
}

void ProgramContext::endCameraWatch() {
  cameraWatchEnded_ = true;
  awaitingCamera_ = false;
  cameraWatch_.setEnabled(false);
}

}  // namespace zovo
