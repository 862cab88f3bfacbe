// The library-wide state: what cameraOpen fixed for the serial line, the
// process-wide modes, and the hand-over between the status-record worker and
// the exports. One instance per process (the library supports one handle at
// a time), kept to the end of the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "vedozed/status_record.h"
#include "vedozed/vedozed.h"

namespace vedozed {

/// The transport of the serial line, chosen by cameraOpen.
enum CommunicationInterface : int32_t {
  kNoInterface = 0,
  CAMERA_UART = 1,
  SERIAL_OVER_ETHERNET = 2,
};

struct LibraryState {
  // Fixed by cameraOpen.
  std::atomic<int32_t> communicationInterface{kNoInterface};
  std::atomic<bool> cameraSerialAvailable{false};
  std::atomic<bool> ethernetLineAvailable{false};
  std::atomic<uint64_t> tickFrequency{0};
  std::atomic<uint64_t> statusByteIntervallTicks{0};  // 15 ms in camera ticks
  // Set by a successful getCameraList, cleared by releaseHnd.
  std::atomic<bool> cameraListAcquired{false};

  // Process-wide modes.
  std::atomic<bool> nonDelayMode{false};
  std::atomic<bool> extraction{false};
  std::atomic<bool> moduleInformationMode{false};
  std::atomic<bool> mono12Packed{false};

  // Hand-shake with the worker. run: the worker runs (worker mode of the
  // exports). frameReady: direct mode, a frame is lent; worker mode, a
  // published frame waits. consumed: the client released the published frame.
  std::atomic<bool> run{false};
  std::atomic<bool> frameReady{true};
  std::atomic<bool> consumed{false};
  std::atomic<bool> newData{false};
  std::atomic<bool> synchronised{false};
  std::atomic<uint32_t> publishedFrameCount{0};

  // Received bytes not yet given to the client; only under the handle mutex.
  std::deque<SerialRxData> pending;

  std::mutex rxLock;  // guards handOver and handOverFlags
  std::vector<SerialRxData> handOver;
  uint64_t handOverFlags = 0;

  std::mutex syncLock;  // guards publishedFrame, publishedFlags, publishedCheck and moduleTable
  FGFRAME publishedFrame{};
  uint64_t publishedFlags = 0;
  int32_t publishedCheck = 0;  // its frameQuersumme (Mono12Packed), which getFrame logs
  ModuleTable moduleTable{};
};

LibraryState& libraryState();

/// Puts the library-wide state back to its state at load (tests; no handle
/// may exist).
void resetLibraryState();

}  // namespace vedozed
