// The status-record worker: during acquisition with status-byte extraction
// it reads the controller line, separates status records from reply bytes,
// learns the offset between frame ids and record ids and publishes one frame
// at a time with the status byte of its record.
#pragma once

#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

#include "vedozed/status_record.h"
#include "vedozed/vedozed.h"

namespace vedozed {

class ImplementationVedozed;

/// The worker thread of one handle. start and stop run on client threads
/// without the handle mutex (the worker takes it for every camera use).
class StatusWorker {
 public:
  StatusWorker() = default;
  ~StatusWorker() { stop(); }
  StatusWorker(const StatusWorker&) = delete;
  StatusWorker& operator=(const StatusWorker&) = delete;

  /// Starts the thread. Callers hold workerControl and have stopped any
  /// earlier worker before taking the handle mutex.
  void start(ImplementationVedozed& h);
  /// Asks the thread to stop, wakes its pause and joins it. Any thread but
  /// the worker; must not hold the handle mutex.
  void stop();
  bool joinable() const { return thread_.joinable(); }

  /// A record far behind the newest frame id (in ids, modulo 65536) can
  /// never match; it is dropped even where timestamps cannot age it.
  static constexpr uint16_t kFarBehindIds = 64;
  /// Pause of one cycle.
  static constexpr int kPauseMicroseconds = 2000;

 private:
  std::jthread thread_;
};

/// The record id that belongs to a frame: (frame id + offset) modulo 65536.
inline uint16_t wantedRecordId(uint64_t frameId, int64_t offset) {
  return static_cast<uint16_t>(frameId + static_cast<uint64_t>(offset));
}

/// One run of the worker's loop (the thread body; tests drive it directly).
void thread_FillBuffer(std::stop_token stop, ImplementationVedozed& h);

}  // namespace vedozed
