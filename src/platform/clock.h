// The injectable clock: monotonic time for waits and durations, wall time for
// time stamps, and interruptible sleeps. Every fixed wait goes through it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace zovo {

class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using WallTime = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;

  /// Monotonic time since an arbitrary epoch. Any thread.
  virtual Duration monotonic() const = 0;
  /// Wall-clock time for time stamps. Any thread.
  virtual WallTime wallNow() const = 0;
  /// Waits `d`; answers false when `stop` was requested before the time passed.
  /// Any thread.
  virtual bool sleepFor(Duration d, std::stop_token stop = {}) = 0;

  int64_t monotonicMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(monotonic()).count();
  }
  /// The tenth-of-a-second tick: monotonic milliseconds / 100.
  uint32_t tick() const { return static_cast<uint32_t>(monotonicMs() / 100); }
  bool sleepMs(int64_t ms, std::stop_token stop = {}) {
    return sleepFor(std::chrono::milliseconds(ms), stop);
  }
};

/// The real clock (steady_clock and system_clock).
Clock& systemClock();

/// The program-wide clock used where no clock is handed in: the system clock
/// unless a test replaced it.
Clock& defaultClock();
/// Replaces the program-wide clock; nullptr restores the system clock.
void setDefaultClock(Clock* clock);

/// Replaces the default clock for one scope (tests).
class ScopedDefaultClock {
 public:
  explicit ScopedDefaultClock(Clock& c) { setDefaultClock(&c); }
  ~ScopedDefaultClock() { setDefaultClock(nullptr); }
  ScopedDefaultClock(const ScopedDefaultClock&) = delete;
  ScopedDefaultClock& operator=(const ScopedDefaultClock&) = delete;
};

/// A virtual clock for tests.
/// AutoAdvance: a sleep moves the time forward by its length and returns at
/// once, so single-threaded code with fixed waits runs instantly.
/// Manual: a sleep blocks until another thread advances the time past its end
/// (or stop is requested).
class FakeClock final : public Clock {
 public:
  enum class Mode { AutoAdvance, Manual };

  explicit FakeClock(Mode mode = Mode::AutoAdvance,
                     WallTime wallStart = defaultWallStart());

  Duration monotonic() const override;
  WallTime wallNow() const override;
  bool sleepFor(Duration d, std::stop_token stop = {}) override;

  /// Moves the time forward and wakes the sleepers whose time has come.
  void advance(Duration d);
  void advanceMs(int64_t ms) { advance(std::chrono::milliseconds(ms)); }
  /// Sets the wall time that corresponds to the current monotonic time.
  void setWall(WallTime t);
  /// Number of threads blocked in sleepFor (Manual mode).
  int sleepers() const;
  /// Blocks (in real time, at most `realTimeout`) until `n` threads sleep.
  bool waitForSleepers(int n, std::chrono::milliseconds realTimeout = std::chrono::seconds(10)) const;

  /// 2010-01-01 10:00:00 UTC.
  static WallTime defaultWallStart();

 private:
  Mode mode_;
  mutable std::mutex mu_;  // guards now_, wallAtZero_, sleepers_
  mutable std::condition_variable_any cv_;
  Duration now_{std::chrono::hours(1)};
  WallTime wallAtZero_;
  int sleepers_ = 0;
};

}  // namespace zovo
