// Grey TIFF files of the 640 x 480 working image: the 8-bit export picture,
// the 16-bit image files (correction frames among them) and their reader.
// Files are written crash-safe (temporary file beside the target, renamed
// over it). Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>
#include <stdexcept>

#include "model/frames.h"

namespace zovo {

class ETiffError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Writes a 640 x 480 8-bit grey uncompressed single-image TIFF whose grey
/// values are the low 8 bits of the frame's pixels; black for a null frame.
/// An existing file is replaced. Throws ETiffError or EFileWriteError.
void frameToGreyTiff(const Bildfeld* frame, const std::filesystem::path& fileName);

/// Writes a 640 x 480 16-bit single-channel grey uncompressed TIFF; zeros for
/// a null frame. Throws like frameToGreyTiff.
void saveFrameAsTiff16(const Bildfeld* frame, const std::filesystem::path& fileName);

/// Writes a multi-page TIFF of 640 x 480 16-bit grey uncompressed pages, one
/// per entry of `pages` (each the 307,200 pixels of a working image, row by
/// row; null: a black page), through a temporary file beside the target
/// that replaces it only when every page was written. `progress` is told
/// after each page. Throws ETiffError (naming the page that failed) or
/// EFileWriteError; the target is then unchanged.
void saveFramesAsMultiTiff16(const std::vector<const uint16_t*>& pages, const std::filesystem::path& fileName,
                             const std::function<void(size_t written)>& progress = {});

/// Writes a 16-bit grey uncompressed TIFF of any size (pixels row by row,
/// top-down), crash-safe. Throws like frameToGreyTiff.
void saveGreyTiff16(const uint16_t* pixels, int width, int height, const std::filesystem::path& fileName);

/// The picture formats of the image export (and the colour TIFF).
enum class PictureFormat { Jpeg, Png, Tiff };
/// Writes a colour picture (0xRRGGBB per pixel, rows top-down) as JPEG
/// (quality 100), PNG (medium compression) or uncompressed TIFF, crash-safe. Throws ETiffError
/// or EFileWriteError; the target is then unchanged.
void savePicture(const std::vector<uint32_t>& rgb, int width, int height, PictureFormat format,
                 const std::filesystem::path& fileName);

/// Starts FreeImage (once) with libtiff's chatter on standard error
/// quietened. Whoever reads or writes images through FreeImage calls it first.
/// Any thread.
void initFreeImage();

/// Reads a 640 x 480 grey TIFF (16-bit, or 8-bit taken as it is) into the
/// working image of frame. Throws ETiffError naming the file when it cannot
/// be read or is not such an image; the frame is then unchanged.
void loadGreyTiff16(const std::filesystem::path& fileName, Bildfeld& frame);

/// A grey image of any size up to kMaxGreyTiffSide on each side.
struct GreyImage16 {
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;  ///< row-major, top row first
};
inline constexpr int kMaxGreyTiffSide = 10000;
/// Reads a grey TIFF (16-bit, or 8-bit taken as it is). Throws ETiffError
/// naming the file when it cannot be read or is not such an image.
GreyImage16 readGreyTiff16(const std::filesystem::path& fileName);

}  // namespace zovo
