// The GigE3 controllers, their EEPROM data and the Fm' correction factors
// against a scripted controller.
#include <gtest/gtest.h>

#include <algorithm>

#include "instrument/device_gige3.h"
#include "io/usb_port.h"
#include "platform/numerics.h"
#include "scripted_controller.h"

namespace zovo {
namespace {

using Log = std::vector<std::string>;

// Builds each controller on a scripted USB line and checks what the scripted controller logged:
// "R<reg>=<value>" entries for register writes and "C<byte>" entries for commands. usb_ is
// declared before the references into it, so it is constructed first and they bind to live
// members.
class GigE3Test : public ::testing::Test {
 protected:
  // Runs before every test, so each constructed device reads a charger constant that passes its
  // check.
  void SetUp() override { setCharger(3636); }

  template <class T = TVovozuzi_Orbix_GigE3>
  std::unique_ptr<T> make() {
    return usb_.make<T>();
  }
  void setCharger(int v) {
    // The high nibble of byte 126 is a check nibble, (lo + hi) & 15, and its low nibble holds bits
    // 11..8; byte 127 holds the low eight bits. For 3636 = 0x0E34: lo = 52, hi = 14, (52 + 14) &
    // 15 = 2, so byte 126 = 2 × 16 + 14 = 0x2E. hi must fit in four bits, so v is at most 4095.
    const int lo = v & 255, hi = v >> 8;
    ctrl_.eeprom[126] = uint8_t(((lo + hi) & 15) * 16 + hi);
    ctrl_.eeprom[127] = uint8_t(lo);
  }
  Log registerWrites(int reg) const {
    Log out;
    // The trailing "=" keeps register 3 from matching entries such as R35; rfind at position 0 is
    // a prefix test.
    const std::string key = "R" + std::to_string(reg) + "=";
    for (const auto& e : ctrl_.log)
      if (e.rfind(key, 0) == 0) out.push_back(e);
    return out;
  }
  Log commands() const {
    Log out;
    for (const auto& e : ctrl_.log)
      if (e[0] == 'C') out.push_back(e);
    return out;
  }

  test::ScriptedUsbLine usb_;
  test::FakeUsbDevice& dev_ = usb_.dev;
  ControllerLine& line_ = usb_.line;
  test::ScriptedController& ctrl_ = usb_.ctrl;
  test::FakeDeviceCamera& cam_ = usb_.cam;
};

TEST_F(GigE3Test, ConstructionTriggersOffReadsTheChargerAndSetsTheExtraPulseCycles) {
  // Clearing first leaves only what the constructor sends.
  ctrl_.log.clear();
  auto d = makeDevice<TVovozuzi_Orbix_GigE3>(line_, &cam_);
  EXPECT_EQ(d->Typ(), Darov_Orbix_GigE3);
  // The constructor writes 170 to register 3; enableTrigger below writes 85 and 187 to the same
  // register.
  EXPECT_EQ(registerWrites(3), (Log{"R3=170"}));
  EXPECT_FALSE(d->Triggermode);
  // The PWM and IR channels are not touched on these controllers.
  EXPECT_TRUE(registerWrites(169).empty());
  EXPECT_TRUE(registerWrites(170).empty());
  // The constructor ends by reading EEPROM bytes 126 and 127, each by putting the address in
  // register 5 and sending command 6, and then writes register 12.
  const Log tail(ctrl_.log.end() - 5, ctrl_.log.end());
  // 129 = 128 + 1. Bit 7 is the flag that send_eSPcycles(5, true) adds (131 against 3), and the
  // low part 1 is what 0 cycles give.
  EXPECT_EQ(tail, (Log{"R5=126", "C6", "R5=127", "C6", "R12=129"}));
  EXPECT_EQ(d->eSPpulsewidth(), 2);
  EXPECT_EQ(d->eSPdarkcycles(), 0);
  EXPECT_FALSE(d->eSP());
  EXPECT_TRUE(d->hasEEPROM());
  EXPECT_TRUE(d->MLonIN2());
  EXPECT_EQ(cam_.owner, d.get());
}

// Each row is (byte 126, byte 127, expected), and a failed check falls back to 3636. For the last
// row, hi = 1 and lo = 0, so (0 + 1) & 15 = 1 matches the check nibble, and the value is 1 × 256 +
// 0 = 256.
TEST_F(GigE3Test, ChargerConstantFromTheEeprom) {
  struct Case {
    uint8_t high, low;
    int expected;
  } cases[] = {
      {0x00, 0x34, 3636},  // byte 126 = 0: unwritten
      {0x2E, 0x34, 3636},  // 3636 with check nibble 2
      {0xFF, 0xA0, 4000},  // 4000: check nibble 15, bits 11..8 = 15
      {0x3E, 0x34, 3636},  // check nibble does not match
      {0xFF, 0xFF, 3636},  // blank
      {0x11, 0x00, 256},
  };
  for (const auto& c : cases) {
    ctrl_.eeprom[126] = c.high;
    ctrl_.eeprom[127] = c.low;
    // A new device is built for each row, because the constant is read from the EEPROM during
    // construction.
    EXPECT_EQ(make()->KChargerGreen(), c.expected) << int(c.high) << " " << int(c.low);
  }
}

TEST_F(GigE3Test, ChargerConstantRoundTripsThroughTheEeprom) {
  auto d = make();
  // Zeroing both bytes first shows that setKChargerGreen writes both of them.
  ctrl_.eeprom[126] = ctrl_.eeprom[127] = 0;
  d->setKChargerGreen(3636);
  EXPECT_EQ(ctrl_.eeprom[126], 0x2E);
  EXPECT_EQ(ctrl_.eeprom[127], 0x34);
  // By the same rule, 3001 = 0x0BB9 gives lo = 185 and hi = 11, and (185 + 11) & 15 = 4, so byte
  // 126 = 0x4B. A fresh device then reads the value back through the check.
  d->setKChargerGreen(3001);
  EXPECT_EQ(make()->KChargerGreen(), 3001);
}

TEST_F(GigE3Test, RegisterWriteIsOneSendWhateverTheEcho) {
  auto d = make();
  // Even with five echoes dropped, the GigE3 write goes out once; the base controller repeats a
  // write instead.
  ctrl_.dropEchoes = 5;
  d->sendMLWidth(9);
  EXPECT_EQ(ctrl_.log, (Log{"R165=9"}));
}

TEST_F(GigE3Test, ExtraPulseCyclesIntensityAndShape) {
  auto d = make();
  d->send_eSPcycles(5, false);
  d->send_eSPcycles(5, true);
  d->send_eSPcycles(0, false);
  d->send_eSPpuls(9, 3);
  d->sendeSPFlag(true);
  d->enableTrigger(true, true);
  d->enableTrigger(true, false);
  // Register 12 takes the cycle count as n / 2 + 1 (5 → 3, 0 → 1), with bit 7 added for the flag
  // (5, true → 131).
  EXPECT_EQ(ctrl_.log, (Log{"R12=3", "R12=131", "R12=1", "R13=49", "R85=1", "R3=85", "R3=187"}));
  EXPECT_TRUE(d->Triggermode);

  struct Case {
    int n;
    std::string sent;
  } cases[] = {{1020, "R203=254"}, {1023, "R203=254"}, {1019, "R203=254"}, {400, "R200=100"}, {7, "R203=1"}};
  for (const auto& c : cases) {
    ctrl_.log.clear();
    d->sendSPIntensity(c.n, 5);
    EXPECT_EQ(ctrl_.log, Log{c.sent}) << c.n;
  }
  // SPstep keeps the second argument of the last sendSPIntensity call.
  EXPECT_EQ(d->SPstep(), 5);
  ctrl_.log.clear();
  d->sendSPCurvePoint(17, 0x7F);
  // The point value is halved, so 127 becomes 63.
  EXPECT_EQ(ctrl_.log, Log{"R209=63"});
}

TEST_F(GigE3Test, PlainPulseSendsCyclesIntensityOnceAndCommand193) {
  auto d = make();
  // store_SPInt(10, 40) stores 10 × 40 = 400, which is sent as 400 / 4 = 100 on register 200
  // before command 193.
  d->store_SPInt(10, 40);
  d->setSPcycles(6);
  d->startSP();
  EXPECT_EQ(ctrl_.log, (Log{"R196=6", "R200=100", "C193"}));
  // lastReplyByte holds the echo of command 193.
  EXPECT_EQ(line_.lastReplyByte(), 193);
  ctrl_.log.clear();
  d->startSP();  // same intensity: not sent again
  EXPECT_EQ(ctrl_.log, (Log{"R196=6", "C193"}));
  ctrl_.log.clear();
  // With aFmSP, startSP uses the Fm cycles (12) and the Fm intensity, 2 × 40 = 80, which is sent
  // as 20.
  d->SPtyp = aFmSP;
  d->setFmSPcycles(12);
  d->store_FmSPInt(2, 40);
  d->startSP();
  EXPECT_EQ(ctrl_.log, (Log{"R196=12", "R200=20", "C193"}));
  ctrl_.log.clear();
  d->stopSP();
  // stopSP sends command 192 alone.
  EXPECT_EQ(ctrl_.log, Log{"C192"});
}

TEST_F(GigE3Test, AveragedExtraPulsesEndEachAverageWith195) {
  auto d = make();
  d->SeteSP(true);
  // With an averaging number of 3, each start sends 198, except the third of each group, which
  // sends 195. Six starts therefore make two groups.
  d->setESPAvNr(3);
  d->SPtyp = aeSP;
  for (int i = 0; i < 6; ++i) d->startSP();
  Log pulses;
  for (const auto& c : commands())
    if (c == "C195" || c == "C198") pulses.push_back(c);
  EXPECT_EQ(pulses, (Log{"C198", "C198", "C195", "C198", "C198", "C195"}));
  EXPECT_TRUE(d->SPparams_sended);
}

TEST_F(GigE3Test, PulseCurveClearsTheUnusedPointsThenSendsTheSteps) {
  auto d = make();
  d->SetSatCurveList(5, 4);  // steps 4, 18, 32, 46, 60
  d->MTSatcurveList->CurrentSatCurve()->SetSequence(0);
  ctrl_.log.clear();
  // sendSPCurve clears curve points 5 to 15 (registers 213–223) before writing the five steps to
  // registers 209–213, so register 213 is zeroed and then set to 60. After that, register 13 takes
  // 2 and register 12 takes 5 / 2 + 1 = 3.
  d->sendSPCurve(false);
  Log expected;
  for (int i = 5; i <= 15; ++i) expected.push_back("R" + std::to_string(208 + i) + "=0");
  for (int i = 1; i <= 5; ++i) expected.push_back("R" + std::to_string(208 + i) + "=" + std::to_string(4 + 14 * (i - 1)));
  expected.insert(expected.end(), {"R13=2", "R12=3"});
  EXPECT_EQ(ctrl_.log, expected);
}

TEST_F(GigE3Test, UpAndDownCurveSendsTheDownSweepAfterTheUpSweep) {
  auto d = make();
  d->SetSatCurveList(5, 4);
  d->MTSatcurveList->CurrentSatCurve()->SetSequence(0);
  // Sequence 2 makes a sweep up and back down, for ten pulses.
  d->MTSatcurveList->CurrentSatCurve()->SetSequence(2);
  ctrl_.log.clear();
  d->sendSPCurve(true);
  const int up[] = {4, 18, 32, 46, 60}, down[] = {60, 46, 32, 18, 4};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(ctrl_.regs[208 + i], up[i - 1]) << i;
    // The down sweep follows right after the up sweep, on registers 214 to 218 in reverse order.
    EXPECT_EQ(ctrl_.regs[213 + i - 1 + 1], down[i - 1]) << i;
  }
  // 134 = 128 + 10 / 2 + 1.
  EXPECT_EQ(registerWrites(12), Log{"R12=134"});  // 10 pulses, double
}

TEST_F(GigE3Test, CurveWithMorePulsesThanRegistersIsRefusedWithItsReason) {
  auto d = make();
  d->SetSatCurveList(8, 4);
  d->MTSatcurveList->CurrentSatCurve()->SetSequence(0);
  // Sixteen pulses are refused: sendSPCurve returns false and sends nothing, and the refusal text
  // names the count.
  d->MTSatcurveList->CurrentSatCurve()->SetSequence(2);  // 16 pulses
  ctrl_.log.clear();
  EXPECT_FALSE(d->sendSPCurve(false));
  EXPECT_TRUE(ctrl_.log.empty());
  EXPECT_NE(d->spCurveRefusal().find("16"), std::string::npos);

  // spCurveRefusal follows the current sequence, so with eight pulses it is empty.
  d->MTSatcurveList->CurrentSatCurve()->SetSequence(0);  // 8 pulses fit
  EXPECT_EQ(d->spCurveRefusal(), "");
  EXPECT_TRUE(d->sendSPCurve(false));
  // The eighth step is 4 + 8 × 7 = 60. In both the five-point and eight-point curves the steps run
  // evenly from 4 to 60, (60 − 4) / 4 = 14 and (60 − 4) / 7 = 8 apart.
  EXPECT_EQ(ctrl_.regs[216], 4 + 8 * 7);
}

TEST_F(GigE3Test, AnExtendedPulseWithACurveThatDoesNotFitIsNotFired) {
  auto d = make();
  d->SetSatCurveList(8, 4);
  d->MTSatcurveList->CurrentSatCurve()->SetSequence(0);
  d->MTSatcurveList->CurrentSatCurve()->SetSequence(2);
  d->SeteSP(true);
  d->SPtyp = aeSP;
  // SP_aktiv is set beforehand so the test can see startSP clear it when the curve cannot be sent.
  d->SP_aktiv = true;
  ctrl_.log.clear();
  d->startSP();
  EXPECT_TRUE(ctrl_.log.empty()) << "neither the curve nor the pulse command was sent";
  EXPECT_FALSE(d->SP_aktiv) << "the request ends unserved";
  EXPECT_FALSE(d->SPparams_sended);
}

TEST_F(GigE3Test, DarkModeSavesTheCameraGainAndWidensTheExposure) {
  auto d = make();
  // eSPDarkMode lives in gige3Shared() rather than in the device. startSP stores the camera gain
  // in savedGain before setting the gain to 0.
  gige3Shared().eSPDarkMode = true;
  cam_.gain = 12;
  d->SeteSP(true);
  d->SPtyp = aeSP;
  d->startSP();
  EXPECT_EQ(gige3Shared().savedGain, 12);
  EXPECT_EQ(cam_.gain, 0);
  EXPECT_EQ(cam_.pulseWidth, 360);
  // Register 196 is written twice, first with 4 and then with 0.
  EXPECT_EQ(registerWrites(196), (Log{"R196=4", "R196=0"}));
  EXPECT_EQ(registerWrites(85), Log{"R85=1"});
}

TEST_F(GigE3Test, BatteryReadingsKeepTheLastGoodValue) {
  auto d = make();
  // h = 0xE5, l = 0x5A: nibbles agree, raw = 229 x 16 + 10 = 3674.
  ctrl_.batteryHigh = 0xE5;
  ctrl_.batteryLow = 0x5A;
  // The reading is 16.5 × raw / 3636 plus 0.107; 3636 matches the charger constant that SetUp
  // writes.
  const double good = 3674 * 16.5 / 3636 + 0.107;
  EXPECT_NEAR(d->getVoltage(), good, 1e-9);
  // Uint keeps the raw count of the last accepted reading.
  EXPECT_EQ(d->Uint, 3674);
  ctrl_.batteryLow = 0x6A;  // nibble check fails
  EXPECT_NEAR(d->getVoltage(), good, 1e-9);
  ctrl_.batteryHigh = 0;
  ctrl_.batteryLow = 0;  // raw 0 passes the check but gives 0 V
  EXPECT_NEAR(d->getVoltage(), good, 1e-9);

  ctrl_.loadHigh = 0xE0;
  // Under load the raw value is 0xE0 × 16 + 3 = 3587. The high nibble of 0x03 and the low nibble
  // of 0xE0 are both 0, so the check passes. With 0x13 they differ (1 against 0).
  ctrl_.loadLow = 0x03;
  EXPECT_NEAR(d->getVoltageSP(), 3587 * 16.5 / 3636 + 0.107, 1e-9);
  ctrl_.loadLow = 0x13;
  EXPECT_NEAR(d->getVoltageSP(), 3587 * 16.5 / 3636 + 0.107, 1e-9);  // check fails: kept
  ctrl_.loadHigh = 0;
  ctrl_.loadLow = 0;
  EXPECT_EQ(d->getVoltageSP(), 0);  // a good 0 is taken under load
}

TEST_F(GigE3Test, BatteryAsksAgainWhenTheEchoIsZero) {
  auto d = make();
  int asked = 0;
  // The hook answers every byte the device sends. The first battery command (byte 8) gets {0, 0}
  // instead of the controller's reply, and every later byte goes to the scripted controller.
  dev_.onByte = [&](test::FakeUsbDevice& dev, uint8_t b) {
    if (b == 8 && asked++ == 0) return dev.reply({0, 0});  // no echo the first time
    std::vector<uint8_t> out;
    ctrl_.feed(b, out);
    dev.reply(out);
  };
  ctrl_.batteryHigh = 0xE5;
  ctrl_.batteryLow = 0x5A;
  EXPECT_NEAR(d->getVoltage(), 3674 * 16.5 / 3636 + 0.107, 1e-9);
  // Two battery commands were sent: the zero echo made the device ask once more.
  EXPECT_EQ(asked, 2);
}

TEST_F(GigE3Test, EepromOptionReadAndWrite) {
  auto d = make();
  for (int junk : {0, 1}) {
    ctrl_.option = 21;
    // Setting optionJunk to 0 or 1 must not change the value read.
    ctrl_.optionJunk = junk;
    uint8_t v = 0;
    d->readEEPROMoption(v);
    EXPECT_EQ(v, 21) << junk;
  }
  d->writeEEPROMoption(7);
  EXPECT_EQ(ctrl_.option, 7);
  // writeEEPROM and readEEPROM address single bytes, here byte 40.
  d->writeEEPROM(40, 99);
  EXPECT_EQ(ctrl_.eeprom[40], 99);
  EXPECT_EQ(d->readEEPROM(40), 99);
}

TEST_F(GigE3Test, FmFactorsRoundTripThroughTheEeprom) {
  auto d = make();
  // TRILB's ten factors start at EEPROM byte 32, one byte each. Their two-byte sum follows at 42
  // (low byte) and 43 (high byte).
  TFs_ALoff fs(TRILB, *d);
  EXPECT_EQ(fs.EEPROM, 32);
  for (int i = 1; i <= 10; ++i) fs.setFactor(i, 1.0 + i / 1000.0);
  fs.setFactor(1, 0.5);
  fs.setFactor(10, 1.5);
  // set2EEPROM clamps each factor into 0.873..1.127 and stores round((f − 0.873) × 1000), so 0.5
  // becomes byte 0 and 1.5 becomes byte 254. getFactor then returns the clamped values.
  fs.set2EEPROM();
  EXPECT_DOUBLE_EQ(fs.getFactor(1), 0.873);
  EXPECT_DOUBLE_EQ(fs.getFactor(10), 1.127);
  EXPECT_EQ(ctrl_.eeprom[32], 0);
  EXPECT_EQ(ctrl_.eeprom[41], 254);
  const int sum = TFs_ALoff::Checksum(fs.F);
  EXPECT_EQ(ctrl_.eeprom[42] + 256 * ctrl_.eeprom[43], sum);

  // A VEDA set reads the same bytes back, so VEDA shares address 32 with TRILB.
  TFs_ALoff back(VEDA, *d);
  EXPECT_TRUE(back.getFromEEPROM());
  for (int i = 1; i <= 10; ++i) EXPECT_NEAR(back.getFactor(i), fs.getFactor(i), 1e-12) << i;

  TFs_ALoff zuze(FENNred, *d);
  EXPECT_EQ(zuze.EEPROM, 48);
  // Factors are numbered 1 to 10.
  EXPECT_THROW(fs.getFactor(11), ERangeError);
}

TEST_F(GigE3Test, FmFactorsWithABadSumOrABlankEepromStayAtOne) {
  auto d = make();
  TFs_ALoff fs(TRILB, *d);
  // Byte 127 decodes to 0.873 + 0.127 = 1.000, and ten of them sum to 1270 = 0x04F6.
  for (int a = 32; a < 42; ++a) ctrl_.eeprom[a] = 127;
  ctrl_.eeprom[42] = 1;  // 1270 would be 0xF6, 0x04
  ctrl_.eeprom[43] = 0;
  // The stored sum of 1 does not match, so getFromEEPROM returns false and the factors stay at 1.
  EXPECT_FALSE(fs.getFromEEPROM());
  EXPECT_DOUBLE_EQ(fs.getFactor(5), 1.0);

  ctrl_.eeprom[42] = 0xF6;
  ctrl_.eeprom[43] = 0x04;
  EXPECT_TRUE(fs.getFromEEPROM());
  EXPECT_DOUBLE_EQ(fs.getFactor(5), 1.0);

  fs.setFactor(3, 1.05);
  for (int a = 32; a < 44; ++a) ctrl_.eeprom[a] = 255;
  // A failed read resets every factor to 1, including factor 3, which was set to 1.05 just before.
  // Byte 255 would have decoded to 1.128.
  EXPECT_FALSE(fs.getFromEEPROM());  // unwritten, not 1.128
  for (int i = 1; i <= 10; ++i) EXPECT_DOUBLE_EQ(fs.getFactor(i), 1.0) << i;
}

TEST_F(GigE3Test, ServoProbeFindsTheFilterPositions) {
  auto d = make<TVovozuzi_Orbix_GigE3servo>();
  EXPECT_FALSE(d->hasFilterservo());
  // Before the probe, FilterOff holds 47. checkFilterservo returns 0 on success and replaces the
  // positions with the found ones, 42 and 9.
  EXPECT_EQ(d->FilterOff, 47);
  EXPECT_EQ(d->checkFilterservo(), 0);
  EXPECT_EQ(d->FilterOff, 42);
  EXPECT_EQ(d->FilterOn, 9);
  EXPECT_TRUE(d->hasFilterservo());
  ctrl_.log.clear();
  // setFilter(false) moves the servo to FilterOff through register 4, and skips the write when the
  // servo is already there.
  d->setFilter(false);
  EXPECT_EQ(registerWrites(4), Log{"R4=42"});
  ctrl_.log.clear();
  d->setFilter(false);  // already there: no move
  EXPECT_TRUE(registerWrites(4).empty());
  d->setAL_MLdelay(33);
  // On this class, setAL_MLdelay writes register 172.
  EXPECT_EQ(ctrl_.log.back(), "R172=33");
}

TEST_F(GigE3Test, ServoProbeEdges) {
  auto none = make<TVovozuzi_Orbix_GigE3servo>();
  ctrl_.servoStuck = true;
  ctrl_.servoPosition = 200;
  // A servo that stays at 200 makes the probe return 1, with no servo found.
  EXPECT_EQ(none->checkFilterservo(), 1);
  EXPECT_FALSE(none->hasFilterservo());

  ctrl_.servoPosition = 0;  // stuck at the end: the positions stay bytes
  auto stuck = make<TVovozuzi_Orbix_GigE3servo>();
  // Stuck at 0, the probe still returns 0, but FilterOff and FilterOn come out as 0 and 1, which
  // hasFilterservo does not accept.
  EXPECT_EQ(stuck->checkFilterservo(), 0);
  EXPECT_EQ(stuck->FilterOff, 0);
  EXPECT_EQ(stuck->FilterOn, 1);
  EXPECT_FALSE(stuck->hasFilterservo());
}

TEST_F(GigE3Test, PartnerEditionRunsOnMains) {
  auto d = make<TVovozuzi_Tolmar>();
  EXPECT_EQ(d->Typ(), Darov_Orbix_Tolmar);
  // This mains-powered class reports a fixed 16.5 V for both voltages without any exchange, and it
  // has no battery.
  EXPECT_EQ(d->getVoltage(), 16.5);
  EXPECT_EQ(d->getVoltageSP(), 16.5);
  EXPECT_TRUE(ctrl_.log.empty());
  EXPECT_FALSE(d->hasAccu());
  EXPECT_FALSE(d->MLonIN2());
  EXPECT_EQ(d->customer(), " for Tolmar");
}

// On the camera line the one echo read waits about 200 ms.
TEST(GigE3OnCameraLine, RegisterWriteWaitsOnceForTheEcho) {
  test::ScriptedCameraLine cl;
  // ScriptedCameraLine unpacks into its clock, controller, call record, camera and line.
  auto& [clock, ctrl, calls, cam, line] = cl;
  auto d = makeDevice<TVovozuzi_Orbix_GigE3>(line);
  // The silent controller sends no echo, so the write's single read runs into its timeout.
  ctrl.silent = true;
  ctrl.log.clear();
  const int64_t t0 = clock.monotonicMs();
  d->writeRegister(165, 4);
  EXPECT_EQ(ctrl.log, Log{"R165=4"});
  // A single wait of about 200 ms (within 2 ms of 201) shows that the write read once and did not
  // repeat.
  EXPECT_NEAR(double(clock.monotonicMs() - t0), 201, 2);
}

}  // namespace
}  // namespace zovo
