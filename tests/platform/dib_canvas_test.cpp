// The canvas over the 8-bit bitmap, and the available-memory probe.
#include "platform/dib_canvas.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>

#include "platform/memory_info.h"

namespace zovo {
namespace {

// Palette indices: the untouched ground, the pen and the brush.
constexpr uint8_t kGround = 0, kPen = 1, kBrush = 2;

// All palette entries are zero except the pen and brush entries, so labelCanvas's pen and brush
// colours map to kPen and kBrush while the ground stays 0.
Dib8 labelled() {
  Dib8 dib(64, 64);
  dib.palette().fill(RgbQuad{});
  dib.palette()[kPen] = RgbQuad{255, 255, 255, 0};
  dib.palette()[kBrush] = RgbQuad{0, 0, 255, 0};
  return dib;
}

Dib8Canvas labelCanvas(Dib8& dib) {
  Dib8Canvas c(dib);
  c.penColor = clWhite;
  c.brushColor = clRed;
  return c;
}

// Corners are given swapped, yet the lit pixels must span exactly x 5..5+w-1 and y 6..6+h-1. For
// example, 3x7 lights x 5..7 and y 6..12.
TEST(DibCanvas, FiguresKeepTheirBoxWithExclusiveRightAndBottomEdges) {
  for (bool ellipse : {false, true})
    for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {3, 7}, {8, 8}, {17, 9}, {40, 40}}) {
      Dib8 dib = labelled();
      Dib8Canvas c = labelCanvas(dib);
      // Corners given the other way round.
      if (ellipse)
        c.ellipse(5 + w, 6 + h, 5, 6);
      else
        c.rectangle(5 + w, 6 + h, 5, 6);
      // The starting values lie outside 0..63, so the first lit pixel replaces them.
      int x0 = 99, x1 = -1, y0 = 99, y1 = -1;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const uint8_t v = dib.pixel(x, y);
          if (v == kGround) continue;
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
          // One-pixel closed outline: the brush never touches the ground.
          if (v != kBrush) continue;
          // Every brush pixel must have non-ground pixels on all four sides, so the outline has no
          // gap.
          for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            ASSERT_NE(dib.pixel(x + dx, y + dy), kGround) << w << "x" << h << " at " << x << "," << y;
        }
      EXPECT_EQ(x0, 5) << w << "x" << h;
      EXPECT_EQ(x1, 5 + w - 1) << w << "x" << h;
      EXPECT_EQ(y0, 6) << w << "x" << h;
      EXPECT_EQ(y1, 6 + h - 1) << w << "x" << h;
    }
}

// With a Clear brush, the ellipse must light exactly the pen pixels of the filled ellipse. This
// also holds when it is clipped on the left with x0 = -7.
TEST(DibCanvas, AnUnfilledEllipseIsTheOutlineOfTheFilledOne) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {5, 5}, {17, 9}, {40, 40}, {61, 13}})
    for (int x0 : {-7, 5}) {
      Dib8 filled = labelled(), outline = labelled();
      Dib8Canvas a = labelCanvas(filled), b = labelCanvas(outline);
      b.brushStyle = BrushStyle::Clear;
      a.ellipse(x0, 6, x0 + w, 6 + h);
      b.ellipse(x0, 6, x0 + w, 6 + h);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          // A pen pixel is one that is neither ground nor brush.
          const bool pen = filled.pixel(x, y) != kGround && filled.pixel(x, y) != kBrush;
          ASSERT_EQ(outline.pixel(x, y) != kGround, pen) << w << "x" << h << " at " << x << "," << y;
        }
    }
}

// indexOf looks at the palette as it is now. With entries 7 and 255 both white, 7 is returned.
TEST(DibCanvas, APaletteChangeChangesTheNearestEntry) {
  Dib8 dib(4, 4);
  dib.setGreyPalette();
  Dib8Canvas c(dib);
  EXPECT_EQ(c.indexOf(clWhite), 255);
  dib.palette()[7] = RgbQuad{255, 255, 255, 0};
  EXPECT_EQ(c.indexOf(clWhite), 7);
}

// On the grey palette, 0x808080 maps to 128. The Clear-brush rectangle over 0..4 draws only its
// outline: the right and bottom edges are exclusive, so (3,3) is on the edge and (1,1) stays
// unpainted.
TEST(DibCanvas, ColoursTakeTheNearestPaletteEntry) {
  Dib8 dib(4, 4);
  dib.setGreyPalette();
  Dib8Canvas c(dib);
  EXPECT_EQ(c.indexOf(clWhite), 255);
  EXPECT_EQ(c.indexOf(0x808080), 128);
  EXPECT_EQ(c.indexOf(clBlack), 0);
  c.brushStyle = BrushStyle::Clear;
  c.penColor = clWhite;
  c.rectangle(0, 0, 4, 4);
  EXPECT_EQ(dib.pixel(1, 1), 0);  // not filled
  EXPECT_EQ(dib.pixel(3, 3), 255);
}

TEST(MemoryInfo, AvailableMemoryIsKnownOnLinux) {
  const std::optional<uint64_t> available = availableMemoryBytes();
  ASSERT_TRUE(available.has_value());
  EXPECT_GT(*available, 0u);
}

// Under a limit on the address space what the system can give is no more
// than the limit leaves: the record set counts as full before an
// allocation fails.
TEST(MemoryInfo, AnAddressSpaceLimitBoundsTheAvailableMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit";
#endif
  // Runs inside EXPECT_EXIT's child process, so setrlimit and exit touch only that process. The
  // limit is the current size plus 300 MiB, and what is left must lie between 250 MiB and 300 MiB.
  const auto withinALimit = [] {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    const uint64_t size = pages * uint64_t(::sysconf(_SC_PAGESIZE));
    // 300 << 20 = 314572800 bytes.
    constexpr uint64_t kLimitLeaves = uint64_t{300} << 20;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = size + kLimitLeaves;
    ::setrlimit(RLIMIT_AS, &limit);
    const std::optional<uint64_t> left = addressSpaceLeftBytes();
    const std::optional<uint64_t> available = availableMemoryBytes();
    const bool bounded = left && *left > (uint64_t{250} << 20) && *left <= kLimitLeaves && available &&
                         *available <= kLimitLeaves;
    std::fprintf(stderr, "%s\n", bounded ? "bounded by the limit" : "not bounded");
    // EXPECT_EXIT checks both the exit code and the text written to stderr.
    std::exit(bounded ? 0 : 1);
  };
  EXPECT_EXIT(withinALimit(), ::testing::ExitedWithCode(0), "bounded by the limit");
}

}  // namespace
}  // namespace zovo
