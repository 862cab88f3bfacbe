// The light meter's command set.
#include "sim/light_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zovo::sim {

namespace {

std::string hex2(uint8_t b) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

/// Chart scale of a range: (max - min) x factor x 2.5 x calib / 409600 is the PAR.
double rangeFactor(int range) {
  switch (range) {
    case 1: return 10000;
    case 2: return 1000;
    case 3: return 100;
    case 4: return 10;
    default: return 1;
  }
}

}  // namespace

uint8_t lightMeterCrc(std::string_view text) {
  uint8_t crc = 0;
  for (char ch : text) {
    uint8_t b = static_cast<uint8_t>(ch);
    for (int i = 0; i < 8; ++i) {
      const bool mix = ((crc ^ b) & 1) != 0;
      crc >>= 1;
      if (mix) crc ^= 0x8C;
      b >>= 1;
    }
  }
  return crc;
}

std::string lightMeterFrame(std::string_view command) {
  return std::string(command) + hex2(lightMeterCrc(command)) + "\r";
}

// Bytes are gathered into a line until a CR, which hands the line to handle and clears it. A line
// stops growing at 1000 characters, and later bytes are dropped until the next CR.
void LightMeter::receive(const uint8_t* data, size_t n, int64_t timeNs, const ParAt& parAt, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < n; ++i) {
    if (data[i] == '\r') {
      handle(line_, timeNs, parAt, out);
      line_.clear();
    } else if (line_.size() < 1000) {
      line_.push_back(static_cast<char>(data[i]));
    }
  }
}

// The answer is the echoed command, then each payload byte as two hex digits, framed with its own
// CRC and a CR.
void LightMeter::answer(const std::string& echo, const std::vector<uint8_t>& payload, std::vector<uint8_t>& out) const {
  std::string text = echo;
  for (uint8_t b : payload) text += hex2(b);
  const std::string framed = lightMeterFrame(text);
  out.insert(out.end(), framed.begin(), framed.end());
}

void LightMeter::handle(const std::string& frame, int64_t timeNs, const ParAt& parAt, std::vector<uint8_t>& out) {
  // A frame without a matching CRC is not answered.
  if (frame.size() < 3) return;
  // The last two characters must equal the CRC of the rest. For example, "FEO" followed by its two
  // CRC digits yields cmd "FEO".
  const std::string cmd = frame.substr(0, frame.size() - 2);
  if (frame.substr(frame.size() - 2) != hex2(lightMeterCrc(cmd))) return;

  if (cmd == "FEO") {
    std::vector<uint8_t> p(25, 0);
    // The PAR is sent in tenths, clamped to 24 bits, with the high byte first in bytes 9 to 11.
    // For example, PAR 123.4 gives 1234 = 0x0004D2, sent as 00 04 D2.
    const auto tenths = static_cast<uint32_t>(std::clamp(std::lround(parAt(timeNs) * 10), 0L, 0xFFFFFFL));
    p[0] = 0x01;
    p[9] = static_cast<uint8_t>(tenths >> 16);
    p[10] = static_cast<uint8_t>(tenths >> 8);
    p[11] = static_cast<uint8_t>(tenths);
    p[12] = static_cast<uint8_t>(range_);
    answer(cmd, p, out);
  } else if (cmd == "feSR") {
    std::vector<uint8_t> p(40, 0);
    p[3] = static_cast<uint8_t>(config_.profile);
    p[24] = damping_ ? 1 : 0;
    p[25] = static_cast<uint8_t>(range_);
    p[26] = autoRange_ ? 1 : 0;
    answer(cmd, p, out);
  } else if (cmd == "feXR01") {
    const auto c = static_cast<uint32_t>(config_.calib);
    answer(cmd, {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 0}, out);
  } else if (cmd == "FEKC") {
    chartStart_ = timeNs;
    answer(cmd, {}, out);
  } else if (cmd == "feKC") {
    std::vector<uint8_t> p;
    // This inverts the chart formula, so counts = PAR x 409600 / (factor x 2.5 x calib). With
    // range 5 (factor 1) and calib 1000, the scale is 163.84, so PAR 10 reads 1638 + 12 = 1650.
    const double scale = 409600.0 / (rangeFactor(range_) * 2.5 * config_.calib);
    for (int i = 0; i < kChartSamples; ++i) {
      // Before any chart start, every sample takes the present time. After a start, sample i is
      // taken at start + i x 5 ms, capped at now, so samples past now repeat the present PAR.
      const int64_t t = chartStart_ < 0 ? timeNs : std::min(timeNs, chartStart_ + i * kChartStepNs);
      // A small dark offset keeps the trace above zero, as the meter's amplifier does.
      const long v = std::clamp(std::lround(parAt(t) * scale) + 12, 0L, 65535L);
      p.push_back(static_cast<uint8_t>(v >> 8));
      p.push_back(static_cast<uint8_t>(v));
    }
    answer(cmd, p, out);
  } else if (cmd == "feSW1501" || cmd == "feSW1500") {
    // The last character, '1' or '0', switches the setting on or off.
    damping_ = cmd.back() == '1';
    answer(cmd, {}, out);
  } else if (cmd == "feSW1a01" || cmd == "feSW1a00") {
    autoRange_ = cmd.back() == '1';
    answer(cmd, {}, out);
  } else if (cmd.size() == 8 && cmd.compare(0, 7, "feSW190") == 0 && cmd[7] >= '1' && cmd[7] <= '5') {
    // The digit 1 to 5 becomes the range, and rangeFactor scales the chart by it.
    range_ = cmd[7] - '0';
    answer(cmd, {}, out);
  }
}

}  // namespace zovo::sim
