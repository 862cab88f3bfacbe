// Checked numeric conversions and arithmetic.
#include "platform/numerics.h"

#include <cmath>
#include <limits>

namespace zovo {

double nearestReal(double x) noexcept {
  // The process keeps the default rounding mode (to nearest, ties to even).
  return std::nearbyint(x);
}

namespace {
template <typename I>
I toIntChecked(double r) {
  if (!std::isfinite(r)) throw ERangeError();
  // The bounds are exact powers of two, so the comparisons are exact.
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double hiExclusive = -lo;
  if (r < lo || r >= hiExclusive) throw ERangeError();
  return static_cast<I>(r);
}
}  // namespace

int32_t nearest(double x) { return toIntChecked<int32_t>(nearestReal(x)); }
int64_t nearest64(double x) { return toIntChecked<int64_t>(nearestReal(x)); }
int32_t truncChecked(double x) { return toIntChecked<int32_t>(std::trunc(x)); }
int64_t truncChecked64(double x) { return toIntChecked<int64_t>(std::trunc(x)); }

int32_t checkedAdd(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

int32_t checkedSub(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

int32_t checkedMul(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

int32_t checkedNarrow(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw ERangeError();
  return static_cast<int32_t>(v);
}

}  // namespace zovo
