// The D2XX calls over the FTDI backend's devices: the device list, handles
// with their line settings and time-outs, reads and writes.
#include "io/ftdi_d2xx.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "io/ftdi_backend.h"

namespace zovo::ftdi {

namespace {

/// One open device.
struct Handle {
  // Shared with the backend's list, so an open handle keeps its device alive after setBackend
  // replaces the backend.
  std::shared_ptr<Device> device;
  // Captured at open time; isOpen and handleOf match handles by its location.
  DeviceIdentity identity;
  std::mutex mu;  // serialises the calls on this handle
  // A read time-out of 0 makes FT_Read wait until every requested byte has come.
  uint32_t readTimeoutMs = 0, writeTimeoutMs = 0;
  // The line settings are kept here and pushed to the device together by applyLine whenever one of
  // them changes. FT_OpenEx does not apply them.
  uint32_t baud = 9600;
  uint8_t dataBits = 8, stopBits = kFtStopBits1, parity = kFtParityNone;
  // Kept per handle and read back by FT_GetLatencyTimer.
  uint8_t latency = 16;
};

// Process-wide state under a single mutex. list and listIdentity are the snapshot taken by
// FT_CreateDeviceInfoList, and the info-list calls answer from it. FT_ListDevices and FT_OpenEx
// enumerate afresh instead. handles maps each raw pointer, which is the FT_HANDLE given out, to
// its owning pointer. An unknown or closed FT_HANDLE is therefore found missing instead of being
// dereferenced.
struct Layer {
  std::mutex mu;  // guards everything here
  std::unique_ptr<Backend> backend;
  std::vector<std::shared_ptr<Device>> list;  // built by FT_CreateDeviceInfoList
  std::vector<DeviceIdentity> listIdentity;
  std::map<Handle*, std::shared_ptr<Handle>> handles;

  // The caller must hold mu. The default backend is made on first use, and again after
  // setBackend(nullptr).
  Backend& backendLocked() {
    if (!backend) backend = makeDefaultBackend();
    return *backend;
  }
  // Takes mu itself, unlike the other helpers. The shared_ptr it returns keeps the handle alive if
  // FT_Close erases it while a call is still using it.
  std::shared_ptr<Handle> find(FT_HANDLE h) {
    std::lock_guard lock(mu);
    auto it = handles.find(static_cast<Handle*>(h));
    return it == handles.end() ? nullptr : it->second;
  }
  // The caller must hold mu. At most one handle per location exists, because FT_OpenEx refuses a
  // second.
  bool isOpen(uint32_t location) {
    for (auto& [p, h] : handles)
      if (h->identity.location == location) return true;
    return false;
  }
  FT_HANDLE handleOf(uint32_t location) {
    for (auto& [p, h] : handles)
      if (h->identity.location == location) return p;
    return nullptr;
  }
};

Layer& layer() {
  static Layer* l = new Layer();  // outlives every handle a static destructor may close
  return *l;
}

/// The devices present now; an enumeration that fails (for example a broken
/// simulator configuration) lists none and answers kFtOtherError.
FT_STATUS enumerate(Layer& l, std::vector<std::shared_ptr<Device>>& out) {
  try {
    out = l.backendLocked().devices();
    return kFtOk;
  } catch (const std::exception&) {
    out.clear();
    return kFtOtherError;
  }
}

// Text longer than room - 1 is cut and a terminator is always written. For example, a 70-character
// description put into 64 bytes keeps 63 characters.
void copyText(char* dst, size_t room, const std::string& text) {
  const size_t n = std::min(room - 1, text.size());
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

void applyLine(Handle& h) { h.device->setLine(h.baud, h.dataBits, h.stopBits, h.parity); }

template <typename F>
FT_STATUS onHandle(FT_HANDLE handle, F&& f) {
  std::shared_ptr<Handle> h = layer().find(handle);
  if (!h) return kFtInvalidHandle;
  std::lock_guard lock(h->mu);
  return f(*h);
}

}  // namespace

// Clearing the snapshot means the info-list calls see no devices of the new backend until
// FT_CreateDeviceInfoList runs again. Open handles stay in the map.
void setBackend(std::unique_ptr<Backend> backend) {
  Layer& l = layer();
  std::lock_guard lock(l.mu);
  l.backend = std::move(backend);
  l.list.clear();
  l.listIdentity.clear();
}

// Serves two forms: the device count alone, or one device's description or serial by index. In the
// second form the index travels in arg1 as an integer cast to a pointer. If both open-by flags are
// set, the description wins. Any other flag combination is rejected.
FT_STATUS FT_ListDevices(void* arg1, void* arg2, uint32_t flags) {
  Layer& l = layer();
  std::lock_guard lock(l.mu);
  std::vector<std::shared_ptr<Device>> devices;
  const FT_STATUS rc = enumerate(l, devices);
  if (rc != kFtOk) return rc;
  if (flags & kFtListNumberOnly) {
    if (!arg1) return kFtInvalidParameter;
    *static_cast<uint32_t*>(arg1) = static_cast<uint32_t>(devices.size());
    return kFtOk;
  }
  if ((flags & kFtListByIndex) && (flags & (kFtOpenByDescription | kFtOpenBySerialNumber))) {
    const auto index = reinterpret_cast<uintptr_t>(arg1);
    if (!arg2) return kFtInvalidParameter;
    if (index >= devices.size()) return kFtDeviceNotFound;
    const DeviceIdentity id = devices[index]->identity();
    // arg2 must have room for 64 bytes.
    copyText(static_cast<char*>(arg2), 64, (flags & kFtOpenByDescription) ? id.description : id.serial);
    return kFtOk;
  }
  return kFtInvalidParameter;
}

FT_STATUS FT_CreateDeviceInfoList(uint32_t* numDevices) {
  if (!numDevices) return kFtInvalidParameter;
  Layer& l = layer();
  std::lock_guard lock(l.mu);
  // The snapshot is replaced even when enumeration fails; it is then empty, and 0 devices are
  // reported along with the error.
  const FT_STATUS rc = enumerate(l, l.list);
  l.listIdentity.clear();
  for (auto& d : l.list) l.listIdentity.push_back(d->identity());
  *numDevices = static_cast<uint32_t>(l.list.size());
  return rc;
}

FT_STATUS FT_GetDeviceInfoList(FtDeviceInfoNode* list, uint32_t* numDevices) {
  if (!list || !numDevices) return kFtInvalidParameter;
  Layer& l = layer();
  std::lock_guard lock(l.mu);
  // *numDevices is in/out: it carries the caller's array length in and the full snapshot count
  // out. With room for 2 and 3 devices listed, 2 nodes are filled and 3 is returned.
  const size_t n = std::min<size_t>(*numDevices, l.listIdentity.size());
  for (size_t i = 0; i < n; ++i) {
    const DeviceIdentity& id = l.listIdentity[i];
    FtDeviceInfoNode& node = list[i];
    node = FtDeviceInfoNode{};
    // Open state and handle are looked up now, not when the snapshot was taken.
    node.flags = l.isOpen(id.location) ? kFtFlagOpened : 0;
    node.type = id.type;
    node.id = id.id;
    node.locId = id.location;
    copyText(node.serialNumber, sizeof node.serialNumber, id.serial);
    copyText(node.description, sizeof node.description, id.description);
    node.handle = l.handleOf(id.location);
  }
  *numDevices = static_cast<uint32_t>(l.listIdentity.size());
  return kFtOk;
}

// The index refers to the last snapshot. Every out-pointer is optional, and serialNumber and
// description need 16 and 64 bytes.
FT_STATUS FT_GetDeviceInfoDetail(uint32_t index, uint32_t* flags, uint32_t* type, uint32_t* id, uint32_t* locId,
                                 char* serialNumber, char* description, FT_HANDLE* handle) {
  Layer& l = layer();
  std::lock_guard lock(l.mu);
  if (index >= l.listIdentity.size()) return kFtDeviceNotFound;
  const DeviceIdentity& d = l.listIdentity[index];
  if (flags) *flags = l.isOpen(d.location) ? kFtFlagOpened : 0;
  if (type) *type = d.type;
  if (id) *id = d.id;
  if (locId) *locId = d.location;
  if (serialNumber) copyText(serialNumber, 16, d.serial);
  if (description) copyText(description, 64, d.description);
  if (handle) *handle = l.handleOf(d.location);
  return kFtOk;
}

// flags must be exactly one open-by mode; for the location mode the number travels in arg as a
// pointer. The first matching device wins. A device that already has an open handle is refused
// with kFtDeviceNotOpened.
FT_STATUS FT_OpenEx(const void* arg, uint32_t flags, FT_HANDLE* handle) {
  if (!handle) return kFtInvalidParameter;
  *handle = nullptr;
  Layer& l = layer();
  std::lock_guard lock(l.mu);
  std::vector<std::shared_ptr<Device>> devices;
  if (const FT_STATUS rc = enumerate(l, devices); rc != kFtOk) return rc;
  std::shared_ptr<Device> match;
  DeviceIdentity matchId;
  for (auto& d : devices) {
    const DeviceIdentity id = d->identity();
    bool hit = false;
    if (flags == kFtOpenByLocation) hit = id.location == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    else if (flags == kFtOpenBySerialNumber) hit = arg && id.serial == static_cast<const char*>(arg);
    else if (flags == kFtOpenByDescription) hit = arg && id.description == static_cast<const char*>(arg);
    else return kFtInvalidParameter;
    if (hit) {
      match = d;
      matchId = id;
      break;
    }
  }
  if (!match) return kFtDeviceNotFound;
  if (l.isOpen(matchId.location)) return kFtDeviceNotOpened;
  auto h = std::make_shared<Handle>();
  h->device = match;
  h->identity = matchId;
  // The raw address becomes the FT_HANDLE; the map holds the owning pointer.
  l.handles[h.get()] = h;
  *handle = h.get();
  return kFtOk;
}

FT_STATUS FT_Close(FT_HANDLE handle) {
  Layer& l = layer();
  std::lock_guard lock(l.mu);
  // Erasing drops the map's owning pointer, while a call already running on the handle keeps its
  // own copy until it returns. Closing the same handle a second time answers kFtInvalidHandle.
  return l.handles.erase(static_cast<Handle*>(handle)) ? kFtOk : kFtInvalidHandle;
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t toRead, uint32_t* returned) {
  if (returned) *returned = 0;
  if (!buffer || !returned) return kFtInvalidParameter;
  std::shared_ptr<Handle> h = layer().find(handle);
  if (!h) return kFtInvalidHandle;
  uint32_t timeoutMs;
  {
    std::lock_guard lock(h->mu);
    timeoutMs = h->readTimeoutMs;
  }
  // The wait holds no lock, so status calls on the handle go on meanwhile.
  auto* out = static_cast<uint8_t*>(buffer);
  Clock& clock = h->device->clock();
  // Example: with a 50 ms time-out, 10 bytes asked and 4 arriving, the call polls once per
  // millisecond of the device clock. After 50 ms it returns kFtOk with *returned set to 4. A short
  // read is not an error, and a request for 0 bytes returns at once.
  const auto deadline = clock.monotonic() + std::chrono::milliseconds(timeoutMs);
  size_t got = 0;
  for (;;) {
    got += h->device->read(out + got, toRead - got);
    if (got >= toRead) break;
    const auto now = clock.monotonic();
    if (timeoutMs != 0 && now >= deadline) break;
    // The device has no receive event: look again after a millisecond of its clock.
    const Clock::Duration step = std::chrono::milliseconds(1);
    // The last sleep is cut to the time left, so the read ends at the deadline rather than up to a
    // millisecond after it.
    clock.sleepFor(timeoutMs == 0 ? step : std::min(step, deadline - now));
  }
  *returned = static_cast<uint32_t>(got);
  return kFtOk;
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t toWrite, uint32_t* written) {
  if (written) *written = 0;
  if (!buffer || !written) return kFtInvalidParameter;
  return onHandle(handle, [&](Handle& h) {
    // The whole buffer goes to the device in one call and is reported as written in full.
    h.device->write(static_cast<const uint8_t*>(buffer), toWrite);
    *written = toWrite;
    return kFtOk;
  });
}

FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask) {
  return onHandle(handle, [&](Handle& h) {
    // Unknown mask bits are refused before anything is purged.
    if (mask & ~(kFtPurgeRx | kFtPurgeTx)) return kFtInvalidParameter;
    // Bytes leave the transmit buffer at once, so only the receive side holds any.
    if (mask & kFtPurgeRx) h.device->purgeReceive();
    return kFtOk;
  });
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) {
  if (!rxBytes) return kFtInvalidParameter;
  return onHandle(handle, [&](Handle& h) {
    *rxBytes = static_cast<uint32_t>(h.device->pending());
    return kFtOk;
  });
}

FT_STATUS FT_GetStatus(FT_HANDLE handle, uint32_t* rxBytes, uint32_t* txBytes, uint32_t* eventStatus) {
  if (!rxBytes || !txBytes || !eventStatus) return kFtInvalidParameter;
  // The transmit count and the event status are always reported as 0.
  return onHandle(handle, [&](Handle& h) {
    *rxBytes = static_cast<uint32_t>(h.device->pending());
    *txBytes = 0;
    *eventStatus = 0;
    return kFtOk;
  });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baud) {
  return onHandle(handle, [&](Handle& h) {
    // An out-of-range rate leaves both the stored rate and the device untouched. For example,
    // 115200 is applied, while 200 answers kFtInvalidBaudRate.
    if (baud < 300 || baud > 3000000) return kFtInvalidBaudRate;
    h.baud = baud;
    applyLine(h);
    return kFtOk;
  });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity) {
  return onHandle(handle, [&](Handle& h) {
    // All three values are checked before any is stored, so a bad parity leaves the word length
    // and stop bits as they were.
    if ((wordLength != kFtBits7 && wordLength != kFtBits8) || (stopBits != kFtStopBits1 && stopBits != kFtStopBits2) ||
        parity > 4)
      return kFtInvalidParameter;
    h.dataBits = wordLength;
    h.stopBits = stopBits;
    h.parity = parity;
    applyLine(h);
    return kFtOk;
  });
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, uint16_t flowControl, uint8_t, uint8_t) {
  // Only checks the mode; nothing is stored or sent to the device.
  return onHandle(handle, [&](Handle&) {
    return flowControl == kFtFlowNone || flowControl == kFtFlowRtsCts || flowControl == kFtFlowXonXoff
               ? kFtOk
               : kFtInvalidParameter;
  });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
  // The new values take effect on the next FT_Read; a read already waiting keeps the time-out it
  // copied at its start.
  return onHandle(handle, [&](Handle& h) {
    h.readTimeoutMs = readTimeoutMs;
    h.writeTimeoutMs = writeTimeoutMs;
    return kFtOk;
  });
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, uint32_t inTransferSize, uint32_t outTransferSize) {
  // Sizes are only checked, never applied: 0, or a multiple of 64 from 64 to 65536. For example,
  // 4096 passes and 100 fails.
  auto valid = [](uint32_t s) { return s == 0 || (s >= 64 && s <= 65536 && s % 64 == 0); };
  return onHandle(handle, [&](Handle&) {
    return valid(inTransferSize) && valid(outTransferSize) ? kFtOk : kFtInvalidParameter;
  });
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latencyMs) {
  return onHandle(handle, [&](Handle& h) {
    // Zero is refused; any other value is kept as given.
    if (latencyMs == 0) return kFtInvalidParameter;
    h.latency = latencyMs;
    return kFtOk;
  });
}

FT_STATUS FT_GetLatencyTimer(FT_HANDLE handle, uint8_t* latencyMs) {
  if (!latencyMs) return kFtInvalidParameter;
  return onHandle(handle, [&](Handle& h) {
    *latencyMs = h.latency;
    return kFtOk;
  });
}

FT_STATUS FT_ResetDevice(FT_HANDLE handle) {
  // Restores the handle's default line settings and drops received bytes. Time-outs and latency
  // keep their set values.
  return onHandle(handle, [&](Handle& h) {
    h.baud = 9600;
    h.dataBits = kFtBits8;
    h.stopBits = kFtStopBits1;
    h.parity = kFtParityNone;
    applyLine(h);
    h.device->purgeReceive();
    return kFtOk;
  });
}

FT_STATUS FT_GetComPortNumber(FT_HANDLE handle, int32_t* comPortNumber) {
  if (!comPortNumber) return kFtInvalidParameter;
  return onHandle(handle, [&](Handle& h) {
    *comPortNumber = h.identity.comPort;
    return kFtOk;
  });
}

}  // namespace zovo::ftdi
