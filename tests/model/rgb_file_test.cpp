// The RGB companion file of the record files.
#include "model/rgb_file.h"

#include <gtest/gtest.h>

#include "model/filer.h"
#include "model/frame_block.h"
#include "model/record_file_head.h"
#include "model/zlib_stream.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

// Builds one frame of kRgbFramePixels values in which each run of 1280 consecutive pixels shares a
// value: pixels 0 to 1279 hold start, the next 1280 hold start + 1, and so on. The cast wraps any
// value above 65535. With starts 10, 20 and 30 the three channels differ, so a mix-up of red,
// green and blue on reading fails the equality checks.
std::vector<uint16_t> ramp(uint16_t start) {
  std::vector<uint16_t> f(kRgbFramePixels);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint16_t>(start + i / 1280);
  return f;
}

TEST(RgbFile, LiesBesideTheRecordFile) {
  EXPECT_EQ(rgbCompanionPath("/data/run 1/leaf.xzvk"), "/data/run 1/leaf.rgb");
  EXPECT_EQ(rgbCompanionPath("leaf.vuv"), "leaf.rgb");
}

TEST(RgbFile, SavedFileReadsBack) {
  test::TempDir dir;
  const auto r = ramp(10), g = ramp(20), b = ramp(30);
  saveRgbFile(dir / "leaf.rgb", {1, 2, 3}, r.data(), g.data(), b.data());
  // The directory holds exactly one entry after the save, so saving leaves no second file beside
  // the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // The 3 is the number of flags the caller expects to get back.
  const auto d = loadRgbFile(dir / "leaf.rgb", 3);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->complete);
  EXPECT_EQ(d->flags, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(d->red, r);
  EXPECT_EQ(d->green, g);
  EXPECT_EQ(d->blue, b);
  // A file that does not exist gives an empty result, not an exception.
  EXPECT_FALSE(loadRgbFile(dir / "none.rgb", 3));
}

// An RGB file written value by value, as older versions did.
void writeByHand(const std::filesystem::path& p, const char* signature, const char* version,
                 std::vector<int32_t> flags, size_t frameBytes) {
  // Writes the signature, the version, each flag as an integer and then frameBytes raw bytes of
  // 0x01. Each 16-bit pixel therefore reads back as 0x0101.
  writeCompressedFile(p, [&](ByteSink& out) {
    FilerWriter w(out);
    w.writeString(signature);
    w.writeString(version);
    for (int32_t f : flags) w.writeInteger(f);
    const std::string frames(frameBytes, '\x01');
    out.write(frames.data(), frames.size());
  });
}

TEST(RgbFile, OldVersionsCarryNoFlagsAndCutFramesAreIncomplete) {
  test::TempDir dir;
  // Version 2.10 has no flags but three whole frame blocks. The loader reports the file complete
  // and gives each of the 2 expected flags the value 3.
  writeByHand(dir / "old.rgb", "Vovozuzi", "2.10", {}, 3 * kRgbFrameBlockBytes);
  auto d = loadRgbFile(dir / "old.rgb", 2);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->complete);
  EXPECT_EQ(d->flags, (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(d->blue.back(), 0x0101);

  // One whole block plus 10 stray bytes marks the file incomplete. The flags written for this
  // version still come back, and the whole first block is still read.
  writeByHand(dir / "cut.rgb", "Vovozuzi", "2.56va", {0, 1}, kRgbFrameBlockBytes + 10);
  d = loadRgbFile(dir / "cut.rgb", 2);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->complete);
  EXPECT_EQ(d->flags, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(d->red.back(), 0x0101);

  // The signature differs in one letter, and the load throws EwrongFileTyp.
  writeByHand(dir / "wrong.rgb", "Vovozazi", "2.56va", {}, 0);
  EXPECT_THROW(loadRgbFile(dir / "wrong.rgb", 2), EwrongFileTyp);
}

}  // namespace
}  // namespace zovo
