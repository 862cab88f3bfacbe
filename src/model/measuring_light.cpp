// The measuring-light classes.
#include "model/measuring_light.h"

#include <algorithm>
#include <array>

namespace zovo {

namespace {

struct MeasuringLightClass {
  int32_t index;
  const char* text;
  int64_t frequency;
};

// Each index up doubles the frequency: frequency = 2^(index + 7).
constexpr std::array<MeasuringLightClass, 8> kClasses = {{
    {-7, "MF1", 1},
    {-6, "MF2", 2},
    {-5, "MF4", 4},
    {-4, "MF8", 8},
    {-3, "MF16", 16},
    {-2, "MF32", 32},
    {-1, "MF64", 64},
    {0, "MF128", 128},
}};

constexpr int32_t kFallbackIndex = -6;  // "MF2"

}  // namespace

std::string measuringLightText(int32_t index) {
  for (const auto& c : kClasses)
    if (c.index == index) return c.text;
  return "MF2";
}

int32_t measuringLightIndex(const std::string& text) {
  int64_t frequency = 0;
  // The first two characters are skipped unchecked: "XY8" gives frequency 8, index -4. "MF" alone
  // leaves 0, which no class has.
  if (text.size() > 2) {
    const std::string digits = text.substr(2);
    // At most nine digits keep stoll within range. A sign or any other character leaves frequency
    // 0.
    if (digits.size() < 10 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      frequency = std::stoll(digits);
  }
  for (const auto& c : kClasses)
    if (c.frequency == frequency) return c.index;
  return kFallbackIndex;
}

double measuringLightFrequency(int32_t index) {
  for (const auto& c : kClasses)
    if (c.index == index) return double(c.frequency);
  // 0 marks an index outside -7..0.
  return 0;
}

}  // namespace zovo
