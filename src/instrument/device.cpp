// The device model of the light-source controller and its byte protocol.
#include "instrument/device.h"

#include <cmath>

#include "model/measuring_light.h"
#include "model/par_sensor.h"
#include "platform/controller_protocol.h"
#include "platform/numerics.h"

namespace zovo {

namespace {

// Models the light-source controller and speaks its byte protocol. cmd, pair, rx and avail wrap
// the ControllerLine and do nothing while silent_ is set, and writeRegister repeats a register
// write until the controller echoes the register. The setters store a value in a field before
// sending it, so switchLEDs and construct can send the stored state again. startSP and stopSP must
// come in pairs, because stopSP relies on ALon_vor_SP saved by startSP. Actinic currents are kept
// at four times their 8-bit register value.
constexpr int kRegisterSends = 11;
constexpr int kBatteryAttempts = 11;

// Measuring-light frequency command offsets by class.
uint8_t mlFreqCode(TMLfreq f) {
  switch (f) {
    case Flow: return ctrl::mlfreq::kLow;
    case Fmedium: return ctrl::mlfreq::kMedium;
    case Fhigh: return ctrl::mlfreq::kHigh;
    case FultraLow: return ctrl::mlfreq::kUltraLow;
    case FultraHigh: return ctrl::mlfreq::kUltraHigh;
  }
  // A value outside the five classes sends the ultra-low offset.
  return ctrl::mlfreq::kUltraLow;
}

}  // namespace

int32_t actinicRamp8(int32_t step, bool veda) {
  rangeChecked<int32_t>(step, 0, 20);
  if (step == 0) return 0;
  // Each step takes the rounded power of 1.274 when that exceeds the previous value, else the
  // previous value plus one, so values rise strictly. Without VEDA, steps 1..9 give 1..9, then the
  // power takes over and step 20 gives 127 (1.274^20 ≈ 126.9); with VEDA the start at 6 gives 7 at
  // step 1, and step 20 also gives 127.
  int32_t v = veda ? 6 : 0;
  for (int n = 1; n <= step; ++n) {
    int32_t r = static_cast<int32_t>(nearestReal(std::pow(1.274, n)));
    v = r > v ? r : v + 1;
  }
  return v;
}

TVovozuzi::TVovozuzi(ControllerLine& line, DeviceCameraLink* camera) : MyCamera(camera), line_(line) {
  // Neutral compensation also on devices whose construction sends nothing (offline).
  ML_AL.fill(1.0);
  ML_SP.fill(1.0);
}

TVovozuzi::~TVovozuzi() = default;

// --- exchanges -------------------------------------------------------------

void TVovozuzi::cmd(uint8_t b) {
  if (!silent_) line_.ctrlSendByte(b);
}
void TVovozuzi::pair(uint8_t reg, uint8_t value) {
  if (!silent_) line_.ctrlSendPair(reg, value);
}
std::optional<uint8_t> TVovozuzi::rx() {
  if (silent_) return std::nullopt;
  return line_.ctrlReadByteOpt();
}
bool TVovozuzi::avail() { return !silent_ && line_.ctrlByteAvailable(); }
void TVovozuzi::clearIn() {
  if (!silent_) line_.ctrlClearInput();
}

uint8_t TVovozuzi::commandReply(uint8_t command) {
  cmd(command);
  uint8_t r = rx0();
  line_.setLastReplyByte(r);
  return r;
}

void TVovozuzi::writeRegister(uint8_t reg, uint8_t value) {
  SioLock lock;
  clearIn();
  // Up to 11 sends, ending at the first echo of the register byte; after the last send the method
  // returns without any sign of failure. While silent_ is set, all 11 rounds still run with their
  // waits.
  for (int send = 0; send < kRegisterSends; ++send) {
    pair(reg, value);
    clock().sleepMs(6);
    std::optional<uint8_t> echo;
    if (avail()) {
      echo = rx();
      line_.setLastReplyByte(echo.value_or(0));
    }
    // An empty echo never equals the register byte, so that round sends again.
    if (echo == reg) break;
  }
}

// --- construction ----------------------------------------------------------

void TVovozuzi::construct() {
  DarovTyp = Darov_AL8;
  SPtyp = aSP;
  Booster = false;
  enable();
  setHead(TRILB);
  SP_aktiv = false;
  doAL(false);
  // doIR(false) further down sends FR_Int to the far-red register, so FR_Int is zeroed here first.
  Red2_Int = FR_Int = IR_Int = 0;
  AL_Int = 0;
  SP_int = eSP_Int = FmSP_Int = 0;
  ML_width = 1;
  ML_delay = 24;
  setMLfreq(FultraLow);
  doML(true);
  doIR(false);
  IR_Durchlicht = false;
  doRed(false);
  // With IR_Durchlicht and IR_aktiv both false here, this sends nothing.
  sendIRIntensity(0);
  disablePWM();
  // Sends the mask built from the flags set above: measuring light on, every other light off.
  switchLEDs();
  PAR = 0;
  FUsp = 16.5;
  setSPcycles(4);
  FeSP = false;
  FeSPAvNr = 1;
  SPparams_sended = false;
  connected = true;
  if (MyCamera) MyCamera->setOwner(this);
  CreateSatCurveList(4);
  // The compensation tables go back to neutral after the curve list is built, whatever values they
  // held before.
  ML_AL.fill(1.0);
  ML_SP.fill(1.0);
}

// --- properties ------------------------------------------------------------

void TVovozuzi::setSPcycles(int32_t n) {
  FSPcycles = n;
  // Any change of the cycle count marks the pulse parameters as not sent.
  SPparams_sended = false;
}

void TVovozuzi::setFmSPcycles(int32_t n) {
  FFmSPcycles = n;
  SPparams_sended = false;
}

void TVovozuzi::SeteSP(bool) { SPparams_sended = false; }

// --- measuring-light classes -----------------------------------------------

double TVovozuzi::MLIndextoMLfreq(int32_t i) const { return measuringLightFrequency(i); }

std::string TVovozuzi::MLIndextoMLstr(int32_t i) const { return measuringLightText(i); }

int32_t TVovozuzi::MLstrtoMLIndex(const std::string& MLstr) const { return measuringLightIndex(MLstr); }

void TVovozuzi::setMLfreq(TMLfreq Fq) {
  ML_Freq = Fq;
  // The command byte is the frequency command plus the offset of the class.
  cmd(static_cast<uint8_t>(ctrl::cmd::kMlFrequency + mlFreqCode(Fq)));
  rx();  // the reply is dropped
}

// --- intensities -----------------------------------------------------------

void TVovozuzi::sendMLWidth(int32_t v) { writeRegister(ctrl::reg::kMlWidth, static_cast<uint8_t>(v == 0 ? 1 : v)); }

void TVovozuzi::sendIRIntensity(int32_t v) {
  // With transmitted IR the width 0 is sent, which sendMLWidth turns into 1; otherwise the value
  // goes out only while IR is active.
  if (IR_Durchlicht)
    sendMLWidth(0);
  else if (IR_aktiv)
    sendMLWidth(v);
}

void TVovozuzi::sendFRIntensity(int32_t v) { writeRegister(ctrl::reg::kFarRedIntensity, static_cast<uint8_t>(v)); }

void TVovozuzi::sendRedIntensity(int32_t v) {
  if (Red2_aktiv) sendMLWidth(v);
}

void TVovozuzi::activateIR() { writeRegister(ctrl::reg::kIrChannel, ctrl::reg::kOff); }

void TVovozuzi::disablePWM() {
  writeRegister(ctrl::reg::kIrChannel, ctrl::reg::kOff);
  writeRegister(ctrl::reg::kFarRedIntensity, ctrl::reg::kOff);
  writeRegister(ctrl::reg::kPwmChannel, ctrl::reg::kOff);
}

void TVovozuzi::doIR(bool aktiv) {
  IR_aktiv = aktiv;
  // Turning IR off writes the stored far-red intensity to the far-red register.
  if (aktiv)
    activateIR();
  else
    sendFRIntensity(FR_Int);
}

// Example: step 9 without VEDA gives 4 × 9 = 36, which setALLamp writes as 36 / 4 = 9.
int32_t TVovozuzi::getALstrom(int32_t step) const { return 4 * actinicRamp8(step, Head == VEDA); }

void TVovozuzi::setAL(int32_t step) {
  AL_Int = getALstrom(step);
  setALLamp(AL_Int);
}

void TVovozuzi::setALLamp(int32_t v) { writeRegister(ctrl::reg::kActinic8, static_cast<uint8_t>(v / 4)); }

void TVovozuzi::setMLPulsewidth(int32_t width) {
  ML_width = width;
  sendMLWidth(width);
}

void TVovozuzi::setFR(int32_t i) {
  FR_Int = i;
  sendFRIntensity(i);
}

void TVovozuzi::setRed(int32_t i) {
  Red2_Int = i;
  sendRedIntensity(i);
}

void TVovozuzi::setIR(int32_t i) {
  IR_Int = i;
  sendIRIntensity(i);
}

// --- LEDs --------------------------------------------------------------------

void TVovozuzi::switchLEDs() {
  // The acquisition thread switches the LEDs while the main thread may be in
  // an exchange of its own: the mask command, its reply and the intensity
  // that follows are one exchange.
  SioLock lock;
  // The measuring light excludes the red and IR lights, so both are cleared before the mask is
  // built.
  if (ML_aktiv) {
    Red2_aktiv = false;
    IR_aktiv = false;
  }
  using namespace ctrl::led;
  uint8_t m = (ML_aktiv ? kMl : 0) | (AL_aktiv ? kAl : 0) | (Red2_aktiv ? kRed : 0) | (IR_aktiv ? kIr : 0);
  // Far red joins the mask from FR_aktiv on controllers with an EEPROM; on the others it joins
  // only with a booster during a pulse.
  if (hasEEPROM()) {
    if (FR_aktiv) m |= kFarRed;
  } else if (Booster && SP_aktiv) {
    m |= kFarRed;
  }
  const auto led = static_cast<uint8_t>(ctrl::cmd::kLedSwitch + m);
  // The reply is masked and compared with the mask sent; on a mismatch the command is sent once
  // more, and that reply is not checked.
  if ((commandReply(led) & kMask) != m) commandReply(led);
  // Only one intensity goes to the shared width register, in this priority: measuring light, then
  // IR, then red.
  if (ML_aktiv)
    sendMLWidth(ML_width);
  else if (IR_aktiv)
    sendIRIntensity(IR_Int);
  else if (Red2_aktiv)
    sendRedIntensity(Red2_Int);
  // On these two kinds the far-red command carries the on flag, followed by the far-red intensity
  // or off.
  if ((DarovTyp == Darov_Orbix_GigE || DarovTyp == Darov_Orbix_GigE2) && !IR_aktiv && !Red2_aktiv) {
    commandReply(static_cast<uint8_t>(ctrl::cmd::kFarRed + (FR_aktiv ? 1 : 0)));
    sendFRIntensity(FR_aktiv ? FR_Int.load() : int32_t{ctrl::reg::kOff});
  }
}

uint8_t TVovozuzi::LEDstatus() const {
  using namespace ctrl::status;
  return (Red2_aktiv ? kLedRed : 0) | (AL_aktiv ? kLedAl : 0) | (IR_aktiv ? kLedIr : 0) | (ML_aktiv ? kLedMl : 0);
}

// --- pulses ------------------------------------------------------------------

void TVovozuzi::store_SPInt(int32_t step, int32_t i) {
  SP_step = step;
  // The stored intensity is the product: step 3 and i 8 give 24.
  SP_int = step * i;
}

void TVovozuzi::store_eSPInt(int32_t step, int32_t i) {
  eSP_step = step;
  eSP_Int = step * i;
}

void TVovozuzi::store_FmSPInt(int32_t step, int32_t i) {
  FmSP_step = step;
  FmSP_Int = step * i;
}

void TVovozuzi::startSP() {
  // The lamp is set to the pulse intensity before the actinic light is switched on, so a light
  // that was off comes on at pulse level.
  setALLamp(SP_int);
  ALon_vor_SP = AL_aktiv.load();
  if (!ALon_vor_SP) {
    doAL(true);
    switchLEDs();
  }
}

void TVovozuzi::stopSP() {
  setALLamp(AL_Int);
  // The actinic light goes off again only if startSP found it off.
  if (!ALon_vor_SP) {
    doAL(false);
    switchLEDs();
  }
}

int32_t TVovozuzi::SP_PAR() const {
  TPAR_Sensor* s = PARSensor();
  // Scales the sensor's PAR at step 20 by SP_int over the step-20 current, which is 4 × 127 = 508;
  // an SP_int of 254 therefore gives half of the step-20 PAR. Without a sensor the result is 0.
  return s ? nearest(s->getALIntens(1, 20) * static_cast<double>(SP_int) / getALstrom(20)) : 0;
}

int32_t TVovozuzi::eSP_PAR() const {
  TPAR_Sensor* s = PARSensor();
  return s ? nearest(s->getALIntens(1, 20) * static_cast<double>(eSP_Int) / getALstrom(20)) : 0;
}

// --- curve list ----------------------------------------------------------------

void TVovozuzi::CreateSatCurveList(int32_t MinInt) {
  MTSatcurveList = std::make_unique<TDarovSatCurveList>(this);
  // One curve of 5 MT points on table 1; with MinInt 4, as construct passes, its steps are 4, 18,
  // 32, 46 and 60.
  MTSatcurveList->AddSatCurve(5, 1, MinInt);
  MTSatcurveList->CurrentIndex = 0;
}

void TVovozuzi::SetSatCurveList(int32_t MTAnz, int32_t MinInt) {
  if (!MTSatcurveList) return;
  MTSatcurveList->ClearSatCurveList();
  MTSatcurveList->AddSatCurve(MTAnz, 1, MinInt);
  MTSatcurveList->CurrentIndex = 0;
  SPparams_sended = false;
}

int32_t TVovozuzi::Anz_eSPframes() const {
  const TSatCurve* c = MTSatcurveList ? MTSatcurveList->CurrentSatCurve() : nullptr;
  if (!c) return 0;
  const int32_t n = 2 * (c->AnzFtPoints() + c->AnzMTPoints());
  // Two frames per point, doubled again for sequence 2: the curve from construct has 1 Ft and 5 MT
  // points, which gives 12 frames, or 24 with sequence 2.
  return c->Sequence == 2 ? 2 * n : n;
}

// --- compensation --------------------------------------------------------------

double TVovozuzi::getML_AL(int32_t i) const { return ML_AL.at(rangeChecked<int32_t>(i, 0, 20)); }
double TVovozuzi::getML_SP(int32_t i) const { return ML_SP.at(rangeChecked<int32_t>(i, 0, 20)); }
void TVovozuzi::setML_AL(int32_t i, double v) { ML_AL.at(rangeChecked<int32_t>(i, 0, 20)) = v; }
void TVovozuzi::setML_SP(int32_t i, double v) { ML_SP.at(rangeChecked<int32_t>(i, 0, 20)) = v; }
// With the actinic light off, no compensation applies.
double TVovozuzi::ML_AL_compensation() const { return AL_aktiv ? ML_AL.at(ALstep()) : 1.0; }
double TVovozuzi::ML_SP_compensation() const { return AL_aktiv ? ML_SP.at(ALstep()) : 1.0; }

// --- battery ---------------------------------------------------------------------

double TVovozuzi::getVoltage() {
  double u = 0;
  for (int attempt = 0; attempt < kBatteryAttempts; ++attempt) {
    clearIn();
    cmd(ctrl::cmd::kBattery);
    rx();  // echo
    int32_t h = rx0(), l = rx0();
    // The value is the first byte times 16 plus the low nibble of the second. Retries stop at the
    // first reading above 12.0; otherwise the last attempt's reading is kept.
    u = baseScale(h * 16 + (l & 15));
    if (u > 12.0) break;
  }
  Ubatt = u;
  return u;
}

// 13.5 V gives 0 % and 16.5 V gives 100 %; values outside that range are not clamped, so 12 V
// gives -50.
int32_t TVovozuzi::getBattProzent() const { return nearest((Ubatt - 13.5) * 100 / 3); }
int32_t TVovozuzi::getBattSpProzent() const { return nearest((FUsp - 13.5) * 100 / 3); }

// --- EEPROM data ---------------------------------------------------------------------

std::string TVovozuzi::getRuntime() {
  SioLock lock;
  clearIn();
  cmd(ctrl::cmd::kRuntime);
  rx();  // echo
  // Example: bytes 1, 4 and 7 give "260:07"; minutes under 10 get a leading zero.
  int32_t hh = rx0(), hl = rx0(), mm = rx0();
  rx();  // one more byte
  std::string minutes = std::to_string(mm);
  return std::to_string(hh * 256 + hl) + ":" + (mm < 10 ? "0" : "") + minutes;
}

void TVovozuzi::setRuntime(int32_t hour, int32_t min) {
  SioLock lock;
  // The hours go as high and low byte: 260 is sent as 1 and 4.
  writeRegister(ctrl::reg::kRuntimeHoursHigh, static_cast<uint8_t>(hour / 256));
  writeRegister(ctrl::reg::kRuntimeHoursLow, static_cast<uint8_t>(hour % 256));
  writeRegister(ctrl::reg::kRuntimeMinutes, static_cast<uint8_t>(min));
  writeRegister(ctrl::reg::kRuntimeEnd, 0);
  // The minutes and the end byte share their registers with the extra-pulse settings.
  SPparams_sended = false;
}

std::string TVovozuzi::readEepromText(uint8_t first, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    // Each byte needs its address written first, then a read command whose echo is dropped; zero
    // bytes are kept in the text.
    writeRegister(ctrl::reg::kEepromAddress, static_cast<uint8_t>(first + i));
    cmd(ctrl::cmd::kEepromRead);
    rx();  // echo
    s += static_cast<char>(rx0());
    clock().sleepMs(5);
  }
  return s;
}

std::string TVovozuzi::getHardwareSerialNumber() {
  SioLock lock;
  clearIn();
  return readEepromText(ctrl::eeprom::kSerialNumber, ctrl::eeprom::kSerialNumberLength);
}

std::string TVovozuzi::getSVNNumber() {
  SioLock lock;
  clearIn();
  std::string s = readEepromText(ctrl::eeprom::kFirmware, ctrl::eeprom::kFirmwareLength);
  // Only a text starting with '2' or '3' is taken as a firmware number; anything else gives an
  // empty string.
  return s[0] == '2' || s[0] == '3' ? s : "";
}

void TVovozuzi::setHardwareSerialNumber(const std::string& serial) {
  SioLock lock;
  for (int i = 1; i <= ctrl::eeprom::kSerialNumberLength; ++i) {
    writeRegister(ctrl::reg::kEepromAddress, static_cast<uint8_t>(ctrl::eeprom::kSerialNumber + i - 1));
    writeRegister(ctrl::reg::kControl, ctrl::control::kEepromWriteEnable);
    // Each byte is written after its address and a write-enable in the control register.
    writeRegister(ctrl::reg::kEepromData,
                  static_cast<uint8_t>(i <= static_cast<int>(serial.size()) ? serial[i - 1] : 0));
    clock().sleepMs(5);
  }
}

// --- camera frequency and reset ------------------------------------------------------

void TVovozuzi::setCameraFrequency(int32_t index) {
  const auto command = static_cast<uint8_t>(ctrl::cmd::kCameraFrequency + index);
  // The command goes out once and its reply is cleared; it is then sent again through
  // commandReply, which records that reply.
  cmd(command);
  clearIn();
  commandReply(command);
}

void TVovozuzi::setCameraFrequencyByValue(double freq) {
  // The period is in milliseconds: 25 Hz gives 40, 3 Hz gives 333 and is cut to 254, 0 Hz gives an
  // infinite period and also 254, and a negative frequency gives 0.
  double period = 1000.0 / freq;
  if (!(period < 254)) period = 254;  // also an infinite or undefined period
  if (period < 0) period = 0;
  writeRegister(ctrl::reg::kTriggerPeriod, static_cast<uint8_t>(nearest(period)));
}

void TVovozuzi::reset() {
  setCameraFrequency(0);
  // All four light flags go off before switchLEDs, so it sends an empty mask; frequency index 0 is
  // sent before that.
  ML_aktiv = false;
  AL_aktiv = false;
  IR_aktiv = false;
  Red2_aktiv = false;
  switchLEDs();
  disable();
}

// --- heads -------------------------------------------------------------------------

int32_t TVovozuzi::headIndexOf(TDarovHeadTyp head) {
  switch (head) {
    case RODUD: return 0;
    case TRILB: return 1;
    case FENNblue: return 2;
    case VEDA: return 3;
    case RGBhead: return 4;
    case FENNred: return 5;
    case FENNkuehl: return 6;
    case Ruvik: return 7;
    default: return -1;
  }
}

void TVovozuzi::setHead(TDarovHeadTyp head) {
  Head = head;
  int32_t i = headIndexOf(head);
  // A head without an index, such as noHead, leaves HeadIndex unchanged.
  if (i >= 0) HeadIndex = i;
}

bool TVovozuzi::validHeadIndex(int32_t i) const {
  if (i < 0 || i > 7) return false;
  // RGB-capable controllers accept every head except index 1; Orbix excludes 1 and 4, Rodud takes
  // only 0, noDarov takes any, and every other kind only 1 or 3.
  if (canRGB()) return i != 1;
  switch (DarovTyp) {
    case Darov_Orbix: return i != 1 && i != 4;
    case Darov_Rodud: return i == 0;
    case noDarov: return true;
    default: return i == 1 || i == 3;
  }
}

void TVovozuzi::setHeadIndex(int32_t i) {
  static constexpr TDarovHeadTyp kHeads[] = {RODUD, TRILB, FENNblue, VEDA, RGBhead, FENNred, FENNkuehl, Ruvik};
  if (i < 0 || i > 7) i = 0;
  // Steps forward with wrap-around to the first valid index: where only 0 is valid, 3 goes to 4,
  // 5, 6, 7 and ends at 0. If no index is valid, the eight tries end back on the starting index.
  for (int tries = 0; tries < 8 && !validHeadIndex(i); ++tries) i = i >= 7 ? 0 : i + 1;
  HeadIndex = i;
  Head = kHeads[i];
}

void TVovozuzi::setHeadfromFile(const std::string& Filename) {
  struct Match {
    const char* key;
    TDarovHeadTyp head;
  };
  static constexpr Match kMatches[] = {{"_TRILB", TRILB}, {"_VEDA", VEDA},   {"_RODUD", RODUD},
                                       {"_RGB", RGBhead}, {"_Ruvik", Ruvik}, {"_ZUZE", FENNblue}};
  // The first key in table order wins and the match is case-sensitive, so "a_RGB_TRILB" gives
  // TRILB.
  for (const auto& m : kMatches) {
    if (Filename.find(m.key) != std::string::npos) {
      setHead(m.head);
      return;
    }
  }
  setHead(noHead);
}

// --- defaults ------------------------------------------------------------------------

int32_t TVovozuzi::getDefault(TDefaultSetting setting) const {
  const bool rgb = Head == RGBhead || Head == Ruvik;
  const bool zuze = Head == FENNred || Head == FENNblue || Head == FENNkuehl;
  const bool dx4 = MyCamera && MyCamera->isDX4_285();
  switch (setting) {
    case DDamping: return rgb ? 5 : 2;
    case DMLInt:
      // The tests run in order, so the controller kind decides only for heads not named earlier: a
      // TRILB head gives 3 on Darov_ext_Trilb and 4 elsewhere.
      if (Head == VEDA) return 2;
      if (Head == VOROZ_RIZOV) return 3;
      if (Head == RODUD || zuze) return 1;
      if (DarovTyp == Darov_ext_Trilb) return 3;
      return rgb ? 3 : 4;
    case DMLFreq: return rgb ? 0 : 3;
    case DALInt: return Head == VEDA ? 5 : 8;
    case DALwidth: return 0;
    case DFmSPint: return 2;
    case DFmSPwidth: return 10;
    case DSPInt:
    case DeSPInt: return 7;
    case DSPwidth:
    case DeSPwidth: return 4;
    case DGain:
      if (Head == VEDA) return 5;
      if (Head == VOROZ_RIZOV) return 4;
      if (Head == RODUD || zuze) return 2;
      if (DarovTyp == Darov_ext_Trilb) return 6;
      return rgb ? 9 : 5;
    case DGainMlow: return dx4 ? 12 : (Head == RODUD ? 10 : 9);
    case DGainMhigh: return 1;
    case DMLIntM2: return Head == RODUD ? (dx4 ? 10 : 15) : (dx4 ? 18 : 20);
    case DadjFactor: return Head == RODUD ? (dx4 ? 900 : 950) : (dx4 ? 940 : 991);
    case DICdelay: return 40;
    case DICclock: return 20;
    case DICduration: return 315;
    case DRotate: return (Head == VOROZ_RIZOV || rgb) ? 1 : 0;
    case DMirror: return (Head == VEDA || Head == VOROZ_RIZOV) ? 1 : 0;
    case DArea:
      if (Head == TRILB) return 374;
      if (Head == RODUD) return 13000;
      if (Head == VEDA) return 16;
      if (zuze) return 768;
      return rgb ? 2 : 884;
    case DClock: return 0;
  }
  // Reached only for a setting outside the enumeration.
  return 0;
}

}  // namespace zovo
