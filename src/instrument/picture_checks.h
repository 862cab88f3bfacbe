// The checks a picture file's bytes pass before the image library reads
// them. The library takes any format by its content and believes the sizes
// and offsets of a header: a few damaged bytes would make it read past the
// data's end, stop the process on one of its own assertions or allocate
// gigabytes. Each check reads the header itself, bounds every size by the
// largest the reader takes and every offset by the file's end, and answers
// why the file is refused. Qt- and library-free; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zovo {

/// The largest picture file a reader of images of at most width x height
/// reads at all: the pixels at 32 bits, twice over (an encoded stream may
/// outgrow them), and room for the header, the palette and the tags around
/// them. A larger file is refused unread.
std::uintmax_t maxPictureFileBytes(int maxWidth, int maxHeight);

/// Reads a picture file whole into `bytes` when it is a regular file of at
/// most maxBytes. Empty when read; else why not, and `missing` (when given)
/// tells whether there is no file of that name at all. Never throws.
std::string readPictureFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& bytes,
                            bool* missing = nullptr);

/// Why the bytes of a file named ".bmp" are no BMP picture the image library
/// may be given (empty: they are one): the signature "BM"; a known header of
/// 12, 40, 52, 56, 108 or 124 bytes; 1 plane; 1, 4, 8, 16, 24 or 32 bits per
/// pixel; width and height from 1 up to maxWidth x maxHeight; no compression,
/// RLE8 or RLE4 (bottom-up, the bits they are for) or bit fields (16 and 32
/// bits); the palette (at most 2^bits colours) and every pixel row inside the
/// file; an RLE stream whose every run stays inside its row and the picture
/// and inside the file, up to its end mark. The reason names the byte
/// position of the value that fails.
std::string bmpFault(std::string_view bytes, int maxWidth, int maxHeight);

/// What the first image of a TIFF file holds, as its header says.
struct TiffLayout {
  int width = 0, height = 0;
  int bitsPerSample = 0;  ///< 8 or 16
  int sampleFormat = 1;   ///< 1 unsigned integer (the default), 2 signed, 3 floating point
};

/// Why the bytes of a file named ".tif" are no grey TIFF image the image
/// library may be given (empty: they are one, and `layout` tells what its
/// first image holds): the byte-order mark and 42; the first directory and
/// every value it points at inside the file; one sample of 8 or 16 bits per
/// pixel, grey (min-is-black or min-is-white), in one plane; width and
/// height from 1 up to maxWidth x maxHeight; no compression, LZW, Deflate
/// or PackBits; strips or tiles as many as the sizes ask for, each inside
/// the file and, uncompressed, as long as its pixels. The reason names the
/// byte position of the value that fails.
std::string tiffFault(std::string_view bytes, int maxWidth, int maxHeight, TiffLayout* layout = nullptr);

}  // namespace zovo
