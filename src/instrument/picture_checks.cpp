// The checks of picture files before the image library reads them.
#include "instrument/picture_checks.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"

namespace zovo {

namespace {

std::string num(uint64_t v) { return std::to_string(v); }

// Little- or big-endian unsigned values at a position the caller has
// checked to lie inside the bytes.
class Bytes {
 public:
  // The view does not own the bytes, so the string it was made from must outlive this object and
  // every TiffDirectory built on it.
  Bytes(std::string_view b, bool bigEndian = false) : b_(b), big_(bigEndian) {}
  uint64_t size() const { return b_.size(); }
  /// Whether n bytes from `at` lie inside (without overflow).
  bool inside(uint64_t at, uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  // No bounds check here; each caller first confirms the position with inside().
  uint8_t u8(uint64_t at) const { return static_cast<uint8_t>(b_[at]); }
  // Example: bytes 0x34 0x12 give 0x1234 little-endian and 0x3412 big-endian.
  uint16_t u16(uint64_t at) const {
    return big_ ? uint16_t(u8(at) << 8 | u8(at + 1)) : uint16_t(u8(at) | u8(at + 1) << 8);
  }
  // Built from two 16-bit reads; in big-endian order the half at `at` is the high one.
  uint32_t u32(uint64_t at) const {
    return big_ ? uint32_t(u16(at)) << 16 | u16(at + 2) : u16(at) | uint32_t(u16(at + 2)) << 16;
  }

 private:
  std::string_view b_;
  bool big_;
};

// Returns an empty string when the size is acceptable, otherwise the reason; `at` only places the
// message. Taking int64 lets sign-extended BMP fields arrive negative and be rejected.
std::string sizeFault(int64_t width, int64_t height, int maxWidth, int maxHeight, uint64_t at) {
  // Catches zero and negative sizes, e.g. a BMP width field of 0xFFFFFFFF read as -1.
  if (width < 1 || height < 1)
    return "its size at byte " + num(at) + " reads " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels: no picture";
  // A size equal to the frame's is allowed; only a larger one is refused.
  if (width > maxWidth || height > maxHeight)
    return "its size at byte " + num(at) + " reads " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the frame's " + std::to_string(maxWidth) + " x " + std::to_string(maxHeight);
  return {};
}

// ---- BMP ----

constexpr uint64_t kBmpFileHeader = 14;

/// Walks an RLE8 (nibbles false) or RLE4 stream from `at`: every run must
/// stay inside its row, every row inside the picture, every byte inside
/// the file, up to the end mark.
std::string rleFault(const Bytes& in, uint64_t at, int64_t width, int64_t height, bool nibbles) {
  // Cursor in pixels: x within the row, y the row count from the first row the stream writes.
  int64_t x = 0, y = 0;
  // Every branch either returns or advances `at` by at least 2, and the inside() check refuses to
  // read past the end, so the loop always ends.
  for (;;) {
    if (!in.inside(at, 2)) return "its RLE data from byte " + num(at) + " run past the end of the file";
    const uint8_t n = in.u8(at), code = in.u8(at + 1);
    // Example: width 10, x 8, a run of 3 reaches 11 and is refused.
    if (n > 0) {  // n pixels of one value (RLE4: two alternating)
      if (y >= height || x + n > width)
        return "its RLE run at byte " + num(at) + " reaches beyond the picture's " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels";
      x += n;
      at += 2;
    } else if (code == 0) {  // end of the row
      // y may reach height, so a row end after the last row passes; only a further one fails. With
      // height 2, y goes 0→1, 1→2 and then 2→3 is refused.
      x = 0;
      if (++y > height) return "its RLE row end at byte " + num(at) + " passes the picture's last row";
      at += 2;
    } else if (code == 1) {  // end of the picture
      return {};
    } else if (code == 2) {  // a move right and up
      // A move carries its horizontal and vertical offsets in the two bytes after the command.
      if (!in.inside(at + 2, 2)) return "its RLE move at byte " + num(at) + " runs past the end of the file";
      x += in.u8(at + 2);
      y += in.u8(at + 3);
      // x == width or y == height is still a valid position; any pixel run from there is refused
      // by the run checks.
      if (x > width || y > height)
        return "its RLE move at byte " + num(at) + " leaves the picture's " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels";
      at += 4;
    } else {  // `code` pixels given one by one, padded to a 16-bit word
      // In RLE4 two pixels share a byte: 5 pixels take 3 bytes, padded to 4. In RLE8, 3 pixels
      // take 3 bytes, also padded to 4.
      const uint64_t bytes = nibbles ? (code + 1u) / 2u : code;
      const uint64_t padded = bytes + bytes % 2;
      // The picture bounds are checked before the file bounds, so a run that is too long is
      // reported as such even when the file also ends early.
      if (y >= height || x + code > width)
        return "its RLE run at byte " + num(at) + " reaches beyond the picture's " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels";
      if (!in.inside(at + 2, padded)) return "its RLE run at byte " + num(at) + " runs past the end of the file";
      x += code;
      at += 2 + padded;
    }
  }
}

// ---- TIFF ----

// The tags of the directory entries a reader needs.
enum : uint16_t {
  kTagImageWidth = 256,
  kTagImageLength = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometric = 262,
  kTagStripOffsets = 273,
  kTagSamplesPerPixel = 277,
  kTagRowsPerStrip = 278,
  kTagStripByteCounts = 279,
  kTagPlanarConfig = 284,
  kTagTileWidth = 322,
  kTagTileLength = 323,
  kTagTileOffsets = 324,
  kTagTileByteCounts = 325,
  kTagSampleFormat = 339,
};

/// Bytes of one value of a TIFF field type; 0 for a type no reader knows
/// (libtiff skips such entries).
uint64_t typeBytes(uint16_t type) {
  // The returned size times the entry's count decides in read() whether the values sit in the
  // entry itself or at an offset. A 0 makes read() drop the entry, so find() never returns entries
  // of unknown types.
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;         // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
  }
}

/// One directory entry, its values located.
struct TiffEntry {
  uint16_t type = 0;
  uint64_t count = 0;
  // Used only to place messages.
  uint64_t entryAt = 0;  ///< the entry's first byte
  uint64_t valuesAt = 0; ///< its first value (inside the entry when they fit in 4 bytes)
};

// Keeps a reference to the Bytes it reads, so that object must outlive the directory. Entries are
// kept in file order.
class TiffDirectory {
 public:
  explicit TiffDirectory(const Bytes& in) : in_(in) {}

  /// Reads the directory at `at`; the reason when it does not lie whole
  /// inside the file, with the values of each entry.
  std::string read(uint64_t at) {
    // A directory below byte 8 would overlap the file header.
    if (at < 8 || !in_.inside(at, 2)) return "its first directory at byte " + num(at) + " lies outside the file";
    // Each entry takes 12 bytes and is followed by a 4-byte offset of the next directory; 10
    // entries need 124 bytes after the count. With at most 65535 entries the product cannot
    // overflow.
    const uint64_t n = in_.u16(at);
    if (!in_.inside(at + 2, n * 12 + 4))
      return "its first directory at byte " + num(at) + " of " + num(n) + " entries runs past the end of the file";
    for (uint64_t i = 0; i < n; ++i) {
      const uint64_t e = at + 2 + i * 12;
      // Entry layout: tag at e, type at e+2, count at e+4, and the values or their offset at e+8.
      TiffEntry entry{in_.u16(e + 2), in_.u32(e + 4), e, e + 8};
      const uint64_t size = typeBytes(entry.type);
      if (size == 0) continue;
      // The count is a 32-bit value and the size at most 8, so the product fits in 64 bits.
      // Example: one SHORT (2 bytes) stays in the entry; two LONGs (8 bytes) are read from the
      // offset.
      if (entry.count * size > 4) {
        entry.valuesAt = in_.u32(e + 8);
        if (!in_.inside(entry.valuesAt, entry.count * size))
          return "the values of its tag " + num(in_.u16(e)) + " (entry at byte " + num(e) + ") lie outside the file";
      }
      entries_.emplace_back(in_.u16(e), entry);
    }
    return {};
  }

  // A linear search; with a repeated tag the first entry wins.
  const TiffEntry* find(uint16_t tag) const {
    for (const auto& [t, entry] : entries_)
      if (t == tag) return &entry;
    return nullptr;
  }

  /// Value i of an integer entry (BYTE, SHORT or LONG); nullopt for another type.
  std::optional<uint64_t> value(const TiffEntry& e, uint64_t i) const {
    // The index is not checked; callers keep i below the entry's count, and read() has already
    // confirmed that those values lie inside the file.
    switch (e.type) {
      case 1: return in_.u8(e.valuesAt + i);
      case 3: return in_.u16(e.valuesAt + i * 2);
      case 4: return in_.u32(e.valuesAt + i * 4);
      default: return std::nullopt;
    }
  }

  /// The single value of a tag; `fallback` when it is missing. The reason
  /// when it is there but no single integer.
  std::string single(uint16_t tag, uint64_t fallback, uint64_t& out) const {
    const TiffEntry* e = find(tag);
    if (!e) {
      out = fallback;
      return {};
    }
    // An entry with a count of 0, or of a non-integer type, counts as having no number.
    const std::optional<uint64_t> v = e->count >= 1 ? value(*e, 0) : std::nullopt;
    if (!v) return "its tag " + num(tag) + " at byte " + num(e->entryAt) + " holds no number";
    out = *v;
    return {};
  }

 private:
  const Bytes& in_;
  std::vector<std::pair<uint16_t, TiffEntry>> entries_;
};

/// Strip or tile offsets and byte counts: as many as `pieces`, each inside
/// the file, each at least `minBytes(i)` long (uncompressed data).
template <typename MinBytes>
std::string piecesFault(const TiffDirectory& dir, const Bytes& in, uint16_t offsetsTag, uint16_t countsTag,
                        uint64_t pieces, const char* what, MinBytes minBytes) {
  // Both tags must be present and each must list exactly one entry per strip or tile.
  const TiffEntry* offsets = dir.find(offsetsTag);
  const TiffEntry* counts = dir.find(countsTag);
  if (!offsets || !counts) return std::string("it gives no ") + what + " offsets or sizes";
  if (offsets->count != pieces || counts->count != pieces)
    return "it gives " + num(offsets->count) + " " + what + " offsets and " + num(counts->count) + " sizes (entries at bytes " +
           num(offsets->entryAt) + ", " + num(counts->entryAt) + ") where its size asks for " + num(pieces);
  // value(i) stays inside the checked values because i < pieces, which equals both counts.
  for (uint64_t i = 0; i < pieces; ++i) {
    const std::optional<uint64_t> at = dir.value(*offsets, i), n = dir.value(*counts, i);
    if (!at || !n) return std::string("its ") + what + " offsets or sizes are no numbers";
    if (!in.inside(*at, *n))
      return "its " + std::string(what) + " " + num(i + 1) + " of " + num(*n) + " bytes at byte " + num(*at) +
             " lies outside the file of " + num(in.size()) + " bytes";
    // minBytes returns 0 for compressed data, so any length passes there; only raw pieces must
    // cover their pixels. Pieces are numbered from 1 in messages.
    if (*n < minBytes(i))
      return "its uncompressed " + std::string(what) + " " + num(i + 1) + " at byte " + num(*at) + " holds " + num(*n) +
             " bytes, fewer than its pixels take";
  }
  return {};
}

}  // namespace

// Eight bytes per pixel, twice over, plus 16 MiB. For 640 x 480 this gives 2,457,600 + 16,777,216
// = 19,234,816 bytes. Negative sizes count as 0, which leaves only the 16 MiB.
std::uintmax_t maxPictureFileBytes(int maxWidth, int maxHeight) {
  return 2 * 4 * std::uintmax_t(std::max(maxWidth, 0)) * std::uintmax_t(std::max(maxHeight, 0)) + (16u << 20);
}

std::string readPictureFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& bytes,
                            bool* missing) {
  // Cleared before any check, so every early return leaves the buffer empty.
  bytes.clear();
  if (missing) *missing = false;
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(file, ec);
  // Tested before `ec`, so a missing file is reported through `missing` rather than as a plain
  // system error.
  if (st.type() == std::filesystem::file_type::not_found) {
    if (missing) *missing = true;
    return "there is no such file";
  }
  if (ec) return ec.message();
  // Directories, devices and other non-regular entries are refused before their size is taken.
  if (st.type() != std::filesystem::file_type::regular) return "it is no regular file";
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return ec.message();
  // Checked before reading, so an oversized file is never loaded.
  if (size > maxBytes)
    return "it holds " + num(size) + " bytes, more than a picture the program reads takes (" + num(maxBytes) + ")";
  if (!readWholeFile(file, bytes)) return "it cannot be read";
  // The buffer is emptied so the caller never receives more than maxBytes.
  if (bytes.size() > maxBytes) {  // grown since
    bytes.clear();
    return "it holds more than " + num(maxBytes) + " bytes";
  }
  return {};
}

// Returns an empty string when the file can be handed on, otherwise the first reason found.
std::string bmpFault(std::string_view bytes, int maxWidth, int maxHeight) {
  const Bytes in(bytes);
  // The 14-byte file header plus the 4-byte size of the info header at byte 14.
  if (!in.inside(0, kBmpFileHeader + 4)) return "it is too short for a BMP header (" + num(in.size()) + " bytes)";
  if (bytes[0] != 'B' || bytes[1] != 'M') return "it does not begin with \"BM\": no BMP picture";
  const uint64_t dataAt = in.u32(10);
  const uint64_t headerBytes = in.u32(14);
  // The 12-byte core header stores width and height as unsigned 16-bit values and has no
  // compression or palette fields.
  const bool core = headerBytes == 12;
  constexpr std::array kHeaders{12u, 40u, 52u, 56u, 108u, 124u};
  if (std::find(kHeaders.begin(), kHeaders.end(), headerBytes) == kHeaders.end())
    return "its header size at byte 14 reads " + num(headerBytes) + ", no BMP header the program reads";
  if (!in.inside(kBmpFileHeader, headerBytes))
    return "its " + num(headerBytes) + "-byte header runs past the end of the file";
  // Read through int32 so negative values come through; sizeFault rejects a negative width.
  const int64_t width = core ? int64_t(in.u16(18)) : int64_t(int32_t(in.u32(18)));
  // Negative means top-down rows. This is only possible outside the core header, whose height is
  // unsigned.
  const int64_t rawHeight = core ? int64_t(in.u16(20)) : int64_t(int32_t(in.u32(22)));
  const uint64_t planesAt = core ? 22 : 26, bitsAt = core ? 24 : 28;
  const uint32_t compression = core ? 0 : in.u32(30);
  const uint64_t colours = core ? 0 : in.u32(46);
  const bool topDown = rawHeight < 0;
  // rawHeight is held in 64 bits, so negating the lowest 32-bit value cannot overflow.
  const int64_t height = topDown ? -rawHeight : rawHeight;
  if (std::string f = sizeFault(width, height, maxWidth, maxHeight, 18); !f.empty()) return f;
  if (in.u16(planesAt) != 1) return "its plane count at byte " + num(planesAt) + " reads " + num(in.u16(planesAt)) + ", not 1";
  const uint16_t bits = in.u16(bitsAt);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return "its bits per pixel at byte " + num(bitsAt) + " read " + num(bits) + ", no BMP depth";
  const bool rle8 = compression == 1, rle4 = compression == 2, fields = compression == 3;
  // RLE is accepted only for bottom-up pictures and with its own depth; bit fields only with 16 or
  // 32 bits.
  if (compression > 3 || (rle8 && bits != 8) || (rle4 && bits != 4) || (fields && bits != 16 && bits != 32) ||
      ((rle8 || rle4) && topDown))
    return "its compression at byte 30 reads " + num(compression) + " for " + num(bits) + " bits per pixel" +
           (topDown ? " top-down" : "") + ", none the program reads";
  // Bit fields: three masks behind the 40-byte header (the longer headers hold them).
  const uint64_t masks = fields && headerBytes == 40 ? 12 : 0;
  // 1, 4 and 8 bits allow 2, 16 and 256 palette entries; deeper pictures are limited to 256.
  const uint64_t maxColours = bits <= 8 ? uint64_t(1) << bits : 256;
  if (colours > maxColours)
    return "its palette size at byte 46 reads " + num(colours) + " colours, more than " + num(bits) +
           " bits per pixel take";
  // Up to 8 bits, a count of 0 means the full palette; above 8 bits the count is taken as given.
  const uint64_t paletteColours = bits <= 8 ? (colours ? colours : maxColours) : colours;
  // Core palette entries take 3 bytes, the others 4. Example: a 40-byte header with 8 bits and a
  // count of 0 ends at 14 + 40 + 1024 = 1078.
  const uint64_t tableEnd = kBmpFileHeader + headerBytes + masks + paletteColours * (core ? 3 : 4);
  if (tableEnd > in.size()) return "its palette runs past the end of the file (to byte " + num(tableEnd) + ")";
  if (dataAt < kBmpFileHeader + headerBytes || dataAt > in.size())
    return "its pixel data offset at byte 10 reads " + num(dataAt) + ", outside the file's pixel data";
  // Compressed data is checked by walking the whole stream.
  if (rle8 || rle4) return rleFault(in, dataAt, width, height, rle4);
  // Rows are padded to 32 bits. Example: width 641 at 8 bits gives (5128 + 31) / 32 × 4 = 644
  // bytes.
  const uint64_t rowBytes = (uint64_t(width) * bits + 31) / 32 * 4;
  if (!in.inside(dataAt, rowBytes * uint64_t(height)))
    return "its " + num(uint64_t(height)) + " rows of " + num(rowBytes) + " bytes from byte " + num(dataAt) +
           " run past the end of the file of " + num(in.size()) + " bytes";
  return {};
}

// `layout` is written only when the file passes every check.
std::string tiffFault(std::string_view bytes, int maxWidth, int maxHeight, TiffLayout* layout) {
  if (bytes.size() < 8) return "it is too short for a TIFF header (" + num(bytes.size()) + " bytes)";
  // "MM" selects big-endian values and "II" little-endian; both checks use the first two bytes.
  const bool big = bytes.substr(0, 2) == "MM";
  if (!big && bytes.substr(0, 2) != "II") return "it does not begin with a TIFF byte order: no TIFF image";
  const Bytes in(bytes, big);
  // Read in the file's own byte order, so 42 matches in either order.
  if (in.u16(2) != 42) return "its version at byte 2 reads " + num(in.u16(2)) + ", not the TIFF's 42";
  TiffDirectory dir(in);
  // Only the first directory is read; later pages are ignored.
  if (std::string f = dir.read(in.u32(4)); !f.empty()) return f;

  // Width and height default to 0, so a missing tag ends in sizeFault's "no picture".
  uint64_t width = 0, height = 0, samples = 0, compression = 0, photometric = 0, planar = 0, format = 0;
  for (auto [tag, fallback, out] : {std::tuple{kTagImageWidth, uint64_t(0), &width},
                                     {kTagImageLength, uint64_t(0), &height},
                                     {kTagSamplesPerPixel, uint64_t(1), &samples},
                                     {kTagCompression, uint64_t(1), &compression},
                                     {kTagPhotometric, uint64_t(1), &photometric},
                                     {kTagPlanarConfig, uint64_t(1), &planar},
                                     {kTagSampleFormat, uint64_t(1), &format}})
    if (std::string f = dir.single(tag, fallback, *out); !f.empty()) return f;
  // A missing width entry is reported at byte 0.
  const TiffEntry* widthEntry = dir.find(kTagImageWidth);
  if (std::string f = sizeFault(int64_t(width), int64_t(height), maxWidth, maxHeight, widthEntry ? widthEntry->entryAt : 0);
      !f.empty())
    return f;
  if (samples != 1) return "it holds " + num(samples) + " samples per pixel, no grey image";
  // Defaults to 1 when the tag is absent, so such a file is refused below. Only the first value is
  // read, which suffices because samples is 1 here.
  uint64_t bits = 1;
  if (const TiffEntry* e = dir.find(kTagBitsPerSample)) {
    const std::optional<uint64_t> v = e->count >= 1 ? dir.value(*e, 0) : std::nullopt;
    if (!v) return "its bits per sample (entry at byte " + num(e->entryAt) + ") are no number";
    bits = *v;
  }
  if (bits != 8 && bits != 16) return "it holds " + num(bits) + " bits per sample, not 8 or 16";
  // Only 0 and 1, the two grey interpretations, are accepted.
  if (photometric > 1) return "its colour model reads " + num(photometric) + ", no grey image";
  if (planar != 1 && planar != 2) return "its plane layout reads " + num(planar) + ", none of TIFF's";
  if (format < 1 || format > 3) return "its sample format reads " + num(format) + ", none of TIFF's";
  constexpr std::array kCompressions{1u, 5u, 8u, 32773u, 32946u};  // none, LZW, Deflate, PackBits, Deflate
  if (std::find(kCompressions.begin(), kCompressions.end(), compression) == kCompressions.end())
    return "its compression reads " + num(compression) + ", none the program reads";

  // 1 or 2, since bits is 8 or 16 by now.
  const uint64_t sampleBytes = bits / 8;
  const bool raw = compression == 1;
  // Any one tile tag selects tiles. A missing width or length then reads as 0 and is refused
  // below.
  if (dir.find(kTagTileWidth) || dir.find(kTagTileLength) || dir.find(kTagTileOffsets)) {
    uint64_t tileWidth = 0, tileLength = 0;
    if (std::string f = dir.single(kTagTileWidth, 0, tileWidth); !f.empty()) return f;
    if (std::string f = dir.single(kTagTileLength, 0, tileLength); !f.empty()) return f;
    // Tiles are multiples of 16 pixels; none needs more than one that covers the image.
    if (tileWidth < 16 || tileLength < 16 || tileWidth % 16 || tileLength % 16 || tileWidth > width + 15 ||
        tileLength > height + 15)
      return "its tiles of " + num(tileWidth) + " x " + num(tileLength) + " pixels do not fit its " + num(width) +
             " x " + num(height);
    // Tiles are counted with rounding up in each direction; 640 x 480 in 256 x 256 tiles gives 3 ×
    // 2 = 6.
    const uint64_t tiles = (width + tileWidth - 1) / tileWidth * ((height + tileLength - 1) / tileLength);
    // Every tile is full size, edge tiles included, so each raw tile needs the same bytes.
    const uint64_t tileBytes = raw ? tileWidth * tileLength * sampleBytes : 0;
    if (std::string f =
            piecesFault(dir, in, kTagTileOffsets, kTagTileByteCounts, tiles, "tile", [&](uint64_t) { return tileBytes; });
        !f.empty())
      return f;
  } else {
    uint64_t rowsPerStrip = 0;
    // A missing value means a single strip holding all rows.
    if (std::string f = dir.single(kTagRowsPerStrip, height, rowsPerStrip); !f.empty()) return f;
    // 0 becomes 1, and anything above the height, such as 2^32 - 1, becomes the height.
    rowsPerStrip = std::clamp<uint64_t>(rowsPerStrip, 1, height);
    // Example: 480 rows at 100 per strip gives 5 strips.
    const uint64_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const auto stripBytes = [&](uint64_t i) {
      // The last strip may be shorter; in the example, strip index 4 holds 480 - 400 = 80 rows.
      return raw ? std::min(rowsPerStrip, height - i * rowsPerStrip) * width * sampleBytes : 0;
    };
    if (std::string f = piecesFault(dir, in, kTagStripOffsets, kTagStripByteCounts, strips, "strip", stripBytes); !f.empty())
      return f;
  }
  // Width and height fit in int because they passed the frame limits.
  if (layout) *layout = TiffLayout{int(width), int(height), int(bits), int(format)};
  return {};
}

}  // namespace zovo
