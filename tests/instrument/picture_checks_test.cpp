// The checks of picture files before the image library reads them: a table
// of damaged BMP and TIFF files, each refused with the position of what
// fails, beside the sound forms that pass; and the readers that use them.
#include "instrument/picture_checks.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "instrument/camera_pictures.h"
#include "instrument/tiff_files.h"
#include "model/frames.h"
#include "platform/dib.h"
#include "support/picture_fixtures.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

using namespace test::pictures;

// ---- The checks.

TEST(PictureChecks, SoundBmpFilesPass) {
  // Each case is a whole file built by the picture fixtures; the check runs against a frame of
  // 1280 x 960, so the full-size 8-bit case sits exactly at the limit.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"8 bits", grey8(5, 3)},
      {"8 bits, the frame's full size", grey8(1280, 960)},
      {"top-down", [] {
         // A negative height marks a BMP whose rows are stored from the top down; set32 writes the
         // two's-complement form of -3 into the height field.
         std::string b = grey8(5, 3);
         set32(b, kBmpHeightAt, uint32_t(-3));
         return b;
       }()},
      {"1 bit", bmp(9, 2, 1, 0, std::string(8, '\0'))},
      {"24 bits", bmp(3, 2, 24, 0, std::string(24, '\0'))},
      {"RLE8: a run, a row end, three single pixels, the end",
       rle8(4, 2, std::string("\x04\x07\x00\x00\x00\x03\x01\x02\x03\x00\x00\x01", 12))},
      {"RLE8: a move to the last row", rle8(4, 2, std::string("\x00\x02\x01\x01\x02\x05\x00\x01", 8))},
  };
  // An empty string from bmpFault means the file passes; any other text is the reason it is
  // refused.
  for (const auto& c : cases) EXPECT_EQ(bmpFault(c.bytes, 1280, 960), "") << c.name;
}

TEST(PictureChecks, DamagedBmpFilesAreRefusedWithWhatFailsAndWhere) {
  // The file is taken by value, so every case edits its own copy and good stays intact for the
  // cases after it.
  const auto edit = [](std::string b, const std::function<void(std::string&)>& f) {
    f(b);
    return b;
  };
  // At 640 x 480 the untouched file lies within the 1280 x 960 frame, so only each case's edit
  // makes it fail.
  const std::string good = grey8(640, 480);
  // The offsets in the reasons follow the BMP layout: a 14-byte file header, a 40-byte info header
  // and, for 8 bits, 256 palette entries of 4 bytes, so the pixels start at byte 1078; a file cut
  // after 14 + 40 + 100 bytes leaves the palette short.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;  // a part of the reason
  } cases[] = {
      {"empty", "", "too short for a BMP header (0 bytes)"},
      {"a TIFF named .bmp", tiff(grey16Tags(4, 3), 24), "does not begin with \"BM\""},
      {"the width at byte 18 reads 10224256",
       edit(good, [](std::string& b) { set32(b, kBmpWidthAt, 10224256); }),
       "its size at byte 18 reads 10224256 x 480 pixels, more than the frame's 1280 x 960"},
      {"no rows", edit(good, [](std::string& b) { set32(b, kBmpHeightAt, 0); }), "640 x 0 pixels: no picture"},
      {"the most negative height", edit(good, [](std::string& b) { set32(b, kBmpHeightAt, 0x80000000u); }),
       "640 x 2147483648 pixels, more than"},
      {"an OS/2 2.x header", edit(good, [](std::string& b) { set32(b, 14, 64); }),
       "header size at byte 14 reads 64"},
      {"a header past the end", std::string("BM", 2) + std::string(12, '\0') + std::string("\x7c\0\0\0", 4),
       "124-byte header runs past the end"},
      {"two planes", edit(good, [](std::string& b) { set16(b, 26, 2); }), "plane count at byte 26 reads 2"},
      {"7 bits", edit(good, [](std::string& b) { set16(b, kBmpBitsAt, 7); }), "bits per pixel at byte 28 read 7"},
      {"a JPEG inside", edit(good, [](std::string& b) { set32(b, kBmpCompressionAt, 4); }),
       "compression at byte 30 reads 4 for 8 bits"},
      {"RLE4 on 8 bits", edit(good, [](std::string& b) { set32(b, kBmpCompressionAt, 2); }),
       "compression at byte 30 reads 2"},
      {"RLE top-down", edit(rle8(4, 2, std::string("\0\1", 2)), [](std::string& b) { set32(b, kBmpHeightAt, uint32_t(-2)); }),
       "top-down"},
      {"300 colours on 8 bits", edit(good, [](std::string& b) { set32(b, kBmpColoursAt, 300); }),
       "palette size at byte 46 reads 300"},
      {"a palette past the end", grey8(5, 3).substr(0, 14 + 40 + 100), "palette runs past the end"},
      {"the pixel data beyond the end", edit(good, [](std::string& b) { set32(b, 10, 0x7FFFFFFF); }),
       "pixel data offset at byte 10 reads 2147483647"},
      {"the last row cut off", good.substr(0, good.size() - 1),
       "480 rows of 640 bytes from byte 1078 run past the end of the file"},
      {"RLE: a run past its row", rle8(4, 2, std::string("\x05\x07\x00\x01", 4)),
       "RLE run at byte 1078 reaches beyond the picture's 4 x 2"},
      {"RLE: a run below the last row", rle8(4, 1, std::string("\x00\x00\x02\x07\x00\x01", 6)),
       "RLE run at byte 1080 reaches beyond"},
      {"RLE: single pixels past the end of the file", rle8(4, 2, std::string("\x00\x04\x01\x02", 4)),
       "RLE run at byte 1078 runs past the end of the file"},
      {"RLE: a move out of the picture", rle8(4, 2, std::string("\x00\x02\x09\x00\x00\x01", 6)),
       "RLE move at byte 1078 leaves the picture"},
      {"RLE: no end mark", rle8(4, 2, std::string("\x04\x07", 2)), "RLE data from byte 1080 run past the end"},
  };
  for (const auto& c : cases) {
    // Only a part of the reason is matched, so the message may carry more text around it; an empty
    // answer, meaning the file passed, never contains a non-empty reason and so fails the case.
    const std::string why = bmpFault(c.bytes, 1280, 960);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}

// The cases set standard TIFF tags: 278 rows per strip, 273 strip offsets, 279 strip sizes, 258
// bits per sample, 259 compression, 262 colour model, 339 sample format, and 322 to 325 the tile
// size, offsets and sizes; 4 x 3 pixels of 16 bits take 24 bytes of data.
TEST(PictureChecks, SoundTiffFilesPassAndTellTheirLayout) {
  const struct {
    const char* name;
    std::string bytes;
    // The expected layout in the order width, height, bits per sample, sample format; a single 16
    // x 16 tile of 2-byte samples takes 512 bytes although the image is only 4 x 3.
    TiffLayout layout;
  } cases[] = {
      {"16 bits, one strip", tiff(grey16Tags(4, 3), 24), {4, 3, 16, 1}},
      {"big-endian", tiff(grey16Tags(4, 3), 24, true), {4, 3, 16, 1}},
      {"three strips", tiff(with(with(with(grey16Tags(4, 3), {278, 3, {1}}), {273, 4, {8, 16, 24}}), {279, 4, {8, 8, 8}}), 24),
       {4, 3, 16, 1}},
      {"8 bits, LZW, min-is-white",
       tiff(with(with(with(with(grey16Tags(4, 3), {258, 3, {8}}), {259, 3, {5}}), {262, 3, {0}}), {279, 4, {5}}), 5),
       {4, 3, 8, 1}},
      {"signed", tiff(with(grey16Tags(4, 3), {339, 3, {2}}), 24), {4, 3, 16, 2}},
      {"one 16 x 16 tile",
       tiff(with(with(with(with(grey16Tags(4, 3), {322, 3, {16}}), {323, 3, {16}}), {324, 4, {8}}), {325, 4, {512}}),
            512),
       {4, 3, 16, 1}},
  };
  for (const auto& c : cases) {
    // tiffFault fills the layout through its last argument; every field is compared, so a pass
    // that reports a wrong layout still fails.
    TiffLayout layout;
    EXPECT_EQ(tiffFault(c.bytes, 640, 480, &layout), "") << c.name;
    EXPECT_EQ(layout.width, c.layout.width) << c.name;
    EXPECT_EQ(layout.height, c.layout.height) << c.name;
    EXPECT_EQ(layout.bitsPerSample, c.layout.bitsPerSample) << c.name;
    EXPECT_EQ(layout.sampleFormat, c.layout.sampleFormat) << c.name;
  }
}

TEST(PictureChecks, DamagedTiffFilesAreRefusedWithWhatFailsAndWhere) {
  // The tag list of a sound 4 x 3 image of 16 bits; each case sets one tag with with, or drops
  // one, so a single field makes the file fail. With rows per strip 1, the 3 rows ask for 3 strips
  // while the list names one.
  const Tags good = grey16Tags(4, 3);
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"short", "II*", "too short for a TIFF header (3 bytes)"},
      {"a BMP named .tif", grey8(4, 3), "does not begin with a TIFF byte order"},
      {"BigTIFF", [] {
         std::string b = tiff(grey16Tags(4, 3), 24);
         // Byte 2 is the low byte of the version in a little-endian file; 43 is the BigTIFF
         // version, which the check does not take.
         b[2] = 43;
         return b;
       }(),
       "version at byte 2 reads 43"},
      {"the directory beyond the end", [] {
         std::string b = tiff(grey16Tags(4, 3), 24);
         // The 32-bit field at byte 4 holds the offset of the first directory.
         set32(b, 4, 1000);
         return b;
       }(),
       "first directory at byte 1000 lies outside"},
      {"a directory of more entries than the file holds", [] {
         std::string b = tiff(grey16Tags(4, 3), 24);
         // The directory starts at byte 32, so its first 16 bits hold the entry count; 500 entries
         // of 12 bytes each run far past the file.
         set16(b, 32, 500);
         return b;
       }(),
       "first directory at byte 32 of 500 entries runs past the end"},
      {"a tag's values beyond the end", [&] {
         // Two 32-bit offsets take 8 bytes, more than the 4 an entry holds in itself, so they lie
         // elsewhere in the file, and dropping its last 4 bytes is expected to cut into them.
         std::string b = tiff(with(good, {273, 4, {8, 8}}), 24);
         b.resize(b.size() - 4);
         return b;
       }(),
       "values of its tag 273"},
      {"wider than the frame", tiff(with(good, {256, 4, {100000}}), 24),
       "its size at byte 34 reads 100000 x 3 pixels, more than the frame's 640 x 480"},
      {"no height", tiff(with(good, {257, 3, {0}}), 24), "4 x 0 pixels: no picture"},
      {"RGB", tiff(with(with(good, {277, 3, {3}}), {262, 3, {2}}), 24), "3 samples per pixel, no grey image"},
      {"a palette image", tiff(with(with(good, {258, 3, {8}}), {262, 3, {3}}), 24), "colour model reads 3"},
      {"12 bits", tiff(with(good, {258, 3, {12}}), 24), "12 bits per sample"},
      {"old-style JPEG", tiff(with(good, {259, 3, {6}}), 24), "compression reads 6"},
      {"a width that is no number", tiff(with(good, {256, 2, {0x34}}), 24), "tag 256 at byte 34 holds no number"},
      {"the strip beyond the end", tiff(with(good, {273, 4, {240}}), 24),
       "strip 1 of 24 bytes at byte 240 lies outside the file"},
      {"a strip too short for its pixels", tiff(with(good, {279, 4, {23}}), 24),
       "uncompressed strip 1 at byte 8 holds 23 bytes, fewer than its pixels take"},
      {"fewer strips than rows per strip ask for", tiff(with(good, {278, 3, {1}}), 24), "where its size asks for 3"},
      {"no strip sizes", [&] {
         Tags t = good;
         // Drops the last tag of the list; the expected reason reports missing strip offsets or
         // sizes.
         t.pop_back();
         return tiff(t, 24);
       }(),
       "no strip offsets or sizes"},
      {"a tile larger than the image",
       tiff(with(with(with(with(good, {322, 4, {1u << 20}}), {323, 3, {16}}), {324, 4, {8}}), {325, 4, {512}}), 512),
       "tiles of 1048576 x 16 pixels do not fit"},
  };
  for (const auto& c : cases) {
    // These checks use a 640 x 480 frame, so a width of 100000 is over it.
    const std::string why = tiffFault(c.bytes, 640, 480);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}


// ---- The readers: the camera object's pictures and the TIFF readers.

void write(const std::filesystem::path& p, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before any
  // reader opens the file; binary mode keeps the bytes as given.
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(GreyPictures, SoundBmpPicturesAreReadTopRowFirst) {
  test::TempDir dir;
  std::string topDown = grey8(5, 3);
  set32(topDown, kBmpHeightAt, uint32_t(-3));  // the same rows, now read from the top
  const struct {
    const char* name;
    std::string bytes;
    std::function<int(int x, int y)> value;
    int width, height;
  } cases[] = {
      {"bottom-up", grey8(5, 3), [](int x, int y) { return x + 10 * y; }, 5, 3},
      {"top-down", topDown, [](int x, int y) { return x + 10 * (2 - y); }, 5, 3},
      {"RLE8", rle8(4, 2, std::string("\x04\x07\x00\x00\x00\x03\x01\x02\x03\x00\x00\x01", 12)),
       [](int x, int y) { return y == 1 ? 7 : x < 3 ? x + 1 : 0; }, 4, 2},
  };
  for (const auto& c : cases) {
    write(dir / "Ft.bmp", c.bytes);
    Dib8 picture;
    // Starts non-empty so the test sees the reader clear it on success.
    std::string refusal = "x";
    // ASSERT ends the whole test on a refusal, since a picture that was not read has no pixels to
    // compare.
    ASSERT_TRUE(loadGreyPicture(dir / "Ft.bmp", picture, &refusal)) << c.name << ": " << refusal;
    EXPECT_EQ(refusal, "") << c.name;
    ASSERT_EQ(picture.width(), c.width) << c.name;
    ASSERT_EQ(picture.height(), c.height) << c.name;
    // Pixels come back top row first: the top-down case stores the same rows, so its values are
    // the bottom-up ones mirrored from y to 2 - y; in the RLE8 file the first stored row, a run of
    // four 7s, becomes y = 1, and the second holds 1, 2, 3 with its last pixel left at 0.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) EXPECT_EQ(picture.pixel(x, y), c.value(x, y)) << c.name << " " << x << "," << y;
  }
}

// What an image program writes passes: FreeImage's BMP files of every
// depth, the 16-bit one with its bit fields. (Its run-length encoded files
// it does not read back itself: they end the last row before their end mark.)
TEST(GreyPictures, BmpFilesOfEveryDepthAsFreeImageWritesThemAreRead) {
  test::TempDir dir;
  initFreeImage();
  const struct {
    int bits, flags;
    bool fields565;
  } cases[] = {{1, BMP_DEFAULT, false}, {4, BMP_DEFAULT, false},  {8, BMP_DEFAULT, false},
               {16, BMP_DEFAULT, true}, {24, BMP_DEFAULT, false}, {32, BMP_DEFAULT, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, flags " + std::to_string(c.flags));
    // The 16-bit case is made with the 5-6-5 red, green and blue masks, so the file carries bit
    // fields instead of a palette.
    FIBITMAP* b = c.fields565 ? FreeImage_Allocate(13, 7, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK)
                              : FreeImage_Allocate(13, 7, c.bits);
    ASSERT_NE(b, nullptr);
    if (c.bits <= 8) {
      RGBQUAD* palette = FreeImage_GetPalette(b);
      // A ramp in the red channel: entry i holds i x 255 / (2^bits - 1), so at 4 bits entry 1 is
      // 17 and entry 15 is 255.
      for (int i = 0; i < 1 << c.bits; ++i) palette[i] = {BYTE(i * 255 / ((1 << c.bits) - 1)), 0, 0, 0};
    }
    for (int y = 0; y < 7; ++y)
      for (unsigned i = 0; i < FreeImage_GetPitch(b); ++i) FreeImage_GetScanLine(b, y)[i] = BYTE(i * 37 + unsigned(y));
    const bool saved = FreeImage_Save(FIF_BMP, b, (dir / "Ft.bmp").c_str(), c.flags);
    // The bitmap is freed before the assertion, which on a failed save would leave the test and
    // never free it.
    FreeImage_Unload(b);
    ASSERT_TRUE(saved);
    Dib8 picture;
    std::string refusal;
    // Only the size is checked here, not the pixel values.
    EXPECT_TRUE(loadGreyPicture(dir / "Ft.bmp", picture, &refusal)) << refusal;
    EXPECT_EQ(picture.width(), 13);
    EXPECT_EQ(picture.height(), 7);
  }
}

TEST(GreyPictures, APictureThatIsNotReadSaysWhyAndLeavesNothing) {
  test::TempDir dir;
  // A folder with a picture's name must be refused as no regular file.
  std::filesystem::create_directory(dir / "folder.bmp");
  write(dir / "tiff.bmp", tiff(grey16Tags(4, 3), 24));
  write(dir / "bmp.png", grey8(5, 3));
  // 1080 bytes keep the headers and palette, which end at byte 1078, and two bytes more, while 3
  // rows of 5 pixels padded to 8 bytes each need 24.
  write(dir / "cut.bmp", grey8(5, 3).substr(0, 1080));
  write(dir / "huge.bmp", "");
  // Extending an empty file to one byte over the largest picture the program reads leaves a file
  // of zeros, refused by its size alone.
  std::filesystem::resize_file(dir / "huge.bmp", maxPictureFileBytes(kMaxPictureWidth, kMaxPictureHeight) + 1);
  const struct {
    const char* name;
    const char* reason;  // a part of it; empty: none (no file)
  } cases[] = {
      {"missing.bmp", ""},
      {"folder.bmp", "it is no regular file"},
      {"tiff.bmp", "does not begin with \"BM\": no BMP picture"},
      {"bmp.png", "its name does not end in \".bmp\""},
      {"cut.bmp", "3 rows of 8 bytes from byte 1078 run past the end"},
      {"huge.bmp", "bytes, more than a picture the program reads takes"},
  };
  for (const auto& c : cases) {
    // Starts with 2 x 2 pixels so the test sees that a failed read empties it.
    Dib8 picture(2, 2);
    std::string refusal;
    EXPECT_FALSE(loadGreyPicture(dir / c.name, picture, &refusal)) << c.name;
    EXPECT_TRUE(picture.empty()) << c.name;
    // A missing file gives no reason at all, so an empty expected reason asks for an empty
    // refusal.
    if (*c.reason)
      EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.name << ": " << refusal;
    else
      EXPECT_EQ(refusal, "") << c.name;
  }
}

// The picture of 640 x 480 pixels whose width field reads 10224256 took
// 4.8 GB and 14 s: refused from its header, where the process may take no
// more than 1 GB.
TEST(GreyPictures, AHugeWidthIsRefusedBeforeAnyPixelIsAllocated) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  // A fresh process that runs this test alone: a fork of the binary would
  // carry the address space of what ran before (the helper threads of the
  // parameter images with their memory) and end in their destructors.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs in the child process; its exit code and what it writes to stderr are what EXPECT_EXIT
  // checks.
  const auto readWithin1GB = [] {
    bool read = true;
    {
      // The inner block ends before std::exit, which does not destroy automatic objects, so the
      // temporary folder and the picture are cleaned up first.
      test::TempDir dir;
      std::string b = grey8(640, 480);
      set32(b, kBmpWidthAt, 10224256);
      write(dir / "Ft.bmp", b);
      rlimit limit{};
      // RLIMIT_AS caps the address space at 1 << 30 bytes; 10224256 x 480 pixels at one byte each
      // would need about 4.9 GB, so the read can end within the cap only if it is refused from the
      // header.
      limit.rlim_cur = limit.rlim_max = rlim_t(1) << 30;
      ::setrlimit(RLIMIT_AS, &limit);
      Dib8 picture;
      std::string refusal;
      read = loadGreyPicture(dir / "Ft.bmp", picture, &refusal);
      std::fprintf(stderr, "%s\n", refusal.c_str());
    }
    // Exit code 0 means the picture was refused and 1 that it was read, so only a refusal passes.
    std::exit(read ? 1 : 0);
  };
  // The pattern must appear in the child's stderr, where the refusal was printed.
  EXPECT_EXIT(readWithin1GB(), ::testing::ExitedWithCode(0), "reads 10224256 x 480 pixels, more than the frame's");
}

// The TIFF readers refuse what the check refuses, naming the file and the
// reason; the correction file's test says no.
TEST(GreyPictures, TheTiffReadersRefuseDamagedFilesWithTheirReason) {
  test::TempDir dir;
  // 614400 = 640 x 480 x 2 bytes, the strip size named in the expected message; the strip's offset
  // of 240 lies outside the written file.
  write(dir / "beyond.tif", tiff(with(grey16Tags(640, 480), {273, 4, {240}}), 24));
  FrameBuffer frame = newFrame();
  (*frame)[0] = 42;
  try {
    loadGreyTiff16(dir / "beyond.tif", *frame);
    // Reached only if no ETiffError was thrown.
    ADD_FAILURE() << "read";
  } catch (const ETiffError& e) {
    // The message begins with the file's name and then gives the check's reason.
    EXPECT_NE(std::string(e.what()).find("beyond.tif: its strip 1 of 614400 bytes at byte 240 lies outside the file"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ((*frame)[0], 42);
  EXPECT_THROW(readGreyTiff16(dir / "beyond.tif"), ETiffError);
  // The test for a 16-bit grey file answers false instead of throwing.
  EXPECT_FALSE(isGrey16Tiff(dir / "beyond.tif", kImageWidth, kImageHeight));
}

}  // namespace
}  // namespace zovo
