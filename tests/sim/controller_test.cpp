// The light-source controller's byte protocol: bytes in, bytes out, state after.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/sim_controller.h"

namespace zovo {
namespace {

using sim::Line;
using Bytes = std::vector<uint8_t>;

/// A controller whose output on every line is collected.
struct Controller {
  // Members are built in declaration order, so cfg, faults and out exist before ctl, which is
  // handed faults and a callback writing into out; reordering the fields below would give ctl
  // objects not yet constructed.
  explicit Controller(sim::BenchConfig c = {})
      : cfg(std::move(c)), faults(cfg.faults, cfg.seed),
        ctl(cfg.controller, cfg.leaf, faults, [this](Line, const uint8_t* d, size_t n, int64_t) {
          // Bytes the controller emits on any line are appended to out; the line and the time
          // stamp are dropped.
          out.insert(out.end(), d, d + n);
        }) {}
  // Clears out first, so the result is only what this one delivery produced inside receive; every
  // byte enters on the camera UART at timeNs, which defaults to 0.
  Bytes send(const Bytes& in, int64_t timeNs = 0) {
    out.clear();
    ctl.receive(Line::CameraUart, in.data(), in.size(), timeNs);
    return out;
  }
  sim::BenchConfig cfg;
  sim::FaultPlan faults;
  Bytes out;
  sim::SimController ctl;
};

struct ProtocolCase {
  const char* name;
  Bytes in;
  Bytes out;
};

TEST(ControllerProtocol, AnswersEachExchangeAsTheProtocolHasIt) {
  // Each case is one delivery and its whole reply. Register writes echo only their number (99, 50
  // gives 99), and queries echo and then append data (1 gives 1, 134). The servo stays within 3 to
  // 44: 47 lands on 44 and 0 on 3, while 253 switches it off, so the later 4, 30 leaves it at 24.
  const ProtocolCase cases[] = {
      {"identification", {1}, {1, 134}},
      {"option byte", {2}, {2, 0}},
      {"EEPROM byte 1 is the serial number's first", {5, 1, 6}, {5, 6, 'G'}},
      {"EEPROM write then read back", {5, 40, 189, 14, 10, 77, 5, 40, 6}, {5, 189, 10, 5, 6, 77}},
      {"option byte write", {189, 14, 14, 21, 2}, {189, 14, 2, 21}},
      {"running time", {7}, {7, 0x04, 0xD2, 56, 0}},
      {"running time written then read", {10, 1, 11, 2, 12, 3, 13, 0, 7}, {10, 11, 12, 13, 7, 1, 2, 3, 0}},
      {"servo position", {11}, {11, 24}},
      {"servo stops at its upper limit", {4, 47, 11}, {4, 11, 44}},
      {"servo stops at its lower limit", {4, 0, 11}, {4, 11, 3}},
      {"servo powered off keeps its place", {4, 253, 4, 30, 11}, {4, 4, 11, 24}},
      {"LED switch echoes its mask", {224 + 3}, {224 + 3}},
      {"ML frequency, RGB colour, camera frequency, far-red, port bits", {56, 64, 96, 129, 145}, {56, 64, 96, 129, 145}},
      {"pulse start and stop", {193, 192}, {193, 192}},
      {"wake-up byte and unknown bytes are not answered", {33, 0, 20, 150}, {}},
      {"USB reset 223, 0, 0 is not answered", {223, 0, 0}, {}},
      {"the last pulse-curve point set to a step is echoed", {223, 5}, {223}},
      {"trigger period register", {99, 50}, {99}},
      {"register value split across two deliveries", {196}, {}},
  };
  for (const auto& c : cases) {
    // A fresh controller per case, so state written by one case never reaches the next.
    Controller k;
    EXPECT_EQ(k.send(c.in), c.out) << c.name;
  }
}

TEST(ControllerProtocol, RegisterWritesChangeTheState) {
  Controller k;
  // 196 alone gets no echo; its value comes in the next delivery, where 7 is taken as data rather
  // than as the running-time query.
  k.send({196});
  EXPECT_EQ(k.send({7}), Bytes{196}) << "the byte after a register number is its value";
  // The expected numbers show ten-bit values built as value × 4 plus the register's low two bits:
  // 205, 100 gives 401 and 203, 254 gives 1019.
  k.send({205, 100, 203, 254, 165, 6, 3, 85, 99, 40, 224 + 2, 189, 32});
  const sim::ControllerState s = k.ctl.state(0);
  EXPECT_EQ(s.pulseCycles, 7);
  EXPECT_EQ(s.actinic, 401);
  EXPECT_EQ(s.pulseIntensity, 1019);
  EXPECT_EQ(s.registers[165], 6);
  EXPECT_EQ(s.triggerMode, 85);
  EXPECT_EQ(s.triggerPeriodMs, 40);
  EXPECT_EQ(s.ledMask, 2);
  // 189, 32 leaves the controller disabled; 189, 41 below enables it.
  EXPECT_FALSE(s.enabled);
  EXPECT_DOUBLE_EQ(k.ctl.actinicPar(), 0.0) << "a disabled controller gives no light";
  k.send({189, 41});
  // Once enabled, the actinic value 401 at 2 PAR per unit gives 802.
  EXPECT_DOUBLE_EQ(k.ctl.actinicPar(), 401 * 2.0);
}

/// The battery reading the program makes of the bytes: raw = h x 16 + (l and 15).
int rawOf(const Bytes& reply) { return reply[1] * 16 + (reply[2] & 15); }

TEST(ControllerProtocol, BatteryCarriesTheNibbleCheckAndEachGenerationsScale) {
  struct Case {
    int identity;
    double volts;
    // Each case pairs an identity with the scale that turns the raw reading back into volts; the
    // reply must land within 0.01 V of the configured battery.
    double (*scale)(int raw);
  } cases[] = {
      {134, 15.8, [](int r) { return r * 16.5 / 3636 + 0.107; }},
      {204, 15.8, [](int r) { return (r * 169.0 / 37000 - 0.4) * 1.02; }},
      {177, 15.8, [](int r) { return r * 169.0 / 37000 - 0.4; }},
      {18, 14.2, [](int r) { return r * 169.0 / 37000; }},
  };
  for (const auto& c : cases) {
    sim::BenchConfig cfg;
    cfg.controller.identity = c.identity;
    cfg.controller.battery = c.volts;
    Controller k(cfg);
    // Command 8 reads the idle battery: its echo, then the high and low bytes.
    const Bytes r = k.send({8});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], 8);
    // The low nibble of the high byte must repeat as the high nibble of the low byte; rawOf
    // ignores that upper nibble.
    EXPECT_EQ(r[1] & 15, r[2] >> 4) << "check nibble, identity " << c.identity;
    EXPECT_NEAR(c.scale(rawOf(r)), c.volts, 0.01) << "identity " << c.identity;
    // Command 9 reads under load, which is expected 0.6 V below the idle value.
    const Bytes load = k.send({9});
    EXPECT_NEAR(c.scale(rawOf(load)), c.volts - 0.6, 0.01) << "under load, identity " << c.identity;
  }
}

TEST(ControllerProtocol, EepromPresetHoldsTheFactorsWithTheirSumAndTheChargerConstant) {
  Controller k;
  const auto& e = k.ctl.state(0).eeprom;
  // Bytes 1 to 9 hold the serial number and bytes 19 to 22 the text 3021.
  EXPECT_EQ(std::string(e.begin() + 1, e.begin() + 10), "GE3B00417");
  EXPECT_EQ(std::string(e.begin() + 19, e.begin() + 23), "3021");
  // Two blocks of ten factor bytes, at 32 and 48. Each is followed at base + 10 and base + 11 by
  // the little-endian 16-bit sum of its ten bytes.
  for (int base : {32, 48}) {
    int sum = 0;
    for (int i = 0; i < 10; ++i) sum += e[base + i];
    EXPECT_EQ(e[base + 10] + 256 * e[base + 11], sum);
    EXPECT_EQ(e[base + 1], 159) << "1.032 is stored as round((1.032 - 0.873) x 1000)";
  }
  // The charger constant 3636 is 0xE34. Byte 126 holds the check nibble 2 above the high bits 14,
  // and byte 127 holds the low byte 0x34: 14 × 256 + 52 = 3636.
  EXPECT_EQ(e[126], 0x2E) << "3636: check nibble 2, high bits 14";
  EXPECT_EQ(e[127], 0x34);

  sim::BenchConfig blank;
  blank.controller.eepromBlank = true;
  Controller b(blank);
  // A blank EEPROM reads 255 in every byte.
  for (uint8_t v : b.ctl.state(0).eeprom) EXPECT_EQ(v, 255);
  EXPECT_EQ(b.send({5, 200, 6}), (Bytes{5, 6, 255})) << "an address beyond the EEPROM reads 255";
}

TEST(ControllerProtocol, ServoQueryWithoutServoAnswers255) {
  sim::BenchConfig cfg;
  cfg.controller.servo = false;
  Controller k(cfg);
  // With no servo configured, the position query still echoes 11, then gives 255 in place of a
  // position.
  EXPECT_EQ(k.send({11}), (Bytes{11, 255}));
}

TEST(ControllerFaults, EchoesAreLostOrWrongAndSilenceAnswersNothing) {
  sim::BenchConfig lost;
  lost.faults.lostEchoes = 1;
  Controller l(lost);
  // lostEchoes = 1 swallows only the first echo; the second, identical write is echoed.
  EXPECT_EQ(l.send({3, 85}), Bytes{});
  EXPECT_EQ(l.send({3, 85}), Bytes{3});
  EXPECT_EQ(l.send({1}), (Bytes{1, 134})) << "command replies are not echoes";

  sim::BenchConfig wrong;
  wrong.faults.wrongEchoes = 2;
  Controller w(wrong);
  // Both echoes come back one above the register number: 3 as 4 and 165 as 166.
  EXPECT_EQ(w.send({3, 85, 165, 4}), (Bytes{4, 166}));

  sim::BenchConfig silent;
  silent.faults.silence = {{100, 200}};
  Controller s(silent);
  // 150000000 ns is 150 ms, inside the 100 to 200 ms silence window; 201 ms in the later call lies
  // past it and is answered.
  EXPECT_EQ(s.send({224 + 2}, 150000000), Bytes{});
  EXPECT_EQ(s.ctl.state(0).ledMask, 0) << "a silent controller takes nothing in";
  EXPECT_EQ(s.send({1}, 201000000), (Bytes{1, 134}));
}

TEST(ControllerFaults, EchoRatesAreTheSameForTheSameSeed) {
  auto run = [](uint64_t seed) {
    sim::BenchConfig c;
    c.seed = seed;
    c.faults.lostEchoRate = 0.3;
    Controller k(c);
    Bytes all;
    // Each of the 200 writes either echoes or loses its echo. At rate 0.3 about 60 losses are
    // expected, so the bounds of 30 to 90 leave room for chance, while seed 7 against 8 checks
    // that the seed drives the sequence.
    for (int i = 0; i < 200; ++i) {
      const Bytes r = k.send({165, 4});
      all.push_back(r.empty() ? 0 : 1);
    }
    return all;
  };
  const Bytes a = run(7), b = run(7), c = run(8);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  const auto lost = std::count(a.begin(), a.end(), 0);
  EXPECT_GT(lost, 30);
  EXPECT_LT(lost, 90);
}

/// Frames of a controller: status bytes and pulse phases as frames begin.
std::vector<sim::FrameLight> frames(Controller& k, int n, int64_t firstTick = 0) {
  std::vector<sim::FrameLight> f;
  // Each frame begins one tick after the last, starting at firstTick.
  for (int i = 0; i < n; ++i) f.push_back(k.ctl.beginFrame(firstTick + i, 0));
  return f;
}

TEST(ControllerFrames, MeasuringLightFlashesInEverySecondFrameAndShowsInTheStatus) {
  Controller k;
  // Mask 1 + 2, and flash width 5 through register 165.
  k.send({224 + 1 + 2, 165, 5});
  const auto f = frames(k, 4);
  for (int i = 0; i < 4; ++i) {
    // Flashes fall on odd ticks and show as 0x40 in the status, while 0x08 | 0x02 is in every
    // frame at this mask.
    EXPECT_EQ(f[i].flash, i % 2 == 1);
    EXPECT_EQ(f[i].flashWidth, 5);
    EXPECT_EQ(f[i].status, (i % 2 ? 0x40 : 0) | 0x08 | 0x02) << "frame " << i;
  }
  k.send({224 + 8});
  EXPECT_EQ(frames(k, 2)[1].source, sim::FlashSource::Infrared);
  k.send({224 + 4 + 8 + 1});
  EXPECT_EQ(frames(k, 2)[1].source, sim::FlashSource::MeasuringLight) << "ML wins over red and IR";
  // The button shows as 0x80 in the next frame only; the frame after clears it.
  k.ctl.pressButton(1);
  EXPECT_EQ(frames(k, 2)[0].status & 0x80, 0x80);
  EXPECT_EQ(frames(k, 1)[0].status & 0x80, 0);
}

TEST(ControllerFrames, SelfEndingPulseIsAnnouncedInAnMlFrameAndLitForItsCycles) {
  Controller k;
  k.send({224 + 1, 196, 3, 203, 100});  // 3 cycles at intensity 403
  // Tick 0 is begun before the start command, so only ticks from 2 on see it; tick 3, being odd,
  // is the next ML frame.
  k.ctl.beginFrame(0, 0);
  k.send({193});
  const auto f = frames(k, 12, 2);  // ticks 2..13; tick 3 is the next ML frame
  // Status bits 4 and 5 hold the phase: 0 at tick 2, 1 from the announcing frame at tick 3 through
  // tick 9, 2 at ticks 10 and 11, then 0. Light is on at ticks 4 to 9, six frames for three
  // cycles, so one cycle spans two frames.
  const int phase[] = {0, 1, 1, 1, 1, 1, 1, 1, 2, 2, 0, 0};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(f[i].status >> 4 & 3, phase[i]) << "tick " << i + 2;
    EXPECT_EQ(f[i].pulsePar > 0, i >= 2 && i <= 7) << "tick " << i + 2;
  }
  EXPECT_DOUBLE_EQ(f[2].pulsePar, 403 * sim::LeafConfig{}.spParPerUnit);
  // 0x50 is the flash bit 0x40 plus phase 1 in bits 4 and 5.
  EXPECT_EQ(f[1].status & 0x70, 0x50) << "the announcing frame carries the measuring light";
}

TEST(ControllerFrames, OlderControllersLightThePulseUntilTheStopCommand) {
  sim::BenchConfig cfg;
  cfg.controller.identity = 204;
  Controller k(cfg);
  // For identity 204, intensity is 50 × 4 + 3 = 203, and the pulse is started in the same
  // delivery.
  k.send({203, 50, 193});
  auto f = frames(k, 20);
  for (const auto& x : f) EXPECT_GT(x.pulsePar, 0);
  k.send({192});
  f = frames(k, 3);
  EXPECT_EQ(f[0].pulsePar, 0);
  // After the stop, the first frame is dark and in phase 2; phase 0 is back by the third frame.
  EXPECT_EQ(f[0].status >> 4 & 3, 2);
  EXPECT_EQ(f[2].status >> 4 & 3, 0);
}

// The extended pulse lights its curve from the measuring-light frame that
// opens it, each point for one cycle, in the order of the curve registers;
// the cycles register 12 counts in pairs beyond the Ft cycle before the
// opening frame and the points stay dark; then the saturation pulse as a
// plain one, announced in a measuring-light frame and lit for its cycles.
// So the program reads point k from pulse frames 2k + 2 and 2k + 3 and the
// pulse from the frames of a plain one after the extra-pulse frames. The
// extra-pulse flag (the program's dark mode) and the dark cycles of
// register 13 (which lie between the pulses of an average) leave the
// frames as they are.
TEST(ControllerFrames, ExtraPulseLightsItsCurveFromTheOpeningFrameThenThePulse) {
  struct Case {
    const char* name;
    uint8_t flag, pairs, shape;
    std::vector<uint8_t> steps;
    int darkCycles;
  };
  // The dark cycles follow from 2 × pairs − 1 − points. Two pairs and three points give 4 − 1 − 3
  // = 0, and three pairs and four points give 6 − 1 − 4 = 1. The flag, a shape other than 2 and
  // bit 128 of the pairs are expected to leave the frames unchanged.
  const Case cases[] = {
      {"three points rising: Ft and three points fill two pairs", 0, 2, 2, {21, 42, 63}, 0},
      {"the same with the flag and dark cycles", 1, 2, 3 * 16 + 2, {21, 42, 63}, 0},
      {"up and down: Ft and four points, one cycle of three pairs dark", 0, 3, 2, {21, 42, 42, 21}, 1},
      {"a double pulse", 0, 2 + 128, 2, {21, 42, 63}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Controller k;
    // The measuring light; curve registers 209.. (the last cleared first, as
    // the program does); one pulse cycle at intensity 3.
    Bytes setup{224 + 1, 85, c.flag, 223, 0, 12, c.pairs, 13, c.shape, 196, 1, 203, 0};
    // Curve points go to registers 209 onward in curve order.
    for (size_t i = 0; i < c.steps.size(); ++i) {
      setup.push_back(uint8_t(209 + i));
      setup.push_back(c.steps[i]);
    }
    k.send(setup);
    // 198 starts the extended pulse.
    k.send({198});
    const double perUnit = sim::LeafConfig{}.spParPerUnit;
    std::vector<double> lit;
    // Each point is lit for two frames at step × 1023 / 63 in integer arithmetic: 21 gives 341, 42
    // gives 682 and 63 gives 1023 units.
    for (uint8_t step : c.steps) lit.insert(lit.end(), 2, (step * 1023 / 63) * perUnit);
    lit.insert(lit.end(), size_t(2 * c.darkCycles), 0.0);
    lit.push_back(0);  // the pulse's announcing frame
    // The saturation pulse uses 203, 0, that is 0 × 4 + 3 = 3 units, for its one cycle of two
    // frames.
    lit.insert(lit.end(), 2, 3 * perUnit);
    // Four extra frames check that light and phase both end.
    const auto f = frames(k, int(lit.size()) + 4, 1);  // tick 1, a measuring-light frame, opens it
    for (size_t i = 0; i < f.size(); ++i) {
      SCOPED_TRACE("pulse frame " + std::to_string(i + 2));
      // Phase 1 covers the curve, the dark cycles and the announcement; phase 2 covers the next
      // two frames; then phase is 0.
      const int phase = i < lit.size() ? 1 : i < lit.size() + 2 ? 2 : 0;
      EXPECT_EQ(f[i].status >> 4 & 3, phase);
      EXPECT_DOUBLE_EQ(f[i].pulsePar, i < lit.size() ? lit[i] : 0.0);
      // Index 0 is tick 1, so even indices are the odd-tick flash frames.
      EXPECT_EQ((f[i].status & 0x40) != 0, i % 2 == 0) << "measuring light in every second frame";
    }
  }
}

TEST(ControllerStatus, RecordsFollowTheTriggerModeAndTheFrameIds) {
  Controller k;
  // Each record comes from a fresh frame at tick 1, a flash tick, with out cleared first.
  auto record = [&](uint64_t frameId) {
    k.out.clear();
    const sim::FrameLight f = k.ctl.beginFrame(1, 0);
    k.ctl.sendStatus(f, true, frameId, 0);
    return k.out;
  };
  EXPECT_EQ(record(5), Bytes{}) << "187: trigger without records";
  k.send({224 + 1, 3, 85});
  // The id field is frameId + 1 in big-endian bytes 2 and 3, so 5 gives 6 and 65535 gives 0. The
  // last byte 0x48 is the frame status: 0x40 for the flash plus 0x08.
  EXPECT_EQ(record(5), (Bytes{0x7C, 0x8B, 0x00, 0x06, 0x48}));
  EXPECT_EQ(record(65535), (Bytes{0x7C, 0x8B, 0x00, 0x00, 0x48})) << "ids wrap at 16 bits";
  // Trigger mode 170 stops both the records and triggering.
  k.send({3, 170});
  EXPECT_EQ(record(6), Bytes{});
  EXPECT_FALSE(k.ctl.triggering());

  sim::BenchConfig cfg;
  cfg.controller.moduleInformation = true;
  Controller m(cfg);
  m.send({3, 204});
  m.out.clear();
  m.ctl.sendStatus(m.ctl.beginFrame(0, 0), true, 1, 0);
  // Eight bytes plus seven per module, for two modules: 22 in all.
  ASSERT_EQ(m.out.size(), 8u + 2 * 7);
  EXPECT_EQ(m.out[2], 0xE9);
  EXPECT_EQ(m.out[6], 0xE0) << "voltage, current, temperature";
  EXPECT_EQ(m.out[7], 2) << "two modules";
}

TEST(ControllerStatus, ControllersWithoutRecordsSendTheBareStatusBytePerFrameTaken) {
  sim::BenchConfig cfg;
  cfg.controller.identity = 156;
  Controller k(cfg);
  k.send({224 + 2});
  k.out.clear();
  const sim::FrameLight f = k.ctl.beginFrame(0, 0);
  // If the frame is not taken, nothing is sent. If it is, this identity sends only the status:
  // 0x02 at mask 2 on tick 0, which is not a flash tick.
  k.ctl.sendStatus(f, false, 0, 0);
  EXPECT_EQ(k.out, Bytes{});
  k.ctl.sendStatus(f, true, 1, 0);
  EXPECT_EQ(k.out, Bytes{0x02});
}

}  // namespace
}  // namespace zovo
