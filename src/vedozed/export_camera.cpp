// Exports of camera discovery, opening, identity and reconnection.
#include <cstring>
#include <string>

#include "vedozed/export_guard.h"
#include "vedozed/library_state.h"
#include "vedozed/serial_dispatch.h"
#include "vedozed/vedozed.h"

using namespace vedozed;

namespace {

// This is the most identifier fields getCameraList fills in one call; a larger capacity is
// refused.
constexpr uint32_t kMaxListCapacity = 255;

// This is the API flags of the failures the camera object recorded in its error word during the
// call.
uint64_t failed(const VimbaCamera& c) { return toApiErrorFlags(c.errorWord()); }

// The identifier in a 16-byte field: its bytes up to the first zero byte.
std::string idFromField(const char* field) { return std::string(field, strnlen(field, VEDOZED_CAMERA_ID_FIELD)); }

// Copies a text into the caller's buffer, no terminating zero.
uint64_t copyText(const std::string& text, char* out, uint32_t capacity, uint32_t* length) {
  // A text longer than the buffer is cut to capacity bytes and still flagged. For example, 20
  // bytes into capacity 16 copies 16, sets *length to 16 and returns OUT_OF_MEMORY.
  if (text.size() > capacity) {
    std::memcpy(out, text.data(), capacity);
    *length = capacity;
    return api::kOutOfMemory;
  }
  std::memcpy(out, text.data(), text.size());
  *length = static_cast<uint32_t>(text.size());
  return 0;
}

// *length carries the buffer capacity in and the written byte count out. It is zeroed before the
// other pointers are checked, so a null identifier or text still leaves 0 there.
template <class Find>
uint64_t identityText(ImplementationVedozed& h, const char* identifier, char* text, uint32_t* length, Find find) {
  if (!length) return api::kParameterInvalid;
  const uint32_t capacity = *length;
  *length = 0;
  if (!identifier || !text) return api::kParameterInvalid;
  std::string value;
  // find asks the camera object for the model or serial text of that identifier; when it fails,
  // the camera's error word gives the result.
  if (!find(h.camera, idFromField(identifier), value)) return failed(h.camera);
  return copyText(value, text, capacity, length);
}

}  // namespace

extern "C" {

// *count is the capacity in identifier fields on entry; on return it is the number written, or the
// list size when identifiers is null.
uint64_t getCameraList(VedozedHandle hnd, uint32_t* count, char* identifiers) {
  return runExport("getCameraList", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    if (!count) return api::kParameterInvalid;
    const uint32_t capacity = *count;
    *count = 0;
    VimbaCamera& cam = h.camera;
    if (!cam.discoverCameras()) return failed(cam);
    // Marking discovery done lets cameraOpen skip its own discovery afterwards.
    libraryState().cameraListAcquired = true;
    const auto& list = cam.cameraList();
    if (list.empty()) return api::kGetCameraList;  // every camera was left out
    // A null buffer only asks for the count, so the capacity check below does not apply to it.
    if (!identifiers) {
      *count = static_cast<uint32_t>(list.size());
      return 0;
    }
    if (capacity == 0 || capacity > kMaxListCapacity) return api::kParameterInvalid;
    uint32_t written = 0;
    for (const CameraListEntry& entry : list) {
      // With more cameras than fields, the first capacity ones are written and OUT_OF_MEMORY
      // reports the rest; for example, 3 cameras and capacity 2 give *count 2.
      if (written == capacity) {
        *count = capacity;
        return api::kOutOfMemory;
      }
      char* field = identifiers + static_cast<size_t>(written) * VEDOZED_CAMERA_ID_FIELD;
      // Zeroing first ends a short id with zero bytes for idFromField; an id as long as the field
      // or longer is cut to the field width and has no zero byte.
      std::memset(field, 0, VEDOZED_CAMERA_ID_FIELD);
      std::memcpy(field, entry.id.data(), std::min<size_t>(entry.id.size(), VEDOZED_CAMERA_ID_FIELD));
      ++written;
    }
    *count = written;
    return 0;
  });
}

uint64_t cameraOpen(VedozedHandle hnd, const char* identifier) {
  return runExport("cameraOpen", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    VimbaCamera& cam = h.camera;
    LibraryState& state = libraryState();
    // Discovery runs here only when getCameraList has not already run it.
    if (!state.cameraListAcquired && !cam.discoverCameras()) return failed(cam);
    // A null identifier passes an empty id to connectCamera.
    if (!cam.connectCamera(identifier ? idFromField(identifier) : std::string())) return failed(cam);

    bool serial = false;
    if (!cam.hasSerialTransmitterAndReceiver(serial)) return failed(cam);
    state.cameraSerialAvailable = serial;
    // A camera with its own serial transmitter and receiver uses that line; otherwise the
    // controller is reached over the TCP line, whose later sequences depend on this choice.
    if (serial) {
      state.communicationInterface = CAMERA_UART;
      logMsg("Selecting serial line from camera as communication interface.");
    } else {
      state.communicationInterface = SERIAL_OVER_ETHERNET;
      logMsg("Selecting serial line over ethernet as communication interface.");
    }
    // An open failure of the chosen line is translated through the line's own error word, not the
    // camera's.
    if (!genericSerialOpen(h)) return toApiErrorFlags(genericSerialGetError(h));
    // The Ethernet line counts as available only when its socket exists and is connected now.
    state.ethernetLineAvailable = h.transport.socketCreated() && h.transport.connected();
    genericSerialReadBytes(h);  // whatever waits on the line belongs to nobody

    // Both refuse a camera that is not an Ethernet camera; that is fine.
    cam.setPacketSize(1500);
    cam.setStreamBytesPerSecond(11500000);

    logMsg("Determining internal camera clock...");
    uint64_t frequency = 0;
    if (!cam.readTimestampTickFrequency(frequency)) return failed(cam);
    state.tickFrequency = frequency;
    logMsg("Clock: " + std::to_string(frequency));
    // This is the number of camera clock ticks in 15000 microseconds; the multiplication comes
    // first so that whole ticks survive. For example, 1000000000 Hz gives 1000000000*15000/1000000
    // = 15000000 ticks.
    const uint64_t interval = frequency * 15000 / 1000000;
    state.statusByteIntervallTicks = interval;
    logMsg("statusByte_IntervallTicks: " + std::to_string(interval));
    return 0;
  });
}

uint64_t cameraClose(VedozedHandle hnd) {
  return runExport("cameraClose", hnd, kNoMutex, [&](ImplementationVedozed& h) -> uint64_t {
    // run is cleared before the join so the worker leaves its loop. workerControl is also held by
    // startAcquisition, so no start can slip in between the join and the close.
    std::lock_guard control(h.workerControl);
    libraryState().run = false;
    h.worker.stop();  // joined before the handle mutex is taken: the worker needs it to finish
    std::lock_guard lock(h.handleMutex);
    // A failed close returns the camera's flags for that close.
    return h.camera.closeCamera() ? 0 : failed(h.camera);
  });
}

uint64_t getCameraModelString(VedozedHandle hnd, const char* identifier, char* text, uint32_t* length) {
  return runExport("getCameraModelString", hnd, kMutexOnly, [&](ImplementationVedozed& h) {
    return identityText(h, identifier, text, length,
                        [](VimbaCamera& c, const std::string& id, std::string& out) { return c.findModel(id, out); });
  });
}

uint64_t getCameraSerialString(VedozedHandle hnd, const char* identifier, char* text, uint32_t* length) {
  return runExport("getCameraSerialString", hnd, kMutexOnly, [&](ImplementationVedozed& h) {
    return identityText(h, identifier, text, length, [](VimbaCamera& c, const std::string& id, std::string& out) {
      return c.findSerialNumber(id, out);
    });
  });
}

// The interface code is compared with kFireWire; any other interface gives false, not an error.
uint64_t isFirewire(VedozedHandle hnd, bool* result) {
  return runExport("isFirewire", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    if (!result) return api::kParameterInvalid;
    int32_t code = 0;
    if (!h.camera.getInterfaceType(code)) return failed(h.camera);
    *result = code == kFireWire;
    return 0;
  });
}

uint64_t isConnectedToCamera(VedozedHandle hnd, bool* result) {
  return runExport("isConnectedToCamera", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    if (!result) return api::kParameterInvalid;
    *result = h.camera.isOpen();
    return 0;
  });
}

uint64_t isWithSerialTransmitter(VedozedHandle hnd, bool* result) {
  return runExport("isWithSerialTransmitter", hnd, kMutexAndLostTest, [&](ImplementationVedozed& h) -> uint64_t {
    if (!result) return api::kParameterInvalid;
    bool present = false;
    if (!h.camera.hasSerialTransmitterAndReceiver(present)) return failed(h.camera);
    *result = present;
    return 0;
  });
}

uint64_t getCameraReconnectFlag(VedozedHandle hnd, bool* result) {
  return runExport("getCameraReconnectFlag", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    if (!result) return api::kParameterInvalid;
    *result = h.camera.reconnected();
    return 0;
  });
}

uint64_t resetCameraReconnectFlag(VedozedHandle hnd) {
  return runExport("resetCameraReconnectFlag", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    h.camera.clearReconnected();
    // Clearing the lost state also ends the CAMERA_HANDLE_INVALID answer that fetchFrame gives for
    // a lost camera.
    h.camera.clearCameraLost();
    return 0;
  });
}

}  // extern "C"
