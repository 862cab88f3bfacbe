// The USB light meter ("Light-Meter"): ASCII commands, each with a CRC-8 as
// two hex digits and CR; answers in hexadecimal text. It reads the PAR at the
// sample, and records the light course after a chart start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/config.h"

namespace zovo::sim {

/// The Dallas 1-Wire CRC-8 (x^8 + x^5 + x^4 + 1, reflected, initial 0) of a text.
uint8_t lightMeterCrc(std::string_view text);
/// A command framed for the meter: text, CRC as two upper-case hex digits, CR.
std::string lightMeterFrame(std::string_view command);

/// Not thread-safe: the bench calls it under its lock.
class LightMeter {
 public:
  /// PAR at the sample at a bench time (nanoseconds).
  using ParAt = std::function<double(int64_t timeNs)>;

  explicit LightMeter(const LightMeterConfig& config) : config_(config), range_(config.range) {}

  /// Bytes from the host; the answers are appended to `out`.
  void receive(const uint8_t* data, size_t n, int64_t timeNs, const ParAt& parAt, std::vector<uint8_t>& out);

  /// Samples of the pulse chart, one every 5 ms.
  static constexpr int kChartSamples = 200;
  static constexpr int64_t kChartStepNs = 5000000;

 private:
  void handle(const std::string& frame, int64_t timeNs, const ParAt& parAt, std::vector<uint8_t>& out);
  void answer(const std::string& echo, const std::vector<uint8_t>& payload, std::vector<uint8_t>& out) const;

  LightMeterConfig config_;
  std::string line_;
  bool damping_ = true, autoRange_ = false;
  int range_;
  int64_t chartStart_ = -1;
};

}  // namespace zovo::sim
