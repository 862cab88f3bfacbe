// The camera's serial line over the camera access library's serial calls.
#include "io/vedozed_serial.h"

namespace zovo {

VedozedSerialPort::VedozedSerialPort(VedozedSerialCalls& calls, Clock& clock) : calls_(calls), clock_(clock) {}

bool VedozedSerialPort::hasSio() {
  // The answer is cached on the first call. A failed register read is cached too, as false.
  if (!sio_) {
    uint32_t v = 0;
    sio_ = calls_.readRegister(kSioInquiry, v) == 0 && v == 7;
  }
  return *sio_;
}

void VedozedSerialPort::sendCh(uint8_t b) { lastResult_ = calls_.serialWrite(&b, 1, 500.0f); }

void VedozedSerialPort::send2Ch(uint8_t b1, uint8_t b2) {
  const uint8_t bytes[2] = {b1, b2};
  lastResult_ = calls_.serialWrite(bytes, 2, 500.0f);
}

std::optional<uint8_t> VedozedSerialPort::getRxChar() {
  const int64_t t0 = clock_.monotonicMs();
  std::optional<uint8_t> got;
  // Up to 201 one-byte reads, 1 ms apart, so a missing byte gives nullopt after about 200 ms plus
  // the call time.
  for (int i = 0; i < kReadTries; ++i) {
    uint8_t ch = 0;
    uint32_t len = 1;
    // The mask clears the flags that only report pending or missing data, so those alone do not
    // count as a failed read.
    lastResult_ = calls_.serialRead(&ch, len) & kReadMask;
    if (len == 1 && lastResult_ == 0) {
      got = ch;
      break;
    }
    clock_.sleepMs(1);
  }
  // Records the elapsed time of the whole attempt, whether a byte was found or not.
  lastReceiveMs_ = clock_.monotonicMs() - t0;
  return got;
}

uint32_t VedozedSerialPort::getRxBytes() {
  uint32_t n = 0;
  lastResult_ = calls_.serialReadAvailableBytes(n);
  // A failed query answers 0 bytes.
  return lastResult_ == 0 ? n : 0;
}

void VedozedSerialPort::clearSerin() {
  uint8_t buf[255];
  // A line that never stops talking must not hold the caller forever.
  for (int round = 0; round < 1000; ++round) {
    uint32_t len = sizeof buf;
    lastResult_ = calls_.serialRead(buf, len);
    // Stops on an empty read. The status is stored but not tested.
    if (len == 0) break;
  }
}

}  // namespace zovo
