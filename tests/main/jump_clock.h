// The program's clock over the instrument's: it runs with it and jumps ahead
// where a test lets the program's seconds (a curve's steps, its waits) pass
// in a moment of the instrument's time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stop_token>

#include "platform/clock.h"

namespace zovo::test {

class JumpClock final : public Clock {
 public:
  explicit JumpClock(Clock& base) : base_(base) {}
  Duration monotonic() const override { return base_.monotonic() + Duration(offset_.load()); }
  WallTime wallNow() const override {
    return base_.wallNow() + std::chrono::duration_cast<WallTime::duration>(Duration(offset_.load()));
  }
  bool sleepFor(Duration d, std::stop_token stop) override { return base_.sleepFor(d, stop); }
  void jump(Duration d) { offset_ += d.count(); }

 private:
  Clock& base_;
  std::atomic<int64_t> offset_{0};
};

}  // namespace zovo::test
