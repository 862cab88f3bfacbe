// The filer value encoding of the record files: tagged integers, 80-bit
// reals and texts, and untagged raw bytes, little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/byte_stream.h"

namespace zovo {

/// The longest text a reader takes, in bytes of the file (a UTF-16 text
/// counts two per unit). The texts of the record files are short; a longer
/// one is damage.
inline constexpr uint64_t kMaxTextBytes = 1 << 20;

/// Tag bytes of the filer values.
enum class FilerTag : uint8_t {
  Int8 = 2,
  Int16 = 3,
  Int32 = 4,
  Extended = 5,
  String = 6,      // 1-byte length, 8-bit characters
  LString = 12,    // 4-byte length, 8-bit characters
  Int64 = 19,
  WString = 18,    // 4-byte count of UTF-16 units, UTF-16LE
  Utf8String = 20, // 4-byte length, UTF-8
  Double = 21,
};

/// The 10 bytes of the 80-bit extended real for a double (exact: every double
/// is an extended value). NaN payloads are kept and made quiet.
std::array<uint8_t, 10> extendedFromDouble(double v);
/// The double nearest to an 80-bit extended real (ties to even), as the
/// floating-point unit stores it: too large gives an infinity, too small 0 or
/// a subnormal; unnormals and pseudo-NaNs give a NaN.
double doubleFromExtended(const uint8_t bytes[10]);

/// Writes filer values to a sink. It buffers nothing itself: consecutive
/// writers and raw blocks lie byte to byte in the sink.
class FilerWriter {
 public:
  explicit FilerWriter(ByteSink& out) : out_(out) {}

  /// In the smallest of the forms tag 2, 3, 4.
  void writeInteger(int32_t v);
  /// Tag 5, the 80-bit extended form.
  void writeFloat(double v);
  /// A text (UTF-8 in memory): tag 20 (UTF-8 with a byte above 127), 12 or 6
  /// (7-bit text longer than 255 bytes, or shorter) when the UTF-8 form is
  /// shorter than twice the UTF-16 count; tag 18 (UTF-16LE) otherwise, the
  /// empty text included. Broken UTF-8 is written with U+FFFD in its place.
  void writeString(std::string_view utf8);
  /// One byte, no tag.
  void writeRawByte(uint8_t b);

 private:
  ByteSink& out_;
};

/// Reads filer values from a source, taking no byte beyond the value it
/// reads. Every failure is EReadError naming the position of the value.
class FilerReader {
 public:
  explicit FilerReader(ByteSource& in) : in_(in) {}

  /// Tags 2, 3, 4.
  int32_t readInteger();
  /// Tag 5, else 21, else 19 and the integer tags, converted.
  double readFloat();
  /// Tags 6 and 12 (8-bit text, Windows-1252), 18 (UTF-16LE) and 20 (UTF-8);
  /// the result is UTF-8. A text longer than kMaxTextBytes is a read error.
  /// Texts are taken in chunks, so a length that the data do not back sizes
  /// nothing.
  std::string readString();
  /// One byte, no tag.
  uint8_t readRawByte();

  ByteSource& source() { return in_; }

 private:
  uint8_t readTag(uint64_t& start);
  std::optional<int32_t> readIntegerPayload(uint8_t tag, const char* what);
  // Reads n bytes in chunks into a string (n from the file: untrusted).
  std::string readChunked(uint64_t n, uint64_t start);
  uint32_t readLength();

  ByteSource& in_;
};

}  // namespace zovo
