// The GigE3 controllers: EEPROM data, hardware camera trigger with status
// bytes, pulses that end by themselves, extra pulses along a pulse curve, the
// filter servo, the partner edition, and the Fm' correction factors kept in
// the controller's EEPROM.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "instrument/device_family.h"
#include "platform/controller_protocol.h"

namespace zovo {

/// Values the GigE3 controllers share with the main window and the
/// acquisition thread (one set per program, kept in the program state).
/// Any thread.
struct GigE3Shared {
  /// Extra pulses are sent as double pulses (the main window's "doublePuls").
  std::atomic<bool> eSPDoublePulse{false};
  /// Extra pulses in the dark: camera gain 0 and a long exposure window.
  std::atomic<bool> eSPDarkMode{false};
  /// The pulse intensity last sent by any GigE3 device; -1 = none yet.
  std::atomic<int32_t> lastSPIntensity{-1};
  /// The camera gain saved by a dark-mode pulse for the acquisition thread
  /// to restore.
  std::atomic<int32_t> savedGain{0};
};
GigE3Shared& gige3Shared();

/// The current controller generation. Multi-byte exchanges take "SioMutex".
class TVovozuzi_Orbix_GigE3 : public TVovozuzi_Orbix_GigE2 {
 public:
  /// The curve registers after the first hold the points of one pulse curve.
  static constexpr int kCurveRegisters = ctrl::reg::kPulseCurvePoints - 1;
  static constexpr int32_t kDefaultCharger = 3636;

  using TVovozuzi_Orbix_GigE2::TVovozuzi_Orbix_GigE2;

  int32_t eSPAvCnt = 0;
  bool Triggermode = false;

  int32_t eSPpulsewidth() const { return FeSPpulsewidth; }
  void setESPpulsewidth(int32_t w);
  int32_t eSPdarkcycles() const { return FeSPdarkcycles; }
  void setESPdarkcycles(int32_t n);
  int32_t KChargerGreen() const { return FKChargerGreen; }
  /// Stores the constant and writes it with its check nibble to EEPROM
  /// 126 and 127, each byte read back and written once more when it differs.
  void setKChargerGreen(int32_t v);

  /// One send and one echo read, under "SioMutex".
  void writeRegister(uint8_t reg, uint8_t value) override;
  void SeteSP(bool value) override;
  void activateIR() override {}
  /// The pulse of the current kind. An extended pulse whose curve cannot be
  /// sent is not fired: the request (SP_aktiv) ends unserved.
  void startSP() override;
  /// The stop command, one reply byte.
  void stopSP() override;
  double getVoltage() override;
  void disablePWM() override {}
  double getVoltageSP() override;
  bool hasEEPROM() const override { return true; }
  bool MLonIN2() const override { return true; }
  void readEEPROMoption(uint8_t& option) override;
  uint8_t readEEPROM(uint8_t Adr) override;
  /// The pulse-cycles register.
  void send_SPcycles(int32_t n) override;
  /// Extra-pulse cycles = n div 2 + 1, plus 128 for a double pulse.
  void send_eSPcycles(int32_t n, bool doublePuls) override;
  void writeEEPROM(uint8_t Adr, uint8_t Value) override;
  void writeEEPROMoption(uint8_t option) override;
  /// raw x 16.5 / KChargerGreen + 0.107 V.
  double scalBatt(int32_t raw) const override;
  /// Sends the current curve of the curve list: its MT steps (and the down
  /// sweep of an up-and-down curve), the extra-pulse shape and the cycles.
  /// False, with nothing sent, for a curve the controller cannot take
  /// (spCurveRefusal says why).
  virtual bool sendSPCurve(bool doublePuls);
  /// Why the current pulse curve cannot be sent (more pulses than the curve
  /// registers hold, or no curve); empty when it can. Any thread.
  std::string spCurveRefusal() const;

  /// The trigger-mode register: off, on with status decoding, on without.
  void enableTrigger(bool enable, bool decodeStatus);
  /// Extra-pulse shape = darks x 16 + (width and 7).
  void send_eSPpuls(int32_t width, int32_t darks);
  /// The extra-pulse flag, 1 or 0.
  void sendeSPFlag(bool on);
  /// Pulse-intensity register + (n and 3) = n div 4; 255 is never sent.
  void sendSPIntensity(int32_t n, int32_t step);
  /// Pulse-curve register + (i and 15) = step and 0xBF.
  void sendSPCurvePoint(int32_t i, int32_t step);

 protected:
  void construct() override;
  /// A battery command with the echo and nibble check; nullopt when the check failed.
  std::optional<double> readBattery(uint8_t command);

  int32_t FeSPpulsewidth = 2;
  int32_t FeSPdarkcycles = 0;
  int32_t FKChargerGreen = kDefaultCharger;
};

/// The GigE3 controller with a filter servo.
class TVovozuzi_Orbix_GigE3servo : public TVovozuzi_Orbix_GigE3 {
 public:
  using TVovozuzi_Orbix_GigE3::TVovozuzi_Orbix_GigE3;

  uint8_t FilterOn = 0;
  uint8_t FilterOff = 47;
  bool Servofound = false;

  bool hasFilterservo() const override { return Servofound; }
  void setFilter(bool On) override { setFilterservo(On ? FilterOn : FilterOff); }
  /// The AL/ML delay register.
  void setAL_MLdelay(uint8_t delay) override;

  /// Probes the servo: 1 when none is in place, else 0 with the two filter
  /// positions found (each kept inside 0..255).
  virtual int checkFilterservo();
  /// The servo-position command under "SioMutex": the echo, then the position.
  uint8_t getFilterposition();
  /// Moves the servo when it is elsewhere (the servo register, then 3 s).
  void setFilterservo(uint8_t position);
  void servoPower(bool on) { setFilterservo(on ? ctrl::servo::kPowerOn : ctrl::servo::kPowerOff); }

 protected:
  void construct() override;
};

/// The partner edition: mains powered, measuring light from the status byte.
class TVovozuzi_Tolmar : public TVovozuzi_Orbix_GigE3 {
 public:
  using TVovozuzi_Orbix_GigE3::TVovozuzi_Orbix_GigE3;

  std::string customer() const override { return " for Tolmar"; }
  /// 16.5 V without an exchange (also kept in Ubatt).
  double getVoltage() override;
  double getVoltageSP() override { return Ubatt; }
  bool hasAccu() const override { return false; }
  bool MLonIN2() const override { return false; }

 protected:
  void construct() override;
};

/// The Fm' correction factors of pulses without actinic light, one per pulse
/// step 1..10, kept in the controller's EEPROM (bytes of round((F - 0.873)
/// x 1000) and their 16-bit sum). Main thread.
class TFs_ALoff {
 public:
  static constexpr double kMin = 0.873;
  static constexpr double kMax = 1.127;

  /// Base address 48 for the heads FENNred and FENNblue, else 32; factors 1.0.
  TFs_ALoff(TDarovHeadTyp head, TVovozuzi& device);

  /// Factor of step i (1..10; ERangeError outside).
  double getFactor(int i) const;
  void setFactor(int i, double x);
  /// Clamps the factors to 0.873..1.127 and writes them with their sum.
  void set2EEPROM();
  /// Reads factors and sum; takes the factors when the sum is right. A blank
  /// EEPROM (all twelve bytes 255) counts as unwritten: factors 1.0, false.
  /// Otherwise false leaves the factors unchanged.
  bool getFromEEPROM();
  /// Sum over the ten of (round((x - 0.873) x 1000) and 255).
  static int32_t Checksum(const std::array<double, 10>& x);

  uint8_t EEPROM;
  bool EEPROMignored = false;
  std::array<double, 10> F;

 private:
  TVovozuzi& device_;
};

}  // namespace zovo
