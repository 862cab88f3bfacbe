// The camera-list observer: forwards plug-out and plug-in of the camera to
// its camera object.
#pragma once

#include <atomic>
#include <mutex>

#include "vedozed/sdk/observers.h"

namespace vedozed {

class VimbaCamera;

/// Registered with the camera system for the life of a VimbaCamera. Its
/// callback runs on the system's notification thread and holds the
/// observer's own lock while it forwards; detach waits for a running
/// callback, so the camera object never goes while a handler runs in it.
class CameraObserver final : public zovo::sdk::CameraListObserver {
 public:
  explicit CameraObserver(VimbaCamera& camera) : camera_(&camera) {}

  /// Lets the handlers run (openCamera binds them once a camera is open).
  /// Never blocks: it may run inside a handler (reconnection).
  void bindHandlers() {
    plugOutBound_ = true;
    plugInBound_ = true;
  }
  /// No handler runs in the camera object after this returns. Not from a handler.
  void detach();

  void cameraListChanged(zovo::sdk::CameraPtr camera, zovo::sdk::CameraListChange reason) override;

 private:
  std::mutex mutex_;  // held while a handler runs; guards camera_
  VimbaCamera* camera_;
  std::atomic<bool> plugOutBound_ = false;
  std::atomic<bool> plugInBound_ = false;
};

}  // namespace vedozed
