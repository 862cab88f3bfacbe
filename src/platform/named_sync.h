// Named mutexes and events: a process-local registry by name, with the
// semantics the program relies on from the operating system's objects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace zovo {

/// A timed mutex that its holder may take again (counted) and that ignores a
/// release by a thread that does not hold it. `lock` with a time-out answers
/// false when the time ran out; callers that "wait at most N ms, then go
/// ahead" simply carry on and must not call `unlock` for that attempt. The
/// time-out runs on the program-wide clock (defaultClock), like every fixed
/// wait; a release ends the wait at once. Any thread.
class HolderMutex {
 public:
  static constexpr std::chrono::milliseconds kInfinite{-1};

  /// Answers true when the calling thread now holds the mutex.
  bool lock(std::chrono::milliseconds timeout = kInfinite);
  bool tryLock() { return lock(std::chrono::milliseconds(0)); }
  /// Releases one level of the caller's hold; does nothing for a non-holder.
  /// Answers whether the caller held it.
  bool unlock();
  bool heldByCurrentThread() const;

 private:
  mutable std::mutex mu_;  // guards holder_, depth_ and timedWaiters_
  std::condition_variable cv_;
  std::thread::id holder_{};
  int depth_ = 0;
  std::vector<std::stop_source*> timedWaiters_;  // woken by a release
};

/// Takes a HolderMutex for a scope, waiting at most `timeout`; when the wait
/// runs out the scope goes ahead without the lock (and releases nothing).
class TimedHolderGuard {
 public:
  TimedHolderGuard(HolderMutex& m, std::chrono::milliseconds timeout) : m_(m), owned_(m.lock(timeout)) {}
  ~TimedHolderGuard() {
    if (owned_) m_.unlock();
  }
  bool owned() const { return owned_; }
  TimedHolderGuard(const TimedHolderGuard&) = delete;
  TimedHolderGuard& operator=(const TimedHolderGuard&) = delete;

 private:
  HolderMutex& m_;
  bool owned_;
};

/// An event: manual-reset stays set until reset; auto-reset lets exactly one
/// waiter through per set. Any thread.
class Event {
 public:
  static constexpr std::chrono::milliseconds kInfinite{-1};

  explicit Event(bool manualReset = false, bool initiallySet = false)
      : manualReset_(manualReset), set_(initiallySet) {}
  void set();
  void reset();
  /// Answers true when the event was (or became) set within the time-out.
  bool wait(std::chrono::milliseconds timeout = kInfinite);
  bool isSet() const;

 private:
  const bool manualReset_;
  mutable std::mutex mu_;  // guards set_
  std::condition_variable cv_;
  bool set_;
};

/// The mutex of that name, created on first use; the same object for the
/// same name (names compare exactly). Any thread.
std::shared_ptr<HolderMutex> namedMutex(const std::string& name);
/// The event of that name, created on first use with the given kind and
/// state; later calls get the existing event unchanged. Any thread.
std::shared_ptr<Event> namedEvent(const std::string& name, bool manualReset = false,
                                  bool initiallySet = false);

}  // namespace zovo
