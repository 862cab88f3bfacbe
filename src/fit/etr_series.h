// The electron-transport-rate series of a light curve: ETR = 0.42 x Y(II) x
// PAR from a yield series and the PAR series, point by point.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/derived_series.h"

namespace zovo {

/// Raw value of an ETR point without a value (a yield below its raw zero).
constexpr int32_t kETRNoValue = -32000;

/// Raw values are ETR x 10000. The yield series is the first source, the
/// PAR series the second; with `flag` both carry a raw offset of 2048.
/// Main thread.
class ETRMess : public DualMess {
 public:
  /// factor := kETRFactor.
  ETRMess(MultiMess* yield, MultiMess* par, int32_t mode, std::string_view name, bool rawOffset);

  /// 0 for kETRNoValue, else raw / 10000.
  double toPhysical(int32_t raw) const override;
  /// Outside 0 .. lastIndex: time 0, raw 0. Otherwise the paired point:
  /// raw 0 for a PAR of 0 or less, kETRNoValue for a yield below 0, else
  /// nearest(Y x 10000 x factor x PAR) with Y the yield in physical units,
  /// limited to the 32-bit range. The point becomes the search cache.
  SeriesPoint getPoint(int32_t index) const override;

  double factor = 0;
};

}  // namespace zovo
