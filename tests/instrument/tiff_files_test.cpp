// Grey TIFF files, read back through FreeImage.
#include "instrument/tiff_files.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "instrument/camera_pictures.h"
#include "support/frame_fixtures.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

using test::at;

// Loads a TIFF through FreeImage for the test's lifetime and unloads it on destruction. b stays
// null when loading fails, which the tests assert before reading pixels.
struct Loaded {
  FIBITMAP* b = nullptr;
  explicit Loaded(const std::filesystem::path& p) {
    // The initialisation call is repeated for every load.
    FreeImage_Initialise(FALSE);
    b = FreeImage_Load(FIF_TIFF, p.c_str(), 0);
  }
  ~Loaded() {
    if (b) FreeImage_Unload(b);
  }
  // FreeImage keeps the bottom row first.
  template <typename T>
  T pixel(int x, int y) const {
    return reinterpret_cast<const T*>(FreeImage_GetScanLine(b, 479 - y))[x];
  }
};

// The pixel value is (x·7 + y·13) mod 65536, plus 1000 at the origin, so that (0, 0) holds 1000
// instead of 0. For example, (1, 0) = 7 and (639, 479) = 10700.
FrameBuffer pattern() {
  return test::frameOf([](int x, int y) { return (x * 7 + y * 13) % 65536 + (x == 0 && y == 0 ? 1000 : 0); });
}

// Writes over a file that already exists and checks the 8-bit result: grey palette, 640 × 480,
// each pixel the low byte of the frame value.
TEST(TiffFiles, EightBitFileHoldsTheLowBytes) {
  test::TempDir dir;
  const auto path = dir / "picture.tif";
  { std::ofstream(path) << "old content"; }
  FrameBuffer f = pattern();
  frameToGreyTiff(f.get(), path);
  Loaded img(path);
  ASSERT_NE(img.b, nullptr);
  EXPECT_EQ(FreeImage_GetBPP(img.b), 8u);
  EXPECT_EQ(FreeImage_GetColorType(img.b), FIC_MINISBLACK);
  EXPECT_EQ(FreeImage_GetWidth(img.b), 640u);
  EXPECT_EQ(FreeImage_GetHeight(img.b), 480u);
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {639, 0}, {0, 479}, {320, 240}, {639, 479}})
    EXPECT_EQ(img.pixel<uint8_t>(x, y), uint8_t(at(*f, x, y))) << x << "," << y;
  // With one byte per pixel, an uncompressed file needs at least 640 × 480 = 307200 bytes.
  EXPECT_GE(std::filesystem::file_size(path), kImagePixels);  // uncompressed

  // A null frame is written as an image; reading it back gives black at the origin.
  frameToGreyTiff(nullptr, path);
  Loaded black(path);
  ASSERT_NE(black.b, nullptr);
  EXPECT_EQ(black.pixel<uint8_t>(0, 0), 0);
}

TEST(TiffFiles, SixteenBitFileRoundTrips) {
  test::TempDir dir;
  const auto path = dir / "korr.tif";
  FrameBuffer f = pattern();
  // 65535 checks that the top of the 16-bit range survives the round trip.
  at(*f, 5, 5) = 65535;
  saveFrameAsTiff16(f.get(), path);
  Loaded img(path);
  ASSERT_NE(img.b, nullptr);
  EXPECT_EQ(FreeImage_GetImageType(img.b), FIT_UINT16);
  for (auto [x, y] : {std::pair{0, 0}, {5, 5}, {639, 0}, {0, 479}, {639, 479}})
    EXPECT_EQ(img.pixel<uint16_t>(x, y), at(*f, x, y)) << x << "," << y;

  FrameBuffer back = newFrame();
  loadGreyTiff16(path, *back);
  // Only the first kImagePixels values are compared, so any room past the image in the buffer does
  // not count.
  EXPECT_TRUE(std::equal(back->begin(), back->begin() + kImagePixels, f->begin()));

  // A null frame saves as an image that loads back as an empty frame.
  saveFrameAsTiff16(nullptr, path);
  loadGreyTiff16(path, *back);
  EXPECT_TRUE(isEmptyFrame(back.get()));

  // The 8-bit picture reads back as its grey values.
  frameToGreyTiff(f.get(), dir / "eight.tif");
  // The 16-bit reader also accepts the 8-bit file; (639, 479) reads back as 204, the low byte that
  // was written.
  loadGreyTiff16(dir / "eight.tif", *back);
  EXPECT_EQ(at(*back, 639, 479), uint8_t(at(*f, 639, 479)));
}

TEST(TiffFiles, ReadingPrintsNothing) {
  test::TempDir dir;
  saveFrameAsTiff16(pattern().get(), dir / "korr.tif");
  FrameBuffer back = newFrame();
  // Everything both calls write to stderr is captured; the expected capture is empty.
  testing::internal::CaptureStderr();
  loadGreyTiff16(dir / "korr.tif", *back);
  EXPECT_TRUE(isGrey16Tiff(dir / "korr.tif", kImageWidth, kImageHeight));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TiffFiles, ReaderRefusesWhatIsNotAWorkingImage) {
  test::TempDir dir;
  { std::ofstream(dir / "junk.tif") << "II*\0 not really"; }
  FreeImage_Initialise(FALSE);
  // A genuine 16-bit TIFF, but only 10 × 10, so its size is wrong for a frame.
  FIBITMAP* small = FreeImage_AllocateT(FIT_UINT16, 10, 10, 16);
  ASSERT_TRUE(FreeImage_Save(FIF_TIFF, small, (dir / "small.tif").c_str(), TIFF_NONE));
  FreeImage_Unload(small);

  FrameBuffer f = test::uniformFrame(42);
  for (const char* name : {"missing.tif", "junk.tif", "small.tif"}) {
    EXPECT_THROW(loadGreyTiff16(dir / name, *f), ETiffError) << name;
    // A refused load must throw and must also leave the target frame untouched (still 42
    // everywhere it is read).
    EXPECT_EQ((*f)[0], 42) << name;
  }
  // Saving into a folder that does not exist must throw.
  EXPECT_THROW(saveFrameAsTiff16(f.get(), dir / "no" / "such" / "folder.tif"), std::exception);
}

// A file of a few bytes whose header claims an image of 100,000 x 100,000
// pixels is refused for its size before its pixels are allocated (20 GB):
// run where the process may take no more than 1 GB.
TEST(TiffFiles, AHugeSizeInASmallFileIsRefusedBeforeItsPixelsAreAllocated) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Skipped under ASan or TSan, because the 1 GB address-space limit would break their own
  // reservations.
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  // A fresh process that runs this test alone: a fork of the binary would
  // carry the address space of what ran before (the helper threads of the
  // parameter images with their memory) and end in their destructors.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A little-endian TIFF header whose first directory starts at offset 8, directly after it.
  std::string tiff("II*\0\x08\0\0\0", 8);
  // Helpers that append 16- and 32-bit values low byte first, to match the little-endian header.
  const auto put16 = [&tiff](uint16_t v) { tiff += char(v & 0xFF), tiff += char(v >> 8); };
  const auto put32 = [&put16](uint32_t v) { put16(uint16_t(v & 0xFFFF)), put16(uint16_t(v >> 16)); };
  // Eight directory entries, each written as 12 bytes: tag, type, count 1, value.
  const std::pair<uint16_t, uint32_t> entries[] = {{256, 100000}, {257, 100000}, {258, 16}, {259, 1},
                                                   {262, 1},      {273, 200},    {278, 100000}, {279, 2}};
  put16(uint16_t(std::size(entries)));
  for (const auto& [tag, value] : entries) {
    put16(tag);
    put16(tag == 258 || tag == 259 || tag == 262 ? 3 : 4);  // SHORT or LONG
    put32(1);
    put32(value);
  }
  // A zero next-directory offset ends the chain. 8 + 2 + 8 × 12 + 4 = 110 bytes so far.
  put32(0);
  // Zero padding up to 202 bytes, so the strip the entries place at offset 200, two bytes long,
  // lies inside the file.
  tiff.resize(202, '\0');
  // Runs in the child process only: the address-space limit and exit() affect that process, never
  // the test runner.
  const auto readWithin1GB = [&tiff] {
    bool refused = false;
    {
      test::TempDir dir;
      { std::ofstream(dir / "huge.tif", std::ios::binary) << tiff; }
      rlimit limit{};
      // 1 << 30 bytes = 1 GiB, both as the soft and the hard limit.
      limit.rlim_cur = limit.rlim_max = rlim_t(1) << 30;
      ::setrlimit(RLIMIT_AS, &limit);
      try {
        readGreyTiff16(dir / "huge.tif");
      } catch (const ETiffError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        refused = true;
      }
    }
    // Exit code 0 only when ETiffError was caught. A successful read, or any other failure, gives
    // a different exit status.
    std::exit(refused ? 0 : 1);
  };
  // The child must exit with 0, and its stderr must contain the refusal message naming the file.
  EXPECT_EXIT(readWithin1GB(), ::testing::ExitedWithCode(0), "Not a grey TIFF image: .*huge.tif");
}

}  // namespace
}  // namespace zovo
