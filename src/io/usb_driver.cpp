// The program's USB serial driver: the FTDI stand-in layer.
#include "io/usb_driver.h"

#include <atomic>

namespace zovo {

namespace {

// Until a driver is installed, no device is listed and nothing opens.
class NoDeviceDriver final : public UsbSerialDriver {
 public:
  FtStatus listDeviceCount(uint32_t& count) override { count = 0; return kFtOk; }
  FtStatus listDeviceDescription(uint32_t, std::string&) override { return kFtDeviceNotFound; }
  FtStatus createDeviceInfoList(uint32_t& count) override { count = 0; return kFtOk; }
  FtStatus getDeviceInfoList(std::vector<FtDeviceNode>& nodes) override { nodes.clear(); return kFtOk; }
  FtStatus getDeviceInfoDetail(uint32_t, FtDeviceNode&) override { return kFtDeviceNotFound; }
  FtStatus openEx(const std::string&, FtOpenBy, FtHandle&) override { return kFtDeviceNotFound; }
  FtStatus close(FtHandle) override { return kFtInvalidHandle; }
  FtStatus read(FtHandle, uint8_t*, uint32_t, uint32_t& got) override { got = 0; return kFtInvalidHandle; }
  FtStatus write(FtHandle, const uint8_t*, uint32_t, uint32_t& w) override { w = 0; return kFtInvalidHandle; }
  FtStatus purge(FtHandle, uint32_t) override { return kFtInvalidHandle; }
  FtStatus getQueueStatus(FtHandle, uint32_t& n) override { n = 0; return kFtInvalidHandle; }
  FtStatus getStatus(FtHandle, uint32_t& rx, uint32_t& tx, uint32_t& ev) override {
    rx = tx = ev = 0;
    return kFtInvalidHandle;
  }
  FtStatus setBaudRate(FtHandle, uint32_t) override { return kFtInvalidHandle; }
  FtStatus setDataCharacteristics(FtHandle, uint8_t, uint8_t, uint8_t) override { return kFtInvalidHandle; }
  FtStatus setFlowControl(FtHandle, uint16_t, uint8_t, uint8_t) override { return kFtInvalidHandle; }
  FtStatus setTimeouts(FtHandle, uint32_t, uint32_t) override { return kFtInvalidHandle; }
  FtStatus setUSBParameters(FtHandle, uint32_t, uint32_t) override { return kFtInvalidHandle; }
  FtStatus setLatencyTimer(FtHandle, uint8_t) override { return kFtInvalidHandle; }
  FtStatus getLatencyTimer(FtHandle, uint8_t&) override { return kFtInvalidHandle; }
  FtStatus resetDevice(FtHandle) override { return kFtInvalidHandle; }
  FtStatus getComPortNumber(FtHandle, int32_t&) override { return kFtInvalidHandle; }
};

NoDeviceDriver gNoDevice;
std::atomic<UsbSerialDriver*> gDriver{nullptr};

}  // namespace

UsbSerialDriver& defaultUsbDriver() {
  UsbSerialDriver* d = gDriver.load();
  return d ? *d : gNoDevice;
}

void setDefaultUsbDriver(UsbSerialDriver* driver) { gDriver.store(driver); }

}  // namespace zovo
