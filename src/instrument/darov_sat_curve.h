// The device's own saturation-pulse curve classes: points numbered by the
// controller's 63 pulse-intensity steps, whose PAR comes from the
// instrument's calibration table and the actinic setting.
#pragma once

#include <memory>

#include "model/sat_curve.h"

namespace zovo {

class TVovozuzi;

/// A multiple-turnover point of the device.
class TDarovMTSatCurvePoint : public TMTSatCurvePoint {
 public:
  using TMTSatCurvePoint::TMTSatCurvePoint;
  /// Ft := 0, Fm := 1.0.
  void Analyse() override;
  std::unique_ptr<TSatCurvePoint> Klone() const override;
  /// PAR_MT := the PAR of the point's step; PAR_ML, PAR_AL := 0.
  void SetMTIntensity() override;
};

/// The Ft point of the device.
class TDarovFtSatCurvePoint : public TFtSatCurvePoint {
 public:
  using TFtSatCurvePoint::TFtSatCurvePoint;
  std::unique_ptr<TSatCurvePoint> Klone() const override;
  /// PAR_AL := the actinic PAR of the device's current actinic value (0 with
  /// the actinic light off or a value no step gives); PAR_ML, PAR_MT := 0.
  void SetMTIntensity() override;
  /// The point's place on the curve's axis, which is the pulses' light (the
  /// MT points leave the actinic light out of theirs): the Ft point is the
  /// curve's point without a pulse, at 0 whatever actinic light it was
  /// taken under (that stays in PAR_AL).
  int32_t PAR() const override { return PAR_ML; }
};

class TDarovSatCurve : public TSatCurve {
 public:
  TDarovSatCurve() = default;
  /// MinInt clamped to 1..14; Ft point 1, then MTAnz MT points from MinInt in
  /// steps of (63 - MinInt) div (MTAnz - 1); sequence 0; reloads the
  /// calibration table.
  static std::unique_ptr<TDarovSatCurve> make(int MTAnz, int TableNr, int MinInt);

  void AddMTPt(int Nbr, int32_t Int_Step) override;
  void AddFtPt(int Nbr) override;
  std::unique_ptr<TSatCurve> Klone() const override;

  double HypFnull = 0;
};

/// The device's curve list; knows its device for the PAR of its points.
class TDarovSatCurveList : public TSatCurveList {
 public:
  explicit TDarovSatCurveList(const TVovozuzi* device = nullptr) : device_(device) {}
  void AddSatCurve(int MTAnz, int MTTableNbr, int MinInt) override;
  std::unique_ptr<TSatCurveList> Klone() const override;
  const TVovozuzi* device() const { return device_; }

 private:
  const TVovozuzi* device_;  ///< not owned; may be none
};

}  // namespace zovo
