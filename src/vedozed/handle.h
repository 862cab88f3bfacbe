// The library handle: the camera object, the TCP transport, the status-record
// worker and the handle mutex that serialises the exports.
#pragma once

#include <mutex>

#include "vedozed/serial_over_ethernet.h"
#include "vedozed/status_worker.h"
#include "vedozed/vedozed.h"
#include "vedozed/vimba_camera.h"

namespace vedozed {

class InterfaceVedozed {
 public:
  virtual ~InterfaceVedozed() = 0;
};
inline InterfaceVedozed::~InterfaceVedozed() = default;

/// The object behind a VedozedHandle.
///
/// Members are destroyed in reverse order: first the worker (joined), then
/// the camera (streaming stopped, camera closed, observer unregistered after
/// any running handler returned, system shut down), then the socket, and the
/// handle mutex last, once no thread can take it any more.
class ImplementationVedozed final : public InterfaceVedozed {
 public:
  ImplementationVedozed() = default;
  ~ImplementationVedozed() override = default;

  // Lock order: workerControl, then handleMutex, then the locks of the
  // camera object, the frame queue and the hand-over, the log's last.
  std::mutex workerControl;  // serialises starting, stopping and joining the worker; never taken by it
  std::mutex handleMutex;    // serialises the exports, the worker's camera use and reconnection attempts
  VimbaCamera camera{handleMutex};
  SerialOverEthernet transport;
  StatusWorker worker;
};

inline ImplementationVedozed& fromHandle(VedozedHandle hnd) {
  return *reinterpret_cast<ImplementationVedozed*>(hnd);
}
inline VedozedHandle toHandle(ImplementationVedozed* impl) { return reinterpret_cast<VedozedHandle>(impl); }

}  // namespace vedozed
