// Real and virtual clocks.
#include "platform/clock.h"

#include <atomic>
#include <thread>

namespace zovo {

namespace {

class SystemClock final : public Clock {
 public:
  Duration monotonic() const override {
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
  }
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }
  bool sleepFor(Duration d, std::stop_token stop) override {
    // A zero or negative wait returns at once: true unless stop was already requested.
    if (d <= Duration::zero()) return !stop.stop_requested();
    if (!stop.stop_possible()) {
      std::this_thread::sleep_for(d);
      return true;
    }
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The predicate is never true, so only the stop token or the timeout ends the wait. The
    // stop_requested check then tells these apart: false on stop, true on timeout.
    return !cv.wait_for(lock, stop, d, [] { return false; }) && !stop.stop_requested();
  }
};

// Null means the system clock. The acquire load pairs with the release store in setDefaultClock.
std::atomic<Clock*> gDefaultClock{nullptr};

}  // namespace

Clock& systemClock() {
  // Never destroyed: threads that outlive main's statics may still ask it.
  static SystemClock* const clock = new SystemClock;
  return *clock;
}

Clock& defaultClock() {
  Clock* c = gDefaultClock.load(std::memory_order_acquire);
  return c ? *c : systemClock();
}

void setDefaultClock(Clock* clock) { gDefaultClock.store(clock, std::memory_order_release); }

FakeClock::FakeClock(Mode mode, WallTime wallStart) : mode_(mode) {
  // wallAtZero_ is the wall time at monotonic zero. Because now_ starts at one hour, wallNow
  // answers wallStart at construction.
  wallAtZero_ = wallStart - std::chrono::duration_cast<WallTime::duration>(now_);
}

FakeClock::WallTime FakeClock::defaultWallStart() {
  // 2010-01-01 10:00:00 UTC = 1262340000 s after the Unix epoch.
  return WallTime(std::chrono::seconds(1262340000));
}

Clock::Duration FakeClock::monotonic() const {
  std::lock_guard lock(mu_);
  return now_;
}

Clock::WallTime FakeClock::wallNow() const {
  std::lock_guard lock(mu_);
  return wallAtZero_ + std::chrono::duration_cast<WallTime::duration>(now_);
}

bool FakeClock::sleepFor(Duration d, std::stop_token stop) {
  std::unique_lock lock(mu_);
  if (stop.stop_requested()) return false;
  if (d <= Duration::zero()) return true;
  // In AutoAdvance mode the time jumps forward, and no thread blocks.
  if (mode_ == Mode::AutoAdvance) {
    now_ += d;
    cv_.notify_all();
    return true;
  }
  const Duration deadline = now_ + d;
  // The sleeper count changes under the mutex and is notified, so waitForSleepers sees it. The
  // wait returns false when stop wakes it before the deadline.
  ++sleepers_;
  cv_.notify_all();
  const bool reached = cv_.wait(lock, stop, [&] { return now_ >= deadline; });
  --sleepers_;
  cv_.notify_all();
  return reached;
}

void FakeClock::advance(Duration d) {
  std::lock_guard lock(mu_);
  now_ += d;
  cv_.notify_all();
}

void FakeClock::setWall(WallTime t) {
  std::lock_guard lock(mu_);
  // The wall time is rebased, so wallNow answers t now and later advances move it forward.
  wallAtZero_ = t - std::chrono::duration_cast<WallTime::duration>(now_);
}

int FakeClock::sleepers() const {
  std::lock_guard lock(mu_);
  return sleepers_;
}

bool FakeClock::waitForSleepers(int n, std::chrono::milliseconds realTimeout) const {
  std::unique_lock lock(mu_);
  // This waits in real time on the same condition variable, and the changes to the count in
  // sleepFor wake it.
  return cv_.wait_for(lock, realTimeout, [&] { return sleepers_ >= n; });
}

}  // namespace zovo
