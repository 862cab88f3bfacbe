// The program's shut-down when the main window closes.
#include <string>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/device_gige3.h"
#include "main/controls.h"
#include "main/measurement_control.h"
#include "main/program.h"
#include "main/record_files.h"
#include "main/remote_handler.h"
#include "platform/ini_file.h"
#include "platform/message_log.h"

namespace zovo {

bool Program::unattended() const { return run_.NoDialog || run_.AutomationClient; }

void Program::closingWriteFailed(std::exception_ptr e) {
  // The writers replace a file only once its new content is complete: what
  // could not be written stays as it was.
  logNotice(LogCategory::Settings,
            "Not saved at exit (the file stays as it was): " + exceptionText(e, "unknown error"));
  if (!unattended()) handleAppException(e);
}

void Program::writeControllerKeys() {
  TVovozuzi* dev = device();
  if (!dev || !dev->hasEEPROM()) return;
  // A GigE3 controller that still triggers sends a status record with every
  // frame into the line the keys are read from, and with the acquisition
  // stopped nothing takes them out: a record byte between a read's echo and
  // its data byte would be stored as part of the serial number. The device
  // is reset after the keys anyway.
  if (auto* gige3 = dynamic_cast<TVovozuzi_Orbix_GigE3*>(dev); gige3 && gige3->Triggermode) {
    gige3->enableTrigger(false, false);
    clock().sleepMs(50);  // records on their way land before the reads clear the input
  }
  // The controller is read before the file is written: a file that cannot
  // be written does not keep the device from its reset.
  const std::string svn = dev->getSVNNumber();
  const std::string serial = dev->getHardwareSerialNumber();
  const std::string runtime = dev->getRuntime();
  try {
    IniFile cfg(state().cfgName, false);
    cfg.writeString("Unit", "SVN", svn);
    cfg.writeString("Unit", "SerNo", serial);
    cfg.writeString("Unit", "Runtime", runtime);
    cfg.updateFile();
  } catch (...) {
    closingWriteFailed(std::current_exception());
  }
}

void Program::writeHeadTables() {
  TVovozuzi* dev = device();
  if (!dev || !dev->hasEEPROM()) return;
  // The compensation tables are the program's own: written whatever the
  // controller answered.
  try {
    IniFile headCfg(state().dataPath / "Head.cfg", false);
    for (int i = 1; i <= 20; ++i) headCfg.writeFloat("AL Compensation", "ML_AL_" + std::to_string(i), dev->getML_AL(i));
    for (int i = 0; i <= 20; ++i) headCfg.writeFloat("SP Compensation", "ML_SP_" + std::to_string(i), dev->getML_SP(i));
    headCfg.updateFile();
  } catch (...) {
    closingWriteFailed(std::current_exception());
  }
}

std::string Program::settleUnsavedRecords() {
  TVideoRptSet& set = recordSet();
  if (unattended()) {
    // Nobody is asked, and nothing is lost: the unsaved records go to a
    // file of their own in the data folder. Where that cannot be written
    // the program stays open with them.
    if (set.Anzahl() == 0 || !set.needsStoring()) return {};
    if (!events_.recordFiles) {
      logNotice(LogCategory::Records, "The unsaved records were not saved at exit: the program has no record files");
      return {};
    }
    // The save switches Measure off while it writes, and on again after it,
    // which would start the live picture (and, after a loaded set, a new
    // set) for a program that ends: it stays off, unless the exit is
    // refused.
    Toggle& measure = controls_.measure;
    const bool measuring = measure.checked();
    if (measuring) measure.setChecked(false);
    const KeptRecords kept = keepUnsavedRecords(run_);
    if (kept.why.empty()) {
      logNotice(LogCategory::Records, "The unsaved records were saved at exit as " + kept.file.string());
      return {};
    }
    const std::string& why = kept.why;
    // The program serves on as the exit found it: Measure goes on again,
    // also where a camera that went meanwhile keeps it off (its live
    // picture then starts once the camera is back). Where it cannot, the
    // refusal says so.
    std::string measureOff;
    if (measuring && !measure.checked()) {
      const TDCAMCamera* cam = camera();
      try {
        if (measure.enabled() || (cam && cam->cameraLost())) measure.setChecked(true);
      } catch (...) {
        handleAppException(std::current_exception());
      }
      if (!measure.checked()) measureOff = "; Measure is off";
    }
    logNotice(LogCategory::Records,
              "The unsaved records could not be saved at exit (" + why + "): the program stays open" + measureOff);
    return "The unsaved records could not be saved (" + why + "): the program stays open" + measureOff +
           "; save them, or start a new record set, and exit again";
  }
  // The user is asked: Cancel keeps the window and changes nothing; Yes
  // that saved nothing (the file dialog cancelled, the save failed) keeps
  // it too, with the records.
  RecordSetFiles* files = events_.recordFiles;
  if (!files) return {};
  int answer = kResultNone;
  try {
    answer = files->askSaveRecordSet();
  } catch (...) {
    handleAppException(std::current_exception());
    return "The record set was not saved: the program stays open";
  }
  if (answer == kResultCancel) return "The exit was cancelled at the program: it stays open";
  if (answer == kResultYes && set.Anzahl() > 0 && set.needsStoring())
    return "The record set was not saved: the program stays open";
  return {};
}

bool Program::formClose() {
  closeRefusal_.clear();
  if (closed_) {
    // The closing work was done while the window stayed open (the partner
    // edition's "_shutdown"): only the unsaved records are still owed.
    if (!savePromptOwed_) return true;
    closeRefusal_ = settleUnsavedRecords();
    if (!closeRefusal_.empty()) return false;
    savePromptOwed_ = false;
    return true;
  }
  // 1. The live video goes back to fluorescence.
  if (controls_.videoMode.index() == 1) controls_.videoMode.setIndex(0);
  // 2. An unsaved record set: a refusal keeps the window and changes nothing.
  closeRefusal_ = settleUnsavedRecords();
  if (!closeRefusal_.empty()) return false;
  closingWork();
  return true;
}

void Program::closingWork() {
  closed_ = true;
  measurement_->cameraWatch().end();
  events_.closing();
  // The picture thread and the capture tick end first: nothing redraws
  // while the instrument goes down.
  if (pictureThread_) pictureThread_->stop();
  picture_->captureTimer().setEnabled(false);

  // 3. With a controller: the camera stopped, its keys, the device reset,
  // the settings written. A file that cannot be written is reported (only
  // in the log when nobody attends the program) and the rest goes on: the
  // program ends either way.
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
        if (!lineLost) {
          writeControllerKeys();
          dev->reset();
        }
      } catch (...) {
        run_.handleAppException(std::current_exception(),
                                unattended() ? std::optional(LogCategory::Camera) : std::nullopt);
      }
      writeHeadTables();
    }
    try {
      events_.writeSettings();
    } catch (...) {
      closingWriteFailed(std::current_exception());
    }
    freeSegmentationLibrary();
  }
  // Whatever the controller did: no acquisition thread outlives the window.
  stopLive();
}

void Program::shutDownKeepingWindow() {
  if (closed_) return;
  // Measure goes off through its own handler while the instrument still
  // answers; then the closing work, asking nothing. The record set stays:
  // the window's close settles it.
  if (controls_.measure.checked()) controls_.measure.setChecked(false);
  const bool noDialog = NoDialog;
  NoDialog = true;
  try {
    if (controls_.videoMode.index() == 1) controls_.videoMode.setIndex(0);
    closingWork();
  } catch (...) {
    NoDialog = noDialog;
    throw;
  }
  NoDialog = noDialog;
  savePromptOwed_ = true;
  // Offline from now on: nothing can start the stopped instrument again.
  controls_.measure.setEnabled(false);
  state().measureHeld = "The instrument was shut down";
  controls_.videoMode.setEnabled(false);
  controls_.measureAbs.setEnabled(false);
  events_.wentOffline();
}

}  // namespace zovo
