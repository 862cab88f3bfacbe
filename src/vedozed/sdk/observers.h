// Observer interfaces through which the SDK reports camera-list changes and
// delivered frames.
#pragma once

#include "vedozed/sdk/sdk_types.h"

namespace zovo::sdk {

/// Told about cameras that are plugged in or out. Called on the SDK's
/// notification thread (one thread, in the order of the changes); the
/// callback may call back into the SDK. The camera argument is the object of
/// the camera that changed: the one just plugged in, or the one that is gone.
class CameraListObserver {
 public:
  virtual ~CameraListObserver() = default;
  virtual void cameraListChanged(CameraPtr camera, CameraListChange reason) = 0;
};

/// Handed every filled frame buffer of a continuous acquisition, on the
/// camera's delivery thread, in the order of delivery. The frame belongs to
/// the observer's side until it is queued again with `Camera::queueFrame`.
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  virtual void frameReceived(FramePtr frame) = 0;
};

}  // namespace zovo::sdk
