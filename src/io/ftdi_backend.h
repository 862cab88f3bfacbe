// The seam below the FTDI layer: one backend lists the USB serial devices and
// carries their bytes. The factory picks the backend; the D2XX calls above it
// do not ask which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace zovo::ftdi {

/// What the device-information list shows of a device.
struct DeviceIdentity {
  std::string description;  ///< at most 63 characters
  std::string serial;       ///< at most 15 characters
  uint32_t location = 0;    ///< never 0
  int comPort = -1;         ///< virtual COM port number, -1 when none
  uint32_t type = 0;
  uint32_t id = 0;
};

/// One USB serial device. Any thread; each call is atomic.
class Device {
 public:
  virtual ~Device() = default;
  virtual DeviceIdentity identity() const = 0;
  /// Bytes from the host to the device at the current line settings.
  virtual void write(const uint8_t* data, size_t n) = 0;
  /// Takes up to `max` received bytes; returns how many.
  virtual size_t read(uint8_t* out, size_t max) = 0;
  virtual size_t pending() const = 0;
  virtual void purgeReceive() = 0;
  virtual void setLine(uint32_t baud, uint8_t dataBits, uint8_t stopBits, uint8_t parity) = 0;
  /// The clock of the device's time-outs.
  virtual Clock& clock() = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  /// The devices present now, in a stable order.
  virtual std::vector<std::shared_ptr<Device>> devices() = 0;
};

/// The one backend factory: the simulated instrument's devices (the
/// controller line and the light meter of the process's bench).
std::unique_ptr<Backend> makeDefaultBackend();

/// Replaces the backend of the D2XX calls (tests); nullptr goes back to the
/// default. Handles already open keep their device.
void setBackend(std::unique_ptr<Backend> backend);

}  // namespace zovo::ftdi
