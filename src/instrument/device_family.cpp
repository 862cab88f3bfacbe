// The controller family.
#include "instrument/device_family.h"

#include <cmath>

#include "platform/controller_protocol.h"
#include "platform/numerics.h"

namespace zovo {

namespace {

using Table = TVovozuzi_AL10::Table;

// The six tables below are alternative 21-entry step lists; each AL2logAL10Bit override returns
// one through stepOf, and setAL10Defaults copies it into table_.
constexpr Table kTableA = {0, 5, 6, 7, 9, 13, 17, 23, 31, 40, 50, 63, 79, 99, 125, 160, 200, 250, 320, 400, 511};
constexpr Table kTableB = {0, 3, 4, 5, 7, 11, 14, 19, 25, 31, 38, 46, 55, 69, 84, 107, 134, 171, 219, 274, 350};
constexpr Table kTableC = {0, 3, 4, 5, 7, 10, 13, 17, 22, 27, 33, 42, 50, 60, 72, 87, 105, 125, 150, 180, 216};
constexpr Table kTableD = {0, 4, 8, 14, 22, 32, 44, 58, 74, 92, 112, 134, 158, 184, 210, 242, 279, 320, 372, 434, 508};
constexpr Table kTableE = {0, 1, 3, 6, 10, 15, 20, 25, 33, 41, 50, 63, 79, 99, 125, 160, 200, 250, 320, 400, 511};
constexpr Table kTableF = {0, 3, 6, 10, 16, 23, 31, 42, 57, 74, 93, 116, 142, 170, 202, 236, 273, 314, 358, 405, 456};

// The step goes through rangeChecked for 0..20, and at() still throws std::out_of_range for an
// index outside the 21 entries.
int32_t stepOf(const Table& t, int32_t step) { return t.at(rangeChecked<int32_t>(step, 0, 20)); }

}  // namespace

// Step 0 gives 0. Each further step takes the rounded power 1.3659^n when it exceeds the running
// value, and otherwise adds 1, so the ramp rises by at least 1 per step. If that power rounds to 3
// right after step 3 gave 3, step 4 gives 4.
int32_t actinicRamp10(int32_t step) {
  rangeChecked<int32_t>(step, 0, 20);
  int32_t v = 0;
  for (int n = 1; n <= step; ++n) {
    int32_t r = static_cast<int32_t>(nearestReal(std::pow(1.3659, n)));
    v = r > v ? r : v + 1;
  }
  return v;
}

// --- offline ------------------------------------------------------------------

void TVovozuzi_offline::construct() {
  // Nothing is sent, and no curve list or camera link is made.
  DarovTyp = noDarov;
  // With silent_ set, cmd, pair, rx and the other exchange helpers stay quiet, so later calls on
  // this object reach no controller.
  silent_ = true;
}

// --- 10-bit base ----------------------------------------------------------------

void TVovozuzi_AL10::construct() {
  // makeDevice calls construct on the finished object, so virtual calls in each sequence reach the
  // most-derived overrides, such as setHead refilling table_ through AL2logAL10Bit.
  TVovozuzi::construct();
  DarovTyp = Darov_AL10;
}

int32_t TVovozuzi_AL10::ALstep() const {
  // Searches downward, so the highest step whose table value equals AL_Int wins; a value that is
  // not in the table, such as one passed straight to setALLamp, gives step 0.
  for (int32_t s = 20; s >= 1; --s)
    if (table_[s] == AL_Int) return s;
  return 0;
}

void TVovozuzi_AL10::setHead(TDarovHeadTyp head) {
  TVovozuzi::setHead(head);
  // The table is refilled after the parent's setHead, so the head-dependent Orbix override sees
  // the head that call leaves in Head.
  setAL10Defaults();
}

void TVovozuzi_AL10::setAL(int32_t step) {
  AL_Int = stepOf(table_, step);
  setALLamp(AL_Int);
}

void TVovozuzi_AL10::startSP() {
  // The parent's start runs first; the LEDs are sent again only when both Booster and ALon_vor_SP
  // are set.
  TVovozuzi::startSP();
  if (Booster && ALon_vor_SP) switchLEDs();  // the booster bit follows the pulse
}

void TVovozuzi_AL10::stopSP() {
  TVovozuzi::stopSP();
  if (Booster && ALon_vor_SP) switchLEDs();
}

int32_t TVovozuzi_AL10::getALstrom(int32_t step) const { return stepOf(table_, step); }

void TVovozuzi_AL10::setAL10Defaults() {
  for (int32_t i = 0; i < kSteps; ++i) table_[i] = AL2logAL10Bit(i);
}

void TVovozuzi_AL10::setALLamp(int32_t v) {
  // The low two bits pick one of four registers from kActinic10, and v / 4 is the byte written, so
  // 350 writes 87 to kActinic10 + 2.
  writeRegister(static_cast<uint8_t>(ctrl::reg::kActinic10 + (v & 3)), static_cast<uint8_t>(v / 4));
}

void TVovozuzi_AL10::setALstrom(int32_t step, int32_t value) {
  if (value >= 0 && value < 512) table_.at(rangeChecked<int32_t>(step, 0, 20)) = value;
}

int32_t TVovozuzi_AL10::AL2logAL10Bit(int32_t step) const { return actinicRamp10(step); }

// --- VOROZ line -------------------------------------------------------------------

void TVovozuzi_VOROZ::construct() {
  TVovozuzi_AL10::construct();
  DarovTyp = Darov_VOROZ;
  // setHead comes after DarovTyp. Each derived construct calls setHead again, so the last call
  // decides the starting head.
  setHead(VOROZ);
}

void TVovozuzi_VOROZ_RIZOV::construct() {
  TVovozuzi_VOROZ::construct();
  DarovTyp = Darov_VOROZ_RIZOV;
  setHead(VOROZ_RIZOV);
}

int32_t TVovozuzi_VOROZ_RIZOV::AL2logAL10Bit(int32_t step) const { return stepOf(kTableA, step); }

void TVovozuzi_Zuze::construct() {
  TVovozuzi_VOROZ_RIZOV::construct();
  DarovTyp = Darov_Zuze;
  setHead(FENNblue);
}

int32_t TVovozuzi_Zuze::AL2logAL10Bit(int32_t step) const { return stepOf(kTableB, step); }

// A raw value of 3000 gives 3000 x 169 / 37000 - 0.4 = 13.30 V.
double TVovozuzi_Zuze::scalBatt(int32_t raw) const { return baseScale(raw) - 0.4; }

double TVovozuzi_Zuze::getVoltage() {
  SioLock lock;
  double u = 0;
  for (int attempt = 0; attempt < 11; ++attempt) {
    clearIn();
    cmd(ctrl::cmd::kBattery);
    uint8_t r = rx0();
    // A first byte other than the echo counts as stray, and one more byte is skipped before the
    // reading.
    if (r != ctrl::cmd::kBattery) rx();
    int32_t h = rx0(), l = rx0();
    // Twelve bits: h 187 and l 59 give 187 x 16 + 11 = 3003.
    int32_t raw = h * 16 + (l & 15);
    u = raw == 0 ? 0 : scalBatt(raw);
    // When no reading is above 12 V, the last one is kept; on a silent line rx0 gives 0 each time,
    // so Ubatt becomes 0.
    if (u > 12.0) break;
  }
  Ubatt = u;
  return u;
}

void TVovozuzi_Orbix::construct() {
  TVovozuzi_Zuze::construct();
  DarovTyp = Darov_Orbix;
}

int32_t TVovozuzi_Orbix::AL2logAL10Bit(int32_t step) const {
  if (Head == FENNblue) return stepOf(kTableB, step);
  if (Head == FENNred || Head == FENNkuehl) return stepOf(kTableC, step);
  return stepOf(kTableD, step);
}

double TVovozuzi_Orbix::getVoltage() { return TVovozuzi_Zuze::getVoltage() * 1.02; }

void TVovozuzi_Orbix_rgb::construct() {
  TVovozuzi_Orbix::construct();
  DarovTyp = Darov_Orbix_rgb;
  set_RGB(RGBoff);
}

void TVovozuzi_Orbix_rgb::set_RGB(TrgbColor color) {
  uint8_t c = ctrl::rgb::kOff;
  switch (color) {
    case RGBred: c = ctrl::rgb::kRed; break;
    case RGBgreen: c = ctrl::rgb::kGreen; break;
    case RGBwhite: c = ctrl::rgb::kWhite; break;
    case RGBblue:
    // Blue has no code of its own and is sent as off.
    case RGBoff: c = ctrl::rgb::kOff; break;
  }
  clearIn();
  commandReply(static_cast<uint8_t>(ctrl::cmd::kRgbColour + c));
}

void TVovozuzi_Orbix_GigE::construct() {
  TVovozuzi_Orbix_rgb::construct();
  DarovTyp = Darov_Orbix_GigE;
}

void TVovozuzi_Orbix_GigE2::construct() {
  TVovozuzi_Orbix_GigE::construct();
  DarovTyp = Darov_Orbix_GigE2;
}

void TVovozuzi_Orbix_GigE2::setMLdelay(uint8_t delay) { writeRegister(ctrl::reg::kMlDelay, delay); }

// --- other 10-bit kinds -------------------------------------------------------------

void TVovozuzi_Reva::construct() {
  TVovozuzi_AL10::construct();
  DarovTyp = Darov_Reva;
  setHead(REVA);
}

int32_t TVovozuzi_Reva::AL2logAL10Bit(int32_t step) const { return stepOf(kTableE, step); }

void TVovozuzi_Reva::setPort(uint8_t bits) {
  clearIn();
  // Only the low two bits count, so 5 sends the same command as 1.
  commandReply(static_cast<uint8_t>(ctrl::cmd::kPortBits + (bits & 3)));
}

void TVovozuzi_Rodud::construct() {
  TVovozuzi_AL10::construct();
  DarovTyp = Darov_Rodud;
  setHead(RODUD);
}

double TVovozuzi_Rodud::getVoltage() {
  Ubatt = 16.5;
  return Ubatt;
}

void TVovozuzi_extended_Standard::construct() {
  TVovozuzi_AL10::construct();
  DarovTyp = Darov_ext_Trilb;
}

int32_t TVovozuzi_extended_Standard::AL2logAL10Bit(int32_t step) const { return stepOf(kTableF, step); }

}  // namespace zovo
