// The camera's serial line to the controller over the camera access
// library's serial calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "io/ctrl_line.h"
#include "platform/clock.h"

namespace zovo {

/// The serial calls of the camera access library, bound to its handle.
/// Each answers the library's error flags, 0 for success.
class VedozedSerialCalls {
 public:
  virtual ~VedozedSerialCalls() = default;
  virtual uint32_t serialWrite(const uint8_t* data, uint32_t length, float timeoutMs) = 0;
  /// Moves up to `length` pending bytes into `buffer`; `length` becomes the count.
  virtual uint32_t serialRead(uint8_t* buffer, uint32_t& length) = 0;
  virtual uint32_t serialReadAvailableBytes(uint32_t& count) = 0;
  virtual uint32_t readRegister(uint32_t address, uint32_t& value) = 0;
};

/// The camera line over those calls. Any thread (the controller layer keeps
/// multi-byte exchanges apart).
class VedozedSerialPort final : public CameraSerialPort {
 public:
  /// The flags a one-byte read ignores: more data pending, no data available
  /// and everything above bit 19.
  static constexpr uint32_t kReadMask = 0xEF7FF;
  static constexpr int kReadTries = 201;
  static constexpr uint32_t kSioInquiry = 0x16000;

  explicit VedozedSerialPort(VedozedSerialCalls& calls, Clock& clock = defaultClock());

  /// Camera register 0x16000 answers 7; asked once, then cached.
  bool hasSio() override;
  void sendCh(uint8_t b) override;
  void send2Ch(uint8_t b1, uint8_t b2) override;
  std::optional<uint8_t> getRxChar() override;
  uint32_t getRxBytes() override;
  void clearSerin() override;

  uint32_t lastSerialResult() const { return lastResult_; }
  int64_t lastReceiveMs() const { return lastReceiveMs_; }

 private:
  VedozedSerialCalls& calls_;
  Clock& clock_;
  std::optional<bool> sio_;
  // The line is used by the acquisition threads and the user interface
  // alike ("SioMutex" keeps their exchanges apart only for a while), so the
  // results they leave behind are atomic.
  std::atomic<uint32_t> lastResult_ = 0;
  std::atomic<int64_t> lastReceiveMs_ = 0;
};

}  // namespace zovo
