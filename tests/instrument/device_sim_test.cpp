// The controller family and the GigE3 controllers against the simulated
// controller, reached through the FTDI layer as the program reaches it; and
// the PAR sensor reading the simulated light meter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "instrument/device_gige3.h"
#include "io/usb_port.h"
#include "io/zezeva.h"
#include "model/par_sensor.h"
#include "platform/program_state.h"
#include "sim/bench.h"

namespace zovo {
namespace {

/// The simulated instrument as the process's bench (on a virtual clock that
/// only the test moves) and the controller line found on its USB adapter.
class SimUsbTest : public ::testing::Test {
 protected:
  void start(sim::BenchConfig config = {}) {
    bench_ = std::make_shared<sim::Bench>(std::move(config), &benchClock_);
    sim::setProcessBench(bench_);
    port_ = std::make_unique<TUSBPort>(defaultUsbDriver(), clock_);
    line_.setUsbPort(port_.get());
    port_->OnOpen = [this](TIOPort&) { line_.ctrlUsbReset(); };
    TFT_LogRec log;
    ASSERT_TRUE(port_->Find_FTDevice(log));
    line_.wakeUp();
  }
  void TearDown() override {
    port_.reset();
    sim::setProcessBench(nullptr);
  }
  sim::ControllerState state() const { return bench_->controllerState(); }

  FakeClock benchClock_{FakeClock::Mode::Manual};
  FakeClock clock_;  // the program's waits
  std::shared_ptr<sim::Bench> bench_;
  std::unique_ptr<TUSBPort> port_;
  ControllerLine line_{clock_};
};

TEST_F(SimUsbTest, EveryControllerClassDrivesTheSimulatedController) {
  using Make = std::function<std::unique_ptr<TVovozuzi>(ControllerLine&)>;
  auto m = []<class T>(T*) -> Make { return [](ControllerLine& l) { return std::unique_ptr<TVovozuzi>(makeDevice<T>(l)); }; };
  struct Case {
    const char* name;
    int identity;
    Make make;
    TDarovTyp kind;
    int actinic20;  // the controller's 10-bit value at step 20
    double volts;
  } cases[] = {
      {"TVovozuzi", 86, m((TVovozuzi*)nullptr), Darov_AL8, 508, 15.8},
      {"TVovozuzi_AL10", 86, m((TVovozuzi_AL10*)nullptr), Darov_AL10, 511, 15.8},
      {"TVovozuzi_extended_Standard", 247, m((TVovozuzi_extended_Standard*)nullptr), Darov_ext_Trilb, 456, 15.8},
      {"TVovozuzi_VOROZ", 86, m((TVovozuzi_VOROZ*)nullptr), Darov_VOROZ, 511, 15.8},
      {"TVovozuzi_VOROZ_RIZOV", 147, m((TVovozuzi_VOROZ_RIZOV*)nullptr), Darov_VOROZ_RIZOV, 511, 15.8},
      {"TVovozuzi_Rodud", 106, m((TVovozuzi_Rodud*)nullptr), Darov_Rodud, 511, 16.5},
      {"TVovozuzi_Reva", 18, m((TVovozuzi_Reva*)nullptr), Darov_Reva, 511, 15.8},
      {"TVovozuzi_Zuze", 177, m((TVovozuzi_Zuze*)nullptr), Darov_Zuze, 350, 15.8},
      {"TVovozuzi_Orbix", 207, m((TVovozuzi_Orbix*)nullptr), Darov_Orbix, 350, 15.8},
      {"TVovozuzi_Orbix_rgb", 148, m((TVovozuzi_Orbix_rgb*)nullptr), Darov_Orbix_rgb, 350, 15.8},
      {"TVovozuzi_Orbix_GigE", 204, m((TVovozuzi_Orbix_GigE*)nullptr), Darov_Orbix_GigE, 350, 15.8},
      {"TVovozuzi_Orbix_GigE2", 156, m((TVovozuzi_Orbix_GigE2*)nullptr), Darov_Orbix_GigE2, 350, 15.8},
      {"TVovozuzi_Orbix_GigE3", 134, m((TVovozuzi_Orbix_GigE3*)nullptr), Darov_Orbix_GigE3, 350, 15.8},
      {"TVovozuzi_Orbix_GigE3servo", 134, m((TVovozuzi_Orbix_GigE3servo*)nullptr), Darov_Orbix_GigE3, 350, 15.8},
      {"TVovozuzi_Tolmar", 134, m((TVovozuzi_Tolmar*)nullptr), Darov_Orbix_Tolmar, 350, 16.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramStateScope caseState;  // a new controller, as at program start
    sim::BenchConfig config;
    config.controller.identity = c.identity;
    start(config);
    auto d = c.make(line_);
    EXPECT_EQ(d->Typ(), c.kind);
    EXPECT_TRUE(state().enabled);
    EXPECT_EQ(state().ledMask, 1);  // measuring light on after construction
    d->setAL(20);
    d->doAL(true);
    d->switchLEDs();
    EXPECT_EQ(state().actinic, c.actinic20);
    EXPECT_EQ(state().ledMask, 3);
    EXPECT_NEAR(d->getVoltage(), c.volts, 0.01);
    d->setCameraFrequency(2);
    EXPECT_EQ(state().cameraFrequency, 2);
    d->reset();
    EXPECT_FALSE(state().enabled);
    EXPECT_EQ(line_.timeoutCount(), 0);  // every reply came
    TearDown();
  }
}

TEST_F(SimUsbTest, GigE3EepromDataComeFromTheSimulatedEeprom) {
  sim::BenchConfig config;
  config.controller.runtimeHours = 1234;
  config.controller.runtimeMinutes = 56;
  start(config);
  auto d = makeDevice<TVovozuzi_Orbix_GigE3servo>(line_);
  EXPECT_EQ(d->getHardwareSerialNumber(), "GE3B00417");
  EXPECT_EQ(d->getSVNNumber(), "3021");
  EXPECT_EQ(d->getRuntime(), "1234:56");
  EXPECT_EQ(d->KChargerGreen(), 3636);
  uint8_t option = 9;
  d->readEEPROMoption(option);
  EXPECT_EQ(option, 0);
  d->writeEEPROMoption(21);
  EXPECT_EQ(state().optionByte, 21);

  // The charger constant with its check nibble.
  d->setKChargerGreen(3001);
  EXPECT_EQ(state().eeprom[126], ((((3001 & 255) + (3001 >> 8)) & 15) << 4 | (3001 >> 8)));
  EXPECT_EQ(makeDevice<TVovozuzi_Orbix_GigE3>(line_)->KChargerGreen(), 3001);

  EXPECT_EQ(d->checkFilterservo(), 0);  // the servo moves between 3 and 44
  EXPECT_EQ(d->FilterOff, 42);
  EXPECT_EQ(d->FilterOn, 9);
  EXPECT_TRUE(d->hasFilterservo());
}

TEST_F(SimUsbTest, FmFactorsRoundTripThroughTheSimulatedEeprom) {
  sim::BenchConfig config;
  config.controller.fmFactors = {1.000, 1.004, 1.008, 1.012, 1.015, 1.018, 1.020, 1.022, 1.024, 1.025};
  start(config);
  auto d = makeDevice<TVovozuzi_Orbix_GigE3>(line_);
  TFs_ALoff fs(TRILB, *d);
  ASSERT_TRUE(fs.getFromEEPROM());
  for (int i = 1; i <= 10; ++i) EXPECT_NEAR(fs.getFactor(i), config.controller.fmFactors[size_t(i - 1)], 1e-9) << i;

  for (int i = 1; i <= 10; ++i) fs.setFactor(i, 0.95 + i / 100.0);
  fs.set2EEPROM();
  const auto e = state().eeprom;
  EXPECT_EQ(e[32], 87);  // round((0.96 - 0.873) x 1000)
  EXPECT_EQ(e[42] + 256 * e[43], TFs_ALoff::Checksum(fs.F));
  TFs_ALoff back(FENNblue, *d);  // heads FENNred and FENNblue keep theirs at 48
  ASSERT_TRUE(back.getFromEEPROM());
  EXPECT_NEAR(back.getFactor(1), 1.000, 1e-9);
  TFs_ALoff again(TRILB, *d);
  ASSERT_TRUE(again.getFromEEPROM());
  EXPECT_NEAR(again.getFactor(1), 0.96, 1e-9);

  d->writeEEPROM(35, 200);  // a factor changed without its sum
  TFs_ALoff bad(TRILB, *d);
  EXPECT_FALSE(bad.getFromEEPROM());
  EXPECT_DOUBLE_EQ(bad.getFactor(4), 1.0);
}

TEST_F(SimUsbTest, BlankEepromGivesFactorsOfOne) {
  sim::BenchConfig config;
  config.controller.eepromBlank = true;
  start(config);
  auto d = makeDevice<TVovozuzi_Orbix_GigE3>(line_);
  EXPECT_EQ(d->KChargerGreen(), 3636);
  TFs_ALoff fs(TRILB, *d);
  EXPECT_FALSE(fs.getFromEEPROM());
  EXPECT_DOUBLE_EQ(fs.getFactor(1), 1.0);
}

// The controller's faults that the device's exchanges are built to survive.
TEST_F(SimUsbTest, ABatteryReplyFailingItsCheckNibbleKeepsTheLastGoodVoltage) {
  sim::BenchConfig config;
  config.faults.brokenBatteryNibbles = 1;
  start(config);
  auto d = makeDevice<TVovozuzi_Orbix_GigE3>(line_);
  const double before = d->Ubatt;
  EXPECT_DOUBLE_EQ(d->getVoltage(), before) << "the broken reply is not taken";
  EXPECT_NEAR(d->getVoltage(), 15.8, 0.01);
  bench_->withFaults([](sim::FaultPlan& f) { f.breakBatteryNibbles(1); });
  EXPECT_NEAR(d->getVoltage(), 15.8, 0.01) << "the last good value";
  EXPECT_NEAR(d->Ubatt, 15.8, 0.01);
}

TEST_F(SimUsbTest, FmFactorsWithABadChecksumAreRefusedAndStayAtOne) {
  sim::BenchConfig config;
  config.controller.fmFactors = {1.000, 1.004, 1.008, 1.012, 1.015, 1.018, 1.020, 1.022, 1.024, 1.025};
  config.faults.badEepromChecksum = true;
  start(config);
  auto d = makeDevice<TVovozuzi_Orbix_GigE3>(line_);
  TFs_ALoff fs(TRILB, *d);
  EXPECT_FALSE(fs.getFromEEPROM());
  for (int i = 1; i <= 10; ++i) EXPECT_DOUBLE_EQ(fs.getFactor(i), 1.0) << i;
  EXPECT_EQ(d->getHardwareSerialNumber(), "GE3B00417") << "the rest of the EEPROM reads as ever";
}

TEST_F(SimUsbTest, AnLedSwitchAnsweredWithAnotherMaskIsSentOnceMore) {
  struct Case {
    int wrongReplies;
    int commands;
  } cases[] = {{0, 1}, {1, 2}, {2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrongReplies);
    ProgramStateScope caseState;
    start();
    auto d = makeDevice<TVovozuzi_Orbix_GigE3>(line_);
    const int before = state().ledSwitchCommands;
    bench_->withFaults([&](sim::FaultPlan& f) { f.corruptLedMasks(c.wrongReplies); });
    d->doAL(true);
    d->switchLEDs();
    EXPECT_EQ(state().ledSwitchCommands - before, c.commands) << "once more, and no more";
    EXPECT_EQ(state().ledMask, (d->ML_aktiv ? ctrl::led::kMl : 0) | ctrl::led::kAl) << "the lights as told";
  }
}

// The acquisition thread switches the LEDs at the start of every live run
// while the main thread may be in the middle of an exchange of its own (the
// battery timer's reading, a new intensity): neither may take the other's
// reply bytes.
TEST_F(SimUsbTest, AnLedSwitchOnTheAcquisitionThreadKeepsApartFromTheMainThreadsExchanges) {
  sim::BenchConfig config;
  config.controller.runtimeHours = 1234;
  config.controller.runtimeMinutes = 56;
  start(config);
  auto d = makeDevice<TVovozuzi_Orbix_GigE3>(line_);
  constexpr int kRounds = 150;
  const int before = state().ledSwitchCommands;
  std::thread acquisition([&] {
    for (int i = 0; i < kRounds; ++i) {
      d->doML(false);
      d->doIR(i % 2 == 0);  // with the IR light on the switch sends its intensity
      d->switchLEDs();
    }
  });
  std::vector<std::string> runtimes;
  for (int i = 0; i < kRounds; ++i) {
    d->setIR(1 + i % 50);
    runtimes.push_back(d->getRuntime());
  }
  acquisition.join();
  for (const std::string& r : runtimes) EXPECT_EQ(r, "1234:56") << "the reading took no LED reply";
  EXPECT_EQ(state().ledSwitchCommands - before, kRounds) << "each switch got its own reply";
  EXPECT_EQ(state().ledMask, 0);
}

TEST_F(SimUsbTest, ALateEchoIsSentForOnceMoreAndClearedBeforeTheNextExchange) {
  sim::BenchConfig config;
  config.controller.identity = 86;  // a controller whose register writes wait for their echo
  config.faults.lateEchoMs = 50;
  start(config);
  auto d = makeDevice<TVovozuzi>(line_);
  bench_->withFaults([](sim::FaultPlan& f) { f.delayEchoes(1); });
  int writes = state().registerWrites;
  d->writeRegister(ctrl::reg::kTriggerPeriod, 40);
  EXPECT_EQ(state().registerWrites - writes, 2) << "sent once more for want of its echo";
  EXPECT_EQ(state().triggerPeriodMs, 40);
  EXPECT_EQ(line_.lastReplyByte(), ctrl::reg::kTriggerPeriod) << "the second send was echoed";
  // The late echo comes now, unasked for; the next reading drops it first.
  bench_->advanceTime(std::chrono::milliseconds(60));
  EXPECT_NEAR(d->getVoltage(), 15.8, 0.01);

  // A GigE3 controller's write reads one byte, whatever it is: the late echo
  // is missed there and dropped before the next exchange.
  ProgramStateScope gige3State;
  start({});
  auto g = makeDevice<TVovozuzi_Orbix_GigE3>(line_);
  bench_->withFaults([](sim::FaultPlan& f) { f.delayEchoes(1); });
  writes = state().registerWrites;
  g->writeRegister(ctrl::reg::kTriggerPeriod, 30);
  EXPECT_EQ(state().registerWrites - writes, 1) << "one send only";
  EXPECT_EQ(state().triggerPeriodMs, 30);
  bench_->advanceTime(std::chrono::milliseconds(400));
  EXPECT_NEAR(g->getVoltage(), 15.8, 0.01);
  uint8_t option = 9;
  g->readEEPROMoption(option);
  EXPECT_EQ(option, 0);
}

// A wrong echo (the controller answered another byte) counts as none: the
// write goes again until its own register comes back. A GigE3 controller's
// write reads one byte, whatever it is, and is not repeated.
TEST_F(SimUsbTest, AWrongEchoIsSentForOnceMoreLikeAMissingOne) {
  sim::BenchConfig config;
  config.controller.identity = 86;
  start(config);
  auto d = makeDevice<TVovozuzi>(line_);
  bench_->withFaults([](sim::FaultPlan& f) { f.corruptEchoes(2); });
  int writes = state().registerWrites;
  d->writeRegister(ctrl::reg::kTriggerPeriod, 40);
  EXPECT_EQ(state().registerWrites - writes, 3) << "twice more for its wrong echoes";
  EXPECT_EQ(line_.lastReplyByte(), ctrl::reg::kTriggerPeriod);
  EXPECT_EQ(state().triggerPeriodMs, 40);

  ProgramStateScope gige3State;
  start({});
  auto g = makeDevice<TVovozuzi_Orbix_GigE3>(line_);
  bench_->withFaults([](sim::FaultPlan& f) { f.corruptEchoes(1); });
  writes = state().registerWrites;
  g->writeRegister(ctrl::reg::kTriggerPeriod, 30);
  EXPECT_EQ(state().registerWrites - writes, 1) << "one send only";
  EXPECT_EQ(line_.lastReplyByte(), ctrl::reg::kTriggerPeriod + 1) << "the wrong echo as it came";
  EXPECT_EQ(state().triggerPeriodMs, 30);
}

TEST_F(SimUsbTest, ExtendedPulseUploadAndTriggerModes) {
  start();
  auto d = makeDevice<TVovozuzi_Orbix_GigE3>(line_);
  EXPECT_EQ(state().triggerMode, 170);
  d->enableTrigger(true, true);
  EXPECT_EQ(state().triggerMode, 85);
  d->enableTrigger(true, false);
  EXPECT_EQ(state().triggerMode, 187);

  d->SetSatCurveList(5, 4);
  d->SeteSP(true);
  d->setESPAvNr(1);
  d->SPtyp = aeSP;
  d->store_eSPInt(8, 100);
  d->startSP();
  const auto s = state();
  const int steps[] = {4, 18, 32, 46, 60};
  const int points = d->MTSatcurveList->CurrentSatCurve()->Sequence == 2 ? 10 : 5;
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(s.registers[208 + i], steps[i - 1]) << i;
  EXPECT_EQ(s.registers[12], points / 2 + 1);
  EXPECT_EQ(s.registers[13], 2);  // pulse width 2, no dark cycles
  EXPECT_EQ(s.registers[85], 0);
  EXPECT_EQ(s.pulseIntensity, 800);
  EXPECT_EQ(line_.lastReplyByte(), 195);
}

TEST_F(SimUsbTest, ParSensorReadsTheSimulatedLightMeter) {
  start();
  auto d = makeDevice<TVovozuzi_Orbix_GigE3>(line_);
  d->setAL(20);
  d->doAL(true);
  d->switchLEDs();
  TPAR_Sensor::setLightMeterFactory([this] { return std::make_unique<TZezeva>(defaultUsbDriver(), clock_); });
  TPlinkPAR_Sensor sensor;
  ASSERT_TRUE(sensor.aktiviereZezeva());
  const double truth = bench_->parNow();
  EXPECT_NEAR(truth, 350 * 2.0, 1e-9);
  EXPECT_NEAR(sensor.messen(), truth, 1);

  sensor.setVode_Sensor(true);  // the gas-exchange partner comes first
  sensor.setPAR(123);
  EXPECT_EQ(sensor.messen(), 123);
}

TEST_F(SimUsbTest, WithoutTheMeterTheSensorComputesThePar) {
  sim::BenchConfig config;
  config.lightMeter.present = false;
  start(config);
  TPAR_Sensor::setLightMeterFactory([this] { return std::make_unique<TZezeva>(defaultUsbDriver(), clock_); });
  TPlinkPAR_Sensor sensor;
  EXPECT_FALSE(sensor.aktiviereZezeva());
  EXPECT_FALSE(sensor.aktiv());
}

}  // namespace
}  // namespace zovo
