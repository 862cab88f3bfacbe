// The RGB gain dialog's rules.
#include "model/rgb_gain.h"

#include <cmath>

#include "platform/text_format.h"

namespace zovo {

// 1.5 gives " 1.500".
std::string gainText(double v) { return formatC("%6.3f", v); }

double checkGainValue(std::string_view text, double def, double minLimit, double maxLimit, bool& abort) {
  const std::optional<double> read = parseReal(text);
  // "nan" or "inf" is no factor either.
  const double v = read && std::isfinite(*read) ? *read : def;
  if (v < minLimit || v > maxLimit) {
    abort = true;
    return def;
  }
  return v;
}

std::optional<std::pair<double, double>> rgbGainsFromMeans(double R, double G, double B) {
  // Written as !(x > 0) so that a NaN mean also gives none.
  if (!(R > 0) || !(B > 0)) return std::nullopt;
  // Equal means give red 1.156 and blue 0.584.
  const double red = 1.156 * G / R;
  const double blue = 0.584 * G / B;
  if (!std::isfinite(red) || !std::isfinite(blue)) return std::nullopt;
  return std::pair{red, blue};
}

}  // namespace zovo
