// The FTDI port's driver calls mapped one to one onto the D2XX calls.
#include "io/ftdi_usb_driver.h"

#include <cstring>

#include "io/ftdi_d2xx.h"

namespace zovo {

namespace {

namespace d = ftdi;

// Turns the port's opaque handle back into the layer's handle. openEx stores the layer's handle
// with the reverse cast, so the value survives the round trip unchanged.
d::FT_HANDLE h(FtHandle handle) { return reinterpret_cast<d::FT_HANDLE>(handle); }

// Serial number and description are read up to the first zero or the whole array (16 or 64 bytes),
// so an array filled without a terminator still gives a bounded string.
FtDeviceNode toNode(const d::FtDeviceInfoNode& n) {
  FtDeviceNode out;
  out.Flags = n.flags;
  out.Type = n.type;
  out.ID = n.id;
  out.LocId = n.locId;
  out.SerialNumber.assign(n.serialNumber, strnlen(n.serialNumber, sizeof n.serialNumber));
  out.Description.assign(n.description, strnlen(n.description, sizeof n.description));
  out.ftHandle = reinterpret_cast<FtHandle>(n.handle);
  return out;
}

class FtdiDriver final : public UsbSerialDriver {
 public:
  FtStatus listDeviceCount(uint32_t& count) override {
    // Under kFtListNumberOnly the layer writes the device count through arg1 and ignores arg2.
    return d::FT_ListDevices(&count, nullptr, d::kFtListNumberOnly);
  }
  FtStatus listDeviceDescription(uint32_t index, std::string& description) override {
    char buf[64] = {};
    // The index is passed as a pointer value, as FT_ListDevices expects. The zeroed 64-byte buffer
    // matches the size the layer fills, and on failure `description` is left as it was.
    const FtStatus rc = d::FT_ListDevices(reinterpret_cast<void*>(uintptr_t{index}), buf,
                                          d::kFtListByIndex | d::kFtOpenByDescription);
    if (rc == kFtOk) description = buf;
    return rc;
  }
  FtStatus createDeviceInfoList(uint32_t& count) override { return d::FT_CreateDeviceInfoList(&count); }
  FtStatus getDeviceInfoList(std::vector<FtDeviceNode>& nodes) override {
    uint32_t n = 0;
    // The list is rebuilt first, so the entries show the devices present now and not an older
    // snapshot.
    if (const FtStatus rc = d::FT_CreateDeviceInfoList(&n); rc != kFtOk) return rc;
    std::vector<d::FtDeviceInfoNode> raw(n);
    const FtStatus rc = d::FT_GetDeviceInfoList(raw.data(), &n);
    nodes.clear();
    // The loop stops at the smaller of the count the copy reported and the room in raw, so it
    // never reads past the vector.
    for (uint32_t i = 0; i < n && i < raw.size(); ++i) nodes.push_back(toNode(raw[i]));
    return rc;
  }
  // This reads from the list built last, so createDeviceInfoList or getDeviceInfoList must run
  // first. `node` changes only on success.
  FtStatus getDeviceInfoDetail(uint32_t index, FtDeviceNode& node) override {
    d::FtDeviceInfoNode raw;
    const FtStatus rc = d::FT_GetDeviceInfoDetail(index, &raw.flags, &raw.type, &raw.id, &raw.locId,
                                                  raw.serialNumber, raw.description, &raw.handle);
    if (rc == kFtOk) node = toNode(raw);
    return rc;
  }
  FtStatus openEx(const std::string& name, FtOpenBy by, FtHandle& handle) override {
    d::FT_HANDLE out = nullptr;
    FtStatus rc;
    switch (by) {
      case FtOpenBy::SerialNumber: rc = d::FT_OpenEx(name.c_str(), d::kFtOpenBySerialNumber, &out); break;
      case FtOpenBy::Description: rc = d::FT_OpenEx(name.c_str(), d::kFtOpenByDescription, &out); break;
      case FtOpenBy::Location: {
        // A location comes as decimal text: for example "4660" becomes location 4660, passed as a
        // pointer value. Text with no leading digits parses as 0.
        const uintptr_t location = std::strtoul(name.c_str(), nullptr, 10);
        rc = d::FT_OpenEx(reinterpret_cast<void*>(location), d::kFtOpenByLocation, &out);
        break;
      }
      // An unknown mode returns before any call and leaves `handle` untouched.
      default: return kFtInvalidParameter;
    }
    // For known modes `handle` is written even on failure; it stays null unless the open set it.
    handle = reinterpret_cast<FtHandle>(out);
    return rc;
  }
  FtStatus close(FtHandle x) override { return d::FT_Close(h(x)); }
  FtStatus read(FtHandle x, uint8_t* buffer, uint32_t count, uint32_t& got) override {
    return d::FT_Read(h(x), buffer, count, &got);
  }
  FtStatus write(FtHandle x, const uint8_t* buffer, uint32_t count, uint32_t& written) override {
    return d::FT_Write(h(x), buffer, count, &written);
  }
  FtStatus purge(FtHandle x, uint32_t mask) override {
    // Each port mask bit is translated into the layer's own bit, so the two constant sets need not
    // share values. For example, both bits give d::kFtPurgeRx | d::kFtPurgeTx; any other bits are
    // dropped.
    return d::FT_Purge(h(x), ((mask & kFtPurgeRx) ? d::kFtPurgeRx : 0) | ((mask & kFtPurgeTx) ? d::kFtPurgeTx : 0));
  }
  FtStatus getQueueStatus(FtHandle x, uint32_t& rxBytes) override { return d::FT_GetQueueStatus(h(x), &rxBytes); }
  FtStatus getStatus(FtHandle x, uint32_t& rx, uint32_t& tx, uint32_t& events) override {
    return d::FT_GetStatus(h(x), &rx, &tx, &events);
  }
  FtStatus setBaudRate(FtHandle x, uint32_t baud) override { return d::FT_SetBaudRate(h(x), baud); }
  FtStatus setDataCharacteristics(FtHandle x, uint8_t bits, uint8_t stopBits, uint8_t parity) override {
    return d::FT_SetDataCharacteristics(h(x), bits, stopBits, parity);
  }
  FtStatus setFlowControl(FtHandle x, uint16_t flow, uint8_t xon, uint8_t xoff) override {
    return d::FT_SetFlowControl(h(x), flow, xon, xoff);
  }
  FtStatus setTimeouts(FtHandle x, uint32_t readMs, uint32_t writeMs) override {
    return d::FT_SetTimeouts(h(x), readMs, writeMs);
  }
  FtStatus setUSBParameters(FtHandle x, uint32_t inSize, uint32_t outSize) override {
    return d::FT_SetUSBParameters(h(x), inSize, outSize);
  }
  FtStatus setLatencyTimer(FtHandle x, uint8_t ms) override { return d::FT_SetLatencyTimer(h(x), ms); }
  FtStatus getLatencyTimer(FtHandle x, uint8_t& ms) override { return d::FT_GetLatencyTimer(h(x), &ms); }
  FtStatus resetDevice(FtHandle x) override { return d::FT_ResetDevice(h(x)); }
  FtStatus getComPortNumber(FtHandle x, int32_t& port) override { return d::FT_GetComPortNumber(h(x), &port); }
};

}  // namespace

UsbSerialDriver& ftdiUsbDriver() {
  // A function-local static, built once on the first call with thread-safe initialisation. It
  // holds no state of its own and only forwards calls.
  static FtdiDriver driver;
  return driver;
}

}  // namespace zovo
