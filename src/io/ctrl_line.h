// The line to the light-source controller: the camera's serial interface or
// the FTDI USB port, behind seven primitives that pick the line on each call,
// and the byte layer over the USB port.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/named_sync.h"

namespace zovo {

class TIOPort;

/// The camera's serial interface to the controller, as the camera-access
/// layer offers it.
class CameraSerialPort {
 public:
  virtual ~CameraSerialPort() = default;
  /// The camera has a serial interface (answer cached by the camera).
  virtual bool hasSio() = 0;
  /// One-byte serial write.
  virtual void sendCh(uint8_t b) = 0;
  /// One two-byte serial write.
  virtual void send2Ch(uint8_t b1, uint8_t b2) = 0;
  /// One byte, polling up to 201 times 1 ms; nullopt when nothing came.
  virtual std::optional<uint8_t> getRxChar() = 0;
  /// Number of bytes waiting; 0 when none or the query failed.
  virtual uint32_t getRxBytes() = 0;
  /// Reads and drops until nothing comes.
  virtual void clearSerin() = 0;
};

/// The name of the lock that keeps multi-byte exchanges apart.
inline constexpr const char* kSioMutexName = "SioMutex";
/// Every holder of "SioMutex" waits at most this long, then goes ahead.
inline constexpr std::chrono::milliseconds kSioWait{100};

/// Takes "SioMutex" for a scope (at most 100 ms of waiting, then goes ahead).
class SioLock {
 public:
  SioLock();
  SioLock(const SioLock&) = delete;
  SioLock& operator=(const SioLock&) = delete;
  bool owned() const { return guard_.owned(); }

 private:
  std::shared_ptr<HolderMutex> mutex_;
  TimedHolderGuard guard_;
};

/// The controller line. One object serves the program; the device model,
/// the acquisition thread and the start-up share it. Any thread; the
/// multi-byte exchanges of callers are kept apart by "SioMutex".
class ControllerLine {
 public:
  static constexpr int kPollsPerByte = 20;
  static constexpr int kTimeoutsToFail = 100;

  explicit ControllerLine(Clock& clock = defaultClock());

  /// The USB port (the global port; not owned). nullptr: no USB line.
  void setUsbPort(TIOPort* port) { usb_ = port; }
  TIOPort* usbPort() const { return usb_; }
  /// The camera's serial interface (not owned); used whenever it has one.
  void setCameraSerial(CameraSerialPort* cam) { cam_ = cam; }
  Clock& clock() const { return clock_; }

  // Line primitives.
  void ctrlOpenPort();
  void ctrlSendByte(uint8_t b);
  /// Register number and value: one two-byte write on the camera line, two
  /// one-byte writes on USB.
  void ctrlSendPair(uint8_t reg, uint8_t value);
  /// The byte received, 0 when none came.
  uint8_t ctrlReadByte() { return ctrlReadByteOpt().value_or(0); }
  /// The byte received, nullopt when none came.
  std::optional<uint8_t> ctrlReadByteOpt();
  bool ctrlByteAvailable();
  void ctrlClearInput();
  /// USB only: clears both buffers, sends 223, 0, 0, waits 100 ms and clears
  /// the port's communication-failed flag. The USB port's open handler.
  void ctrlUsbReset();

  /// Wake-up: open, 96, 33, 10 ms, 33, 10 ms.
  void wakeUp();

  // Byte layer over the USB port.
  void sendByte(uint8_t b);
  /// Polls 20 times 1 ms, then reads once. The 100th receive time-out in a
  /// row raises EcomError("Communication Error"). nullopt on a time-out.
  std::optional<uint8_t> receiveByte();
  bool byteAvailable();
  void clearReceive();
  void resetTimeoutCount() { timeouts_ = 0; }
  int32_t timeoutCount() const { return timeouts_; }
  /// Sets the USB device's latency timer through a second handle by location.
  void setUsbLatency(uint8_t ms);
  /// Writes one byte and waits until the transmit queue is empty
  /// (EusbOutputError when the output count cannot be read).
  void writeCommand(uint8_t b);

  /// The reply or echo byte most recently kept by an exchange.
  uint8_t lastReplyByte() const { return lastReply_; }
  void setLastReplyByte(uint8_t b) { lastReply_ = b; }

 private:
  bool cameraLine() const { return cam_ != nullptr && cam_->hasSio(); }

  Clock& clock_;
  TIOPort* usb_ = nullptr;
  CameraSerialPort* cam_ = nullptr;
  std::atomic<uint8_t> lastReply_{0};
  std::atomic<int32_t> timeouts_{0};
};

}  // namespace zovo
