// The program's shut-down when the main window closes.
#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/device_gige3.h"
#include "main/program.h"
#include "platform/ini_file.h"

namespace zovo {

void Program::writeControllerKeys(bool controllerAnswers) {
  TVovozuzi* dev = device();
  if (!dev || !dev->hasEEPROM()) return;
  if (controllerAnswers) {
    // A GigE3 controller that still triggers sends a status record with
    // every frame into the line the keys are read from, and with the
    // acquisition stopped nothing takes them out: a record byte between a
    // read's echo and its data byte would be stored as part of the serial
    // number. The device is reset after the keys anyway.
    if (auto* gige3 = dynamic_cast<TVovozuzi_Orbix_GigE3*>(dev); gige3 && gige3->Triggermode) {
      gige3->enableTrigger(false, false);
      clock().sleepMs(50);  // records on their way land before the reads clear the input
    }
    IniFile cfg(state().cfgName, false);
    cfg.writeString("Unit", "SVN", dev->getSVNNumber());
    cfg.writeString("Unit", "SerNo", dev->getHardwareSerialNumber());
    cfg.writeString("Unit", "Runtime", dev->getRuntime());
    cfg.updateFile();
  }
  // The compensation tables are the program's own.
  IniFile headCfg(state().dataPath / "Head.cfg", false);
  for (int i = 1; i <= 20; ++i) headCfg.writeFloat("AL Compensation", "ML_AL_" + std::to_string(i), dev->getML_AL(i));
  for (int i = 0; i <= 20; ++i) headCfg.writeFloat("SP Compensation", "ML_SP_" + std::to_string(i), dev->getML_SP(i));
  headCfg.updateFile();
}

bool Program::formClose() {
  if (closed_) {
    // The closing work was done while the window stayed open (the partner
    // edition's "_shutdown"): only the save prompt is still owed.
    if (!savePromptOwed_) return true;
    if (events_.askSaveRecordSet && events_.askSaveRecordSet() == kResultCancel) return false;
    savePromptOwed_ = false;
    return true;
  }
  MainControls& c = controls_;
  // 1. The live video goes back to fluorescence.
  if (c.videoMode.index() == 1) c.videoMode.setIndex(0);
  // 2. An unsaved record set: Cancel keeps the window and changes nothing.
  if (events_.askSaveRecordSet && events_.askSaveRecordSet() == kResultCancel) return false;
  closed_ = true;
  run_.endCameraWatch();
  events_.closing();
  // The picture thread and the capture tick end first: nothing redraws
  // while the instrument goes down.
  if (pictureThread_) pictureThread_->stop();
  picture_->captureTimer().setEnabled(false);

  // 3. With a controller: the camera stopped, its keys, the device reset,
  // the settings written.
  if (state().controllerType != noDarov && initDone_) {
    TVovozuzi* dev = device();
    TDCAMCamera* cam = camera();
    if (dev && dev->connected) {
      // A controller that answers through the camera is away with a lost
      // camera: it is neither asked for its keys nor reset (each byte would
      // only wait out its time-out); the program's own tables are written.
      const bool lineLost = cam && cam->hasSio() && cam->cameraLost();
      // A controller that stops answering here is reported, and the window
      // still closes: the user must not be kept in a program that cannot end.
      try {
        // The acquisition thread switches the lights and clears the line's
        // input without waiting for the other exchanges; while it runs, the
        // byte-by-byte reads of the serial and firmware numbers could lose
        // bytes to it or take its replies. It ends before they start.
        if (cam && cam->Error() != -28) cam->run(TCameraMode::None);
        writeControllerKeys(!lineLost);
        if (!lineLost) dev->reset();
      } catch (...) {
        handleAppException(std::current_exception());
      }
    }
    events_.writeSettings();
    freeSegmentationLibrary();
  }
  // Whatever the controller did: no acquisition thread outlives the window.
  stopLive();
  return true;
}

void Program::shutDownKeepingWindow() {
  if (closed_) return;
  // Measure goes off through its own handler while the instrument still
  // answers; then the closing work, asking nothing.
  if (controls_.measure.checked()) controls_.measure.setChecked(false);
  const bool noDialog = NoDialog;
  NoDialog = true;
  try {
    formClose();
  } catch (...) {
    NoDialog = noDialog;
    throw;
  }
  NoDialog = noDialog;
  savePromptOwed_ = true;
  // Offline from now on: nothing can start the stopped instrument again.
  controls_.measure.setEnabled(false);
  controls_.videoMode.setEnabled(false);
  controls_.measureAbs.setEnabled(false);
  events_.wentOffline();
}

}  // namespace zovo
