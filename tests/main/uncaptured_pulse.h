// A pulse capture whose frames never come: the record road's refusal of a
// pulse that was not captured, without a camera to lose its frames.
#pragma once

#include "instrument/pulse_capture.h"
#include "main/record_road.h"

namespace zovo::test {

class UncapturedPulse final : public PulseCapture {
 public:
  void start(const Request&) override {}
  bool poll() override { return true; }
  PulseResult result() const override {
    return PulseResult::refused(PulseResult::Refusal::NotCaptured, kPulseNotCapturedWarning);
  }
};

}  // namespace zovo::test
