// ETR points from paired yield and PAR readings.
#include "fit/etr_series.h"

#include <cmath>
#include <limits>

#include "fit/light_curve_fit.h"
#include "platform/numerics.h"

namespace zovo {

namespace {

// Rounds to the nearest 32-bit value (halves to even), saturating at the
// ends of the range instead of failing.
int32_t nearestSaturated(double v) {
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  const double r = nearestReal(v);
  if (r <= lo) return std::numeric_limits<int32_t>::min();
  if (r >= hi) return std::numeric_limits<int32_t>::max();
  return int32_t(r);
}

}  // namespace

ETRMess::ETRMess(MultiMess* yield, MultiMess* par, int32_t mode, std::string_view name, bool rawOffset)
    : DualMess(yield, par, mode, name, rawOffset), factor(kETRFactor) {}

double ETRMess::toPhysical(int32_t raw) const { return raw == kETRNoValue ? 0.0 : raw / 10000.0; }

SeriesPoint ETRMess::getPoint(int32_t index) const {
  if (index < 0 || index > lastIndex()) return {0.0, 0};
  PairPoint pair = getPair(index);
  if (flag_) {
    pair.raw1 -= 2048;
    pair.raw2 -= 2048;
  }
  int32_t raw = 0;
  if (pair.raw2 <= 0) {
    raw = 0;
  } else if (pair.raw1 < 0 || !source_) {
    raw = kETRNoValue;
  } else {
    const double etr = source_->toPhysical(pair.raw1) * 10000 * factor * pair.raw2;
    raw = std::isnan(etr) ? kETRNoValue : nearestSaturated(etr);
  }
  cacheIndex_ = index;
  cacheTime_ = pair.time;
  cacheRaw_ = raw;
  return {pair.time, raw};
}

}  // namespace zovo
