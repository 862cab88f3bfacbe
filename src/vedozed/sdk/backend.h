// The seam below the camera-SDK layer: one backend serves the system's
// cameras. The factory picks the backend; nothing above it asks which.
#pragma once

#include <functional>
#include <memory>

#include "vedozed/sdk/sdk_types.h"

namespace zovo::sdk {

/// A source of cameras. `start` is called by the system's start-up, `stop`
/// by its shut-down. `onChange` may be called on any thread; the system
/// forwards the changes to its observers on its notification thread.
class Backend {
 public:
  using ChangeHandler = std::function<void(CameraPtr camera, CameraListChange reason)>;

  virtual ~Backend() = default;
  virtual ErrorCode start(ChangeHandler onChange) = 0;
  virtual void stop() = 0;
  /// The cameras present now, in a stable order.
  virtual ErrorCode cameras(CameraPtrVector& cameras) = 0;
  virtual ErrorCode interfaces(InterfacePtrVector& interfaces) = 0;
};

using BackendFactory = std::function<std::unique_ptr<Backend>()>;

/// The one backend factory: the simulated instrument (the only backend built).
std::unique_ptr<Backend> makeDefaultBackend();

}  // namespace zovo::sdk
