// Names of colours for log lines: the nearest of a fixed table of 378 shades.
#pragma once

#include <cstdint>
#include <span>

namespace veravo {

struct NamedColour {
  const char* name;
  uint8_t red, green, blue;
};

/// The table in its fixed order (families of shades share a name).
std::span<const NamedColour> colourNameTable();

/// The name of the first row with the smallest Euclidean RGB distance.
const char* colourName(uint8_t red, uint8_t green, uint8_t blue);

}  // namespace veravo
