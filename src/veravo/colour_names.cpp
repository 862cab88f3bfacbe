// Names of colours for log lines.
#include "colour_names.h"

#include <array>
#include <cmath>

namespace veravo {

namespace {

// A family: its name, how many shades it has, and its brightest shade.
struct Family {
  const char* name;
  int shades;
  uint8_t red, green, blue;
};

// Shades follow the X11 scheme: full, 238/255, 205/255 and 139/255 of the
// brightest colour. Families of four take all of them, of three the darker
// three, of two the middle two; a single row is the colour itself.
constexpr Family kFamilies[] = {
    {"indian", 1, 176, 23, 31},
    {"lightpink", 4, 255, 174, 185},
    {"pink", 4, 255, 181, 197},
    {"palevioletred", 4, 255, 130, 171},
    {"lavenderblush", 3, 255, 240, 245},
    {"violetred", 4, 255, 62, 150},
    {"hotpink", 4, 255, 110, 180},
    {"deeppink", 3, 255, 20, 147},
    {"maroon", 4, 255, 52, 179},
    {"orchid", 4, 255, 131, 250},
    {"thistle", 4, 255, 225, 255},
    {"plum", 4, 255, 187, 255},
    {"magenta", 3, 255, 0, 255},
    {"mediumorchid", 4, 224, 102, 255},
    {"darkorchid", 4, 191, 62, 255},
    {"purple", 4, 155, 48, 255},
    {"mediumpurple", 4, 171, 130, 255},
    {"slateblue", 4, 131, 111, 255},
    {"blue", 1, 0, 0, 255},
    {"royalblue", 4, 72, 118, 255},
    {"lightsteelblue", 4, 202, 225, 255},
    {"slategray", 4, 198, 226, 255},
    {"dodgerblue", 3, 30, 144, 255},
    {"steelblue", 4, 99, 184, 255},
    {"lightskyblue", 4, 176, 226, 255},
    {"skyblue", 4, 135, 206, 255},
    {"deepskyblue", 3, 0, 191, 255},
    {"lightblue", 4, 191, 239, 255},
    {"cadetblue", 4, 152, 245, 255},
    {"turquoise", 4, 0, 245, 255},
    {"azure", 3, 240, 255, 255},
    {"lightcyan", 3, 224, 255, 255},
    {"paleturquoise", 3, 187, 255, 255},
    {"darkslategray", 4, 151, 255, 255},
    {"cyan", 2, 0, 255, 255},
    {"aquamarine", 2, 127, 255, 212},
    {"springgreen", 3, 0, 255, 127},
    {"seagreen", 3, 84, 255, 159},
    {"honeydew", 3, 240, 255, 240},
    {"darkseagreen", 4, 193, 255, 193},
    {"palegreen", 3, 154, 255, 154},
    {"green", 3, 0, 255, 0},
    {"chartreuse", 3, 127, 255, 0},
    {"darkolivegreen", 4, 202, 255, 112},
    {"olivedrab", 3, 192, 255, 62},
    {"ivory", 3, 255, 255, 240},
    {"lightyellow", 3, 255, 255, 224},
    {"yellow", 3, 255, 255, 0},
    {"khaki", 4, 255, 246, 143},
    {"lemonchiffon", 3, 255, 250, 205},
    {"lightgoldenrod", 4, 255, 236, 139},
    {"gold", 3, 255, 215, 0},
    {"cornsilk", 3, 255, 248, 220},
    {"goldenrod", 4, 255, 193, 37},
    {"darkgoldenrod", 4, 255, 185, 15},
    {"orange", 3, 255, 165, 0},
    {"wheat", 4, 255, 231, 186},
    {"navajowhite", 3, 255, 222, 173},
    {"antiquewhite", 4, 255, 239, 219},
    {"burlywood", 4, 255, 211, 155},
    {"bisque", 3, 255, 228, 196},
    {"darkorange", 4, 255, 127, 0},
    {"tan", 3, 255, 165, 79},
    {"peachpuff", 3, 255, 218, 185},
    {"seashell", 3, 255, 245, 238},
    {"chocolate", 3, 255, 127, 36},
    {"sienna", 4, 255, 130, 71},
    {"lightsalmon", 3, 255, 160, 122},
    {"orangered", 3, 255, 69, 0},
    {"salmon", 4, 255, 140, 105},
    {"coral", 4, 255, 114, 86},
    {"tomato", 3, 255, 99, 71},
    {"mistyrose", 3, 255, 228, 225},
    {"snow", 3, 255, 250, 250},
    {"rosybrown", 4, 255, 193, 193},
    {"indianred", 4, 255, 106, 106},
    {"brown", 4, 255, 64, 64},
    {"firebrick", 4, 255, 48, 48},
    {"red", 2, 255, 0, 0},
};

// Ten fixed rows copied as they are, after all the family shades. Every one carries the same name,
// so only their colour tells them apart.
constexpr NamedColour kSgi[] = {
    {"sgi", 142, 56, 142},  {"sgi", 113, 113, 198}, {"sgi", 125, 158, 192}, {"sgi", 56, 142, 142},
    {"sgi", 113, 198, 113}, {"sgi", 142, 142, 56},  {"sgi", 197, 193, 170}, {"sgi", 198, 113, 113},
    {"sgi", 85, 85, 85},    {"sgi", 170, 170, 170},
};

// One grey row for each level, evenly spaced from 252 down to 3.
constexpr int kGreyLevels = 97;

// Counts the rows that the families expand into. It runs at compile time, so the table's size
// follows kFamilies.
constexpr int familyRows() {
  int n = 0;
  for (const Family& f : kFamilies) n += f.shades;
  return n;
}

// Family shades, plus the 10 fixed rows, plus 97 greys. The assertion below pins the total at 378,
// so the families must expand to exactly 271 rows.
constexpr int kRows = familyRows() + static_cast<int>(std::size(kSgi)) + kGreyLevels;
static_assert(kRows == 378, "the colour-name table has 378 rows");

// Integer rounding of v * factor / 255, by doubling both sides and adding half the divisor. For v
// = 176 and factor 139, (176 * 139 * 2 + 255) / 510 = 49183 / 510 = 96, where the exact value is
// 95.9. The product stays below 130051, well inside int.
constexpr uint8_t shade(uint8_t v, int factor) {
  return static_cast<uint8_t>((v * factor * 2 + 255) / 510);  // rounded v * factor / 255
}

constexpr std::array<NamedColour, kRows> makeTable() {
  constexpr int kFactors[] = {255, 238, 205, 139};
  std::array<NamedColour, kRows> t{};
  int row = 0;
  for (const Family& f : kFamilies) {
    // The family's first factor: 0 for four shades (255, 238, 205, 139), and 1 for both three
    // shades (238, 205, 139) and two shades (238, 205). A single shade ignores it and uses 255
    // below. So red, with two shades, yields (238, 0, 0) then (205, 0, 0).
    const int first = f.shades == 4 ? 0 : f.shades == 3 ? 1 : f.shades == 2 ? 1 : 0;
    for (int s = 0; s < f.shades; ++s) {
      const int factor = f.shades == 1 ? 255 : kFactors[first + s];
      t[row++] = {f.name, shade(f.red, factor), shade(f.green, factor), shade(f.blue, factor)};
    }
  }
  for (const NamedColour& c : kSgi) t[row++] = c;
  // Grey levels evenly from 252 down to 3.
  for (int k = 0; k < kGreyLevels; ++k) {
    // Subtracts the rounded value of k * 249 / 96 from 252. k = 0 gives 252, k = 1 gives 252 - 297
    // / 96 = 249, and k = 96 gives 252 - 23952 / 96 = 3, so the steps are about 2.6 apart.
    const auto v = static_cast<uint8_t>(252 - (k * 249 + (kGreyLevels - 1) / 2) / (kGreyLevels - 1));
    t[row++] = {"gray", v, v, v};
  }
  return t;
}

// Built once at compile time, so each name points at a string literal of static lifetime.
constexpr std::array<NamedColour, kRows> kTable = makeTable();

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const NamedColour> colourNameTable() { return kTable; }

const char* colourName(uint8_t red, uint8_t green, uint8_t blue) {
  // Larger than any possible distance, which is at most about 441.7 between opposite corners of
  // the RGB cube, so the first row is always taken.
  double best = 1e11;
  const char* name = "";
  for (const NamedColour& c : kTable) {
    const double dr = double(c.red) - red, dg = double(c.green) - green, db = double(c.blue) - blue;
    const double d = std::sqrt(dr * dr + dg * dg + db * db);
    // Strictly smaller: on a tie the earlier row keeps its name, so the order of the families
    // decides between equal shades.
    if (d < best) {
      best = d;
      name = c.name;
    }
  }
  return name;
}

}  // namespace veravo
