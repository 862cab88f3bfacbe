// The light meter's commands: CRC framing, readings, settings, pulse chart.
#include <gtest/gtest.h>

#include <string>

#include "io/zezeva.h"
#include "sim/light_meter.h"
#include "sim/random.h"

namespace zovo {
namespace {

/// The meter with a light course: `par` up to t0, `pulse` from t0 to t1.
struct Meter {
  sim::LightMeterConfig cfg;
  // cfg is declared before meter, so it is constructed first and ready when meter is built from
  // it.
  sim::LightMeter meter{cfg};
  double base = 250, pulse = 5000;
  int64_t t0 = 400000000, t1 = 700000000;
  std::string ask(const std::string& frame, int64_t now = 0) {
    std::vector<uint8_t> out;
    meter.receive(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), now,
                  [this](int64_t t) { return t >= t0 && t < t1 ? base + pulse : base; }, out);
    return std::string(out.begin(), out.end());
  }
  /// Payload bytes of a reply (1-based), after an echo of `echoLength` characters.
  static int byteAt(const std::string& reply, size_t echoLength, int k) {
    // Each payload byte is two hex characters after the echo. With an echo of 3, byte 10 starts at
    // character 21.
    return std::stoi(reply.substr(echoLength + 2 * static_cast<size_t>(k - 1), 2), nullptr, 16);
  }
};

TEST(LightMeter, FramesCommandsWithTheirCrc) {
  // A frame is the command text, its CRC in two characters, then CR.
  EXPECT_EQ(sim::lightMeterFrame("FEO"), "FEO83\r");
  EXPECT_EQ(sim::lightMeterFrame("feKC"), "feKC15\r");
  Meter m;
  // Only the CRC differs from the correct frame FEO83, so the meter stays silent.
  EXPECT_EQ(m.ask("FEO84\r"), "") << "a wrong CRC is not answered";
  EXPECT_EQ(m.ask("XYZ" + std::string("00") + "\r"), "");
}

TEST(LightMeter, MeterAndProgramComputeTheSameCrc) {
  sim::Rng rng(3);
  for (int i = 0; i < 200; ++i) {
    std::string text(rng.below(12) + 1, ' ');
    for (char& ch : text) ch = static_cast<char>(32 + rng.below(95));
    // Random printable texts of 1 to 12 characters must get the same CRC from the meter and from
    // the program's crc8Dallas.
    EXPECT_EQ(sim::lightMeterCrc(text), crc8Dallas(text)) << text;
  }
}

TEST(LightMeter, ReadingCarriesThePar) {
  Meter m;
  const std::string r = m.ask(sim::lightMeterFrame("FEO"));
  ASSERT_EQ(r.size(), 56u);
  EXPECT_EQ(r.substr(0, 3), "FEO");
  EXPECT_EQ(sim::lightMeterFrame(r.substr(0, r.size() - 3)), r) << "the reply ends in its own CRC and CR";
  // Bytes 10 to 12 are a big-endian 24-bit PAR in tenths, so the base of 250 reads 2500.
  const int tenths = Meter::byteAt(r, 3, 10) * 65536 + Meter::byteAt(r, 3, 11) * 256 + Meter::byteAt(r, 3, 12);
  EXPECT_EQ(tenths, 2500);
}

TEST(LightMeter, SettingsAndCalibration) {
  Meter m;
  m.ask(sim::lightMeterFrame("feSW1500"));
  m.ask(sim::lightMeterFrame("feSW1904"));
  const std::string s = m.ask(sim::lightMeterFrame("feSR"));
  ASSERT_GT(s.size(), 75u);
  EXPECT_EQ(Meter::byteAt(s, 4, 4), 3) << "profile";
  EXPECT_EQ(Meter::byteAt(s, 4, 25), 0) << "damping off";
  EXPECT_EQ(Meter::byteAt(s, 4, 26), 4) << "range";
  const std::string c = m.ask(sim::lightMeterFrame("feXR01"));
  EXPECT_EQ(Meter::byteAt(c, 6, 1) * 65536 + Meter::byteAt(c, 6, 2) * 256 + Meter::byteAt(c, 6, 3), 4096);
}

TEST(LightMeter, PulseChartShowsThePulseAboveTheActinicLight) {
  Meter m;
  m.ask(sim::lightMeterFrame("feSW1902"));
  // The pulse window t0 to t1 falls between the chart's arming request here and the read-out that
  // follows.
  m.ask(sim::lightMeterFrame("FEKC"), 300000000);
  const std::string r = m.ask(sim::lightMeterFrame("feKC"), 1600000000);
  // The reply holds a 4-character echo, kChartSamples words of four hex digits each, then the CRC
  // and CR.
  ASSERT_EQ(r.size(), 4u + 4 * sim::LightMeter::kChartSamples + 3);
  int lo = 100000, hi = 0;
  for (int i = 0; i < sim::LightMeter::kChartSamples; ++i) {
    const int w = std::stoi(r.substr(4 + 4 * static_cast<size_t>(i), 4), nullptr, 16);
    lo = std::min(lo, w);
    hi = std::max(hi, w);
  }
  // The reader's scaling for range 2: (max - min) x 1000 x 2.5 x calib / 409600.
  EXPECT_NEAR((hi - lo) * 1000 * 2.5 * 4096 / 409600, 5000, 25);
}

}  // namespace
}  // namespace zovo
