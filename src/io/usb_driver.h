// The USB serial driver calls the FTDI port builds on: one interface so that
// the port runs over the driver stand-in of the program or a test's fake.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/ftdi_d2xx.h"

namespace zovo {

// The statuses and values are the D2XX layer's own, so the two never drift.
using FtStatus = ftdi::FT_STATUS;
using FtHandle = uintptr_t;

using ftdi::kFtDeviceNotFound;
using ftdi::kFtDeviceNotOpened;
using ftdi::kFtInsufficientResources;
using ftdi::kFtInvalidBaudRate;
using ftdi::kFtInvalidHandle;
using ftdi::kFtInvalidParameter;
using ftdi::kFtIoError;
using ftdi::kFtOk;
using ftdi::kFtOtherError;

/// One listed device, as the driver's device-information list reports it.
struct FtDeviceNode {
  uint32_t Flags = 0;
  uint32_t Type = 0;
  uint32_t ID = 0;
  uint32_t LocId = 0;
  std::string SerialNumber;  ///< at most 16 characters
  std::string Description;   ///< at most 64 characters
  FtHandle ftHandle = 0;
};

/// How a device is named for opening.
enum class FtOpenBy { SerialNumber, Description, Location };

/// Purge masks and data characteristics as the driver takes them.
using ftdi::kFtBits8;
using ftdi::kFtFlowNone;
using ftdi::kFtParityNone;
using ftdi::kFtPurgeRx;
using ftdi::kFtPurgeTx;
using ftdi::kFtStopBits1;
using ftdi::kFtStopBits2;

/// The driver calls. Each answers a status, 0 for success. Implementations
/// are safe to call from several threads at once.
class UsbSerialDriver {
 public:
  virtual ~UsbSerialDriver() = default;

  /// Number of devices (list-number-only query).
  virtual FtStatus listDeviceCount(uint32_t& count) = 0;
  /// The description of the device with that index.
  virtual FtStatus listDeviceDescription(uint32_t index, std::string& description) = 0;
  virtual FtStatus createDeviceInfoList(uint32_t& count) = 0;
  virtual FtStatus getDeviceInfoList(std::vector<FtDeviceNode>& nodes) = 0;
  virtual FtStatus getDeviceInfoDetail(uint32_t index, FtDeviceNode& node) = 0;
  /// Opens by serial number, description or location (`name` holds the
  /// location in decimal for FtOpenBy::Location).
  virtual FtStatus openEx(const std::string& name, FtOpenBy by, FtHandle& handle) = 0;
  virtual FtStatus close(FtHandle h) = 0;
  /// Reads up to `count` bytes, waiting at most the read time-out.
  virtual FtStatus read(FtHandle h, uint8_t* buffer, uint32_t count, uint32_t& got) = 0;
  virtual FtStatus write(FtHandle h, const uint8_t* buffer, uint32_t count, uint32_t& written) = 0;
  virtual FtStatus purge(FtHandle h, uint32_t mask) = 0;
  virtual FtStatus getQueueStatus(FtHandle h, uint32_t& rxBytes) = 0;
  virtual FtStatus getStatus(FtHandle h, uint32_t& rxBytes, uint32_t& txBytes, uint32_t& events) = 0;
  virtual FtStatus setBaudRate(FtHandle h, uint32_t baud) = 0;
  virtual FtStatus setDataCharacteristics(FtHandle h, uint8_t bits, uint8_t stopBits, uint8_t parity) = 0;
  virtual FtStatus setFlowControl(FtHandle h, uint16_t flow, uint8_t xon, uint8_t xoff) = 0;
  virtual FtStatus setTimeouts(FtHandle h, uint32_t readMs, uint32_t writeMs) = 0;
  virtual FtStatus setUSBParameters(FtHandle h, uint32_t inSize, uint32_t outSize) = 0;
  virtual FtStatus setLatencyTimer(FtHandle h, uint8_t ms) = 0;
  virtual FtStatus getLatencyTimer(FtHandle h, uint8_t& ms) = 0;
  virtual FtStatus resetDevice(FtHandle h) = 0;
  virtual FtStatus getComPortNumber(FtHandle h, int32_t& port) = 0;
};

/// The program's driver: the FTDI D2XX layer unless another was installed
/// in the program state. Any thread.
UsbSerialDriver& defaultUsbDriver();
/// Installs a driver (not owned); nullptr restores the FTDI D2XX layer.
void setDefaultUsbDriver(UsbSerialDriver* driver);

}  // namespace zovo
