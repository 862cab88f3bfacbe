// The servo limit search: how far the controller's servo really moves.
#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"
#include "vedozed/export_guard.h"
#include "vedozed/library_state.h"
#include "vedozed/serial_dispatch.h"
#include "vedozed/vedozed.h"

using namespace vedozed;

namespace {

constexpr uint8_t kMoveCommand = 4;
constexpr uint8_t kQueryCommand = 11;
constexpr int8_t kPark = 24;
constexpr int8_t kTop = 47;
constexpr int kParkSettleMs = 2700;
constexpr int kStepSettleMs = 1000;
constexpr int kMoveSendAttempts = 4;
constexpr int kQueryTimeoutMs = 3000;
constexpr float kWriteTimeoutMs = 100.0f;

uint64_t writeByte(VedozedHandle hnd, uint8_t byte) { return serialWrite(hnd, &byte, 1, kWriteTimeoutMs); }

void drain(VedozedHandle hnd) {
  uint8_t buf[1024];
  uint32_t length = 1023;
  serialRead(hnd, buf, &length);
}

// Asks the controller for the servo position: the echo 11, then the position.
// TIMEOUT when no position came within 3 s.
uint64_t servoQueryPosition(VedozedHandle hnd, uint8_t& position) {
  if (const uint64_t r = writeByte(hnd, kQueryCommand)) return r;
  zovo::Clock& clock = zovo::defaultClock();
  const int64_t start = clock.monotonicMs();
  bool echo = false;
  for (;;) {
    uint8_t byte = 0;
    uint32_t count = 1;
    serialRead(hnd, &byte, &count);
    // A byte was delivered whenever the count says so, whatever flags came
    // with it (the worker's hand-over may carry flags of its own).
    if (count == 1) {
      if (!echo) {
        echo = byte == kQueryCommand;  // anything before the echo is skipped
      } else {
        position = byte;
        return 0;
      }
    }
    if (clock.monotonicMs() - start >= kQueryTimeoutMs) return api::kTimeout;
    if (count == 0) clock.sleepMs(1);
  }
}

// Moves the servo and checks that it arrived within one position; one
// retry of the whole sequence. INTERNAL_ERROR when the move cannot be sent,
// TIMEOUT when it misses twice. An unanswered query is a miss.
uint64_t servoMoveTo(VedozedHandle hnd, int settleMs, int8_t target) {
  zovo::Clock& clock = zovo::defaultClock();
  for (int round = 0; round < 2; ++round) {
    drain(hnd);
    bool sent = false;
    for (int attempt = 0; attempt < kMoveSendAttempts && !sent; ++attempt) {
      sent = writeByte(hnd, kMoveCommand) == 0 && writeByte(hnd, static_cast<uint8_t>(target)) == 0;
    }
    if (!sent) return api::kInternalError;
    clock.sleepMs(200);
    drain(hnd);
    clock.sleepMs(settleMs);
    uint8_t position = 0;
    if (servoQueryPosition(hnd, position) == 0 &&
        std::abs(static_cast<int8_t>(static_cast<int8_t>(position) - target)) < 2)
      return 0;
  }
  return api::kTimeout;
}

// Steps from `target` towards one end until a move misses (that target is
// the limit) or the end is reached.
uint64_t servoStepToLimit(VedozedHandle hnd, int8_t& target, int direction, int8_t& limit) {
  for (;;) {
    target = static_cast<int8_t>(std::clamp(target + direction, 0, static_cast<int>(kTop)));
    const uint64_t r = servoMoveTo(hnd, kStepSettleMs, target);
    if (r == api::kTimeout) {
      limit = target;
      return 0;
    }
    if (r != 0) return r;
    if (target == 0 || target == kTop) {
      limit = target;
      return 0;
    }
  }
}

}  // namespace

extern "C" {

uint64_t servoGetLimits(VedozedHandle hnd, int32_t* low, int32_t* high) {
  return runExport("servoGetLimits", hnd, kNoMutex, [&](ImplementationVedozed& h) -> uint64_t {
    if (!low || !high) return api::kParameterInvalid;
    if (!serialLineAvailable()) return api::kSerialLineNotAvailable;
    if (h.camera.cameraLost()) return api::kCameraHandleInvalid;
    if (!libraryState().extraction) {
      logMsg("Error! Status byte extraction must be activated for servoGetLimits()!");
      return api::kFunctionNotSupported;
    }
    int8_t target = kPark;
    if (const uint64_t r = servoMoveTo(hnd, kParkSettleMs, target)) return r;
    int8_t upper = 0, lower = 0;
    if (const uint64_t r = servoStepToLimit(hnd, target, +1, upper)) return r;
    target = kPark;
    servoMoveTo(hnd, kParkSettleMs, target);
    if (const uint64_t r = servoStepToLimit(hnd, target, -1, lower)) return r;
    *low = lower;
    *high = upper;
    servoMoveTo(hnd, kParkSettleMs, kPark);
    return 0;
  });
}

}  // extern "C"
