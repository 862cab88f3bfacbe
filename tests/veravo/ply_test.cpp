// PLY point clouds: the reader's refusals, recolouring by palette and by
// angle, and the rewrite that keeps every other byte.
#include <gtest/gtest.h>

#include <cstring>

#include "colour_names.h"
#include "ply_recolour.h"
#include "veravo_support.h"

namespace veravo::test {
namespace {

// One vertex as the tests write it. plyBytes turns it into 15 bytes in the order of the default
// header's properties: three 4-byte floats, then red, green and blue.
struct V {
  float x, y, z;
  uint8_t r, g, b;
};

/// A PLY file from its header lines (each ended with "\n" unless `eol` says
/// otherwise), its vertices in x y z r g b order and trailing bytes.
std::vector<uint8_t> plyBytes(const std::vector<std::string>& header, const std::vector<V>& vertices,
                              const std::vector<uint8_t>& trailing = {}, const std::string& eol = "\n") {
  // Every header line gets the same ending, so the CR LF case refuses a file whose lines all end
  // in "\r\n".
  std::string h;
  for (const auto& l : header) h += l + eol;
  std::vector<uint8_t> out(h.begin(), h.end());
  for (const V& v : vertices) {
    // Each field is copied on its own into a 15-byte record, so whatever padding V has never
    // reaches the file and records follow each other with no gap.
    uint8_t rec[15];
    std::memcpy(rec, &v.x, 4);
    std::memcpy(rec + 4, &v.y, 4);
    std::memcpy(rec + 8, &v.z, 4);
    rec[12] = v.r;
    rec[13] = v.g;
    rec[14] = v.b;
    out.insert(out.end(), rec, rec + 15);
  }
  out.insert(out.end(), trailing.begin(), trailing.end());
  return out;
}

// The line indices are fixed: the vertex count is at 3, x y z at 4 to 6, red green blue at 7 to 9.
// The refusal cases replace lines by these indices. Extra elements go after blue and before
// end_header.
std::vector<std::string> header(size_t n, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> h = {"ply", "format binary_little_endian 1.0", "comment made by a test",
                                "element vertex " + std::to_string(n), "property float x",
                                "property float y", "property float z", "property uchar red",
                                "property uchar green", "property uchar blue"};
  h.insert(h.end(), extra.begin(), extra.end());
  h.push_back("end_header");
  return h;
}

const std::vector<std::string> kFaces = {"element face 1", "property list uchar int vertex_indices"};
// A count byte of 3 and then the indices 0, 1 and 2 as 4-byte little-endian ints make 13 bytes.
// PaletteExchange checks that these are still the last 13 bytes of the rewritten file.
const std::vector<uint8_t> kFaceBytes = {3, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};

// Takes bytes 12 to 14 of each 15-byte record, so it holds only for the default layout. For
// example, vertex 2 after a 200-byte header gives bytes 242 to 244.
std::vector<uint8_t> colours(const std::vector<uint8_t>& file, size_t headerBytes, size_t n) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n; ++i)
    out.insert(out.end(), file.begin() + headerBytes + 15 * i + 12, file.begin() + headerBytes + 15 * i + 15);
  return out;
}

// Counts one byte per line for "\n", which matches plyBytes only with its default line ending.
size_t headerSize(const std::vector<std::string>& h) {
  size_t n = 0;
  for (const auto& l : h) n += l.size() + 1;
  return n;
}

class Ply : public testing::Test {
 protected:
  // Writes the file as cloud.ply and returns the library's status. The reference point defaults to
  // the origin.
  uint8_t autoColour(const std::vector<uint8_t>& file, float rx = 0, float ry = 0, float rz = 0) {
    writeBytes(folder / "cloud.ply", file);
    const float ref[3] = {rx, ry, rz};
    return ply_change_colors_auto(folder.str().c_str(), "cloud.ply", ref);
  }
  std::vector<uint8_t> result() { return readBytes(folder / "cloud.ply"); }
  Folder folder;
};

TEST_F(Ply, RefusedFilesAreLeftUntouched) {
  const std::vector<V> one = {{1, 2, 3, 10, 20, 30}};
  // Builds a one-vertex file whose header has the line at `index` replaced.
  auto withLine = [&](size_t index, const std::string& line) {
    auto h = header(1);
    h[index] = line;
    return plyBytes(h, one);
  };
  // Declares zero vertices and has not a byte after end_header. The case below expects 249 for
  // this file.
  auto headerOnly = [&] {
    std::string h;
    for (const auto& l : header(0)) h += l + "\n";
    return std::vector<uint8_t>(h.begin(), h.end());
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    // A case with no code given expects 249.
    uint8_t code = 249;  // header or types refused; 255: the vertex data end early
  };
  // Dropping the last byte cuts the second vertex's blue, so the data end one byte short of the
  // declared count.
  auto cutShort = [&] {
    auto f = plyBytes(header(2), {{1, 2, 3, 10, 20, 30}, {4, 5, 6, 10, 20, 30}});
    f.pop_back();
    return f;
  };
  const Case cases[] = {
      {"CR LF line ends", plyBytes(header(1), one, {}, "\r\n")},
      {"ascii format", withLine(1, "format ascii 1.0")},
      {"big-endian format", withLine(1, "format binary_big_endian 1.0")},
      {"end of file right after the header", headerOnly()},
      {"no end_header", plyBytes({"ply", "format binary_little_endian 1.0", "element vertex 1"}, {})},
      {"another vertex property", plyBytes(header(1, {}), one)},  // replaced below
      {"double positions", withLine(4, "property double x")},
      {"x differs from y", withLine(5, "property double y")},
      {"int colour", withLine(7, "property int red")},
      {"colours differ", withLine(8, "property ushort green")},
      {"missing blue", withLine(9, "comment no blue")},
      {"repeated property", withLine(6, "property float x")},
      {"list property in the vertex element", withLine(9, "property list uchar int blue")},
      {"short property line", withLine(9, "property uchar")},
      {"count past the data", withLine(3, "element vertex 2"), 255},
      {"last vertex one byte short", cutShort(), 255},
      {"count past the data by far", withLine(3, "element vertex 4000000000"), 255},
      {"count past 64 bits", withLine(3, "element vertex 99999999999999999999999")},
      {"count not a number", withLine(3, "element vertex 1x")},
      {"negative count", withLine(3, "element vertex -1")},
      {"two-word element line", withLine(3, "element vertex")},
      {"faces first", plyBytes({"ply", "format binary_little_endian 1.0", "element face 1",
                                "property list uchar int vertex_indices", "element vertex 1",
                                "property float x", "property float y", "property float z",
                                "property uchar red", "property uchar green", "property uchar blue",
                                "end_header"},
                               one, kFaceBytes)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    LogCapture log;
    std::vector<uint8_t> file = cases[i].file;
    // The placeholder case is rebuilt here. The nx float goes after blue (index 10). The four zero
    // bytes are its value, so the 19-byte record is complete and the file is refused only for the
    // extra property.
    if (std::string(cases[i].what) == "another vertex property") {
      auto h = header(1);
      h.insert(h.begin() + 10, "property float nx");
      file = plyBytes(h, {{1, 2, 3, 10, 20, 30}});
      file.insert(file.end(), {0, 0, 0, 0});
    }
    EXPECT_EQ(autoColour(file), cases[i].code) << cases[i].what;
    // A refused file must stay unchanged byte for byte, whichever of the two calls refused it.
    EXPECT_EQ(result(), file) << cases[i].what;
    // The old colour is the vertex's own colour, so a file that was read would change.
    const uint8_t oldC[3] = {10, 20, 30}, newC[3] = {1, 1, 1};
    EXPECT_EQ(ply_change_colors(folder.str().c_str(), "cloud.ply", oldC, 1, newC, 1), cases[i].code)
        << cases[i].what;
    EXPECT_EQ(result(), file) << cases[i].what;
    // The fstream failure line is logged for exactly the cases that end early (255) and for no
    // others.
    EXPECT_EQ(log.contains("STL exception! fstream failure"), cases[i].code == 255) << cases[i].what;
  }
  // A null reference point gives 252. With a reference point, the missing file gives 1.
  EXPECT_EQ(ply_change_colors_auto(folder.str().c_str(), "missing.ply", nullptr), 252);
  const float ref[3] = {0, 0, 0};
  EXPECT_EQ(ply_change_colors_auto(folder.str().c_str(), "missing.ply", ref), 1);
}

TEST_F(Ply, OneLeafGetsTheFirstPaletteColourAndEverythingElseStays) {
  // Vertices 1 and 2 share 9 99 9 and form one leaf centred at (3, 0). Black is logged as skipped
  // and keeps its colour. Changing 2 of the 4 vertices gives the 50% in the log.
  const std::vector<V> vertices = {
      {1, 0, 0, 0, 0, 0}, {3, 1, 0, 9, 99, 9}, {3, -1, 0, 9, 99, 9}, {-1, 0, 5, 0, 0, 0}};
  const auto h = header(4, kFaces);
  const std::vector<uint8_t> file = plyBytes(h, vertices, kFaceBytes);
  LogCapture log;
  ASSERT_EQ(autoColour(file), 0);
  std::vector<uint8_t> expected = file;
  const size_t hb = headerSize(h);
  // The leaf takes 241 186 29, the first palette colour as the test's name says. Its angle of 270
  // matches leafAngle(3, 0) around the origin.
  for (size_t i : {1u, 2u}) {
    expected[hb + 15 * i + 12] = 241;
    expected[hb + 15 * i + 13] = 186;
    expected[hb + 15 * i + 14] = 29;
  }
  EXPECT_EQ(result(), expected);
  EXPECT_TRUE(log.contains("Found color: 0 0 0 (skipping)"));
  EXPECT_TRUE(log.contains("Found color: 9 99 9"));
  EXPECT_TRUE(log.contains("- center: 3.000000 0.000000"));
  EXPECT_TRUE(log.contains("- angle in xy-plane: 270.000000"));
  EXPECT_TRUE(log.contains("Changed color of 2 (50.000000%) vertices."));
}

TEST_F(Ply, LeafCentresAreSummedInSinglePrecision) {
  // 2^24 plus 1 rounds back to 2^24 in single precision: the sum of the four
  // x values stays 16777216 and the centre is 4194304 (4194304.75 in double).
  const std::vector<V> vertices = {
      {16777216, 0, 0, 9, 99, 9}, {1, 0, 0, 9, 99, 9}, {1, 0, 0, 9, 99, 9}, {1, 0, 0, 9, 99, 9}};
  LogCapture log;
  ASSERT_EQ(autoColour(plyBytes(header(4), vertices)), 0);
  EXPECT_TRUE(log.contains("- center: 4194304.000000 0.000000"));
  const float reference[3] = {0, 0, 0};
  // Called directly with the reference at the origin, dx is the leaf centre's x. It shows the same
  // single-precision sum as the log.
  const auto leaves = findLeafSegments(
      {{16777216, 0, 0, 9, 99, 9}, {1, 0, 0, 9, 99, 9}, {1, 0, 0, 9, 99, 9}, {1, 0, 0, 9, 99, 9}},
      reference);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].dx, 4194304.0f);
}

TEST_F(Ply, LeavesAreRankedByTheirAngleAroundTheReferencePoint) {
  // Positive x gives 270, positive y 180, negative x 90 and negative y 0.
  EXPECT_EQ(leafAngle(2, 0), 270.0f);
  EXPECT_EQ(leafAngle(0, 2), 180.0f);
  EXPECT_EQ(leafAngle(-2, 0), 90.0f);
  EXPECT_EQ(leafAngle(0, -2), 0.0f);
  // Right, above, left, below of the reference point (10, 10), in file order;
  // the ranks follow the angles 270, 180, 90, 0.
  const std::vector<V> vertices = {{12, 10, 0, 1, 1, 1},
                                   {10, 12, 0, 2, 2, 2},
                                   {8, 10, 0, 3, 3, 3},
                                   {10, 8, 0, 4, 4, 4}};
  ASSERT_EQ(autoColour(plyBytes(header(4), vertices), 10, 10, 0), 0);
  // The colours are read back in file order. The vertex at angle 0 (below) gets palette entry 0,
  // so palette entries are given out by rising angle.
  const auto got = colours(result(), headerSize(header(4)), 4);
  const std::vector<Rgb> rank = {kAutoLeafPalette[3], kAutoLeafPalette[2], kAutoLeafPalette[1],
                                 kAutoLeafPalette[0]};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ((Rgb{got[3 * i], got[3 * i + 1], got[3 * i + 2]}), rank[i]) << i;
}

TEST_F(Ply, EqualAnglesKeepTheOrderTheirColoursWereFound) {
  // All three vertices lie on the positive x axis, so every angle is 270. The palette then goes to
  // 7, 6 and 8 in the order those colours first appear in the file.
  const std::vector<V> vertices = {{5, 0, 0, 7, 7, 7}, {9, 0, 0, 6, 6, 6}, {1, 0, 0, 8, 8, 8}};
  ASSERT_EQ(autoColour(plyBytes(header(3), vertices)), 0);
  const auto got = colours(result(), headerSize(header(3)), 3);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ((Rgb{got[3 * i], got[3 * i + 1], got[3 * i + 2]}), kAutoLeafPalette[i]) << i;
}

TEST_F(Ply, LeavesPastThePaletteKeepTheirColours) {
  std::vector<V> vertices;
  // Each of the 21 vertices is its own leaf with a red of 100 + k. With 0.29 radians between them,
  // the angles run up to about 5.8 radians.
  for (int k = 0; k < 21; ++k) {
    const float a = static_cast<float>(k) * 0.29f;  // angles spread round the circle
    vertices.push_back({std::cos(a), std::sin(a), 0, static_cast<uint8_t>(100 + k), 1, 1});
  }
  ASSERT_EQ(autoColour(plyBytes(header(21), vertices)), 0);
  const auto got = colours(result(), headerSize(header(21)), 21);
  int kept = 0;
  // A red of 100 + i together with a green of 1 means the vertex kept its own colour. The test
  // expects exactly two leaves the palette does not reach.
  for (size_t i = 0; i < 21; ++i) kept += got[3 * i] == 100 + i && got[3 * i + 1] == 1;
  EXPECT_EQ(kept, 2);
}

TEST_F(Ply, AnEmptyCloudIsRewrittenWithZeroPercent) {
  // No vertices, but face data follow the header. The status is still 0, the bytes are unchanged
  // and the log reports 0%.
  const auto file = plyBytes(header(0, kFaces), {}, kFaceBytes);
  LogCapture log;
  ASSERT_EQ(autoColour(file), 0);
  EXPECT_EQ(result(), file);
  EXPECT_TRUE(log.contains("Changed color of 0 (0.000000%) vertices."));
}

TEST_F(Ply, PropertyOrderComesFromTheHeader) {
  // Colours first, then positions: the layout follows the header.
  const std::vector<std::string> h = {"ply", "format binary_little_endian 1.0", "element vertex 1",
                                      "property uchar red", "property uchar green",
                                      "property uchar blue", "property float x", "property float y",
                                      "property float z", "end_header"};
  std::vector<uint8_t> file = plyBytes(h, {});
  const uint8_t rec[15] = {5, 6, 7, 0, 0, 128, 63, 0, 0, 0, 64, 0, 0, 64, 64};  // 5 6 7, (1, 2, 3)
  file.insert(file.end(), rec, rec + 15);
  writeBytes(folder / "cloud.ply", file);
  const uint8_t oldC[3] = {5, 6, 7}, newC[3] = {50, 60, 70};
  ASSERT_EQ(ply_change_colors(folder.str().c_str(), "cloud.ply", oldC, 1, newC, 1), 0);
  std::vector<uint8_t> expected = file;
  const size_t hb = headerSize(h);
  // The colours come first in this header, so they sit at the record's first three bytes rather
  // than at offset 12.
  expected[hb] = 50;
  expected[hb + 1] = 60;
  expected[hb + 2] = 70;
  EXPECT_EQ(result(), expected);
}

TEST_F(Ply, PaletteExchange) {
  // Each vertex has its own colour, and the positions play no part in the exchange.
  const std::vector<V> vertices = {{0, 0, 0, 1, 1, 1}, {0, 0, 0, 2, 2, 2}, {0, 0, 0, 3, 3, 3}};
  const auto file = plyBytes(header(3, kFaces), vertices, kFaceBytes);
  const size_t hb = headerSize(header(3, kFaces));
  struct Case {
    const char* what;
    std::vector<uint8_t> from, to;
    uint8_t status;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"one colour", {1, 1, 1}, {9, 9, 9}, 0, {9, 9, 9, 2, 2, 2, 3, 3, 3}},
      {"no colours", {}, {}, 0, {1, 1, 1, 2, 2, 2, 3, 3, 3}},
      // A vertex whose new colour is a later old colour changes again.
      {"chained", {1, 1, 1, 2, 2, 2}, {2, 2, 2, 5, 5, 5}, 0, {5, 5, 5, 5, 5, 5, 3, 3, 3}},
      {"new palette shorter", {1, 1, 1, 2, 2, 2}, {9, 9, 9}, 248, {1, 1, 1, 2, 2, 2, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    writeBytes(folder / "cloud.ply", file);
    // The palettes are passed as byte arrays with their colour counts, size / 3.
    EXPECT_EQ(ply_change_colors(folder.str().c_str(), "cloud.ply", c.from.data(),
                                static_cast<uint8_t>(c.from.size() / 3), c.to.data(),
                                static_cast<uint8_t>(c.to.size() / 3)),
              c.status)
        << c.what;
    const auto got = result();
    EXPECT_EQ(colours(got, hb, 3), c.expected) << c.what;
    EXPECT_TRUE(std::equal(kFaceBytes.begin(), kFaceBytes.end(), got.end() - 13)) << c.what;
  }
  // Null palettes give 252.
  EXPECT_EQ(ply_change_colors(folder.str().c_str(), "cloud.ply", nullptr, 1, nullptr, 1), 252);
}

TEST_F(Ply, AFailedRewriteIsReportedAndKeepsTheOriginal) {
  // The 200 vertices make 3000 bytes of data, more than the 1000-byte size limit. The rewrite
  // therefore fails even for a user whom the read-only folder does not stop.
  std::vector<V> vertices(200, V{1, 2, 3, 4, 5, 6});
  const auto file = plyBytes(header(200), vertices);
  writeBytes(folder / "cloud.ply", file);
  const float ref[3] = {0, 0, 0};
  const uint8_t oldC[3] = {4, 5, 6}, newC[3] = {7, 8, 9};
  {
    WritesFail fail(folder.str(), 1000);
    // Both calls report the failed write as 1, and the original file has to survive both.
    EXPECT_EQ(ply_change_colors_auto(folder.str().c_str(), "cloud.ply", ref), 1);
    EXPECT_EQ(ply_change_colors(folder.str().c_str(), "cloud.ply", oldC, 1, newC, 1), 1);
  }
  EXPECT_EQ(result(), file);
  size_t entries = 0;
  // Only cloud.ply may remain in the folder.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.str())) ++entries;
  EXPECT_EQ(entries, 1u) << "a temporary file was left behind";
}

TEST(ColourNames, TheTableNamesItsOwnShades) {
  // The table has 378 entries, and its first entry names 176 23 31. Near-black and near-white
  // greys both map to "gray".
  EXPECT_EQ(colourNameTable().size(), 378u);
  EXPECT_STREQ(colourNameTable()[0].name, "indian");
  EXPECT_STREQ(colourName(176, 23, 31), "indian");
  EXPECT_STREQ(colourName(205, 140, 149), "lightpink");
  EXPECT_STREQ(colourName(238, 0, 0), "red");
  EXPECT_STREQ(colourName(3, 3, 3), "gray");
  EXPECT_STREQ(colourName(252, 252, 252), "gray");
}

}  // namespace
}  // namespace veravo::test
