// Fuzz target: a grey TIFF file as the program reads correction frames and
// image files (the correction file's check, the working image's reader and
// the reader of any size).
// Input: the file's bytes, handed over as a file, which is how the readers
// take them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz_support.h"
#include "instrument/camera_pictures.h"
#include "instrument/tiff_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = zovo::fuzz::inputFolder() / "input.tif";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;
  static zovo::FrameBuffer frame = zovo::newFrame();
  zovo::isGrey16Tiff(file, zovo::kImageWidth, zovo::kImageHeight);
  try {
    zovo::loadGreyTiff16(file, *frame);
  } catch (const zovo::ETiffError&) {
  }
  try {
    const zovo::GreyImage16 image = zovo::readGreyTiff16(file);
    if (image.pixels.size() != size_t(image.width) * size_t(image.height)) std::abort();
  } catch (const zovo::ETiffError&) {
  }
  return 0;
}
