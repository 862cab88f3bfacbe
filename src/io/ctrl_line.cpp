// The controller line and the byte layer over the USB port.
#include "io/ctrl_line.h"

#include "io/usb_port.h"
#include "model/ecom_error.h"
#include "platform/controller_protocol.h"

namespace zovo {

// Members are built in declaration order, mutex_ before guard_, so the named mutex exists before
// the guard waits on it.
SioLock::SioLock() : mutex_(namedMutex(kSioMutexName)), guard_(*mutex_, kSioWait) {}

ControllerLine::ControllerLine(Clock& clock) : clock_(clock) {}

// When the camera has a serial interface, opening only drains that interface's input, and the USB
// port is not touched. Otherwise a TUSBPort is set to 115200 baud, 8 data bits, 2 stop bits and no
// parity, and one waiting byte is read and dropped.
void ControllerLine::ctrlOpenPort() {
  if (cameraLine()) {
    ctrlClearInput();
    return;
  }
  if (!usb_) return;
  usb_->Open();
  if (auto* p = dynamic_cast<TUSBPort*>(usb_)) {
    p->setBaudrate(115200);
    p->setSioParameter(kFtBits8, kFtStopBits2, kFtParityNone);
  }
  if (byteAvailable()) {
    uint8_t b;
    usb_->Read(&b, 1);
  }
}

void ControllerLine::ctrlSendByte(uint8_t b) {
  if (cameraLine())
    cam_->sendCh(b);
  else
    sendByte(b);
}

void ControllerLine::ctrlSendPair(uint8_t reg, uint8_t value) {
  if (cameraLine()) {
    cam_->send2Ch(reg, value);
  } else {
    sendByte(reg);
    sendByte(value);
  }
}

std::optional<uint8_t> ControllerLine::ctrlReadByteOpt() {
  if (cameraLine()) return cam_->getRxChar();
  return receiveByte();
}

bool ControllerLine::ctrlByteAvailable() {
  if (cameraLine()) return cam_->getRxBytes() > 0;
  return byteAvailable();
}

void ControllerLine::ctrlClearInput() {
  if (cameraLine())
    cam_->clearSerin();
  else
    clearReceive();
}

// Both USB buffers are emptied before the three command bytes go out. The communication-failed
// flag is cleared only after the 100 ms wait.
void ControllerLine::ctrlUsbReset() {
  if (!usb_) return;
  usb_->ClearBuffer(true, true);
  writeCommand(ctrl::cmd::kUsbReset);
  writeCommand(0);
  writeCommand(0);
  clock_.sleepMs(100);
  usb_->CommFailed = false;
}

void ControllerLine::wakeUp() {
  ctrlOpenPort();
  ctrlSendByte(ctrl::cmd::kCameraFrequency);
  ctrlSendByte(ctrl::cmd::kWakeUp);
  clock_.sleepMs(10);
  ctrlSendByte(ctrl::cmd::kWakeUp);
  clock_.sleepMs(10);
}

void ControllerLine::sendByte(uint8_t b) {
  if (usb_ && usb_->Connected()) usb_->Write(&b, 1);
}

// Example: if nothing arrives, the loop sleeps 20 times 1 ms, the time-out counter rises, and
// after one more look nullopt comes back. When the counter reaches 100 in a row, the call throws
// instead.
std::optional<uint8_t> ControllerLine::receiveByte() {
  if (!usb_) return std::nullopt;
  int polls = 0;
  bool available = byteAvailable();
  while (!available && polls < kPollsPerByte) {
    clock_.sleepMs(1);
    ++polls;
    available = byteAvailable();
  }
  if (!available) {
    if (++timeouts_ == kTimeoutsToFail) throw EcomError("Communication Error");
    // A byte may still have come since the last poll; the read itself must
    // not wait out the driver's read time-out on a silent line.
    available = byteAvailable();
  }
  uint8_t b = 0;
  // Only a successful one-byte read resets the counter. A read that returns anything other than 1
  // byte gives nullopt and leaves the counter as it is.
  if (available && usb_->Read(&b, 1) == 1) {
    timeouts_ = 0;
    return b;
  }
  return std::nullopt;
}

bool ControllerLine::byteAvailable() {
  if (!usb_) return false;
  // A TUSBPort is asked directly whether its receive side holds data; other ports fall back to
  // their input count.
  if (auto* p = dynamic_cast<TUSBPort*>(usb_)) return p->NotEmpty(true, false);
  return usb_->InputCount() > 0;
}

void ControllerLine::clearReceive() {
  if (usb_ && usb_->InputCount() > 0) usb_->ClearBuffer(true, false);
}

// Opens a separate handle found by the port's location, leaving the port's own handle alone. The
// timer is written only when it differs, and that handle is closed on every path after a
// successful open.
void ControllerLine::setUsbLatency(uint8_t ms) {
  auto* p = dynamic_cast<TUSBPort*>(usb_);
  if (!p) return;
  FtHandle h = 0;
  if (p->Open_USB_Device_By_Device_Location(p->Location(), h) != kFtOk) return;
  UsbSerialDriver& drv = p->driver();
  uint8_t current = 0;
  if (drv.getLatencyTimer(h, current) != kFtOk) current = 0;
  if (current != ms) drv.setLatencyTimer(h, ms);
  drv.close(h);
}

void ControllerLine::writeCommand(uint8_t b) {
  if (!usb_) return;
  auto outputCount = [this] {
    try {
      return usb_->OutputCount();
    } catch (const EUSBPort&) {
      throw EusbOutputError();
    }
  };
  // The output count is read before the connection test, so a port whose count cannot be read
  // raises EusbOutputError even when it is disconnected. A disconnected port gets no write.
  outputCount();
  if (!usb_->Connected()) return;
  usb_->Write(&b, 1);
  // Waits in 1 us steps until the byte left; a queue that never drains
  // gives up after one second rather than hanging the caller.
  const auto deadline = clock_.monotonic() + std::chrono::seconds(1);
  while (outputCount() > 0 && clock_.monotonic() < deadline) clock_.sleepFor(std::chrono::microseconds(1));
}

}  // namespace zovo
