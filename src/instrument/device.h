// The device model of the LED light-source controller and its measuring
// head, and the controller byte protocol: register writes with echo and
// one-byte commands with replies.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "instrument/darov_sat_curve.h"
#include "instrument/device_camera.h"
#include "instrument/device_types.h"
#include "io/ctrl_line.h"
#include "platform/controller_protocol.h"

namespace zovo {

/// Builds a device of class T and runs its construction sequence.
template <class T>
std::unique_ptr<T> makeDevice(ControllerLine& line, DeviceCameraLink* camera = nullptr);

/// The controller model; one object at a time. Build it with makeDevice<T>
/// so that the construction sequence (which talks to the controller) runs on
/// the finished object. The flags and intensities are written by the main
/// thread and read by the acquisition thread.
class TVovozuzi {
 public:
  static constexpr int kSteps = 21;

  TVovozuzi(ControllerLine& line, DeviceCameraLink* camera);
  virtual ~TVovozuzi();
  TVovozuzi(const TVovozuzi&) = delete;
  TVovozuzi& operator=(const TVovozuzi&) = delete;

  // --- fields -------------------------------------------------------------
  bool connected = false;
  std::atomic<bool> IR_Durchlicht{false};  // read by switchLEDs on the acquisition thread
  double Ubatt = 0;
  int32_t Uint = 0;
  std::atomic<bool> Booster{false};
  DeviceCameraLink* MyCamera = nullptr;
  int32_t PAR = 0;
  std::atomic<bool> ML_aktiv{false}, SP_aktiv{false}, AL_aktiv{false}, FR_aktiv{false}, IR_aktiv{false},
      Red2_aktiv{false};
  std::atomic<bool> ALon_vor_SP{false};
  // The intensities and the measuring-light width are set on the main thread
  // and sent again by switchLEDs on the acquisition thread.
  std::atomic<int32_t> Red2_Int{0}, FR_Int{0}, IR_Int{0};
  std::atomic<int32_t> AL_Int{0};
  std::atomic<int32_t> SP_int{0}, eSP_Int{0}, FmSP_Int{0};
  std::atomic<int32_t> SP_step{0}, FmSP_step{0}, eSP_step{0}, current_SPstep{0};
  TMLfreq ML_Freq = FultraLow;
  std::atomic<int32_t> ML_width{1};
  uint8_t ML_delay = 24;
  TDarovHeadTyp Head = TRILB;
  int32_t HeadIndex = 1;
  std::atomic<bool> SPparams_sended{false};
  std::array<double, kSteps> ML_AL{}, ML_SP{};
  std::atomic<TSptyp> SPtyp{aSP};
  /// The device's pulse-curve list (none on the offline device).
  std::unique_ptr<TDarovSatCurveList> MTSatcurveList;

  // --- properties ---------------------------------------------------------
  bool eSP() const { return FeSP; }
  int32_t eSPAvNr() const { return FeSPAvNr; }
  void setESPAvNr(int32_t n) { FeSPAvNr = n; }
  int32_t SPcycles() const { return FSPcycles; }
  void setSPcycles(int32_t n);
  int32_t FmSPcycles() const { return FFmSPcycles; }
  void setFmSPcycles(int32_t n);
  double Usp() const { return FUsp; }
  TDarovTyp Typ() const { return DarovTyp; }

  // --- virtual operations -------------------------------------------------
  virtual bool canRGB() const { return false; }
  virtual double MLIndextoMLfreq(int32_t i) const;
  virtual std::string MLIndextoMLstr(int32_t i) const;
  virtual int32_t MLstrtoMLIndex(const std::string& MLstr) const;
  /// Register, value; the controller echoes the register number. Up to 11
  /// sends until the echo comes, under "SioMutex".
  virtual void writeRegister(uint8_t reg, uint8_t value);
  /// Write side of eSP: the base controllers have no extra pulses.
  virtual void SeteSP(bool value);
  virtual void sendIRIntensity(int32_t v);
  virtual void sendFRIntensity(int32_t v);
  virtual void sendRedIntensity(int32_t v);
  virtual void sendMLWidth(int32_t v);
  virtual void activateIR();
  virtual int32_t ALstep() const { return 0; }
  virtual void CreateSatCurveList(int32_t MinInt);
  virtual std::string customer() const { return ""; }
  virtual void setHead(TDarovHeadTyp head);
  virtual void setAL(int32_t step);
  virtual void doML(bool aktiv) { ML_aktiv = aktiv; }
  virtual void doIR(bool aktiv);
  virtual void doFR(bool aktiv) { FR_aktiv = aktiv; }
  virtual void doRed(bool aktiv) { Red2_aktiv = aktiv; }
  virtual void doAL(bool aktiv) { AL_aktiv = aktiv; }
  /// The LED mask command and the intensity it needs, under "SioMutex".
  virtual void switchLEDs();
  virtual void setMLfreq(TMLfreq Fq);
  virtual void store_SPInt(int32_t step, int32_t i);
  virtual void store_eSPInt(int32_t step, int32_t i);
  virtual void startSP();
  virtual void stopSP();
  /// Battery voltage in V (kept in Ubatt).
  virtual double getVoltage();
  virtual void enable() { writeRegister(ctrl::reg::kControl, ctrl::control::kEnable); }
  virtual void disable() { writeRegister(ctrl::reg::kControl, ctrl::control::kDisable); }
  virtual void disablePWM();
  virtual int32_t getALstrom(int32_t step) const;
  /// "hours:minutes" of the controller's running time.
  virtual std::string getRuntime();
  virtual std::string getHardwareSerialNumber();
  /// The four-character firmware number, empty when it is not valid.
  virtual std::string getSVNNumber();
  virtual double getVoltageSP() { return Ubatt; }
  virtual bool hasEEPROM() const { return false; }
  virtual bool hasAccu() const { return true; }
  virtual bool hasFilterservo() const { return false; }
  virtual bool MLonIN2() const { return false; }
  /// Controllers without EEPROM answer 0 and send nothing.
  virtual void readEEPROMoption(uint8_t& option) { option = 0; }
  virtual uint8_t readEEPROM(uint8_t /*Adr*/) { return 0; }
  virtual void setAL10Defaults() {}
  virtual void setALLamp(int32_t v);
  virtual void setALstrom(int32_t /*step*/, int32_t /*value*/) {}
  virtual void setMLdelay(uint8_t /*delay*/) {}
  virtual void send_SPcycles(int32_t /*n*/) {}
  virtual void send_eSPcycles(int32_t /*n*/, bool /*doublePuls*/) {}
  /// Controllers without EEPROM or filter servo do nothing here.
  virtual void writeEEPROM(uint8_t /*Adr*/, uint8_t /*Value*/) {}
  virtual void writeEEPROMoption(uint8_t /*option*/) {}
  virtual void setFilter(bool /*On*/) {}
  virtual void SetSatCurveList(int32_t MTAnz, int32_t MinInt);
  virtual void setAL_MLdelay(uint8_t /*delay*/) {}
  virtual void store_FmSPInt(int32_t step, int32_t i);

  // --- other operations ---------------------------------------------------
  /// The expected low nibble of the controller's status byte:
  /// 1 red + 2 AL + 4 IR + 8 ML.
  uint8_t LEDstatus() const;
  void reset();
  void setMLPulsewidth(int32_t width);
  void setFR(int32_t i);
  void setRed(int32_t i);
  void setIR(int32_t i);
  void setPAR(int32_t par) { PAR = par; }
  bool ALon() const { return AL_aktiv; }
  bool SatPuls() const { return SP_aktiv; }
  int32_t SPstep() const { return current_SPstep; }
  bool eSPav() const { return FeSPAvNr > 1; }
  int32_t Anz_eSPframes() const;
  void setCameraFrequency(int32_t index);
  void setCameraFrequencyByValue(double freq);
  int32_t SP_PAR() const;
  int32_t eSP_PAR() const;
  double getML_AL(int32_t i) const;
  double getML_SP(int32_t i) const;
  void setML_AL(int32_t i, double v);
  void setML_SP(int32_t i, double v);
  double ML_AL_compensation() const;
  double ML_SP_compensation() const;
  int32_t getBattProzent() const;
  int32_t getBattSpProzent() const;
  void setRuntime(int32_t hour, int32_t min);
  void setHardwareSerialNumber(const std::string& serial);
  int32_t getDefault(TDefaultSetting setting) const;

  // Head selection.
  TDarovHeadTyp getHead() const { return Head; }
  int32_t getHeadIndex() const { return HeadIndex; }
  void setHeadIndex(int32_t i);
  bool validHeadIndex(int32_t i) const;
  void setHeadfromFile(const std::string& Filename);
  /// The list index of a head, -1 for heads without one.
  static int32_t headIndexOf(TDarovHeadTyp head);

  ControllerLine& line() const { return line_; }
  /// Drops what the controller sent so far (nothing on a silent device).
  void clearInput() { clearIn(); }

 protected:
  /// The construction sequence; each class runs its parent's first.
  virtual void construct();
  template <class T>
  friend std::unique_ptr<T> makeDevice(ControllerLine& line, DeviceCameraLink* camera);

  // Every exchange goes through these, so that a device that must stay
  // silent (the offline device) is silent in one place.
  void cmd(uint8_t b);
  void pair(uint8_t reg, uint8_t value);
  std::optional<uint8_t> rx();
  uint8_t rx0() { return rx().value_or(0); }
  bool avail();
  void clearIn();
  /// A command and its reply byte, kept as lastReplyByte.
  uint8_t commandReply(uint8_t command);
  /// Battery volts from a raw reading (base scaling r x 169 / 37000).
  static double baseScale(int32_t raw) { return raw * 169.0 / 37000.0; }
  /// Fills 9 or 4 EEPROM characters from consecutive addresses.
  std::string readEepromText(uint8_t first, int count);
  Clock& clock() const { return line_.clock(); }

  ControllerLine& line_;
  TDarovTyp DarovTyp = Darov_AL8;
  std::atomic<bool> FeSP{false};  // set by the GUI thread, read by the acquisition thread
  int32_t FeSPAvNr = 1;
  int32_t FSPcycles = 4;
  int32_t FFmSPcycles = 0;
  double FUsp = 16.5;
  bool silent_ = false;
};

template <class T>
std::unique_ptr<T> makeDevice(ControllerLine& line, DeviceCameraLink* camera) {
  std::unique_ptr<T> d(new T(line, camera));
  static_cast<TVovozuzi*>(d.get())->construct();
  return d;
}

/// The 8-bit actinic ramp of step 0..20 (VEDA heads start from 6).
int32_t actinicRamp8(int32_t step, bool veda);

}  // namespace zovo
