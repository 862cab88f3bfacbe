// The camera system: counted start-up, camera list, observers and their
// notification thread.
#include "vedozed/sdk/system.h"

#include <algorithm>

namespace zovo::sdk {

System& System::instance() {
  // Created on first use, never destroyed: the camera library may shut it
  // down from its own static destructors.
  static System* system = new System();
  return *system;
}

System::System(BackendFactory factory) : factory_(std::move(factory)) {}

// lifeMu_ keeps this from overlapping a start-up or shut-down. The start count is dropped to 0
// however many start-ups are still outstanding. The notification thread is joined before the
// backend stops.
System::~System() {
  std::lock_guard life(lifeMu_);
  std::unique_ptr<Backend> backend;
  {
    std::lock_guard lock(mu_);
    backend = std::move(backend_);
    starts_ = 0;
  }
  notifier_ = {};  // requests stop and joins
  if (backend) backend->stop();
}

ErrorCode System::queryVersion(VersionInfo& version) const {
  // A fixed version, returned whether or not the system is started.
  version = VersionInfo{1, 4, 0};
  return kSuccess;
}

ErrorCode System::startup() {
  std::lock_guard life(lifeMu_);
  std::unique_lock lock(mu_);
  // Only the first start-up builds and starts a backend. Later ones only count.
  if (starts_ > 0) {
    ++starts_;
    return kSuccess;
  }
  std::unique_ptr<Backend> backend = factory_ ? factory_() : nullptr;
  if (!backend) return kNoTransportLayer;
  // mu_ is released while the backend starts, because its change handler calls notify(), which
  // takes mu_. lifeMu_ still keeps other start-ups and shut-downs out.
  lock.unlock();
  const ErrorCode rc = backend->start([this](CameraPtr camera, CameraListChange reason) { notify(std::move(camera), reason); });
  // On failure starts_ stays 0, so the next startup tries again from scratch.
  if (rc != kSuccess) return rc;
  lock.lock();
  backend_ = std::move(backend);
  starts_ = 1;
  // Changes queued while the backend was starting are discarded here, before the notification
  // thread exists.
  changes_.clear();
  notifier_ = std::jthread([this](std::stop_token st) { notificationLoop(st); });
  return kSuccess;
}

ErrorCode System::shutdown() {
  std::lock_guard life(lifeMu_);
  std::unique_ptr<Backend> backend;
  {
    std::lock_guard lock(mu_);
    if (starts_ == 0) return kNotStarted;
    // Only the shut-down that matches the first start-up stops the backend.
    if (--starts_ > 0) return kSuccess;
    backend = std::move(backend_);
  }
  // The backend stops before the notification thread is joined. Changes it has already queued may
  // still be delivered by the loop before it exits.
  backend->stop();
  notifier_ = {};
  std::lock_guard lock(mu_);
  changes_.clear();
  return kSuccess;
}

ErrorCode System::registerCameraListObserver(const CameraListObserverPtr& observer) {
  if (!observer) return kInvalidParameter;
  std::lock_guard lock(mu_);
  // Registering the same observer twice gives kInvalidCallContext. Registrations survive
  // shut-down.
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return kInvalidCallContext;
  observers_.push_back(observer);
  return kSuccess;
}

ErrorCode System::unregisterCameraListObserver(const CameraListObserverPtr& observer) {
  std::lock_guard lock(mu_);
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it == observers_.end()) return kNotFound;
  observers_.erase(it);
  return kSuccess;
}

ErrorCode System::getCameras(CameraPtrVector& cameras) {
  std::lock_guard lock(mu_);
  if (!backend_) return kNotStarted;
  return backend_->cameras(cameras);
}

ErrorCode System::getInterfaces(InterfacePtrVector& interfaces) {
  std::lock_guard lock(mu_);
  if (!backend_) return kNotStarted;
  return backend_->interfaces(interfaces);
}

// Searches a fresh interface list and returns the first one whose id matches.
ErrorCode System::getInterfaceById(const std::string& id, InterfacePtr& interface) {
  InterfacePtrVector all;
  if (const ErrorCode rc = getInterfaces(all); rc != kSuccess) return rc;
  for (const auto& i : all) {
    std::string iid;
    if (i->getId(iid) == kSuccess && iid == id) {
      interface = i;
      return kSuccess;
    }
  }
  return kNotFound;
}

// Called on the backend's thread. Delivery happens later on the notification thread.
void System::notify(CameraPtr camera, CameraListChange reason) {
  {
    std::lock_guard lock(mu_);
    changes_.push_back({std::move(camera), reason});
  }
  cv_.notify_all();
}

void System::notificationLoop(std::stop_token stop) {
  for (;;) {
    Change change;
    std::vector<CameraListObserverPtr> observers;
    {
      std::unique_lock lock(mu_);
      // The wait returns false only when a stop is requested and no change is pending, so queued
      // changes are still delivered before the thread exits.
      if (!cv_.wait(lock, stop, [&] { return !changes_.empty(); })) return;
      change = std::move(changes_.front());
      changes_.pop_front();
      // The observer list is copied. An observer unregistered after this copy can still receive
      // this one change.
      observers = observers_;
    }
    // Observers run without the system's lock, so they may call back into it.
    for (auto& o : observers) o->cameraListChanged(change.camera, change.reason);
  }
}

}  // namespace zovo::sdk
