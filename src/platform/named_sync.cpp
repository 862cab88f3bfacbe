// Named mutexes and events.
#include "platform/named_sync.h"

#include <algorithm>
#include <map>

#include "platform/clock.h"

namespace zovo {

bool HolderMutex::lock(std::chrono::milliseconds timeout) {
  const auto self = std::this_thread::get_id();
  std::unique_lock l(mu_);
  // The holder re-enters by raising depth without waiting; each successful lock needs one unlock.
  if (depth_ > 0 && holder_ == self) {
    ++depth_;
    return true;
  }
  auto free = [&] { return depth_ == 0; };
  // A negative time-out waits on cv_ without limit. With zero, a held mutex meets now >= end at
  // once, which makes tryLock answer false without sleeping.
  if (timeout < std::chrono::milliseconds::zero()) {
    cv_.wait(l, free);
  } else if (!free()) {
    // On the program's clock, so that the wait lasts as long as its holder's
    // work there also where that clock is not the real one.
    Clock& clock = defaultClock();
    const Clock::Duration end = clock.monotonic() + timeout;
    while (!free()) {
      const Clock::Duration now = clock.monotonic();
      if (now >= end) return false;
      // Each round registers a fresh stop_source so that unlock can end the sleep early. It is
      // removed under the lock before free() is checked again; a waiter that loses the race sleeps
      // on for the time left.
      std::stop_source released;
      timedWaiters_.push_back(&released);
      l.unlock();
      clock.sleepFor(end - now, released.get_token());
      l.lock();
      timedWaiters_.erase(std::find(timedWaiters_.begin(), timedWaiters_.end(), &released));
    }
  }
  holder_ = self;
  depth_ = 1;
  return true;
}

bool HolderMutex::unlock() {
  std::lock_guard l(mu_);
  if (depth_ == 0 || holder_ != std::this_thread::get_id()) return false;
  if (--depth_ == 0) {
    holder_ = {};
    // notify_one reaches only untimed waiters; the timed ones are woken through their stop
    // sources.
    cv_.notify_one();
    for (std::stop_source* w : timedWaiters_) w->request_stop();
  }
  return true;
}

bool HolderMutex::heldByCurrentThread() const {
  std::lock_guard l(mu_);
  return depth_ > 0 && holder_ == std::this_thread::get_id();
}

void Event::set() {
  std::lock_guard l(mu_);
  // Manual reset wakes all waiters; auto reset wakes one, and wait clears set_ so that only one
  // passes.
  set_ = true;
  if (manualReset_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::reset() {
  std::lock_guard l(mu_);
  set_ = false;
}

bool Event::wait(std::chrono::milliseconds timeout) {
  std::unique_lock l(mu_);
  auto ready = [&] { return set_; };
  if (timeout < std::chrono::milliseconds::zero()) {
    cv_.wait(l, ready);
  } else if (!cv_.wait_for(l, timeout, ready)) {
    return false;
  }
  // For auto-reset, the waiter that got through takes the signal, and other waiters see it
  // cleared.
  if (!manualReset_) set_ = false;
  return true;
}

bool Event::isSet() const {
  std::lock_guard l(mu_);
  return set_;
}

namespace {
std::mutex gRegistryMutex;  // guards the two maps
std::map<std::string, std::shared_ptr<HolderMutex>>& mutexes() {
  static std::map<std::string, std::shared_ptr<HolderMutex>> m;
  return m;
}
std::map<std::string, std::shared_ptr<Event>>& events() {
  static std::map<std::string, std::shared_ptr<Event>> m;
  return m;
}
}  // namespace

std::shared_ptr<HolderMutex> namedMutex(const std::string& name) {
  std::lock_guard l(gRegistryMutex);
  // operator[] adds an empty slot for a new name. The mutex is created once under the registry
  // lock and never removed, so a name keeps its object for the process's life.
  auto& slot = mutexes()[name];
  if (!slot) slot = std::make_shared<HolderMutex>();
  return slot;
}

std::shared_ptr<Event> namedEvent(const std::string& name, bool manualReset, bool initiallySet) {
  std::lock_guard l(gRegistryMutex);
  auto& slot = events()[name];
  // The kind and initial state apply only when the event is created.
  if (!slot) slot = std::make_shared<Event>(manualReset, initiallySet);
  return slot;
}

}  // namespace zovo
