// Picture files of the camera object, read through FreeImage.
#include "instrument/camera_pictures.h"

#include <FreeImage.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "instrument/tiff_files.h"

namespace zovo {

namespace {

struct Unload {
  void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

FREE_IMAGE_FORMAT formatOf(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return FIF_UNKNOWN;
  initFreeImage();
  const std::string name = file.string();
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.c_str(), 0);
  if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(name.c_str());
  return fif;
}

}  // namespace

bool loadGreyPicture(const std::filesystem::path& file, Dib8& dib) {
  dib = Dib8();
  const FREE_IMAGE_FORMAT fif = formatOf(file);
  if (fif == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fif)) return false;
  Bitmap src(FreeImage_Load(fif, file.string().c_str(), 0));
  if (!src) return false;
  Bitmap grey(FreeImage_ConvertToGreyscale(src.get()));
  if (!grey) return false;
  const int w = int(FreeImage_GetWidth(grey.get())), h = int(FreeImage_GetHeight(grey.get()));
  dib.setSize(w, h);
  dib.setGreyPalette();
  for (int y = 0; y < h; ++y) {
    // FreeImage keeps the bottom row first.
    const BYTE* line = FreeImage_GetScanLine(grey.get(), h - 1 - y);
    std::copy_n(line, w, dib.scanLine(y));
  }
  return true;
}

bool isGrey16Tiff(const std::filesystem::path& file, int width, int height) {
  if (formatOf(file) != FIF_TIFF) return false;
  Bitmap b(FreeImage_Load(FIF_TIFF, file.string().c_str(), FIF_LOAD_NOPIXELS));
  return b && FreeImage_GetImageType(b.get()) == FIT_UINT16 && int(FreeImage_GetWidth(b.get())) == width &&
         int(FreeImage_GetHeight(b.get())) == height;
}

}  // namespace zovo
