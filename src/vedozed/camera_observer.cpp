// The camera-list observer: forwards plug-out and plug-in of the camera to
// its camera object.
#include "vedozed/camera_observer.h"

#include "vedozed/log_file.h"
#include "vedozed/vimba_camera.h"

namespace vedozed {

// Taking the lock waits for a handler that is running now; once camera_ is null, later callbacks
// still log but forward nothing.
void CameraObserver::detach() {
  std::lock_guard lock(mutex_);
  camera_ = nullptr;
}

void CameraObserver::cameraListChanged(zovo::sdk::CameraPtr camera, zovo::sdk::CameraListChange reason) {
  try {
    std::lock_guard lock(mutex_);
    switch (reason) {
      case zovo::sdk::CameraListChange::PluggedIn:
        logMsg("Camera plugged in.");
        // A plug-in reconnects only after bindHandlers has run; before that the event is only
        // logged.
        if (camera_ && plugInBound_) camera_->reconnectCamera();
        break;
      case zovo::sdk::CameraListChange::PluggedOut:
        logMsg("Camera plugged out.");
        // A plug-out of some other camera than the opened one is ignored.
        if (camera_ && plugOutBound_ && camera_->isOpenedCamera(camera)) camera_->deactivatePeripheralAccess();
        break;
      default:
        break;
    }
  } catch (...) {
    // Any exception is caught and logged here, so none escapes into the camera system's
    // notification thread.
    logMsg(exceptionLine("", "CameraObserver::CameraListChanged", "CameraObserver", __LINE__));
  }
}

}  // namespace vedozed
