// The camera system: start-up and shut-down, camera list, interfaces and
// camera-list observers.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vedozed/sdk/backend.h"
#include "vedozed/sdk/camera.h"
#include "vedozed/sdk/feature.h"
#include "vedozed/sdk/frame.h"
#include "vedozed/sdk/observers.h"
#include "vedozed/sdk/sdk_types.h"

namespace zovo::sdk {

/// The system. `instance()` is the process-wide one (backend from
/// `makeDefaultBackend`); tests may build their own with a factory.
/// Start-ups are counted: the backend starts at the first `startup` and stops
/// at the matching last `shutdown`. Camera-list observers may be registered at
/// any time and stay registered across start-up and shut-down; their
/// callbacks run on the system's notification thread, which exists while the
/// system is started. Any thread, except that `shutdown` must not be called
/// from an observer callback (it waits for the notification thread).
class System {
 public:
  static System& instance();

  explicit System(BackendFactory factory = makeDefaultBackend);
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  ErrorCode queryVersion(VersionInfo& version) const;
  /// kNoTransportLayer when the backend cannot start (the system stays down).
  ErrorCode startup();
  /// kNotStarted when not started.
  ErrorCode shutdown();

  /// kInvalidParameter for a null observer; kInvalidCallContext for one
  /// registered already.
  ErrorCode registerCameraListObserver(const CameraListObserverPtr& observer);
  /// kNotFound for an observer not registered.
  ErrorCode unregisterCameraListObserver(const CameraListObserverPtr& observer);

  /// The cameras present; kNotStarted before start-up.
  ErrorCode getCameras(CameraPtrVector& cameras);
  ErrorCode getInterfaces(InterfacePtrVector& interfaces);
  /// kNotFound for an unknown id.
  ErrorCode getInterfaceById(const std::string& id, InterfacePtr& interface);

 private:
  struct Change {
    CameraPtr camera;
    CameraListChange reason;
  };
  void notify(CameraPtr camera, CameraListChange reason);
  void notificationLoop(std::stop_token stop);

  BackendFactory factory_;
  std::mutex lifeMu_;      // serialises start-up and shut-down
  mutable std::mutex mu_;  // guards backend_, starts_, observers_, changes_
  std::condition_variable_any cv_;
  std::unique_ptr<Backend> backend_;
  int starts_ = 0;
  std::vector<CameraListObserverPtr> observers_;
  std::deque<Change> changes_;
  std::jthread notifier_;
};

}  // namespace zovo::sdk
