// The RGB gain dialog's rules without its widgets: the check of an entered
// factor and the gains measured on a fluorescence standard.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zovo {

/// A factor as the dialog shows it: fixed-point, 3 decimals, at least 6 wide.
std::string gainText(double v);

/// The check of one entered factor with its default: the text read as a
/// number (the default when it is none); a number below minLimit or above
/// maxLimit gives the default and sets `abort`, which no later field clears.
double checkGainValue(std::string_view text, double def, double minLimit, double maxLimit, bool& abort);

/// The gains from the means R, G, B of the first AOI under red, green and
/// blue excitation: red 1.156 G / R, blue 0.584 G / B. None when R or B is
/// not above 0 or a gain is not finite: the caller keeps the old gains and
/// shows kNoGainSignal.
std::optional<std::pair<double, double>> rgbGainsFromMeans(double R, double G, double B);

inline constexpr const char* kNoGainSignal =
    "The AOI shows no red or blue fluorescence signal; the gains stay unchanged.";

}  // namespace zovo
