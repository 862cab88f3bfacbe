// Grey TIFF files through FreeImage.
#include "instrument/tiff_files.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"

namespace zovo {

namespace {

// libtiff's handlers are process-wide. FreeImage asks libtiff for every
// EXIF tag it knows on each read, and libtiff reports each tag it does not
// know as an error on standard error; a read that fails is reported by
// FreeImage itself. Its warnings are dropped and those reports are too; any
// other error still reaches the handler that was there before.
TIFFErrorHandler gOtherTiffErrors = nullptr;

void quietTiffError(const char* module, const char* fmt, va_list ap) {
  if (fmt && std::strstr(fmt, "unknown tag")) return;
  if (gOtherTiffErrors) gOtherTiffErrors(module, fmt, ap);
}

void quietTiffWarning(const char*, const char*, va_list) {}

struct BitmapDeleter {
  void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct MemoryDeleter {
  void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};
using Memory = std::unique_ptr<FIMEMORY, MemoryDeleter>;

Bitmap allocate(FREE_IMAGE_TYPE type, int bpp) {
  initFreeImage();
  Bitmap b(FreeImage_AllocateT(type, kImageWidth, kImageHeight, bpp));
  if (!b) throw ETiffError("Out of memory for a TIFF image");
  return b;
}

// FreeImage keeps the bottom row first.
template <typename T>
T* rowOf(FIBITMAP* b, int y) {
  return reinterpret_cast<T*>(FreeImage_GetScanLine(b, kImageHeight - 1 - y));
}

void writeTiff(FIBITMAP* b, const std::filesystem::path& fileName) {
  Memory mem(FreeImage_OpenMemory());
  if (!mem || !FreeImage_SaveToMemory(FIF_TIFF, b, mem.get(), TIFF_NONE))
    throw ETiffError("Cannot encode TIFF image " + fileName.string());
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!FreeImage_AcquireMemory(mem.get(), &data, &size))
    throw ETiffError("Cannot encode TIFF image " + fileName.string());
  writeFileAtomic(fileName, std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace

void initFreeImage() {
  static std::once_flag once;
  std::call_once(once, [] {
    FreeImage_Initialise(FALSE);
    gOtherTiffErrors = TIFFSetErrorHandler(quietTiffError);
    TIFFSetWarningHandler(quietTiffWarning);
  });
}

void frameToGreyTiff(const Bildfeld* frame, const std::filesystem::path& fileName) {
  Bitmap b = allocate(FIT_BITMAP, 8);  // comes with a grey palette
  for (int y = 0; y < kImageHeight; ++y) {
    uint8_t* row = rowOf<uint8_t>(b.get(), y);
    for (int x = 0; x < kImageWidth; ++x)
      row[x] = frame ? uint8_t((*frame)[size_t(y) * kImageWidth + size_t(x)]) : 0;
  }
  writeTiff(b.get(), fileName);
}

void saveFrameAsTiff16(const Bildfeld* frame, const std::filesystem::path& fileName) {
  Bitmap b = allocate(FIT_UINT16, 16);
  for (int y = 0; y < kImageHeight; ++y) {
    uint16_t* row = rowOf<uint16_t>(b.get(), y);
    if (frame)
      std::memcpy(row, frame->data() + size_t(y) * kImageWidth, kImageWidth * sizeof(uint16_t));
    else
      std::memset(row, 0, kImageWidth * sizeof(uint16_t));
  }
  writeTiff(b.get(), fileName);
}

void loadGreyTiff16(const std::filesystem::path& fileName, Bildfeld& frame) {
  initFreeImage();
  std::string bytes;
  if (!readWholeFile(fileName, bytes)) throw ETiffError("Cannot read " + fileName.string());
  Memory mem(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size())));
  Bitmap b(mem ? FreeImage_LoadFromMemory(FIF_TIFF, mem.get(), 0) : nullptr);
  if (!b) throw ETiffError("Not a TIFF image: " + fileName.string());
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(b.get());
  const bool grey16 = type == FIT_UINT16;
  const bool grey8 = type == FIT_BITMAP && FreeImage_GetBPP(b.get()) == 8 &&
                     FreeImage_GetColorType(b.get()) == FIC_MINISBLACK;
  if ((!grey16 && !grey8) || FreeImage_GetWidth(b.get()) != unsigned(kImageWidth) ||
      FreeImage_GetHeight(b.get()) != unsigned(kImageHeight))
    throw ETiffError("Not a 640 x 480 grey TIFF image: " + fileName.string());
  for (int y = 0; y < kImageHeight; ++y) {
    uint16_t* out = frame.data() + size_t(y) * kImageWidth;
    if (grey16) {
      std::memcpy(out, rowOf<uint16_t>(b.get(), y), kImageWidth * sizeof(uint16_t));
    } else {
      const uint8_t* in = rowOf<uint8_t>(b.get(), y);
      for (int x = 0; x < kImageWidth; ++x) out[x] = in[x];
    }
  }
}

}  // namespace zovo
