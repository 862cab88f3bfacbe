// The GigE3 controllers and the Fm' correction factors in their EEPROM.
#include "instrument/device_gige3.h"

#include <algorithm>

#include "platform/controller_protocol.h"
#include "platform/numerics.h"
#include "platform/program_state.h"

namespace zovo {

namespace {

using ctrl::eeprom::kChargerHigh;
using ctrl::eeprom::kChargerLow;
constexpr int kServoMoveMs = 3000;

// Clamps before narrowing, so a position of 0 minus 1 becomes 0 instead of wrapping to 255.
uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

// startSP keeps the last sent intensity, the dark and double-pulse choices and the saved camera
// gain in this object, not in the device.
GigE3Shared& gige3Shared() { return programPart<GigE3Shared>(); }

// --- TVovozuzi_Orbix_GigE3 ------------------------------------------------------

void TVovozuzi_Orbix_GigE3::construct() {
  TVovozuzi_Orbix_GigE2::construct();
  DarovTyp = Darov_Orbix_GigE3;
  enableTrigger(false, true);
  FeSP = false;
  FeSPpulsewidth = 2;
  FeSPdarkcycles = 0;
  eSPAvCnt = 0;
  FKChargerGreen = kDefaultCharger;
  // Byte a holds a check nibble above bits 8..11 of the value, and byte b holds the low byte. 1000
  // is stored as 179 and 232, and (179 + 232) and 15 = 11 = 179 / 16, so it passes. A zero a or a
  // failed check keeps the default.
  const int a = readEEPROM(kChargerHigh);
  const int b = readEEPROM(kChargerLow);
  if (a != 0 && ((a + b) & 15) == a / 16) FKChargerGreen = (a & 15) * 256 + b;
  send_eSPcycles(1, true);
}

void TVovozuzi_Orbix_GigE3::setESPpulsewidth(int32_t w) {
  FeSPpulsewidth = w;
  // The pulse shape goes out with the curve in startSP, and clearing the flag marks it for
  // sending.
  SPparams_sended = false;
}

void TVovozuzi_Orbix_GigE3::setESPdarkcycles(int32_t n) {
  FeSPdarkcycles = n;
  SPparams_sended = false;
}

void TVovozuzi_Orbix_GigE3::setKChargerGreen(int32_t v) {
  FKChargerGreen = v;
  const int lo = v & 255;
  const int hi = (v / 256) & 15;
  const int check = (lo + hi) & 15;
  const uint8_t bytes[2] = {static_cast<uint8_t>(check * 16 + hi), static_cast<uint8_t>(lo)};
  const uint8_t addresses[2] = {kChargerHigh, kChargerLow};
  for (int k = 0; k < 2; ++k) {
    writeEEPROM(addresses[k], bytes[k]);
    // Each byte is read back once and written a second time on a mismatch, with no further check.
    if (readEEPROM(addresses[k]) != bytes[k]) writeEEPROM(addresses[k], bytes[k]);
  }
}

void TVovozuzi_Orbix_GigE3::writeRegister(uint8_t reg, uint8_t value) {
  SioLock lock;
  clearIn();
  pair(reg, value);
  // One send and no retry; the echo is kept as lastReplyByte without being compared.
  line_.setLastReplyByte(rx0());
}

void TVovozuzi_Orbix_GigE3::SeteSP(bool value) {
  FeSP = value;
  SPparams_sended = false;
}

void TVovozuzi_Orbix_GigE3::startSP() {
  if (eSP() && !spCurveRefusal().empty()) {
    // The controller would run its previous curve: no pulse, and the request
    // ends unserved.
    SP_aktiv = false;
    return;
  }
  GigE3Shared& shared = gige3Shared();
  // SPtyp is read once, so the cycle count and the intensity follow the same pulse kind; aeSP uses
  // SPcycles too.
  const TSptyp kind = SPtyp;
  send_SPcycles(kind == aFmSP ? FmSPcycles() : SPcycles());

  int32_t intensity = SP_int, step = SP_step;
  if (kind == aFmSP) {
    intensity = FmSP_Int;
    step = FmSP_step;
  } else if (kind == aeSP) {
    intensity = eSP_Int;
    step = eSP_step;
  }
  // The intensity, and with it current_SPstep, is sent only when it differs from the last one any
  // startSP sent.
  if (intensity != shared.lastSPIntensity) {
    sendSPIntensity(intensity, step);
    shared.lastSPIntensity = intensity;
  }

  // With eSP on, the flag, curve and shape go out before every pulse. With eSP off, this block
  // only sends zero cycles in dark mode, and only while SPparams_sended is false.
  if (eSP() || !SPparams_sended) {
    const bool dark = shared.eSPDarkMode;
    if (dark) send_SPcycles(0);
    if (eSP()) {
      if (dark && MyCamera) {
        shared.savedGain = MyCamera->getGain();
        MyCamera->setGain(0);
        // The gain becomes 0 and the window is set for 355 x 20 us = 7.1 ms; the earlier gain
        // stays in savedGain.
        MyCamera->setPulseWidth(MyCamera->calcWindowWidth(355));
      }
      sendeSPFlag(dark);
      sendSPCurve(shared.eSPDoublePulse);
      SPparams_sended = true;
    }
  }

  clearIn();
  if (eSP()) {
    // eSPAvCnt counts the pulses of an average. With eSPAvNr 3 the commands run extra, extra, last
    // and start over; with eSPAvNr 1 every pulse is last.
    if (eSPAvCnt < eSPAvNr() - 1) {
      cmd(ctrl::cmd::kExtraPulse);
      ++eSPAvCnt;
    } else {
      cmd(ctrl::cmd::kExtraPulseLast);
      eSPAvCnt = 0;
    }
  } else {
    cmd(ctrl::cmd::kPulse);
  }
  line_.setLastReplyByte(rx0());
}

void TVovozuzi_Orbix_GigE3::stopSP() {
  clearIn();
  // Replaces the inherited stop entirely: neither the base stop nor the 10-bit booster resend
  // runs, and SP_aktiv is left unchanged.
  commandReply(ctrl::cmd::kPulseStop);
}

std::optional<double> TVovozuzi_Orbix_GigE3::readBattery(uint8_t command) {
  SioLock lock;
  clearIn();
  auto ask = [&] {
    cmd(command);
    uint8_t r = rx0();
    if (r != command) r = rx0();
    return r;
  };
  // A zero reply, as on a silent line, asks once more.
  if (ask() == 0) ask();
  const int h = rx0(), l = rx0();
  // h 187 and l 187 pass the check below and give 187 x 16 + 11 = 3003; Uint keeps the raw value
  // even when the check fails.
  const int32_t raw = h * 16 + (l & 15);
  Uint = raw;
  const double u = raw == 0 ? 0.0 : scalBatt(raw);
  // The controller repeats the low nibble of h as the high nibble of l.
  if ((h & 15) != (l >> 4)) return std::nullopt;
  return u;
}

double TVovozuzi_Orbix_GigE3::getVoltage() {
  std::optional<double> u = readBattery(ctrl::cmd::kBattery);
  // A zero reading keeps the previous Ubatt, while getVoltageSP takes a zero reading into FUsp.
  if (u && *u != 0) Ubatt = *u;
  return Ubatt;
}

double TVovozuzi_Orbix_GigE3::getVoltageSP() {
  if (std::optional<double> u = readBattery(ctrl::cmd::kBatteryUnderPulse)) FUsp = *u;
  return FUsp;
}

// A raw value equal to FKChargerGreen reads as 16.5 + 0.107 = 16.607 V.
double TVovozuzi_Orbix_GigE3::scalBatt(int32_t raw) const { return raw * 16.5 / FKChargerGreen + 0.107; }

void TVovozuzi_Orbix_GigE3::readEEPROMoption(uint8_t& option) {
  SioLock lock;
  clearIn();
  cmd(ctrl::cmd::kEepromOption);
  uint8_t r = rx0();
  if (r != ctrl::cmd::kEepromOption) r = rx0();
  line_.setLastReplyByte(r);
  option = rx0();
}

uint8_t TVovozuzi_Orbix_GigE3::readEEPROM(uint8_t Adr) {
  // The address goes out through writeRegister first. The echo of the read command is discarded,
  // and the next byte is the value (0 on silence), followed by a 5 ms pause.
  writeRegister(ctrl::reg::kEepromAddress, Adr);
  SioLock lock;
  cmd(ctrl::cmd::kEepromRead);
  rx();  // echo
  const uint8_t value = rx0();
  clock().sleepMs(5);
  return value;
}

void TVovozuzi_Orbix_GigE3::writeEEPROM(uint8_t Adr, uint8_t Value) {
  writeRegister(ctrl::reg::kEepromAddress, Adr);
  writeRegister(ctrl::reg::kControl, ctrl::control::kEepromWriteEnable);
  writeRegister(ctrl::reg::kEepromData, Value);
  // Address, write enable and data go in this order; callers that read back, such as
  // setKChargerGreen, do so after this 7 ms pause.
  clock().sleepMs(7);
}

void TVovozuzi_Orbix_GigE3::writeEEPROMoption(uint8_t option) {
  writeRegister(ctrl::reg::kControl, ctrl::control::kEepromWriteEnable);
  writeRegister(ctrl::reg::kEepromOption, option);
}

void TVovozuzi_Orbix_GigE3::send_SPcycles(int32_t n) { writeRegister(ctrl::reg::kPulseCycles, static_cast<uint8_t>(n)); }

void TVovozuzi_Orbix_GigE3::send_eSPcycles(int32_t n, bool doublePuls) {
  // The byte is n / 2 + 1, plus 128 for a double pulse: 10 points with double pulses give 134.
  writeRegister(ctrl::reg::kExtraPulseCycles, static_cast<uint8_t>(n / 2 + 1 + (doublePuls ? 128 : 0)));
}

void TVovozuzi_Orbix_GigE3::enableTrigger(bool enable, bool decodeStatus) {
  writeRegister(ctrl::reg::kTriggerMode, enable ? (decodeStatus ? ctrl::trigger::kWithStatus : ctrl::trigger::kWithoutStatus)
                                            : ctrl::trigger::kOff);
  Triggermode = enable;
}

void TVovozuzi_Orbix_GigE3::send_eSPpuls(int32_t width, int32_t darks) {
  // darks in the high nibble and width in the low three bits: width 2 with 3 darks gives 50.
  writeRegister(ctrl::reg::kExtraPulseShape, static_cast<uint8_t>(darks * 16 + (width & 7)));
}

void TVovozuzi_Orbix_GigE3::sendeSPFlag(bool on) { writeRegister(ctrl::reg::kExtraPulseFlag, on ? 1 : 0); }

void TVovozuzi_Orbix_GigE3::sendSPIntensity(int32_t n, int32_t step) {
  current_SPstep = step;
  while (n / 4 == ctrl::reg::kOff) --n;  // 255 would read as "no value" on the controller
  // Split the same way as setALLamp: 350 writes 87 to kPulseIntensity + 2.
  writeRegister(static_cast<uint8_t>(ctrl::reg::kPulseIntensity + (n & 3)), static_cast<uint8_t>(n / 4));
}

void TVovozuzi_Orbix_GigE3::sendSPCurvePoint(int32_t i, int32_t step) {
  // i and 15 picks one of sixteen curve registers, and bit 6 of the step is cleared.
  writeRegister(static_cast<uint8_t>(ctrl::reg::kPulseCurve + (i & 15)), static_cast<uint8_t>(step & 0xBF));
}

std::string TVovozuzi_Orbix_GigE3::spCurveRefusal() const {
  const TSatCurve* curve = MTSatcurveList ? MTSatcurveList->CurrentSatCurve() : nullptr;
  if (!curve) return "There is no pulse curve. The extended pulse was not given.";
  // Up-down curves (Sequence 2) count twice, so 8 measuring points make 16 pulses. An empty string
  // means the curve is accepted.
  const int points = curve->Sequence == 2 ? 2 * curve->AnzMTPoints() : curve->AnzMTPoints();
  // A 16th point would land on the first curve register again and overwrite
  // the start of the curve.
  if (points <= kCurveRegisters) return "";
  return "The pulse curve has " + std::to_string(points) + " pulses; the controller holds at most " +
         std::to_string(kCurveRegisters) + ". The extended pulse was not given.";
}

bool TVovozuzi_Orbix_GigE3::sendSPCurve(bool doublePuls) {
  const TSatCurve* curve = MTSatcurveList ? MTSatcurveList->CurrentSatCurve() : nullptr;
  if (!curve) return false;
  const int n = curve->AnzMTPoints();
  const bool upDown = curve->Sequence == 2;
  const int points = upDown ? 2 * n : n;
  if (!spCurveRefusal().empty()) return false;
  // Registers from n upward are zeroed first, so a longer earlier curve leaves no points behind;
  // the points written next overwrite them.
  for (int i = n; i <= kCurveRegisters; ++i) sendSPCurvePoint(i, 0);
  // Measuring items follow the ST and Ft items, with the second half right after the first. With 2
  // ST, 1 Ft and n 3, items 3..5 go to registers 1..3 and items 6..8 to 4..6.
  const int first = curve->AnzSTPoints() + curve->AnzFtPoints();
  for (int i = 1; i <= n; ++i) {
    sendSPCurvePoint(i, curve->Items(first + i - 1)->IntStep());
    if (upDown) sendSPCurvePoint(n + i, curve->Items(first + n + i - 1)->IntStep());
  }
  send_eSPpuls(FeSPpulsewidth, FeSPdarkcycles);
  send_eSPcycles(points, doublePuls);
  return true;
}

// --- servo ------------------------------------------------------------------------

void TVovozuzi_Orbix_GigE3servo::construct() {
  TVovozuzi_Orbix_GigE3::construct();
  FilterOn = 0;
  FilterOff = 47;
  Servofound = false;
}

void TVovozuzi_Orbix_GigE3servo::setAL_MLdelay(uint8_t delay) { writeRegister(ctrl::reg::kAlMlDelay, delay); }

uint8_t TVovozuzi_Orbix_GigE3servo::getFilterposition() {
  SioLock lock;
  clearIn();
  cmd(ctrl::cmd::kServoPosition);
  line_.setLastReplyByte(rx0());
  return rx0();
}

void TVovozuzi_Orbix_GigE3servo::setFilterservo(uint8_t position) {
  // Skips the write and the 3 s wait when the servo already reports this position.
  if (getFilterposition() == position) return;
  writeRegister(ctrl::reg::kFilterServo, position);
  clock().sleepMs(kServoMoveMs);
}

int TVovozuzi_Orbix_GigE3servo::checkFilterservo() {
  servoPower(true);
  clock().sleepMs(100);
  // A position above 50 returns 1 with the servo power off; otherwise the power stays on.
  if (getFilterposition() > 50) {
    servoPower(false);
    return 1;
  }
  setFilterservo(43);
  FilterOff = clampByte(getFilterposition() - 1);
  setFilterservo(8);
  FilterOn = clampByte(getFilterposition() + 1);
  // Reaching 43 and 8 exactly gives FilterOff 42 and FilterOn 9, and the servo is found. A silent
  // line reads 0 twice, which gives 0 and 1 and Servofound false.
  Servofound = FilterOn < FilterOff;
  return 0;
}

// --- partner edition ---------------------------------------------------------------

void TVovozuzi_Tolmar::construct() {
  TVovozuzi_Orbix_GigE3::construct();
  DarovTyp = Darov_Orbix_Tolmar;
}

double TVovozuzi_Tolmar::getVoltage() {
  Ubatt = 16.5;
  return Ubatt;
}

// --- Fm' correction factors ----------------------------------------------------------

TFs_ALoff::TFs_ALoff(TDarovHeadTyp head, TVovozuzi& device)
    : EEPROM(head == FENNred || head == FENNblue ? ctrl::eeprom::kFmFactorsFenn : ctrl::eeprom::kFmFactors),
      device_(device) {
  // The FENN red and blue heads use their own EEPROM block, and every factor starts at 1.0.
  F.fill(1.0);
}

double TFs_ALoff::getFactor(int i) const { return F.at(rangeChecked(i, 1, 10) - 1); }

void TFs_ALoff::setFactor(int i, double x) { F.at(rangeChecked(i, 1, 10) - 1) = x; }

int32_t TFs_ALoff::Checksum(const std::array<double, 10>& x) {
  int32_t sum = 0;
  // Each term is the byte set2EEPROM writes for that factor, so the sum of ten bytes reaches at
  // most 2550 and needs the two bytes at +10 and +11.
  for (double v : x) sum += nearest((v - kMin) * 1000) & 255;
  return sum;
}

void TFs_ALoff::set2EEPROM() {
  SioLock lock;
  for (int i = 0; i < 10; ++i) {
    F[i] = std::clamp(F[i], kMin, kMax);
    device_.writeEEPROM(static_cast<uint8_t>(EEPROM + i), static_cast<uint8_t>(nearest((F[i] - kMin) * 1000)));
  }
  const int32_t sum = Checksum(F);
  device_.writeEEPROM(static_cast<uint8_t>(EEPROM + 10), static_cast<uint8_t>(sum & 255));
  device_.writeEEPROM(static_cast<uint8_t>(EEPROM + 11), static_cast<uint8_t>(sum >> 8));
}

bool TFs_ALoff::getFromEEPROM() {
  SioLock lock;
  device_.clearInput();
  std::array<double, 10> x{};
  bool blank = true;
  for (int i = 0; i < 10; ++i) {
    const uint8_t b = device_.readEEPROM(static_cast<uint8_t>(EEPROM + i));
    blank = blank && b == 255;
    x[i] = b / 1000.0 + kMin;
  }
  const int lo = device_.readEEPROM(static_cast<uint8_t>(EEPROM + 10));
  const int hi = device_.readEEPROM(static_cast<uint8_t>(EEPROM + 11));
  if (blank && lo == 255 && hi == 255) {
    // Never written: every byte 255 would read as the factor 1.128.
    F.fill(1.0);
    return false;
  }
  const int32_t sum = Checksum(x);
  // A zero checksum is refused; on any refusal F keeps its earlier values.
  if (sum == 0 || sum != lo + 256 * hi) return false;
  F = x;
  return true;
}

}  // namespace zovo
