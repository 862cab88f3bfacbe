// Ruler ticks.
#include "widgets/ruler_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zovo {

std::vector<RulerTick> rulerTicks(int length, int leftVal, int rightVal, int leftDist, int rightDist, int labelWidth) {
  std::vector<RulerTick> ticks;
  const int L = length - leftDist - rightDist;
  const int S = std::abs(rightVal - leftVal);
  if (L < 1 || S == 0) return ticks;
  // At least one label fits on a short ruler.
  const int n = std::max(1, L / std::max(1, labelWidth));
  const int v = S / n + 1;
  int g = int(std::pow(10.0, std::trunc(std::log10(double(S))) - 1));
  if (g < 1) g = 1;
  // Worked example: length 400, values 0 .. 1000, labelWidth 40 give n 10, v 101, g 100, step 100
  // × 2 / 5 = 40, m ((2 + 1) / 5) × 5 + 5 = 5, so a labelled tick every 200.
  const int step = std::max(1, g * (v / g + 1) / 5);
  const int m = ((v / step + 1) / 5) * 5 + 5;
  const int dir = rightVal >= leftVal ? 1 : -1;
  // The first tick is the next multiple of step after leftVal: from 0 with step 40 it is 40, so
  // leftVal itself gets no tick.
  int value = step * (leftVal / step + 1);
  for (; dir > 0 ? value <= rightVal : value >= rightVal; value += dir * step) {
    RulerTick t;
    t.value = value;
    t.position = int(std::trunc(double(value - leftVal) / double(rightVal - leftVal) * L)) + leftDist;
    // Only multiples of m × step are labelled.
    t.major = value % (m * step) == 0;
    ticks.push_back(t);
  }
  return ticks;
}

}  // namespace zovo
