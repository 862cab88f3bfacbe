// Checked numeric conversions and arithmetic shared by every area.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zovo {

/// The range error: a real that cannot become an integer (NaN, infinity,
/// out of range) or an index outside its bounds.
class ERangeError : public std::range_error {
 public:
  explicit ERangeError(const std::string& what = "Range check error") : std::range_error(what) {}
};

/// The integer-overflow error of checked 32-bit arithmetic.
class EIntOverflow : public std::overflow_error {
 public:
  explicit EIntOverflow(const std::string& what = "Integer overflow") : std::overflow_error(what) {}
};

/// Rounds to the nearest integer value, halves to the even neighbour.
double nearestReal(double x) noexcept;

/// Rounds to the nearest 32-bit integer (ties to even); throws ERangeError on
/// NaN, infinity or a result outside the signed 32-bit range.
int32_t nearest(double x);
/// The same for 64 bits.
int64_t nearest64(double x);
/// Truncates towards zero; throws ERangeError like `nearest`.
int32_t truncChecked(double x);
int64_t truncChecked64(double x);

/// Checked signed 32-bit arithmetic; throws EIntOverflow on overflow.
int32_t checkedAdd(int32_t a, int32_t b);
int32_t checkedSub(int32_t a, int32_t b);
int32_t checkedMul(int32_t a, int32_t b);

/// Narrows a 64-bit value to 32 bits; throws ERangeError when it does not fit.
int32_t checkedNarrow(int64_t v);

/// Throws ERangeError unless lo <= v <= hi; returns v.
template <typename T>
T rangeChecked(T v, T lo, T hi) {
  if (v < lo || v > hi) throw ERangeError();
  return v;
}

/// Clamps an integer to 0..65535.
inline uint16_t saturate16(int64_t v) noexcept {
  return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

}  // namespace zovo
