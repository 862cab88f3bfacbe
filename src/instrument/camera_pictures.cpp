// Picture files of the camera object: their bytes checked, then read
// through FreeImage.
#include "instrument/camera_pictures.h"

#include <FreeImage.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "instrument/picture_checks.h"
#include "instrument/tiff_files.h"

namespace zovo {

namespace {

// Reads picture files for the camera object. loadGreyPicture reads the file's bytes under a size
// cap, refuses names that do not end in .bmp and checks the BMP bytes with bmpFault; only then
// does FreeImage decode them from memory, convert them to 8-bit grey and copy them row by row into
// the Dib8. The two deleters bind the FreeImage handles to unique_ptr, so every early return frees
// them. isGrey16Tiff reads a file the same way but only checks its TIFF layout.
struct Unload {
  void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

struct CloseMemory {
  void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};
using Memory = std::unique_ptr<FIMEMORY, CloseMemory>;

// The extension is compared without case, so "A.BMP" passes but "a.bmp.bak" does not.
bool namedBmp(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".bmp";
}

/// The picture read into dib; else why not (empty: there is no file).
std::string readGreyPicture(const std::filesystem::path& file, Dib8& dib) {
  std::string bytes;
  bool missing = false;
  if (std::string why =
          readPictureFile(file, maxPictureFileBytes(kMaxPictureWidth, kMaxPictureHeight), bytes, &missing);
      !why.empty())
    return missing ? std::string() : why;
  // The library would take any format by its content; the name says which one it is.
  if (!namedBmp(file)) return "its name does not end in \".bmp\", the one picture format read here";
  if (std::string why = bmpFault(bytes, kMaxPictureWidth, kMaxPictureHeight); !why.empty()) return why;
  initFreeImage();
  // The memory stream reads from bytes, which is declared before mem, src and grey and so is
  // destroyed after them.
  Memory mem(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size())));
  Bitmap src(mem ? FreeImage_LoadFromMemory(FIF_BMP, mem.get(), 0) : nullptr);
  if (!src) return "the image library cannot read it";
  Bitmap grey(FreeImage_ConvertToGreyscale(src.get()));
  if (!grey) return "no memory to convert it to grey";
  const int w = int(FreeImage_GetWidth(grey.get())), h = int(FreeImage_GetHeight(grey.get()));
  dib.setSize(w, h);
  dib.setGreyPalette();
  for (int y = 0; y < h; ++y) {
    // FreeImage keeps the bottom row first.
    const BYTE* line = FreeImage_GetScanLine(grey.get(), h - 1 - y);
    // Copies w bytes per row, flipped so that row 0 of the dib is the top of the picture.
    std::copy_n(line, w, dib.scanLine(y));
  }
  return {};
}

}  // namespace

bool loadGreyPicture(const std::filesystem::path& file, Dib8& dib, std::string* refusal) {
  dib = Dib8();
  std::string why = readGreyPicture(file, dib);
  // Anything short of a filled dib with no reason given counts as a failure, and the dib is
  // emptied again.
  const bool loaded = !dib.empty() && why.empty();
  if (!loaded) dib = Dib8();
  if (refusal) *refusal = std::move(why);
  return loaded;
}

bool isGrey16Tiff(const std::filesystem::path& file, int width, int height) {
  std::string bytes;
  if (!readPictureFile(file, maxPictureFileBytes(width, height), bytes).empty()) return false;
  TiffLayout t;
  // In TIFF, sample format 1 is unsigned integer; the size is compared again against the layout
  // that was read.
  return tiffFault(bytes, width, height, &t).empty() && t.bitsPerSample == 16 && t.sampleFormat == 1 &&
         t.width == width && t.height == height;
}

}  // namespace zovo
