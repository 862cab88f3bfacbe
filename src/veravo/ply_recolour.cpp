// Recolouring of PLY point clouds.
#include "ply_recolour.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "colour_names.h"
#include "log.h"
#include "status.h"

namespace veravo {

namespace {

// Packs a colour into 24 bits, one byte per channel, e.g. (1, 2, 3) gives 0x010203, so distinct
// colours never share a key.
uint32_t key(Rgb c) { return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; }
uint32_t key(const PlyVertex& v) { return key(Rgb{v.red, v.green, v.blue}); }

// Reads count consecutive red, green, blue byte triples; bytes must hold 3 * count values.
std::vector<Rgb> triples(const uint8_t* bytes, int count) {
  std::vector<Rgb> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  return out;
}

}  // namespace

// Converts the atan2 result to degrees and folds it into [0, 360): (0, -1) gives 0, (-1, 0) gives
// 90, (0, 1) gives 180, (1, 0) gives 270 and (-1, 1) gives 135.
float leafAngle(float dx, float dy) {
  float a = 90.0f - std::atan2(dy, dx) * 57.2957763671875f;
  if (dx < 0 && dy > 0) a += 360.0f;
  a += 180.0f;
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

// Rules apply in order, each to the colour as earlier rules left it: with A to B then B to C, A
// ends as C counting 2 changes and B as C counting 1. The answer counts rule matches, not
// vertices, and to needs at least from.size() entries.
size_t recolour(std::vector<PlyVertex>& vertices, const std::vector<Rgb>& from,
                const std::vector<Rgb>& to) {
  // Only colours among the rules can change; each one's chain of matches is
  // worked out once.
  struct Outcome {
    Rgb colour;
    size_t changes = 0;
  };
  std::unordered_map<uint32_t, Outcome> outcomes;
  for (const Rgb& start : from) {
    // A colour repeated in from is worked out once, under its first appearance.
    if (outcomes.count(key(start))) continue;
    Outcome o{start, 0};
    for (size_t i = 0; i < from.size(); ++i)
      if (o.colour == from[i]) {
        o.colour = to[i];
        ++o.changes;
      }
    outcomes.emplace(key(start), o);
  }
  size_t changes = 0;
  for (PlyVertex& v : vertices) {
    auto it = outcomes.find(key(v));
    if (it == outcomes.end()) continue;
    v.red = it->second.colour.red;
    v.green = it->second.colour.green;
    v.blue = it->second.colour.blue;
    // Vertices whose colour is in no rule keep it and add nothing.
    changes += it->second.changes;
  }
  return changes;
}

std::vector<LeafSegment> findLeafSegments(const std::vector<PlyVertex>& vertices,
                                          const float reference[3]) {
  // Single-precision sums in file order, as the leaf order and the logged
  // centres depend on them (a double sum moves centres in their sixth digit
  // and can swap leaves of nearly equal angle).
  struct Sums {
    Rgb colour;
    float x = 0, y = 0, z = 0;
    size_t count = 0;
  };
  log("Extracting unique colors from vertexbuffer.");
  std::vector<Sums> found;
  std::unordered_map<uint32_t, size_t> index;
  for (const PlyVertex& v : vertices) {
    // A new colour gets the next slot, so found keeps the order of first appearance in the file.
    auto [it, isNew] = index.try_emplace(key(v), found.size());
    if (isNew) {
      found.push_back({{v.red, v.green, v.blue}});
      const bool black = v.red == 0 && v.green == 0 && v.blue == 0;
      log("Found color: ", v.red, " ", v.green, " ", v.blue, black ? " (skipping)" : "");
    }
    Sums& s = found[it->second];
    s.x += v.x;
    s.y += v.y;
    s.z += v.z;
    ++s.count;
  }
  log("Extracting center point and angle of each segment. Using reference point (", reference[0],
      " ", reference[1], " ", reference[2], ").");
  std::vector<LeafSegment> leaves;
  for (const Sums& s : found) {
    // Black segments, logged as skipped above, get no leaf; every other entry has a count of at
    // least 1, so the division is defined.
    if (s.colour == Rgb{}) continue;
    const auto n = static_cast<float>(s.count);
    const float cx = s.x / n, cy = s.y / n, cz = s.z / n;
    // Offsets are taken from the reference point, and the angle uses only the x and y offsets.
    LeafSegment leaf{s.colour, cx - reference[0], cy - reference[1], cz - reference[2], 0.0f};
    leaf.angle = leafAngle(leaf.dx, leaf.dy);
    // Compiled out when logging is off, so colourName is then never called.
    if constexpr (kLogging) {
      log("New leaf found!");
      log("- color:  ", s.colour.red, " ", s.colour.green, " ", s.colour.blue, " (",
          colourName(s.colour.red, s.colour.green, s.colour.blue), ")");
      log("- center: ", leaf.dx, " ", leaf.dy);
      log("- angle in xy-plane: ", leaf.angle);
    }
    leaves.push_back(leaf);
  }
  return leaves;
}

// The palette length is checked before the null pointers, and only the first oldCount new colours
// are used.
uint8_t plyChangeColors(const std::string& folder, const std::string& name, const uint8_t* oldColours,
                        uint8_t oldCount, const uint8_t* newColours, uint8_t newCount) {
  log("(ply_change_colors) called");
  if (newCount < oldCount) {
    log("Error! New palette size must have (at least) the same size as old palette.");
    return kPaletteTooShort;
  }
  if ((oldCount > 0 && !oldColours) || (newCount > 0 && !newColours)) return kNothingToWorkOn;
  PlyCloud cloud;
  if (uint8_t s = plyLoad(folder, name, cloud); s != kOk) return s;
  const size_t changes =
      recolour(cloud.vertices, triples(oldColours, oldCount), triples(newColours, oldCount));
  log("Changed color of ", changes, " vertices.");
  // The file is rewritten even when no vertex changed.
  return plyWrite(folder, name, cloud);
}

uint8_t plyChangeColorsAuto(const std::string& folder, const std::string& name,
                            const float reference[3]) {
  log("(ply_change_colors_auto) called");
  if (!reference) return kNothingToWorkOn;
  PlyCloud cloud;
  if (uint8_t s = plyLoad(folder, name, cloud); s != kOk) return s;
  const size_t n = cloud.vertices.size();
  log("Size of vertexbuffer: ", n);
  std::vector<LeafSegment> leaves = findLeafSegments(cloud.vertices, reference);

  log("Sorting leaf array by angle.");
  // The stable sort keeps first-appearance order among leaves of equal angle.
  std::stable_sort(leaves.begin(), leaves.end(),
                   [](const LeafSegment& a, const LeafSegment& b) { return a.angle < b.angle; });

  log("Changing colors to 'Mirelian' palette.");
  // The palette has 19 colours; leaves ranked past it keep their own colour.
  std::vector<Rgb> from, to;
  // The leaf ranked k by angle gets palette colour k.
  for (size_t k = 0; k < leaves.size() && k < kAutoLeafPalette.size(); ++k) {
    from.push_back(leaves[k].colour);
    to.push_back(kAutoLeafPalette[k]);
  }
  if (leaves.size() > kAutoLeafPalette.size())
    log("Warning! ", leaves.size() - kAutoLeafPalette.size(),
        " leaves beyond the palette keep their colors.");
  const size_t changes = recolour(cloud.vertices, from, to);
  // An empty cloud changes nothing: 0 %, not a division by zero.
  const float percent = n == 0 ? 0.0f : static_cast<float>(changes) / static_cast<float>(n) * 100.0f;
  log("Changed color of ", changes, " (", percent, "%) vertices.");
  log("Overwriting ply file.");
  return plyWrite(folder, name, cloud);
}

}  // namespace veravo
