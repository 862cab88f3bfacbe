// Recolouring of PLY point clouds: by a caller's palette, or leaf by leaf in
// the order of their angle around a reference point.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ply_cloud.h"

namespace veravo {

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

/// The fixed leaf palette, index = rank of the leaf in angle order.
inline constexpr std::array<Rgb, 19> kAutoLeafPalette{{
    {241, 186, 29}, {97, 101, 110}, {56, 60, 111},  {198, 92, 57},  {72, 67, 65},
    {220, 190, 154}, {146, 150, 157}, {120, 167, 207}, {116, 57, 58}, {219, 175, 128},
    {63, 85, 162},  {66, 61, 59},   {131, 134, 142}, {61, 145, 117}, {183, 160, 54},
    {61, 59, 60},   {116, 68, 56},  {220, 162, 178}, {173, 65, 54},
}};

/// One leaf segment of a cloud: its colour, centroid minus the reference point
/// and angle in the xy-plane (degrees in [0, 360)).
struct LeafSegment {
  Rgb colour;
  float dx = 0, dy = 0, dz = 0;
  float angle = 0;
};

/// The angle of a leaf whose centroid lies (dx, dy) from the reference point:
/// 270 to the right, 180 above, 90 to the left, 0 below.
float leafAngle(float dx, float dy);

/// Every colour rule is tested in order against a vertex's current colour, and
/// each match recolours it and counts one change (a later rule may match the
/// new colour again). Answers the number of changes.
size_t recolour(std::vector<PlyVertex>& vertices, const std::vector<Rgb>& from,
                const std::vector<Rgb>& to);

/// The leaf segments of a cloud in the order their colours first occur,
/// black (0, 0, 0) left out.
std::vector<LeafSegment> findLeafSegments(const std::vector<PlyVertex>& vertices,
                                          const float reference[3]);

uint8_t plyChangeColors(const std::string& folder, const std::string& name, const uint8_t* oldColours,
                        uint8_t oldCount, const uint8_t* newColours, uint8_t newCount);
uint8_t plyChangeColorsAuto(const std::string& folder, const std::string& name,
                            const float reference[3]);

}  // namespace veravo
