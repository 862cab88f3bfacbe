// Fuzz target: the picture "Ft.bmp" of the program folder as the camera
// object reads it at start (and "Fs.bmp" the same way). Input: the file's
// bytes, handed over as the file, which is how the reader takes them.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "instrument/camera_pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = zovo::fuzz::inputFolder() / "Ft.bmp";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;
  zovo::Dib8 picture;
  std::string refusal;
  const bool read = zovo::loadGreyPicture(file, picture, &refusal);
  // Read: a picture within the frame's size and no reason; refused: the
  // reason and nothing half read.
  if (read != refusal.empty() || read == picture.empty()) std::abort();
  if (read && (picture.width() > zovo::kMaxPictureWidth || picture.height() > zovo::kMaxPictureHeight)) std::abort();
  return 0;
}
