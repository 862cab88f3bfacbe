// Vincenty's inverse solution on the WGS-84 ellipsoid.
#include "io/bearing.h"

#include <cmath>
#include <numbers>

namespace zovo {

namespace {
constexpr long double kB = 6356752.3142L;                 // semi-minor axis, m
constexpr long double kF = 1.0L / 298.257223563L;         // flattening
constexpr long double kE2 = 0.00673949674227L;            // second eccentricity squared
constexpr long double kPi = std::numbers::pi_v<long double>;

constexpr int kMaxIterations = 100;

long double toRad(long double deg) { return deg * kPi / 180.0L; }
long double toDegrees0To360(long double rad) {
  long double r = std::fmod(rad + 2 * kPi, 2 * kPi);
  return r * 180.0L / kPi;
}

// The reduced latitude of a geodetic latitude. The two-argument form stays
// right at the poles, where tan(90 degrees) of a rounded pi / 2 may come out
// huge and of either sign.
long double reducedLatitude(long double phi) { return std::atan2((1 - kF) * std::sin(phi), std::cos(phi)); }
}  // namespace

bool TBearing::Calculate(const TLaLoDegPoint& p1, const TLaLoDegPoint& p2) {
  const long double phi1 = toRad(p1.Latitude), phi2 = toRad(p2.Latitude);
  const long double L = toRad(p2.Longitude - p1.Longitude);
  const long double U1 = reducedLatitude(phi1);
  const long double U2 = reducedLatitude(phi2);
  const long double sinU1 = std::sin(U1) + 1e-15L, cosU1 = std::cos(U1) + 1e-15L;
  const long double sinU2 = std::sin(U2) + 1e-15L, cosU2 = std::cos(U2) + 1e-15L;

  long double lambda = L, sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2SigmaM = 0;
  int iter = 0;
  bool converged = false;
  for (; iter < kMaxIterations; ++iter) {
    const long double sinL = std::sin(lambda), cosL = std::cos(lambda);
    const long double a = cosU2 * sinL, b = cosU1 * sinU2 - sinU1 * cosU2 * cosL;
    sinSigma = std::sqrt(a * a + b * b);
    if (sinSigma == 0) {
      // Coincident points: the formulas below would divide 0 by 0.
      FDistance = 0;
      FInitialBearing = 0;
      FFinalBearing = 0;
      Iter_ = iter;
      return true;
    }
    cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosL;
    sigma = std::atan2(sinSigma, cosSigma);
    const long double sinAlpha = cosU1 * cosU2 * sinL / sinSigma;
    cos2Alpha = (1 + sinAlpha) * (1 - sinAlpha);
    cos2SigmaM = std::fabs(cos2Alpha) < 1e-50L ? 0 : cosSigma - 2 * sinU1 * sinU2 / cos2Alpha;
    const long double C = kF / 16 * cos2Alpha * (4 + kF * (4 - 3 * cos2Alpha));
    const long double prev = lambda;
    lambda = L + (1 - C) * kF * sinAlpha *
                     (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (2 * cos2SigmaM * cos2SigmaM - 1)));
    if (std::fabs(lambda - prev) <= 1e-12L) {
      ++iter;
      converged = true;
      break;
    }
  }
  Iter_ = iter;
  // Nearly antipodal points: the iteration swings and the formulas below
  // would give a distance and bearings that are plainly wrong.
  if (!converged) return false;
  const long double u2 = cos2Alpha * kE2;
  const long double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
  const long double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
  const long double deltaSigma =
      B * sinSigma *
      (cos2SigmaM + B / 4 * (cosSigma * (2 * cos2SigmaM * cos2SigmaM - 1) -
                             B / 6 * cos2SigmaM * (4 * sinSigma * sinSigma - 3) *
                                 (4 * cos2SigmaM * cos2SigmaM - 3)));
  const long double dist = kB * A * (sigma - deltaSigma);
  const long double sinL = std::sin(lambda), cosL = std::cos(lambda);
  const long double init = std::atan2(cosU2 * sinL, cosU1 * sinU2 - sinU1 * cosU2 * cosL);
  const long double fin = std::atan2(cosU1 * sinL, cosU1 * sinU2 * cosL - sinU1 * cosU2);
  if (!std::isfinite(dist) || !std::isfinite(init) || !std::isfinite(fin)) return false;
  FDistance = dist;
  FInitialBearing = toDegrees0To360(init);
  FFinalBearing = toDegrees0To360(fin);
  return true;
}

std::optional<TBearingData> TBearing::Bearing(const TLaLoDegPoint& p1, const TLaLoDegPoint& p2) {
  if (!Calculate(p1, p2)) return std::nullopt;
  return TBearingData{FFinalBearing, FDistance};
}

}  // namespace zovo
