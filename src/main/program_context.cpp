// The run context.
#include "main/program_context.h"

#include <typeinfo>

#include "instrument/device.h"
#include "instrument/hardware_bootstrap.h"
#include "io/usb_port.h"
#include "main/aoi_curve_list.h"
#include "main/main_controls.h"
#include "main/picture_pipeline.h"
#include "model/ecom_error.h"
#include "platform/message_log.h"

namespace zovo {

ProgramContext::ProgramContext(RunServices services) : s_(services) {}

ProgramContext::~ProgramContext() = default;

TVovozuzi* ProgramContext::device() const { return s_.hardware.device.get(); }

TDCAMCamera* ProgramContext::camera() const { return s_.hardware.camera.get(); }

AoiCurveListModel& ProgramContext::aoiCurveList() const { return static_cast<AoiCurveListModel&>(*s_.aoiCurveList); }

void ProgramContext::updatePicture() const { s_.picture->updatePicture(); }

int ProgramContext::timeMessage(const std::string& text, MsgType type, unsigned buttons, int closeMs, int defaultResult) {
  // Under NoDialog, or with no dialog service handed in, nothing is shown and the caller's default
  // answer comes back; a default of 0 becomes Cancel.
  if (NoDialog || !s_.env.dialogs) return defaultResult != 0 ? defaultResult : kResultCancel;
  return dialogs().timeMessage(text, type, buttons, closeMs, defaultResult);
}

int ProgramContext::messageDlg(const std::string& text, MsgType type, unsigned buttons) {
  // A skipped question answers Yes when Yes is among the buttons, else OK.
  if (NoDialog || !s_.env.dialogs) return (buttons & mbYes) ? kResultYes : kResultOk;
  return dialogs().messageDlg(text, type, buttons);
}

void ProgramContext::notice(LogCategory category, const std::string& text, MsgType type, int closeMs) {
  logNotice(category, text);
  // The notice is always logged; the box is skipped where nobody is at a screen, and timeMessage
  // skips it under NoDialog.
  if (!state_.nobodyAtScreen) timeMessage(text, type, mbOK, closeMs, kResultOk);
}

bool ProgramContext::isCommunicationError(const std::exception_ptr& e) {
  try {
    // Rethrowing is how the type held by an exception_ptr is inspected; anything not derived from
    // std::exception counts as an ordinary error.
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    // Only the exact classes: a subclass is an ordinary error.
    return typeid(ex) == typeid(EcomError) || typeid(ex) == typeid(EUSBPort);
  } catch (...) {
    return false;
  }
}

void ProgramContext::handleAppException(std::exception_ptr e, std::optional<LogCategory> unattended) {
  if (!e) return;
  if (isCommunicationError(e)) {
    timeMessage("Communication Error! Reset Vovozuzi.", MsgType::Error, mbOK, 10000, kResultOk);
    if (TVovozuzi* dev = device()) dev->connected = false;
    controls().measure.setChecked(false);
    controls().measure.setEnabled(false);
    // Kept so that a later refused Measure switch can name the reason.
    state_.measureHeld = "Communication Error! Reset Vovozuzi.";
    return;
  }
  const std::string what = exceptionText(e, "Unknown exception");
  // An unattended caller gets a log notice in its category; otherwise the display is shown only
  // when a dialog service exists.
  if (unattended)
    logNotice(*unattended, what);
  else if (s_.env.dialogs)
    dialogs().showException(what);
}

void ProgramContext::reportException(std::exception_ptr e) {
  if (!s_.env.post) return;
  // The weak token drops the posted work once goingDown or the destructor has released alive_.
  s_.env.post([this, e, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) handleAppException(e);
  });
}

}  // namespace zovo
