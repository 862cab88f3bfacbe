// The device model and the controller family against a scripted controller.
#include <gtest/gtest.h>

#include "instrument/device_family.h"
#include "io/usb_port.h"
#include "model/ecom_error.h"
#include "model/par_sensor.h"
#include "scripted_controller.h"

namespace zovo {
namespace {

using Log = std::vector<std::string>;

// A controller on the USB line.
class DeviceTest : public ::testing::Test {
 protected:
  // make<T>() builds a controller of class T on the fixture's scripted USB line. The references
  // below alias members of usb_, which is declared first so it is constructed before them.
  template <class T>
  std::unique_ptr<T> make() {
    return usb_.make<T>();
  }
  test::ScriptedUsbLine usb_;
  FakeClock& clock_ = usb_.clock;
  test::FakeUsbDevice& dev_ = usb_.dev;
  ControllerLine& line_ = usb_.line;
  test::ScriptedController& ctrl_ = usb_.ctrl;
  test::FakeDeviceCamera& cam_ = usb_.cam;
};

TEST(ActinicRamps, GoldenTables) {
  // Each step s from 0 to 20 maps to a drive value. ramp8 ends at 127 and ramp10 at 511, both at
  // step 20.
  const int ramp8[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 14, 18, 23, 30, 38, 48, 61, 78, 100, 127};
  // The VEDA variant raises steps 1 to 11 to the values 7..17 and matches ramp8 from step 12 on.
  const int veda[] = {0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 23, 30, 38, 48, 61, 78, 100, 127};
  const int ramp10[] = {0, 1, 2, 3, 4, 5, 6, 9, 12, 17, 23, 31, 42, 58, 79, 107, 147, 201, 274, 374, 511};
  for (int s = 0; s <= 20; ++s) {
    EXPECT_EQ(actinicRamp8(s, false), ramp8[s]) << s;
    EXPECT_EQ(actinicRamp8(s, true), veda[s]) << s;
    EXPECT_EQ(actinicRamp10(s), ramp10[s]) << s;
  }
}

TEST_F(DeviceTest, ConstructionSwitchesTheControllerToItsDefaults) {
  auto d = makeDevice<TVovozuzi>(line_, &cam_);
  // The constructor's exchange, in order. It ends with C225 and R165=1, the LED switch that
  // switchLEDs sends when only the measuring light is on.
  EXPECT_EQ(ctrl_.log, (Log{"R189=41", "C56", "R168=0", "R170=255", "R168=255", "R169=255", "C225", "R165=1"}));
  EXPECT_TRUE(d->connected);
  EXPECT_EQ(cam_.owner, d.get());
  EXPECT_EQ(d->Typ(), Darov_AL8);
  EXPECT_EQ(d->getHead(), TRILB);
  // A new base controller has 4 pulse cycles, 16.5 V under load and a neutral actinic compensation
  // at step 20.
  EXPECT_EQ(d->SPcycles(), 4);
  EXPECT_DOUBLE_EQ(d->Usp(), 16.5);
  EXPECT_DOUBLE_EQ(d->getML_AL(20), 1.0);
  EXPECT_EQ(d->LEDstatus(), 8);

  auto rgb = makeDevice<TVovozuzi_Orbix_rgb>(line_, &cam_);
  EXPECT_EQ(ctrl_.log.back(), "C64");  // ends with the RGB colour off
  EXPECT_EQ(rgb->getHead(), FENNblue);
}

TEST_F(DeviceTest, EachClassSendsItsActinicStep20) {
  struct Case {
    std::function<std::unique_ptr<TVovozuzi>()> make;
    TDarovTyp kind;
    Log bytes;
  };
  // m turns a class tag, a null pointer of that type, into a maker that returns the base pointer,
  // so one table covers every class.
  auto m = [this]<class T>(T*) { return [this] { return std::unique_ptr<TVovozuzi>(make<T>()); }; };
  // 8-bit controllers send ramp8's step 20 (127) to register 172. 10-bit ones send ramp10's 511 as
  // 511 / 4 = 127 to register 207. The other classes use registers 206 and 204.
  Case cases[] = {
      {m((TVovozuzi*)nullptr), Darov_AL8, {"R172=127"}},
      {m((TVovozuzi_AL10*)nullptr), Darov_AL10, {"R207=127"}},
      {m((TVovozuzi_VOROZ*)nullptr), Darov_VOROZ, {"R207=127"}},
      {m((TVovozuzi_VOROZ_RIZOV*)nullptr), Darov_VOROZ_RIZOV, {"R207=127"}},
      {m((TVovozuzi_Zuze*)nullptr), Darov_Zuze, {"R206=87"}},
      {m((TVovozuzi_Orbix*)nullptr), Darov_Orbix, {"R206=87"}},
      {m((TVovozuzi_Orbix_rgb*)nullptr), Darov_Orbix_rgb, {"R206=87"}},
      {m((TVovozuzi_Orbix_GigE*)nullptr), Darov_Orbix_GigE, {"R206=87"}},
      {m((TVovozuzi_Orbix_GigE2*)nullptr), Darov_Orbix_GigE2, {"R206=87"}},
      {m((TVovozuzi_Reva*)nullptr), Darov_Reva, {"R207=127"}},
      {m((TVovozuzi_Rodud*)nullptr), Darov_Rodud, {"R207=127"}},
      {m((TVovozuzi_extended_Standard*)nullptr), Darov_ext_Trilb, {"R204=114"}},
  };
  for (auto& c : cases) {
    auto d = c.make();
    EXPECT_EQ(d->Typ(), c.kind);
    d->setAL(20);
    EXPECT_EQ(ctrl_.log, c.bytes) << c.kind;
    ctrl_.log.clear();
  }
}

TEST_F(DeviceTest, BatteryScalingByClass) {
  // raw = 200 x 16 + 5 = 3205 -> 14.639 V on the base scale
  const double base = 3205 * 169.0 / 37000;
  struct Case {
    std::function<std::unique_ptr<TVovozuzi>()> make;
    double volts, ubatt;
  };
  auto m = [this]<class T>(T*) { return [this] { return std::unique_ptr<TVovozuzi>(make<T>()); }; };
  // Zuze subtracts 0.4 V. The Orbix classes report that value times 1.02 from getVoltage, while
  // Ubatt keeps the value without the factor. Rodud is fixed at 16.5 V.
  Case cases[] = {
      {m((TVovozuzi*)nullptr), base, base},
      {m((TVovozuzi_AL10*)nullptr), base, base},
      {m((TVovozuzi_Reva*)nullptr), base, base},
      {m((TVovozuzi_extended_Standard*)nullptr), base, base},
      {m((TVovozuzi_Zuze*)nullptr), base - 0.4, base - 0.4},
      {m((TVovozuzi_Orbix*)nullptr), (base - 0.4) * 1.02, base - 0.4},
      {m((TVovozuzi_Orbix_GigE2*)nullptr), (base - 0.4) * 1.02, base - 0.4},
      {m((TVovozuzi_Rodud*)nullptr), 16.5, 16.5},
  };
  for (auto& c : cases) {
    auto d = c.make();
    EXPECT_NEAR(d->getVoltage(), c.volts, 1e-9) << d->Typ();
    EXPECT_NEAR(d->Ubatt, c.ubatt, 1e-9) << d->Typ();
  }
  auto rodud = make<TVovozuzi_Rodud>();
  rodud->getVoltage();
  EXPECT_TRUE(ctrl_.log.empty());  // mains powered: no exchange
}

TEST_F(DeviceTest, BatteryRetriesUntilAbove12VoltsAndPercent) {
  auto d = make<TVovozuzi>();
  // Raw 100 × 16 = 1600 gives 7.31 V and 2560 gives 11.69 V, both below 12 V, so the battery
  // command goes out again. The default reading of 3205 then gives 14.639 V, for three C8 commands
  // in all.
  ctrl_.batteryReadings = {{100, 0}, {160, 0}};  // 7.3 V, 11.69 V, then 14.6 V
  double u = d->getVoltage();
  EXPECT_NEAR(u, 3205 * 169.0 / 37000, 1e-9);
  EXPECT_EQ(std::count(ctrl_.log.begin(), ctrl_.log.end(), "C8"), 3);
  EXPECT_EQ(d->getBattProzent(), 38);  // (14.639 - 13.5) x 100 / 3
  EXPECT_EQ(d->getBattSpProzent(), 100);
}

TEST_F(DeviceTest, SwitchLedsSendsMaskAndTheActiveSourcesIntensity) {
  auto d = make<TVovozuzi>();
  d->doML(true);
  d->doIR(true);
  ctrl_.log.clear();
  // With both lights requested, switchLEDs keeps the measuring light, clears IR_aktiv and sends
  // the ML width after the mask.
  d->switchLEDs();  // ML wins: IR is dropped, the ML width follows
  EXPECT_EQ(ctrl_.log, (Log{"C225", "R165=1"}));
  EXPECT_FALSE(d->IR_aktiv);

  d->doML(false);
  d->doIR(true);
  d->setIR(0);
  ctrl_.log.clear();
  d->switchLEDs();
  EXPECT_EQ(ctrl_.log, (Log{"C232", "R165=1"}));  // IR intensity 0 goes as 1
  // LEDstatus is 4 with only IR on, against 8 for a new controller.
  EXPECT_EQ(d->LEDstatus(), 4);
}

TEST_F(DeviceTest, GigEControllersAddTheFarRedSwitch) {
  auto d = make<TVovozuzi_Orbix_GigE>();
  d->doFR(true);
  d->setFR(40);
  ctrl_.log.clear();
  d->switchLEDs();
  // The far-red switch C129 and its intensity on register 168 follow the ordinary mask and ML
  // width.
  EXPECT_EQ(ctrl_.log, (Log{"C225", "R165=1", "C129", "R168=40"}));
}

TEST_F(DeviceTest, AMissingEchoRepeatsTheWriteAtMostElevenTimes) {
  auto d = make<TVovozuzi>();
  ctrl_.dropEchoes = 3;
  d->sendMLWidth(0);
  // A width of 0 is sent as 1. Three dropped echoes give four sends, and the last one is echoed.
  EXPECT_EQ(ctrl_.log, (Log(4, "R165=1")));
  ctrl_.log.clear();
  ctrl_.dropEchoes = 100;
  d->sendMLWidth(9);
  // With no echo at all, the write stops after eleven sends.
  EXPECT_EQ(ctrl_.log.size(), 11u);
}

TEST_F(DeviceTest, PulseWithActinicLightAlreadyOn) {
  auto d = make<TVovozuzi>();
  d->doAL(true);
  d->store_SPInt(10, 40);
  d->setAL(5);
  ctrl_.log.clear();
  d->startSP();
  d->stopSP();
  // With the actinic light already on, startSP only raises register 172 to the pulse value 400 / 4
  // = 100, and stopSP restores step 5.
  EXPECT_EQ(ctrl_.log, (Log{"R172=100", "R172=5"}));
  EXPECT_TRUE(d->AL_aktiv);

  d->doAL(false);
  ctrl_.log.clear();
  d->startSP();
  d->stopSP();
  // With the light off, the pulse also switches to mask 227 and back to 225, each followed by the
  // ML width, and AL_aktiv ends false as before.
  EXPECT_EQ(ctrl_.log, (Log{"R172=100", "C227", "R165=1", "R172=5", "C225", "R165=1"}));
  EXPECT_FALSE(d->AL_aktiv);
}

TEST_F(DeviceTest, BoosterBitFollowsThePulseOn10BitControllers) {
  auto d = make<TVovozuzi_AL10>();
  d->setBooster(true);
  d->doAL(true);
  // Setting SP_aktiv makes startSP fire. On a 10-bit controller with the booster on, the exchange
  // includes command 243 and ends with the ML width.
  d->SP_aktiv = true;
  ctrl_.log.clear();
  d->startSP();
  EXPECT_EQ(ctrl_.log.back(), "R165=1");
  EXPECT_NE(std::find(ctrl_.log.begin(), ctrl_.log.end(), "C243"), ctrl_.log.end());
}

TEST_F(DeviceTest, CameraFrequencyAndReset) {
  auto d = make<TVovozuzi>();
  d->setCameraFrequencyByValue(2);
  d->setCameraFrequencyByValue(10);
  d->setCameraFrequencyByValue(0);
  d->setCameraFrequency(1);
  // 10 gives 100, while both 2 and 0 give 254. The three by-value calls write register 99, which
  // leaves the two C97 commands to setCameraFrequency(1).
  EXPECT_EQ(ctrl_.log, (Log{"R99=254", "R99=100", "R99=254", "C97", "C97"}));
  EXPECT_EQ(line_.lastReplyByte(), 97);
  ctrl_.log.clear();
  d->reset();
  // reset sends 96 twice, then 224, and then writes 32 to register 189, where the constructor
  // wrote 41.
  EXPECT_EQ(ctrl_.log, (Log{"C96", "C96", "C224", "R189=32"}));
}

TEST_F(DeviceTest, RuntimeSerialAndFirmware) {
  auto d = make<TVovozuzi>();
  EXPECT_EQ(d->getRuntime(), "258:05");
  d->SPparams_sended = true;
  ctrl_.log.clear();
  d->setRuntime(258, 5);
  // 258 hours go out as 1 and 2 (258 = 1 × 256 + 2) on registers 10 and 11, and 5 minutes on
  // registers 12 and 13. setRuntime also clears SPparams_sended.
  EXPECT_EQ(ctrl_.log, (Log{"R10=1", "R11=2", "R12=5", "R13=0"}));
  EXPECT_FALSE(d->SPparams_sended);

  const std::string serial = "AB1234567";
  // The serial occupies EEPROM bytes 1 to 9, and the firmware number bytes 19 to 22.
  for (int i = 0; i < 9; ++i) ctrl_.eeprom[1 + i] = serial[i];
  EXPECT_EQ(d->getHardwareSerialNumber(), serial);
  for (auto [fw, want] : {std::pair{"2015", "2015"}, {"3100", "3100"}, {"1015", ""}}) {
    for (int i = 0; i < 4; ++i) ctrl_.eeprom[19 + i] = fw[i];
    // "1015" reads back empty, while "2015" and "3100" come back as stored.
    EXPECT_EQ(d->getSVNNumber(), want);
  }
  ctrl_.log.clear();
  d->setHardwareSerialNumber("XY");
  // There are 27 entries, three for each of nine serial bytes. 'X' goes as 88 in R10, and the
  // padding after "XY" as 0.
  EXPECT_EQ(ctrl_.log.size(), 27u);
  EXPECT_EQ(ctrl_.log[2], "R10=88");
  EXPECT_EQ(ctrl_.log[26], "R10=0");
}

TEST_F(DeviceTest, SilentControllerReadsZeros) {
  auto d = make<TVovozuzi>();
  ctrl_.silent = true;
  // A silent controller reads as 0 V and a runtime of 0:00.
  EXPECT_EQ(d->getVoltage(), 0);
  EXPECT_EQ(d->getRuntime(), "0:00");
  // The silent reads count toward the line's timeout limit; resetting the count keeps the Zuze
  // exchanges below it.
  line_.resetTimeoutCount();
  auto z = make<TVovozuzi_Zuze>();
  EXPECT_EQ(z->getVoltage(), 0);  // no scaling of a raw 0
}

TEST_F(DeviceTest, SilentUsbLineRaisesOnTheHundredthTimeout) {
  auto d = make<TVovozuzi>();
  ctrl_.silent = true;
  d->getVoltage();  // 33 silent reads
  d->getVoltage();  // 66
  d->getVoltage();  // 99
  // The fourth call passes the hundredth timeout and throws EcomError.
  EXPECT_THROW(d->getVoltage(), EcomError);
}

TEST_F(DeviceTest, BaseControllersHaveNoEepromOrFilter) {
  auto d = make<TVovozuzi>();
  uint8_t option = 9;
  // The base class ignores EEPROM and filter calls without sending anything, and readEEPROMoption
  // sets its output to 0.
  d->readEEPROMoption(option);
  EXPECT_EQ(option, 0);
  EXPECT_EQ(d->readEEPROM(5), 0);
  d->writeEEPROM(5, 1);
  d->writeEEPROMoption(21);
  d->setFilter(true);
  EXPECT_TRUE(ctrl_.log.empty());
  EXPECT_FALSE(d->hasEEPROM());
  EXPECT_FALSE(d->hasFilterservo());
}

TEST_F(DeviceTest, OfflineDeviceSendsNothingAndHasNoLinks) {
  auto d = makeDevice<TVovozuzi_offline>(line_, &cam_);
  d->setAL(20);
  d->switchLEDs();
  d->startSP();
  EXPECT_EQ(d->getVoltage(), 0);
  EXPECT_EQ(d->Anz_eSPframes(), 0);
  d->SetSatCurveList(5, 4);
  EXPECT_TRUE(ctrl_.log.empty());
  EXPECT_EQ(cam_.owner, nullptr);
  EXPECT_EQ(d->Typ(), noDarov);
  EXPECT_FALSE(d->connected);
  // Its measuring-light compensation is neutral, as on every device.
  d->AL_aktiv = true;
  EXPECT_EQ(d->ML_AL_compensation(), 1.0);
  EXPECT_EQ(d->ML_SP_compensation(), 1.0);
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(d->getML_AL(i) * d->getML_SP(i), 1.0) << i;
}

TEST_F(DeviceTest, TenBitTableEdges) {
  auto d = make<TVovozuzi_AL10>();
  // Values outside 0..511 are ignored, so step 5 keeps its default of 5.
  d->setALstrom(5, 512);
  d->setALstrom(5, -1);
  EXPECT_EQ(d->getALstrom(5), 5);
  d->setALstrom(5, 511);
  EXPECT_EQ(d->getALstrom(5), 511);
  d->AL_Int = 0;
  EXPECT_EQ(d->ALstep(), 0);
  d->setALstrom(7, 511);
  d->AL_Int = 511;
  EXPECT_EQ(d->ALstep(), 20);  // the highest step with that value
  d->setHead(TRILB);           // a head change restores the defaults
  EXPECT_EQ(d->getALstrom(5), 5);

  auto orbix = make<TVovozuzi_Orbix>();
  orbix->setHead(VOROZ);
  EXPECT_EQ(orbix->getALstrom(20), 508);  // table D
  orbix->setHead(FENNred);
  EXPECT_EQ(orbix->getALstrom(20), 216);  // table C

  auto rgb = make<TVovozuzi_Orbix_rgb>();
  rgb->set_RGB(RGBblue);
  rgb->set_RGB(RGBwhite);
  EXPECT_EQ(ctrl_.log, (Log{"C64", "C69"}));

  auto reva = make<TVovozuzi_Reva>();
  reva->setPort(6);
  // setPort(6) sends command 146, which comes back as the echo.
  EXPECT_EQ(ctrl_.log.back(), "C146");
  EXPECT_EQ(line_.lastReplyByte(), 146);

  auto gige2 = make<TVovozuzi_Orbix_GigE2>();
  gige2->setMLdelay(30);
  // GigE2 writes the ML delay to register 191.
  EXPECT_EQ(ctrl_.log.back(), "R191=30");
}

TEST_F(DeviceTest, MeasuringLightClassNames) {
  auto d = make<TVovozuzi>();
  struct Case {
    int index;
    const char* str;
    double freq;
  } cases[] = {{-7, "MF1", 1}, {-6, "MF2", 2},   {-5, "MF4", 4},     {-4, "MF8", 8},  {-3, "MF16", 16},
               {-2, "MF32", 32}, {-1, "MF64", 64}, {0, "MF128", 128}, {1, "MF2", 0},   {-8, "MF2", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(d->MLIndextoMLstr(c.index), c.str) << c.index;
    EXPECT_EQ(d->MLIndextoMLfreq(c.index), c.freq) << c.index;
  }
  // Names that cannot be parsed map to −6, the index of MF2.
  EXPECT_EQ(d->MLstrtoMLIndex("MF2"), -6);
  EXPECT_EQ(d->MLstrtoMLIndex("MFxy"), -6);
  EXPECT_EQ(d->MLstrtoMLIndex("MF"), -6);
  EXPECT_EQ(d->MLstrtoMLIndex("MF128"), 0);
  EXPECT_EQ(d->MLstrtoMLIndex("MF1"), -7);
}

TEST_F(DeviceTest, HeadIndexAndFileNames) {
  auto d = make<TVovozuzi>();
  // The base class does not accept index 7 and is left at index 1, TRILB.
  d->setHeadIndex(7);
  EXPECT_EQ(d->getHeadIndex(), 1);
  EXPECT_EQ(d->getHead(), TRILB);
  auto rgb = make<TVovozuzi_Orbix_rgb>();
  rgb->setHeadIndex(7);
  // The RGB controller accepts index 7, as Ruvik, but not index 1.
  EXPECT_EQ(rgb->getHead(), Ruvik);
  EXPECT_FALSE(rgb->validHeadIndex(1));
  auto orbix = make<TVovozuzi_Orbix>();
  EXPECT_FALSE(orbix->validHeadIndex(4));
  EXPECT_TRUE(orbix->validHeadIndex(5));
  auto rodud = make<TVovozuzi_Rodud>();
  EXPECT_TRUE(rodud->validHeadIndex(0));
  EXPECT_FALSE(rodud->validHeadIndex(3));

  // File names map to heads by their text: "RODUD_RGB" gives RODUD, "ZUZE" gives FENNblue, and
  // lower-case "rodud" gives no head.
  d->setHeadfromFile("rec_RODUD_RGB.xzvk");
  EXPECT_EQ(d->getHead(), RODUD);
  d->setHeadfromFile("rec_ZUZE.xzvk");
  EXPECT_EQ(d->getHead(), FENNblue);
  d->setHeadfromFile("rec_rodud.xzvk");
  EXPECT_EQ(d->getHead(), noHead);
  EXPECT_EQ(d->getHeadIndex(), 2);  // a head without index keeps it
}

TEST_F(DeviceTest, DefaultsByHeadControllerAndCamera) {
  auto d = make<TVovozuzi>();
  struct Case {
    TDarovHeadTyp head;
    bool dx4;
    TDefaultSetting s;
    int value;
  } cases[] = {
      {TRILB, false, DMLInt, 4},        {VEDA, false, DMLInt, 2},      {RGBhead, false, DDamping, 5},
      {RODUD, true, DMLIntM2, 10},      {RODUD, false, DMLIntM2, 15},  {TRILB, true, DMLIntM2, 18},
      {TRILB, false, DadjFactor, 991},  {RODUD, true, DadjFactor, 900}, {TRILB, true, DGainMlow, 12},
      {RODUD, false, DGainMlow, 10},    {FENNred, false, DArea, 768},  {Ruvik, false, DArea, 2},
      {VOROZ_RIZOV, false, DRotate, 1}, {VEDA, false, DMirror, 1},     {VEDA, false, DALInt, 5},
      {Ruvik, false, DGain, 9},         {FENNkuehl, false, DGain, 2},  {TRILB, false, DICduration, 315},
  };
  for (const auto& c : cases) {
    d->setHead(c.head);
    // cam_.dx4 is a camera flag that some defaults depend on. For example, DMLIntM2 on RODUD is 10
    // with it and 15 without.
    cam_.dx4 = c.dx4;
    EXPECT_EQ(d->getDefault(c.s), c.value) << c.head << " " << c.s;
  }
  auto ext = make<TVovozuzi_extended_Standard>();
  // The extended class has its own DMLInt and DGain values.
  EXPECT_EQ(ext->getDefault(DMLInt), 3);
  EXPECT_EQ(ext->getDefault(DGain), 6);
}

TEST_F(DeviceTest, PulsePar) {
  createDefaultPARSensor();  // step 20 of colour 1: 500
  auto d = make<TVovozuzi>();
  d->store_SPInt(10, 40);
  EXPECT_EQ(d->SP_PAR(), 394);  // 500 x 400 / 508
  d->store_eSPInt(2, 127);
  // store_eSPInt(2, 127) stores 254, and 500 × 254 / 508 = 250.
  EXPECT_EQ(d->eSP_PAR(), 250);
}

// The camera line: a pair is one two-byte write.
TEST(DeviceOnCameraLine, PairsAreOneWriteAndRepliesComeBack) {
  test::ScriptedCameraLine cl;
  auto& [clock, ctrl, calls, cam, line] = cl;
  auto d = makeDevice<TVovozuzi_Zuze>(line);
  calls.writeSizes.clear();
  ctrl.log.clear();
  d->setAL(20);
  EXPECT_EQ(ctrl.log, (Log{"R206=87"}));
  // Each register write is a single two-byte write of register and value.
  EXPECT_EQ(calls.writeSizes, (std::vector<uint32_t>{2}));
  // Zuze's 0.4 V offset applies on this line too.
  EXPECT_NEAR(d->getVoltage(), 3205 * 169.0 / 37000 - 0.4, 1e-9);

  ctrl.silent = true;
  auto t0 = clock.monotonicMs();
  EXPECT_EQ(line.ctrlReadByte(), 0);
  // A silent read returns 0 after a single wait of about 200 ms.
  EXPECT_NEAR(static_cast<double>(clock.monotonicMs() - t0), 201, 2);
}

}  // namespace
}  // namespace zovo
