// Exports of the serial line to the light-source controller.
#include <string>
#include <vector>

#include "vedozed/export_guard.h"
#include "vedozed/library_state.h"
#include "vedozed/serial_dispatch.h"
#include "vedozed/vedozed.h"

using namespace vedozed;

namespace {

// Moves newly received bytes to the end of the pending buffer. Direct mode
// reads the transport; worker mode takes the worker's hand-over. Answers the
// flags of the read (direct) or of the hand-over (worker, when
// `takeHandOverFlags`).
uint64_t collect(ImplementationVedozed& h, bool takeHandOverFlags) {
  LibraryState& s = libraryState();
  if (!s.run) {
    std::vector<SerialRxData> received;
    const bool ok = genericSerialRead(h, received);
    s.pending.insert(s.pending.end(), received.begin(), received.end());
    return ok ? 0 : toApiErrorFlags(genericSerialGetError(h));
  }
  if (!s.newData.exchange(false)) return 0;
  std::lock_guard lock(s.rxLock);
  s.pending.insert(s.pending.end(), s.handOver.begin(), s.handOver.end());
  s.handOver.clear();
  return takeHandOverFlags ? s.handOverFlags : 0;
}

std::string dataLine(const std::vector<uint8_t>& bytes) { return "DATA: " + hexBytes(bytes.data(), bytes.size()); }

// While the controller's TCP connection is down (and did not come back on
// this call), the readers say so whatever the worker handed over.
uint64_t lineState(ImplementationVedozed& h) {
  if (libraryState().communicationInterface != SERIAL_OVER_ETHERNET) return 0;
  return h.transport.reconnect() ? 0 : api::kSerialLineNotAvailable;
}

}  // namespace

extern "C" {

uint64_t serialWrite(VedozedHandle hnd, const uint8_t* data, uint32_t length, float timeoutMs) {
  return runExport("serialWrite", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    if (!serialLineAvailable()) return api::kSerialLineNotAvailable;
    if (h.camera.cameraLost()) return api::kCameraHandleInvalid;
    if (!data) {
      logMsg("Error: Data pointer is invalid!");
      return api::kParameterInvalid;
    }
    const std::vector<uint8_t> bytes(data, data + length);
    logMsg(dataLine(bytes));
    if (clientSerialWrite(h, bytes, timeoutMs)) return 0;
    return toApiErrorFlags(genericSerialGetError(h));
  });
}

uint64_t serialRead(VedozedHandle hnd, uint8_t* buffer, uint32_t* length) {
  return runExport("serialRead", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    if (!length) return api::kParameterInvalid;
    logMsg(std::string(buffer ? "pChar is valid size: " : "pChar=NULL size: ") + std::to_string(*length));
    const uint32_t capacity = *length;
    *length = 0;
    if (!serialLineAvailable()) return api::kSerialLineNotAvailable;
    if (h.camera.cameraLost()) return api::kCameraHandleInvalid;
    if (!buffer) {
      logMsg("ERROR: Received an invalid pointer!");
      return api::kParameterInvalid;
    }
    uint64_t flags = collect(h, true) | lineState(h);
    LibraryState& s = libraryState();
    logMsg("BUFFER SIZE: " + std::to_string(s.pending.size()));
    if (s.pending.empty()) {
      flags |= api::kSerialNoDataAvailable;
    } else {
      flags &= ~api::kSerialNoDataAvailable;
      std::vector<uint8_t> all;
      for (const SerialRxData& b : s.pending) all.push_back(b.data);
      logMsg("BUFFER: " + hexBytes(all.data(), all.size()));
    }
    std::vector<uint8_t> given;
    while (!s.pending.empty() && given.size() < capacity) {
      given.push_back(s.pending.front().data);
      s.pending.pop_front();
    }
    std::copy(given.begin(), given.end(), buffer);
    *length = static_cast<uint32_t>(given.size());
    if (!given.empty()) logMsg(dataLine(given));
    if (!s.pending.empty()) flags |= api::kOutOfMemory;  // the rest waits for the next call
    logMsg(flags == 0 ? std::string("NO ERROR") : errorFlagNames(flags));
    return flags;
  });
}

uint64_t serialReadAvailableBytes(VedozedHandle hnd, uint32_t* count) {
  return runExport("serialReadAvailableBytes", hnd, kMutexOnly, [&](ImplementationVedozed& h) -> uint64_t {
    if (!count) return api::kParameterInvalid;
    if (!serialLineAvailable()) return api::kSerialLineNotAvailable;
    if (h.camera.cameraLost()) return api::kCameraHandleInvalid;
    *count = 0;
    const uint64_t flags = (collect(h, false) | lineState(h)) & ~api::kSerialNoDataAvailable;
    *count = static_cast<uint32_t>(libraryState().pending.size());
    return flags;
  });
}

}  // extern "C"
