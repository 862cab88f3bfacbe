// The controller family: one device class per controller kind, differing in
// the actinic-light coding, the battery reading, the head they start with and
// a few extra commands.
#pragma once

#include "instrument/device.h"

namespace zovo {

/// No controller: sends nothing, has no curve list and no camera link.
class TVovozuzi_offline : public TVovozuzi {
 public:
  using TVovozuzi::TVovozuzi;

 protected:
  void construct() override;
};

/// Base of the 10-bit controllers: the actinic light as a 21-step table.
class TVovozuzi_AL10 : public TVovozuzi {
 public:
  using TVovozuzi::TVovozuzi;
  using Table = std::array<int32_t, kSteps>;

  int32_t ALstep() const override;
  void setHead(TDarovHeadTyp head) override;
  void setAL(int32_t step) override;
  void startSP() override;
  void stopSP() override;
  int32_t getALstrom(int32_t step) const override;
  void setAL10Defaults() override;
  /// Register 204 + (v and 3) = v div 4.
  void setALLamp(int32_t v) override;
  /// Takes values 0..511; others change nothing.
  void setALstrom(int32_t step, int32_t value) override;
  /// The class's default controller value of an actinic step.
  virtual int32_t AL2logAL10Bit(int32_t step) const;
  void setBooster(bool aktiv) { Booster = aktiv; }
  const Table& alTable() const { return table_; }

 protected:
  void construct() override;
  Table table_{};
};

class TVovozuzi_VOROZ : public TVovozuzi_AL10 {
 public:
  using TVovozuzi_AL10::TVovozuzi_AL10;

 protected:
  void construct() override;
};

class TVovozuzi_VOROZ_RIZOV : public TVovozuzi_VOROZ {
 public:
  using TVovozuzi_VOROZ::TVovozuzi_VOROZ;
  int32_t AL2logAL10Bit(int32_t step) const override;

 protected:
  void construct() override;
};

class TVovozuzi_Zuze : public TVovozuzi_VOROZ_RIZOV {
 public:
  using TVovozuzi_VOROZ_RIZOV::TVovozuzi_VOROZ_RIZOV;
  int32_t AL2logAL10Bit(int32_t step) const override;
  /// Volts of a raw battery value.
  virtual double scalBatt(int32_t raw) const;
  /// Up to 11 readings under "SioMutex" until one is above 12 V.
  double getVoltage() override;

 protected:
  void construct() override;
};

class TVovozuzi_Orbix : public TVovozuzi_Zuze {
 public:
  using TVovozuzi_Zuze::TVovozuzi_Zuze;
  int32_t AL2logAL10Bit(int32_t step) const override;
  /// The Zuze reading x 1.02 (Ubatt keeps the unscaled value).
  double getVoltage() override;

 protected:
  void construct() override;
};

class TVovozuzi_Orbix_rgb : public TVovozuzi_Orbix {
 public:
  using TVovozuzi_Orbix::TVovozuzi_Orbix;
  bool canRGB() const override { return true; }
  /// Command 64 + c: 4 red, 1 green, 5 white, 0 blue and off.
  virtual void set_RGB(TrgbColor color);

 protected:
  void construct() override;
};

class TVovozuzi_Orbix_GigE : public TVovozuzi_Orbix_rgb {
 public:
  using TVovozuzi_Orbix_rgb::TVovozuzi_Orbix_rgb;

 protected:
  void construct() override;
};

class TVovozuzi_Orbix_GigE2 : public TVovozuzi_Orbix_GigE {
 public:
  using TVovozuzi_Orbix_GigE::TVovozuzi_Orbix_GigE;
  /// Register 191.
  void setMLdelay(uint8_t delay) override;

 protected:
  void construct() override;
};

class TVovozuzi_Reva : public TVovozuzi_AL10 {
 public:
  using TVovozuzi_AL10::TVovozuzi_AL10;
  int32_t AL2logAL10Bit(int32_t step) const override;
  /// Command 144 + (bits and 3); the reply is the command echoed.
  void setPort(uint8_t bits);

 protected:
  void construct() override;
};

class TVovozuzi_Rodud : public TVovozuzi_AL10 {
 public:
  using TVovozuzi_AL10::TVovozuzi_AL10;
  /// Mains powered: 16.5 V without an exchange.
  double getVoltage() override;

 protected:
  void construct() override;
};

class TVovozuzi_extended_Standard : public TVovozuzi_AL10 {
 public:
  using TVovozuzi_AL10::TVovozuzi_AL10;
  int32_t AL2logAL10Bit(int32_t step) const override;

 protected:
  void construct() override;
};

/// The 10-bit actinic ramp (factor 1.3659) of step 0..20.
int32_t actinicRamp10(int32_t step);

}  // namespace zovo
