// A virtual clock that the threads of a test share and that moves by itself:
// time stands still while any thread that takes part is awake (or any other
// thread of the process could run), and jumps to the earliest wake-up when
// every one of them sleeps on it. A program, its
// camera library and the simulated instrument on this clock run as on an
// unloaded machine however slowly their threads get the processor, and a
// minute of measuring passes in the time its work takes.
//
// Of the threads due at one time, one wakes at a time (the one that went to
// sleep first); the next when it sleeps again: the threads take their turns
// in the same order in every run.
//
// A thread takes part from its first sleep on this clock (the thread that
// makes the clock from the start) until it ends. One that waits on
// something else meanwhile (joins a thread, waits for an event or for the
// GUI thread, takes a mutex that a sleeper holds) would hold the time
// forever: when no thread of the process ran for a moment, the time moves
// on, and it keeps moving while those threads stay blocked.
//
// ZOVO_VIRTUAL_TIME=stats prints the time, the steps and the sleeps per
// thread of each clock at its end; =trace also every step the blocked
// threads needed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"

namespace zovo::test {

/// Returns once every other thread of the process waits: none could run,
/// and none ran between two looks. For a test that checks that a thread,
/// having gone to its wait, did nothing more, on whatever clock (or none)
/// it runs; false after `realLimit`.
bool othersWait(std::chrono::milliseconds realLimit = std::chrono::seconds(20));

class VirtualTime final : public Clock {
 public:
  explicit VirtualTime(WallTime wallStart = FakeClock::defaultWallStart());
  ~VirtualTime() override;
  VirtualTime(const VirtualTime&) = delete;
  VirtualTime& operator=(const VirtualTime&) = delete;

  Duration monotonic() const override;
  WallTime wallNow() const override;
  bool sleepFor(Duration d, std::stop_token stop = {}) override;

  /// Lets `d` pass on the calling thread (a sleep), as a test's step.
  void advance(Duration d) { sleepFor(d); }
  void advanceMs(int64_t ms) { advance(std::chrono::milliseconds(ms)); }
  /// Sleeps `step` at a time, running `between` after each, until `done`
  /// holds (true) or `limit` has passed (false).
  bool waitUntil(const std::function<bool()>& done, Duration limit,
                 Duration step = std::chrono::milliseconds(1), const std::function<void()>& between = {});
  /// Returns once every other thread that takes part sleeps (or is seen
  /// blocked), so that none of them is busy while the caller looks at what
  /// they share; false after `realLimit`. The time stands still meanwhile:
  /// the caller is awake.
  bool quiesce(std::chrono::milliseconds realLimit = std::chrono::seconds(20));

 private:
  struct Member {
    pid_t tid = 0;
    bool asleep = false;
    Duration until{0};
    uint64_t order = 0;  // when it went to sleep, among the sleepers
    // Awake but seen waiting on something else, while it has run this long.
    bool blocked = false;
    uint64_t ranNs = 0;
    uint64_t sleeps = 0;
    std::condition_variable_any wake;
  };
  struct ThreadExit;

  Member& enlistLocked(std::thread::id self);
  void leave(std::thread::id self);
  void unblockLocked(Member& m);
  // Whether the members seen blocked still wait and never ran since.
  bool stillBlockedLocked();
  // Steps, unless the process has threads it had not when it last stood
  // still: they may be on their way to their first sleep, so the watcher
  // steps once every thread waits.
  void stepOrDeferLocked();
  // Of the members that left, those the process still counts (their tids
  // in exiting_ until they are gone).
  int presentExitingLocked();
  // Moves the time to the earliest wake-up and wakes that sleeper; of those
  // due at the same time, the one that went to sleep first. One at a time,
  // so that the threads take their turns in the same order in every run.
  void stepLocked();
  void watch(std::stop_token stop);

  mutable std::mutex mu_;  // guards everything below but the watcher
  std::condition_variable stopWatching_;
  std::condition_variable quiet_;  // told when a member goes to sleep or leaves
  Duration now_{std::chrono::hours(1)};
  WallTime wallAtZero_;
  std::unordered_map<std::thread::id, Member> members_;
  int awake_ = 0;    // members not asleep
  int blocked_ = 0;  // of them, seen blocked
  int quiescing_ = 0;
  uint64_t changes_ = 0;
  uint64_t sleepOrder_ = 0;
  int statFd_ = -1;       // /proc/self/stat
  int knownThreads_ = 0;  // the process's threads when it last stood still, less those leaving
  std::vector<pid_t> exiting_;  // members that left and may not be gone yet
  bool deferred_ = false; // a step waits for new threads
  uint64_t steps_ = 0, idleSteps_ = 0;
  const int report_;  // 0, 1 stats, 2 trace
  const uint64_t id_;
  std::jthread watcher_;
};

}  // namespace zovo::test
