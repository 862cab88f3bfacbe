// A copyable atomic integer for the schedule fields that the GUI thread and
// the script thread both read and write.
#pragma once

#include <atomic>

namespace zovo {

class AtomicInt {
 public:
  AtomicInt(int v = 0) noexcept : v_(v) {}
  AtomicInt(const AtomicInt& o) noexcept : v_(o.load()) {}
  AtomicInt& operator=(const AtomicInt& o) noexcept {
    store(o.load());
    return *this;
  }
  AtomicInt& operator=(int v) noexcept {
    store(v);
    return *this;
  }
  operator int() const noexcept { return load(); }
  int load() const noexcept { return v_.load(std::memory_order_acquire); }
  void store(int v) noexcept { v_.store(v, std::memory_order_release); }
  int operator+=(int d) noexcept { return v_.fetch_add(d, std::memory_order_acq_rel) + d; }

 private:
  std::atomic<int> v_;
};

}  // namespace zovo
