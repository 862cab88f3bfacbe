// Where a ruler puts its ticks and labels: a scale from one value to another
// over a length of pixels, with labels no closer than the width of "9999".
#pragma once

#include <vector>

namespace zovo {

struct RulerTick {
  int position = 0;   ///< pixels from the ruler's start
  int value = 0;
  bool major = false; ///< long tick with its value as label
};

/// The ticks of a ruler from leftVal to rightVal (either way round) over
/// `length` pixels (the ruler's width or height), leaving leftDist and
/// rightDist free at its ends; `labelWidth` is the width of "9999" in the
/// ruler's font. None when the drawable length is below 1 or the span is 0.
std::vector<RulerTick> rulerTicks(int length, int leftVal, int rightVal, int leftDist, int rightDist, int labelWidth);

}  // namespace zovo
