// PAR sensors.
#include "model/par_sensor.h"

#include <algorithm>

#include "platform/numerics.h"
#include "platform/program_state.h"

namespace zovo {

namespace {

// The program's PAR sensor and the factory of its light meter (a part of
// the program state). Main thread.
struct ParSensorState {
  // Kept in the program state: every sensor's aktiviereZezeva shares meterFactory, and sensor owns
  // the one global sensor.
  LightMeterFactory meterFactory;
  std::unique_ptr<TPAR_Sensor> sensor;
};

LightMeterFactory& meterFactory() { return programPart<ParSensorState>().meterFactory; }
std::unique_ptr<TPAR_Sensor>& globalSensor() { return programPart<ParSensorState>().sensor; }

// A range check for 0..20 only: getALIntens and setALIntens drop its result and index with AL
// themselves, while setALIntens1/2 index with it.
int32_t checkedStep(int32_t AL) { return rangeChecked<int32_t>(AL, 0, TPAR_Sensor::kSteps - 1); }

}  // namespace

TPAR_Sensor::~TPAR_Sensor() = default;

void TPAR_Sensor::init(double alo, double blo, double ahi, double bhi) {
  FPARlisterror = false;
  Intens = 0;
  MLdefault = 1;
  I_ML = 64.0;
  for (int i = 0; i < kSteps; ++i) {
    // Example: step 4 gets 100 in table 1 and 340 in tables 2 and 3.
    AL_Intens1[i] = 25.0 * i;
    AL_Intens2[i] = 85.0 * i;
    AL_Intens3[i] = 85.0 * i;
  }
  setCalibration(alo, blo, ahi, bhi);
}

void TPAR_Sensor::setCalibration(double alo, double blo, double ahi, double bhi) {
  a_Low = alo, b_Low = blo, a_High = ahi, b_High = bhi;
}

void TPAR_Sensor::getCalibration(double& alo, double& blo, double& ahi, double& bhi) const {
  alo = a_Low, blo = b_Low, ahi = a_High, bhi = b_High;
}

int32_t TPAR_Sensor::getMLIntens(int32_t) const { return nearest(I_ML); }

// Any colour but 1 and 2 selects table 3, so the callers reject colours outside 1..3 first.
TPAR_Sensor::Table& TPAR_Sensor::tableOf(TPAR_Sensor& s, int32_t color) {
  return color == 1 ? s.AL_Intens1 : color == 2 ? s.AL_Intens2 : s.AL_Intens3;
}

int32_t TPAR_Sensor::getALIntens(int32_t color, int32_t AL) const {
  checkedStep(AL);
  if (color < 1 || color > 3) return 0;
  return nearest(tableOf(const_cast<TPAR_Sensor&>(*this), color)[AL]);
}

void TPAR_Sensor::setALIntens(int32_t color, int32_t AL, double x) {
  checkedStep(AL);
  if (color < 1 || color > 3) return;
  tableOf(*this, color)[AL] = x;
}

void TPAR_Sensor::setALIntens1(int32_t AL, double x) { AL_Intens1[checkedStep(AL)] = x; }
void TPAR_Sensor::setALIntens2(int32_t AL, double x) { AL_Intens2[checkedStep(AL)] = x; }

void TPAR_Sensor::setLightMeterFactory(LightMeterFactory f) { meterFactory() = std::move(f); }

bool TPAR_Sensor::aktiviereZezeva() {
  // The meter is made once and kept in Vidi even when connect fails, so a later call retries
  // connect on that same meter; without a factory the meter stays off.
  if (Vidi_Sensor) return true;
  if (!Vidi && meterFactory()) Vidi = meterFactory()();
  if (Vidi && Vidi->connect()) Vidi_Sensor = true;
  return Vidi_Sensor;
}

bool TPAR_Sensor::meterIsSource() {
  // Dropping is one-way: only aktiviereZezeva sets Vidi_Sensor again.
  if (!Vidi || !Vidi->connected()) Vidi_Sensor = false;
  return Vidi_Sensor;
}

int32_t TPAR_Sensor::messenZezeva() {
  if (!meterIsSource()) return 0;
  const double par = Vidi->messePAR();
  // A reading that went unanswered leaves the meter the source until it
  // reports that it is lost.
  meterIsSource();
  // A negative reading means no answer (-1); the 0 above means the meter is not the source.
  return par < 0 ? -1 : nearest(par);
}

int32_t TPAR_Sensor::getZezevaSP() {
  if (!meterIsSource()) return 0;
  double sp = Vidi->messePARSP();
  // Unlike messenZezeva, a negative pulse reading is answered as 0.
  return sp < 0 ? 0 : nearest(sp);
}

void TPAR_Sensor::startZezevaSPmessung() {
  if (meterIsSource()) Vidi->restartSPchart();
}

void TPlinkPAR_Sensor::setdefaultPARIntens() {
  // Only steps 0..10 of table 2 change; its steps 11..20 and table 1 keep what init put there.
  static constexpr double kTable2[] = {0, 55, 85, 125, 215, 325, 525, 800, 1200, 1900, 3100};
  for (int i = 0; i <= 10; ++i) AL_Intens2[i] = kTable2[i];
}

int32_t TPlinkPAR_Sensor::messen() {
  // The partner wins over the meter; with neither, Intens becomes 0.
  if (FVode_Sensor) {
    Intens = transferedPAR_;
  } else if (Vidi_Sensor) {
    const int32_t par = messenZezeva();
    // Vidi_Sensor is read again because messenZezeva may have dropped the meter during this
    // reading.
    if (par >= 0 && Vidi_Sensor) {
      Intens = par;
    } else if (const std::optional<LightSettings> now = lightSettings_ ? lightSettings_() : std::nullopt) {
      // No reading: the PAR of the light as it is set now.
      calc(now->ML, now->AL, now->ML_aktiv);
    }
  } else {
    Intens = 0;
  }
  return Intens;
}

int32_t TPlinkPAR_Sensor::calc(int32_t ML, int32_t AL, bool ML_aktiv) {
  // Only the top is checked: any AL below 0 takes the measuring-light branch.
  if (AL > kSteps - 1) throw ERangeError();
  const double mlPar = I_ML / 3.0 * ML;
  double v = 0;
  if (AL >= 0) {
    // Example with the init tables, I_ML 64 and ML 3: mlPar is 64, so AL 4 gives 100 + 64 = 164
    // with ML on and 100 with it off.
    v = ML_aktiv ? AL_Intens1[AL] + mlPar : AL_Intens1[AL];
  } else if (ML_aktiv) {
    // -1..-4 halve the measuring-light PAR once per step; the slower
    // settings below -4 go on halving.
    v = mlPar / static_cast<double>(1 << std::min(-AL, 30));
  }
  Intens = nearest(v);
  return Intens;
}

void TPlinkPAR_Sensor::setVode_Sensor(bool on) {
  const bool was = FVode_Sensor;
  FVode_Sensor = on;
  // Only a change from on to off does anything; switching on, or off again, leaves Intens as it
  // is.
  if (!was || on) return;
  // The meter's reading falls back on the light settings by itself.
  if (!Vidi_Sensor)
    if (const std::optional<LightSettings> now = lightSettings_ ? lightSettings_() : std::nullopt) {
      calc(now->ML, now->AL, now->ML_aktiv);
      return;
    }
  messen();
}

void TPlinkPAR_Sensor::setPAR(int32_t i) {
  // Kept apart from Intens, which calc overwrites, so that messen answers the partner's PAR again
  // while FVode_Sensor is on.
  transferedPAR_ = i;
  Intens = i;
}

void TPlinkPAR_Sensor::setHeadDefaults(const Table& table1, double mlPar) {
  AL_Intens1 = table1;
  I_ML = mlPar;
}

// Each use defines one head's setdefaultPARIntens: the second argument is its measuring-light PAR,
// and the rest are its 21 table-1 values for steps 0..20.
#define ZOVO_HEAD_DEFAULTS(Name, ml, ...) \
  void Name::setdefaultPARIntens() { setHeadDefaults(Table{__VA_ARGS__}, ml); }

ZOVO_HEAD_DEFAULTS(TRudidRing, 4, 0, 6, 16, 26, 36, 46, 56, 66, 76, 86, 96, 131, 171, 221, 286, 361, 456, 581, 741,
                   951, 1206)
ZOVO_HEAD_DEFAULTS(TRudidRing_extended, 4, 0, 10, 20, 35, 55, 80, 110, 150, 200, 260, 330, 410, 500, 600, 710, 830,
                   960, 1100, 1250, 1410, 1580)
ZOVO_HEAD_DEFAULTS(TKASMO_Head, 4, 0, 4, 11, 18, 25, 32, 38, 59, 80, 115, 156, 212, 289, 399, 545, 738, 1015, 1385,
                   1885, 2565, 3485)
ZOVO_HEAD_DEFAULTS(TKASMO_RIZOV_Head, 4, 0, 2, 6, 9, 16, 30, 43, 63, 91, 121, 156, 201, 256, 326, 411, 531, 661, 831,
                   1061, 1331, 1696)
ZOVO_HEAD_DEFAULTS(TReva_Head, 2, 0, 5, 10, 20, 30, 45, 60, 77, 97, 121, 151, 189, 236, 295, 369, 462, 577, 721, 902,
                   1130, 1409)
ZOVO_HEAD_DEFAULTS(TVeda_Head, 4, 0, 2, 14, 48, 106, 186, 266, 336, 396, 456, 516, 576, 636, 726, 896, 1096, 1366,
                   1726, 2186, 2776, 3486)
ZOVO_HEAD_DEFAULTS(TRodud_Head, 1, 0, 10, 20, 35, 55, 80, 110, 145, 185, 230, 280, 335, 395, 460, 530, 610, 700, 800,
                   925, 1075, 1250)
ZOVO_HEAD_DEFAULTS(TZuze_Head_blue, 1, 0, 9, 20, 29, 40, 56, 75, 102, 133, 165, 204, 248, 297, 370, 455, 580, 725, 922,
                   1175, 1465, 1855)
ZOVO_HEAD_DEFAULTS(TZuze_Head_red, 3, 0, 9, 30, 48, 78, 104, 135, 177, 229, 281, 344, 438, 521, 625, 750, 906, 1094,
                   1302, 1563, 1875, 2244)
ZOVO_HEAD_DEFAULTS(TZuze_Head_kuehl, 3, 0, 9, 30, 48, 78, 104, 135, 177, 229, 281, 344, 438, 521, 625, 750, 906, 1094,
                   1302, 1563, 1875, 2244)
#undef ZOVO_HEAD_DEFAULTS

TPAR_Sensor* PARSensor() { return globalSensor().get(); }

// The unique_ptr assignment destroys the sensor held before, together with its meter.
void setPARSensor(std::unique_ptr<TPAR_Sensor> sensor) { globalSensor() = std::move(sensor); }

void createDefaultPARSensor() {
  // Creation comes first because setDefaultPARCalibration works on PARSensor() and does nothing
  // while it is empty.
  setPARSensor(std::make_unique<TPlinkPAR_Sensor>());
  setDefaultPARCalibration();
}

void setDefaultPARCalibration() {
  TPAR_Sensor* s = PARSensor();
  if (!s) return;
  // init runs first because it refills all three tables; setdefaultPARIntens then overwrites table
  // 1 and I_ML for a head class, or table 2 steps 0..10 for a plain TPlinkPAR_Sensor.
  s->init(1.86, 0, 1.86 / 20, 0);
  s->setdefaultPARIntens();
}

}  // namespace zovo
