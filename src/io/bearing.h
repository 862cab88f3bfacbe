// Geodesic distance and bearings between two positions on the WGS-84
// ellipsoid (Vincenty's inverse solution).
#pragma once

#include <optional>

#include "io/gps.h"

namespace zovo {

struct TBearingData {
  long double Bearing = 0;   ///< degrees, 0..360
  long double Distance = 0;  ///< metres
};

class TBearing {
 public:
  /// Computes distance, initial and final bearing from p1 to p2. Identical
  /// points give distance 0 and bearings 0. False when there is no result:
  /// the iteration did not converge within 100 steps (nearly antipodal
  /// points) or gave no finite values; the previous values are then kept.
  bool Calculate(const TLaLoDegPoint& p1, const TLaLoDegPoint& p2);
  /// Runs Calculate and answers the final bearing and the distance; nothing
  /// when Calculate found no result (show no bearing then).
  std::optional<TBearingData> Bearing(const TLaLoDegPoint& p1, const TLaLoDegPoint& p2);

  long double Distance() const { return FDistance; }
  long double InitialBearing() const { return FInitialBearing; }
  long double FinalBearing() const { return FFinalBearing; }
  int Iter() const { return Iter_; }

 private:
  long double FDistance = 0;
  long double FInitialBearing = 0;
  long double FFinalBearing = 0;
  int Iter_ = 0;
};

}  // namespace zovo
