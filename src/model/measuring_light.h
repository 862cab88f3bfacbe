// The measuring-light classes: the flash-frequency index -7..0 with its text
// "MF1" .. "MF128" and its frequency, one table for the controller object and
// the light-curve editor.
#pragma once

#include <cstdint>
#include <string>

namespace zovo {

/// The text of a measuring-light index: -7 "MF1", -6 "MF2", -5 "MF4", -4
/// "MF8", -3 "MF16", -2 "MF32", -1 "MF64", 0 "MF128"; any other index "MF2".
std::string measuringLightText(int32_t index);
/// The index of a text: the digits after its first two characters name the
/// frequency (1, 2, 4 ... 128, as in "MF8"); no digits, more than nine, or a
/// frequency not in the table give -6 ("MF2").
int32_t measuringLightIndex(const std::string& text);
/// The flash frequency of an index, 2^(index + 7) for -7..0; else 0.
double measuringLightFrequency(int32_t index);

/// The measuring-light texts of the program's device ("MF1" .. "MF128");
/// the program hands in an adapter of its device object.
class MeasuringLightTexts {
 public:
  virtual ~MeasuringLightTexts() = default;
  /// The text of a measuring-light intensity (0 "MF128", -1 "MF64", ...).
  virtual std::string MLIndextoMLstr(int32_t value) const = 0;
  /// The intensity of a text such as "MF8".
  virtual int32_t MLstrtoMLIndex(const std::string& text) const = 0;
};

/// The texts of the table above, those of every controller.
class StandardMeasuringLightTexts final : public MeasuringLightTexts {
 public:
  std::string MLIndextoMLstr(int32_t value) const override { return measuringLightText(value); }
  int32_t MLstrtoMLIndex(const std::string& text) const override { return measuringLightIndex(text); }
};

}  // namespace zovo
