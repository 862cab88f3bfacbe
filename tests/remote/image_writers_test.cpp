// The image writers' files read back by readers of their own: libtiff for
// the TIFF, Qt's image reader for JPEG and PNG.
#include "remote/image_writers.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QImage>
#include <algorithm>
#include <memory>

#include "instrument/tiff_files.h"
#include "support/temp_dir.h"

namespace zovo::test {
namespace {

// Deleter for std::unique_ptr, so the TIFF opened for reading is closed on every way out of the
// test, a failed ASSERT included.
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

/// A 10-bit test frame: a ramp over x, and full scale in the last row.
FrameBuffer tenBitFrame() {
  // Pixels are stored row by row at index y * width + x; the ramp values reach 639, well beyond 8
  // bits, so the writer has to scale them.
  FrameBuffer f = newFrame();
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) (*f)[size_t(y) * kImageWidth + size_t(x)] = uint16_t(y == 479 ? 1023 : x);
  return f;
}

TEST(ImageWriters, SaveTiffWritesBaselineEightBitGreyScaledFromTenBits) {
  TempDir dir;
  const FrameBuffer f = tenBitFrame();
  // Shift 2 divides by 4: column 300 gives 75, column 639 gives 159, and 1023 in the last row
  // gives 255.
  saveTiff(f.get(), (dir / "leaf").string(), 2);
  std::unique_ptr<TIFF, TiffCloser> t(TIFFOpen((dir / "leaf.tif").c_str(), "r"));
  ASSERT_TRUE(t);
  uint32_t w = 0, h = 0;
  uint16_t bps = 0, spp = 0, compression = 0, photometric = 0;
  TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h);
  // TIFFGetFieldDefaulted yields the TIFF default when the writer left a tag out, so a file
  // without these tags passes if the defaults match.
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
  EXPECT_EQ(bps, 8);
  EXPECT_EQ(spp, 1);
  EXPECT_EQ(compression, COMPRESSION_NONE);
  // A grey image may be stored as min-is-black or through a palette; either one passes.
  EXPECT_TRUE(photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_PALETTE) << photometric;
  std::vector<uint8_t> row(TIFFScanlineSize(t.get()));
  ASSERT_EQ(TIFFReadScanline(t.get(), row.data(), 0), 1);
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(row[300], 75);  // 300 >> 2, not its low byte 44
  EXPECT_EQ(row[639], 159);
  ASSERT_EQ(TIFFReadScanline(t.get(), row.data(), 479), 1);
  EXPECT_EQ(row[10], 255);
  // The frame must be written as a single image, not as several pages.
  EXPECT_EQ(TIFFNumberOfDirectories(t.get()), 1);
}

TEST(ImageWriters, SaveTiffKeepsDisplayScaledFramesAndBlacksOutNone) {
  TempDir dir;
  FrameBuffer f = newFrame();
  (*f)[5] = 200;
  (*f)[6] = 999;  // beyond 8 bits at shift 0: the brightest grey
  saveTiff(f.get(), (dir / "scaled").string(), 0);
  // With no frame, a file is still written, and it reads back as all zeros.
  saveTiff(nullptr, (dir / "none").string(), 2);
  Bildfeld back{};
  loadGreyTiff16(dir / "scaled.tif", back);
  EXPECT_EQ(back[5], 200);
  // At shift 0, 999 does not fit in 8 bits and reads back as 255, so the value is clamped rather
  // than wrapped to its low byte.
  EXPECT_EQ(back[6], 255);
  loadGreyTiff16(dir / "none.tif", back);
  EXPECT_EQ(std::count(back.begin(), back.begin() + kImagePixels, 0), std::ptrdiff_t(kImagePixels));
}

TEST(ImageWriters, AMissingFolderIsAnErrorAndLeavesNoFile) {
  TempDir dir;
  // The writers do not create the missing folder "no"; the check at the end confirms that neither
  // call made it.
  EXPECT_ANY_THROW(saveTiff(nullptr, (dir / "no" / "x").string(), 2));
  FrameBox box;
  EXPECT_ANY_THROW(saveJPEG(box, (dir / "no" / "x").string()));
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

TEST(ImageWriters, JpegAndPngHoldTheShownPicture) {
  TempDir dir;
  FrameBox box;
  const FrameBuffer f = tenBitFrame();
  // The JPEG and the PNG take the picture as drawn into the FrameBox, not the raw buffer.
  box.drawFrame(f.get());
  saveJPEG(box, (dir / "shown").string());
  savePNG(box, (dir / "shown").string());
  const QImage png(QString::fromStdString((dir / "shown.png").string()));
  const QImage jpg(QString::fromStdString((dir / "shown.jpg").string()));
  ASSERT_FALSE(png.isNull());
  ASSERT_FALSE(jpg.isNull());
  EXPECT_EQ(png.size(), QSize(640, 480));
  EXPECT_EQ(jpg.size(), QSize(640, 480));
  // The grey palette shows value >> 2.
  EXPECT_EQ(qGray(png.pixel(300, 10)), 75);
  // The last row's 1023 shows as 255.
  EXPECT_EQ(qGray(png.pixel(20, 479)), 255);
  EXPECT_NEAR(qGray(jpg.pixel(300, 10)), 75, 3);  // quality 100: close to the original
  // Column 600 of the ramp is 600 >> 2 = 150; the tolerance of 3 grey levels allows for JPEG loss.
  EXPECT_NEAR(qGray(jpg.pixel(600, 200)), 150, 3);
}

}  // namespace
}  // namespace zovo::test
