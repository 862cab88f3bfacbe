// PAR sensors: the PAR of the measuring light and of the 21 actinic-light
// steps per measuring head, and the choice of the PAR source (computed,
// handed in by the gas-exchange partner, or read from the light meter).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "model/light_meter.h"

namespace zovo {

enum class Sensor_typ { S_Ft, S_ML, S_PAR, S_Tmp, S_Versorgung };

/// The generic sensor.
class Sensor {
 public:
  virtual ~Sensor() = default;
  virtual void lokal_messen(int32_t& i) { i = 0; }
  virtual double scal(int32_t i) { return i; }
  Sensor_typ Sensor_Nr = Sensor_typ::S_PAR;
};

/// Makes the light meter when the sensor first needs one (the program hands
/// in the USB meter); nullptr when no meter can be made.
using LightMeterFactory = std::function<std::unique_ptr<LightMeter>()>;

/// The light as the instrument has it set now, in the terms of calc: the
/// measuring-light intensity, the actinic step (or the negated frequency
/// index with the actinic light off) and whether the measuring light is on.
struct LightSettings {
  int32_t ML = 0;
  int32_t AL = 0;
  bool ML_aktiv = false;
};
/// Answers the current light settings; nothing when there is no instrument.
using LightSettingsSource = std::function<std::optional<LightSettings>()>;

/// The PAR sensor base: tables, calibration and the light-meter source.
/// Main thread.
class TPAR_Sensor : public Sensor {
 public:
  static constexpr int kSteps = 21;
  using Table = std::array<double, kSteps>;

  TPAR_Sensor() = default;
  /// Constructs and runs init.
  TPAR_Sensor(double alo, double blo, double ahi, double bhi) { init(alo, blo, ahi, bhi); }
  ~TPAR_Sensor() override;

  /// Resets: no list error, Intens 0, MLdefault 1, I_ML 64, table 1 = 25 x
  /// step, tables 2 and 3 = 85 x step, then the calibration.
  void init(double alo, double blo, double ahi, double bhi);
  void setCalibration(double alo, double blo, double ahi, double bhi);
  void getCalibration(double& alo, double& blo, double& ahi, double& bhi) const;

  virtual void setdefaultPARIntens() {}
  /// PAR is measured (partner or meter), not computed.
  virtual bool aktiv() const { return false; }
  virtual int32_t messen() { return 0; }
  /// PAR from the light settings.
  virtual int32_t calc(int32_t /*ML*/, int32_t /*AL*/, bool /*ML_aktiv*/) { return 0; }
  virtual void setMLIntens(int32_t /*color*/, double par) { I_ML = par; }
  virtual int32_t getMLIntens(int32_t color) const;
  /// nearest(table color [AL]) for colour 1..3, else 0; ERangeError unless
  /// 0 <= AL <= 20.
  virtual int32_t getALIntens(int32_t color, int32_t AL) const;
  virtual void setALIntens(int32_t color, int32_t AL, double x);
  virtual int32_t MLnorm() const { return 3; }

  void setALIntens1(int32_t AL, double x);
  void setALIntens2(int32_t AL, double x);
  int32_t lastIntens() const { return Intens; }
  int32_t getMLdefault() const { return MLdefault; }
  bool isZezeva() const { return Vidi_Sensor; }
  bool PARlisterror() const { return FPARlisterror; }

  /// Switches the light meter on as PAR source; true when it answers.
  bool aktiviereZezeva();
  /// The meter's PAR, rounded; 0 when the meter is not the source, -1 when
  /// it did not answer. The meter stops being the source when it reports
  /// that it is lost (unplugged, or silent several times in a row).
  int32_t messenZezeva();
  /// The meter's pulse reading, rounded; 0 when the meter is not the source.
  int32_t getZezevaSP();
  void startZezevaSPmessung();

  /// The factory used by aktiviereZezeva, kept in the program state; the
  /// program sets the USB meter.
  static void setLightMeterFactory(LightMeterFactory f);

 protected:
  static Table& tableOf(TPAR_Sensor& s, int32_t color);
  /// Drops the meter as source when it is gone; true while it is the source.
  bool meterIsSource();

  double a_High = 0, b_High = 0, a_Low = 0, b_Low = 0;
  bool FPARlisterror = false;
  std::unique_ptr<LightMeter> Vidi;
  double I_ML = 0;
  int32_t MLdefault = 0;
  int32_t Intens = 0;
  Table AL_Intens1{}, AL_Intens2{}, AL_Intens3{};
  bool Vidi_Sensor = false;
};

/// The program's PAR sensor: adds the gas-exchange partner as source and the
/// PAR computed from the light settings.
class TPlinkPAR_Sensor : public TPAR_Sensor {
 public:
  /// A zeroed sensor (tables filled by setDefaultPARCalibration).
  TPlinkPAR_Sensor() = default;

  /// Table 2, steps 0..10: 0, 55, 85, 125, 215, 325, 525, 800, 1200, 1900, 3100.
  void setdefaultPARIntens() override;
  bool aktiv() const override { return FVode_Sensor || Vidi_Sensor; }
  /// The partner's PAR, else the meter's, else 0; kept in Intens. When the
  /// meter gives no reading (it did not answer, or it is lost and stops
  /// being the source), the PAR computed from the current light settings
  /// is answered instead; without a settings source the last PAR stays.
  int32_t messen() override;
  /// AL 0..20: table 1 [AL] (+ I_ML / 3 x ML with ML on); AL -1..-4 with ML
  /// on: I_ML / 3 x ML / 2, 4, 8, 16; AL below 0 with ML off: 0. Rounded,
  /// kept in Intens. ERangeError for AL above 20.
  int32_t calc(int32_t ML, int32_t AL, bool ML_aktiv) override;
  /// The partner's PAR: kept as transferedPAR and Intens.
  void setPAR(int32_t i);
  /// Where messen takes the current light settings from when the meter
  /// gives no reading (the program binds the device).
  void setLightSettingsSource(LightSettingsSource source) { lightSettings_ = std::move(source); }

  bool Vode_Sensor() const { return FVode_Sensor; }
  /// Takes the partner's PAR (on) or not. When it stops, the partner's last
  /// PAR stops being the current one: the sensor's own takes its place (the
  /// meter's reading, else the PAR of the light as set; 0 without either),
  /// so that a record made next carries the light its leaf had.
  void setVode_Sensor(bool on);
  int32_t transferedPAR() const { return transferedPAR_; }

 protected:
  /// Sets table 1 and the measuring-light PAR of a head.
  void setHeadDefaults(const Table& table1, double mlPar);

 private:
  bool FVode_Sensor = false;
  int32_t transferedPAR_ = 0;
  LightSettingsSource lightSettings_;
};

// The head classes differ only in their default tables.
#define ZOVO_PAR_HEAD(Name, Base)                 \
  class Name : public Base {                      \
   public:                                        \
    void setdefaultPARIntens() override;          \
  };
ZOVO_PAR_HEAD(TRudidRing, TPlinkPAR_Sensor)
ZOVO_PAR_HEAD(TRudidRing_extended, TRudidRing)
ZOVO_PAR_HEAD(TKASMO_Head, TPlinkPAR_Sensor)
ZOVO_PAR_HEAD(TKASMO_RIZOV_Head, TPlinkPAR_Sensor)
ZOVO_PAR_HEAD(TReva_Head, TPlinkPAR_Sensor)
ZOVO_PAR_HEAD(TVeda_Head, TPlinkPAR_Sensor)
ZOVO_PAR_HEAD(TRodud_Head, TPlinkPAR_Sensor)
ZOVO_PAR_HEAD(TZuze_Head_blue, TPlinkPAR_Sensor)
ZOVO_PAR_HEAD(TZuze_Head_red, TPlinkPAR_Sensor)
ZOVO_PAR_HEAD(TZuze_Head_kuehl, TPlinkPAR_Sensor)
#undef ZOVO_PAR_HEAD

/// The program's one PAR sensor, kept in the program state (nullptr before
/// createDefaultPARSensor). Main thread.
TPAR_Sensor* PARSensor();
/// Replaces the global sensor (the start-up puts in the head's class).
void setPARSensor(std::unique_ptr<TPAR_Sensor> sensor);
/// Creates the global sensor as a plain TPlinkPAR_Sensor with the default
/// calibration.
void createDefaultPARSensor();
/// Re-initializes the global sensor with init(1.86, 0, 0.093, 0) and its
/// head's default tables.
void setDefaultPARCalibration();

}  // namespace zovo
