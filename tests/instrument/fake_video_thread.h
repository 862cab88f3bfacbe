// Test helper: an acquisition thread without a thread, whose accumulators
// the test fills.
#pragma once

#include "instrument/camera.h"

namespace zovo::test {

// Stands in for an acquisition thread. start and terminateAndWait only set flags, resetFrames
// counts its calls, and the accumulators are the high and low buffers the test fills.
class FakeThread : public TVideoThread {
 public:
  explicit FakeThread(TThreadTyp k, bool withLow = true) : kind(k), hasLow(withLow) {}
  TThreadTyp typ() const override { return kind; }
  void resetFrames() override { ++resets; }
  const IntBildfeld* highAccumulator() const override { return high.get(); }
  // With hasLow false, the low accumulator reads as null however low is filled.
  const IntBildfeld* lowAccumulator() const override { return hasLow ? low.get() : nullptr; }
  void start() override { started = true; }
  void terminateAndWait() override { ended = true; }

  TThreadTyp kind;
  bool hasLow;
  AccumulatorBuffer high = newAccumulator(), low = newAccumulator();
  int resets = 0;
  bool started = false, ended = false;
};

}  // namespace zovo::test
