// The program's USB serial driver: the FTDI D2XX layer (which reaches the
// simulated instrument's USB devices), unless a test installed another.
#include "io/usb_driver.h"

#include "io/ftdi_usb_driver.h"

#include <atomic>
#include <cstring>

#include "io/ftdi_d2xx.h"
#include "platform/program_state.h"

namespace zovo {

namespace {

// The port's driver calls over the D2XX calls, whose statuses and values
// the driver interface takes over.
class D2xxDriver final : public UsbSerialDriver {
 public:
  // The count is zeroed first, so a failed query leaves 0 rather than the caller's old value.
  FtStatus listDeviceCount(uint32_t& count) override {
    count = 0;
    return ftdi::FT_ListDevices(&count, nullptr, ftdi::kFtListNumberOnly);
  }
  FtStatus listDeviceDescription(uint32_t index, std::string& description) override {
    // The buffer starts zeroed and is read back with strnlen, so a description that fills all 64
    // bytes without a terminator still stops at the buffer's end.
    char text[64] = {};
    // In the list-by-index form of FT_ListDevices, the index itself travels as the pointer
    // argument's value.
    const FtStatus s = ftdi::FT_ListDevices(reinterpret_cast<void*>(uintptr_t(index)), text,
                                            ftdi::kFtListByIndex | ftdi::kFtOpenByDescription);
    // On failure the description is emptied rather than left as it was.
    description = s == kFtOk ? std::string(text, strnlen(text, sizeof text)) : std::string();
    return s;
  }
  FtStatus createDeviceInfoList(uint32_t& count) override {
    count = 0;
    return ftdi::FT_CreateDeviceInfoList(&count);
  }
  FtStatus getDeviceInfoList(std::vector<FtDeviceNode>& nodes) override {
    nodes.clear();
    uint32_t n = 0;
    // Creating the list first gives the count that sizes the array for the second call. A failure
    // here returns with nodes left empty.
    if (const FtStatus s = ftdi::FT_CreateDeviceInfoList(&n); s != kFtOk) return s;
    std::vector<ftdi::FtDeviceInfoNode> list(n);
    const FtStatus s = ftdi::FT_GetDeviceInfoList(list.data(), &n);
    // Copying runs only while the status is OK and stays within both the reported count and the
    // array's size. A count that grew between the two calls therefore cannot read past the array.
    for (uint32_t i = 0; s == kFtOk && i < n && i < list.size(); ++i) nodes.push_back(node(list[i]));
    return s;
  }
  FtStatus getDeviceInfoDetail(uint32_t index, FtDeviceNode& out) override {
    ftdi::FtDeviceInfoNode n;
    const FtStatus s = ftdi::FT_GetDeviceInfoDetail(index, &n.flags, &n.type, &n.id, &n.locId, n.serialNumber,
                                                    n.description, &n.handle);
    // On failure, out keeps whatever it held before.
    if (s == kFtOk) out = node(n);
    return s;
  }
  FtStatus openEx(const std::string& name, FtOpenBy by, FtHandle& handle) override {
    ftdi::FT_HANDLE h = nullptr;
    FtStatus s = kFtInvalidParameter;
    switch (by) {
      // A location arrives as decimal text: "4625" is parsed to 4625 and handed to FT_OpenEx as
      // the pointer argument's value. Text that stoul rejects returns kFtInvalidParameter without
      // calling the driver.
      case FtOpenBy::Location: {
        uint32_t location = 0;
        try {
          location = uint32_t(std::stoul(name));
        } catch (const std::exception&) {
          return kFtInvalidParameter;
        }
        s = ftdi::FT_OpenEx(reinterpret_cast<void*>(uintptr_t(location)), ftdi::kFtOpenByLocation, &h);
        break;
      }
      case FtOpenBy::SerialNumber: s = ftdi::FT_OpenEx(name.c_str(), ftdi::kFtOpenBySerialNumber, &h); break;
      case FtOpenBy::Description: s = ftdi::FT_OpenEx(name.c_str(), ftdi::kFtOpenByDescription, &h); break;
    }
    // A failed open always yields handle 0.
    handle = s == kFtOk ? reinterpret_cast<FtHandle>(h) : 0;
    return s;
  }
  FtStatus close(FtHandle h) override { return ftdi::FT_Close(ptr(h)); }
  FtStatus read(FtHandle h, uint8_t* buffer, uint32_t count, uint32_t& got) override {
    return ftdi::FT_Read(ptr(h), buffer, count, &got);
  }
  FtStatus write(FtHandle h, const uint8_t* buffer, uint32_t count, uint32_t& written) override {
    return ftdi::FT_Write(ptr(h), buffer, count, &written);
  }
  FtStatus purge(FtHandle h, uint32_t mask) override { return ftdi::FT_Purge(ptr(h), mask); }
  FtStatus getQueueStatus(FtHandle h, uint32_t& rx) override { return ftdi::FT_GetQueueStatus(ptr(h), &rx); }
  FtStatus getStatus(FtHandle h, uint32_t& rx, uint32_t& tx, uint32_t& events) override {
    return ftdi::FT_GetStatus(ptr(h), &rx, &tx, &events);
  }
  FtStatus setBaudRate(FtHandle h, uint32_t baud) override { return ftdi::FT_SetBaudRate(ptr(h), baud); }
  FtStatus setDataCharacteristics(FtHandle h, uint8_t bits, uint8_t stop, uint8_t parity) override {
    return ftdi::FT_SetDataCharacteristics(ptr(h), bits, stop, parity);
  }
  FtStatus setFlowControl(FtHandle h, uint16_t flow, uint8_t xon, uint8_t xoff) override {
    return ftdi::FT_SetFlowControl(ptr(h), flow, xon, xoff);
  }
  FtStatus setTimeouts(FtHandle h, uint32_t readMs, uint32_t writeMs) override {
    return ftdi::FT_SetTimeouts(ptr(h), readMs, writeMs);
  }
  FtStatus setUSBParameters(FtHandle h, uint32_t in, uint32_t out) override {
    return ftdi::FT_SetUSBParameters(ptr(h), in, out);
  }
  FtStatus setLatencyTimer(FtHandle h, uint8_t ms) override { return ftdi::FT_SetLatencyTimer(ptr(h), ms); }
  FtStatus getLatencyTimer(FtHandle h, uint8_t& ms) override { return ftdi::FT_GetLatencyTimer(ptr(h), &ms); }
  FtStatus resetDevice(FtHandle h) override { return ftdi::FT_ResetDevice(ptr(h)); }
  FtStatus getComPortNumber(FtHandle h, int32_t& port) override { return ftdi::FT_GetComPortNumber(ptr(h), &port); }

 private:
  // FtHandle is an integer as wide as a pointer, so handles round-trip through reinterpret_cast in
  // both directions.
  static ftdi::FT_HANDLE ptr(FtHandle h) { return reinterpret_cast<ftdi::FT_HANDLE>(h); }
  // The serial number and description are cut at their first NUL or at the array's end, whichever
  // comes first.
  static FtDeviceNode node(const ftdi::FtDeviceInfoNode& n) {
    FtDeviceNode out;
    out.Flags = n.flags;
    out.Type = n.type;
    out.ID = n.id;
    out.LocId = n.locId;
    out.SerialNumber = std::string(n.serialNumber, strnlen(n.serialNumber, sizeof n.serialNumber));
    out.Description = std::string(n.description, strnlen(n.description, sizeof n.description));
    out.ftHandle = reinterpret_cast<FtHandle>(n.handle);
    return out;
  }
};

// There is one process-wide instance. D2xxDriver has no fields, so all users share it without
// per-port state.
D2xxDriver gD2xx;

// The driver installed in place of the D2XX layer (a part of the program
// state); nullptr: none. Any thread.
struct InstalledUsbDriver {
  // The pointer is atomic, so an install on one thread is seen by defaultUsbDriver on another
  // without a lock.
  std::atomic<UsbSerialDriver*> driver{nullptr};
};

}  // namespace

// Returns the D2XX layer even while another driver is installed.
UsbSerialDriver& ftdiUsbDriver() { return gD2xx; }

UsbSerialDriver& defaultUsbDriver() {
  // The pointer is loaded on each call, and TUSBPort keeps the reference it was constructed with.
  // An install therefore affects only ports constructed afterwards.
  UsbSerialDriver* d = programPart<InstalledUsbDriver>().driver.load();
  return d ? *d : gD2xx;
}

// The pointer is stored as is, so the caller keeps the driver alive while it is installed. Passing
// nullptr makes defaultUsbDriver fall back to gD2xx.
void setDefaultUsbDriver(UsbSerialDriver* driver) { programPart<InstalledUsbDriver>().driver.store(driver); }

}  // namespace zovo
