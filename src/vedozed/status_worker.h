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

  /// Pause of one cycle.
  static constexpr int kPauseMicroseconds = 2000;
  /// How late after its frame a status record is waited for, at least one
  /// frame period: the client gives a frame it sees waiting 50 ms to be
  /// published before it gives up the fetch (ten tries 5 ms apart), so a
  /// frame held longer for its record would be lost to it anyway.
  static constexpr int64_t kLatestRecordMs = 50;
  /// The records the worker keeps at most: half a round of their 16-bit ids
  /// (a record kept further ahead would be taken for one behind).
  static constexpr size_t kMaxRecords = 32768;

 private:
  std::jthread thread_;
};

/// The record id that belongs to a frame: (frame id + offset) modulo 65536.
inline uint16_t wantedRecordId(uint64_t frameId, int64_t offset) {
  return static_cast<uint16_t>(frameId + static_cast<uint64_t>(offset));
}

/// How far record id `id` lies behind `wanted`, modulo 65536: 1 .. 32767
/// behind, 0 for the same id or one ahead of it (up to 32768 ahead).
inline uint16_t idsBehind(uint16_t wanted, uint16_t id) {
  const auto behind = static_cast<uint16_t>(wanted - id);
  return behind < 0x8000 ? behind : 0;
}

/// The number of frames whose records the worker takes before it trusts an
/// offset found no other way: enough that a controller whose records come
/// anywhere up to `limitTicks` late has sent one of them within `spanTicks`
/// (the periods that tell the offset from the next one it could be taken
/// for) but for a chance below one in 10^9. 0 where the limit is within
/// the span.
size_t framesToTrustAnOffset(uint64_t spanTicks, uint64_t limitTicks);

/// One run of the worker's loop (the thread body; tests drive it directly).
void thread_FillBuffer(std::stop_token stop, ImplementationVedozed& h);

}  // namespace vedozed
