// Grey TIFF files through FreeImage.
#include "instrument/tiff_files.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "instrument/picture_checks.h"
#include "platform/atomic_file.h"

namespace zovo {

namespace {

// libtiff's handlers are process-wide. FreeImage asks libtiff for every
// EXIF tag it knows on each read, and libtiff reports each tag it does not
// know as an error on standard error; a read that fails is reported by
// FreeImage itself. Its warnings are dropped and those reports are too; any
// other error still reaches the handler that was there before.
TIFFErrorHandler gOtherTiffErrors = nullptr;

// Errors whose format text contains "unknown tag" are dropped; every other error goes to the
// handler that was installed before initFreeImage replaced it, and is dropped too if there was
// none.
void quietTiffError(const char* module, const char* fmt, va_list ap) {
  if (fmt && std::strstr(fmt, "unknown tag")) return;
  if (gOtherTiffErrors) gOtherTiffErrors(module, fmt, ap);
}

// Every libtiff warning is discarded.
void quietTiffWarning(const char*, const char*, va_list) {}

// Lets a unique_ptr unload the FreeImage bitmap on every way out of a function, including a throw.
struct BitmapDeleter {
  void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct MemoryDeleter {
  void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};
using Memory = std::unique_ptr<FIMEMORY, MemoryDeleter>;

// Always the size of the working image; initFreeImage runs first, so the quiet libtiff handlers
// are in place before the first encode.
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

// The whole file is encoded into memory first, so the target is written only after encoding
// succeeded; an encoding failure throws before the file is touched.
void writeTiff(FIBITMAP* b, const std::filesystem::path& fileName) {
  Memory mem(FreeImage_OpenMemory());
  if (!mem || !FreeImage_SaveToMemory(FIF_TIFF, b, mem.get(), TIFF_NONE))
    throw ETiffError("Cannot encode TIFF image " + fileName.string());
  BYTE* data = nullptr;
  DWORD size = 0;
  // The pointer refers to the memory stream's own buffer, which stays valid while `mem` lives,
  // that is until after writeFileAtomic returns.
  if (!FreeImage_AcquireMemory(mem.get(), &data, &size))
    throw ETiffError("Cannot encode TIFF image " + fileName.string());
  writeFileAtomic(fileName, std::string_view(reinterpret_cast<const char*>(data), size));
}

/// Flushes a file to disk.
void syncFile(const std::filesystem::path& p, bool folder) {
  // A folder is opened with O_DIRECTORY so that fsync flushes its entries, which is where the
  // rename is recorded.
  const int fd = ::open(p.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (fd < 0) throw EFileWriteError("Cannot open " + p.string());
  const int rc = ::fsync(fd);
  ::close(fd);
  // Only a file's failed fsync is an error; a folder's failed fsync is ignored, though failing to
  // open it still throws.
  if (rc != 0 && !folder) throw EFileWriteError("Cannot write " + p.string());
}

}  // namespace

// The pages go into a temporary file made by mkstemp in the target's folder. That file is closed,
// flushed and then renamed over the target, after which the folder itself is flushed.
void saveFramesAsMultiTiff16(const std::vector<const uint16_t*>& pages, const std::filesystem::path& fileName,
                             const std::function<void(size_t written)>& progress) {
  initFreeImage();
  // A bare file name has an empty parent, so "." stands in for both the temporary file and the
  // folder sync.
  const std::filesystem::path folder = fileName.parent_path().empty() ? "." : fileName.parent_path();
  // mkstemp replaces the six X's and creates the file. The file sits in the target's folder, so
  // the rename stays on one file system.
  std::filesystem::path temp = folder / ("." + fileName.filename().string() + ".tmp-XXXXXX");
  {
    std::string tmpl = temp.string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw EFileWriteError("Cannot create a file in " + folder.string());
    ::close(fd);
    // From here on, temp is the name mkstemp chose; its descriptor is already closed because
    // FreeImage opens the file by name.
    temp = tmpl;
  }
  // Whatever goes wrong, the temporary file goes and the target stays.
  struct TempGuard {
    std::filesystem::path p;
    bool keep = false;
    ~TempGuard() {
      std::error_code ec;
      if (!keep) std::filesystem::remove(p, ec);
    }
  } guard{temp};
  // Creates a new multi-page TIFF at the temporary name, not read-only and not cached in memory.
  FIMULTIBITMAP* multi = FreeImage_OpenMultiBitmap(FIF_TIFF, temp.c_str(), TRUE, FALSE, FALSE);
  if (!multi) throw ETiffError("Cannot create TIFF file " + fileName.string());
  // Holds the first problem found. The loop stops there, but the multi-bitmap is still closed
  // before anything is thrown.
  std::string failure;
  for (size_t i = 0; i < pages.size() && failure.empty(); ++i) {
    Bitmap b(FreeImage_AllocateT(FIT_UINT16, kImageWidth, kImageHeight, 16));
    if (!b) {
      failure = "page " + std::to_string(i + 1) + ": out of memory";
      break;
    }
    for (int y = 0; y < kImageHeight; ++y) {
      uint16_t* row = rowOf<uint16_t>(b.get(), y);
      // A null page becomes zero rows, which gives a black page.
      if (pages[i])
        std::memcpy(row, pages[i] + size_t(y) * kImageWidth, kImageWidth * sizeof(uint16_t));
      else
        std::memset(row, 0, kImageWidth * sizeof(uint16_t));
    }
    FreeImage_AppendPage(multi, b.get());
    // AppendPage reports nothing, so the page count is checked instead: after the third page (i =
    // 2) it must be 3.
    if (FreeImage_GetPageCount(multi) != int(i + 1)) failure = "page " + std::to_string(i + 1) + " not taken";
    // Progress gets the 1-based count of pages written, and is not called for a page that failed.
    if (progress && failure.empty()) progress(i + 1);
  }
  // Closing comes before the failure checks, so the FreeImage handle is released on every path.
  const bool closed = FreeImage_CloseMultiBitmap(multi, TIFF_NONE) != FALSE;
  if (!failure.empty()) throw ETiffError("TIFF file " + fileName.string() + " not written: " + failure);
  if (!closed) throw ETiffError("TIFF file " + fileName.string() + " not written");
  // The temporary file is flushed before the rename, so that after a crash the renamed file
  // already holds its pages.
  syncFile(temp, false);
  std::error_code ec;
  // If the rename fails, the target is unchanged and the guard deletes the temporary file.
  std::filesystem::rename(temp, fileName, ec);
  if (ec) throw EFileWriteError("Cannot replace " + fileName.string() + ": " + ec.message());
  guard.keep = true;
  // keep is already set here; if the folder cannot be opened this throws even though the target
  // has been replaced.
  syncFile(folder, true);
}

void savePicture(const std::vector<uint32_t>& rgb, int width, int height, PictureFormat format,
                 const std::filesystem::path& fileName) {
  // rgb may hold more than width × height entries; the extra ones are ignored.
  if (width <= 0 || height <= 0 || rgb.size() < size_t(width) * size_t(height))
    throw ETiffError("No picture to write to " + fileName.string());
  initFreeImage();
  Bitmap b(FreeImage_Allocate(width, height, 24));
  if (!b) throw ETiffError("Out of memory for a picture");
  for (int y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(b.get(), height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint32_t c = rgb[size_t(y) * size_t(width) + size_t(x)];
      // The FI_RGBA_* offsets give the platform's byte order within a 24-bit pixel, so 0xRRGGBB
      // lands in the right channels.
      row[x * 3 + FI_RGBA_RED] = BYTE(c >> 16);
      row[x * 3 + FI_RGBA_GREEN] = BYTE(c >> 8);
      row[x * 3 + FI_RGBA_BLUE] = BYTE(c);
    }
  }
  Memory mem(FreeImage_OpenMemory());
  const bool jpeg = format == PictureFormat::Jpeg;
  const FREE_IMAGE_FORMAT fif = jpeg ? FIF_JPEG : format == PictureFormat::Png ? FIF_PNG : FIF_TIFF;
  // JPEG takes quality 100, PNG its default compression, and TIFF no compression.
  const int flags = jpeg ? 100 : format == PictureFormat::Png ? PNG_Z_DEFAULT_COMPRESSION : TIFF_NONE;
  if (!mem || !FreeImage_SaveToMemory(fif, b.get(), mem.get(), flags))
    throw ETiffError("Cannot encode picture " + fileName.string());
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!FreeImage_AcquireMemory(mem.get(), &data, &size)) throw ETiffError("Cannot encode picture " + fileName.string());
  writeFileAtomic(fileName, std::string_view(reinterpret_cast<const char*>(data), size));
}

void initFreeImage() {
  static std::once_flag once;
  // call_once installs the handlers a single time, so gOtherTiffErrors keeps the real previous
  // handler and never points back at quietTiffError.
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

void saveGreyTiff16(const uint16_t* pixels, int width, int height, const std::filesystem::path& fileName) {
  if (!pixels || width <= 0 || height <= 0) throw ETiffError("No image to write to " + fileName.string());
  initFreeImage();
  Bitmap b(FreeImage_AllocateT(FIT_UINT16, width, height, 16));
  if (!b) throw ETiffError("Out of memory for a TIFF image");
  // pixels must hold width × height values, top row first; rows are flipped into FreeImage's
  // bottom-up order.
  for (int y = 0; y < height; ++y)
    std::memcpy(FreeImage_GetScanLine(b.get(), height - 1 - y), pixels + size_t(y) * size_t(width),
                size_t(width) * sizeof(uint16_t));
  writeTiff(b.get(), fileName);
}

namespace {

/// A TIFF read whole from a file, with what the grey readers ask of it.
struct GreyTiff {
  Bitmap bitmap;
  bool grey16 = false;  ///< 16-bit grey
  // Holds only for 8-bit min-is-black images; palette or min-is-white images set neither flag, and
  // both readers refuse them.
  bool grey8 = false;   ///< 8-bit grey
  unsigned width = 0, height = 0;
};

/// The file's bytes are checked before FreeImage reads them (tiffFault):
/// a few bytes that claim a huge image, or strips beyond the file's end,
/// are refused with `notSuch`, the file's name and the reason.
GreyTiff openGreyTiff(const std::filesystem::path& fileName, int maxWidth, int maxHeight, const std::string& notSuch) {
  initFreeImage();
  std::string bytes;
  if (std::string why = readPictureFile(fileName, maxPictureFileBytes(maxWidth, maxHeight), bytes); !why.empty())
    throw ETiffError("Cannot read " + fileName.string() + ": " + why);
  if (std::string why = tiffFault(bytes, maxWidth, maxHeight); !why.empty())
    throw ETiffError(notSuch + fileName.string() + ": " + why);
  Memory mem(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size())));
  GreyTiff t;
  t.bitmap.reset(mem ? FreeImage_LoadFromMemory(FIF_TIFF, mem.get(), 0) : nullptr);
  if (!t.bitmap) throw ETiffError("Not a TIFF image: " + fileName.string());
  FIBITMAP* b = t.bitmap.get();
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(b);
  t.grey16 = type == FIT_UINT16;
  t.grey8 = type == FIT_BITMAP && FreeImage_GetBPP(b) == 8 && FreeImage_GetColorType(b) == FIC_MINISBLACK;
  t.width = FreeImage_GetWidth(b);
  t.height = FreeImage_GetHeight(b);
  return t;
}

/// Row y, counted from the top, as 16-bit words.
void greyRow(const GreyTiff& t, int y, uint16_t* out) {
  // The caller's buffer must hold width values. 8-bit values are widened without scaling, so 200
  // stays 200.
  const BYTE* line = FreeImage_GetScanLine(t.bitmap.get(), int(t.height) - 1 - y);
  if (t.grey16) {
    std::memcpy(out, line, t.width * sizeof(uint16_t));
  } else {
    for (unsigned x = 0; x < t.width; ++x) out[x] = line[x];
  }
}

}  // namespace

void loadGreyTiff16(const std::filesystem::path& fileName, Bildfeld& frame) {
  const GreyTiff t = openGreyTiff(fileName, kImageWidth, kImageHeight, "Not a 640 x 480 grey TIFF image: ");
  // Any size other than the working image is refused, even when the file is a valid grey TIFF.
  if ((!t.grey16 && !t.grey8) || t.width != unsigned(kImageWidth) || t.height != unsigned(kImageHeight))
    throw ETiffError("Not a 640 x 480 grey TIFF image: " + fileName.string());
  // The frame is written only after every check has passed, so a refusal leaves it as it was.
  for (int y = 0; y < kImageHeight; ++y) greyRow(t, y, frame.data() + size_t(y) * kImageWidth);
}

GreyImage16 readGreyTiff16(const std::filesystem::path& fileName) {
  const GreyTiff t = openGreyTiff(fileName, kMaxGreyTiffSide, kMaxGreyTiffSide, "Not a grey TIFF image: ");
  // The sides are checked again after decoding, alongside tiffFault's checks before it: each must
  // be 1 to 10,000.
  if ((!t.grey16 && !t.grey8) || t.width == 0 || t.height == 0 || t.width > unsigned(kMaxGreyTiffSide) ||
      t.height > unsigned(kMaxGreyTiffSide))
    throw ETiffError("Not a grey TIFF image: " + fileName.string());
  GreyImage16 img;
  img.width = int(t.width);
  img.height = int(t.height);
  // Sized as width × height; at the 10,000 × 10,000 limit that is 100,000,000 pixels.
  img.pixels.resize(size_t(t.width) * t.height);
  for (int y = 0; y < img.height; ++y) greyRow(t, y, img.pixels.data() + size_t(y) * t.width);
  return img;
}

}  // namespace zovo
