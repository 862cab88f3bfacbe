// The filer value encoding of the record files.
#include "model/filer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/encoding.h"

namespace zovo {

namespace {

// This is the explicit integer bit of the 80-bit significand. It is also used as the double sign
// mask and as 2^63, which is half of 2^64 in rounding.
constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
constexpr uint64_t kQuietBit = uint64_t{1} << 62;
// Texts are read in 64 KiB pieces, so memory grows only with the bytes actually present in the
// input.
constexpr size_t kTextChunk = 64 * 1024;

// The value is built from the last byte down, so the bytes 0x34 0x12 with n 2 give 0x1234.
uint64_t loadLE(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void storeLE(uint8_t* p, uint64_t v, int n) {
  for (int i = 0; i < n; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

// s shifted right by `shift` bits, rounded to nearest, ties to even.
uint64_t roundShiftRight(uint64_t s, int shift) {
  if (shift <= 0) return s;
  if (shift > 64) return 0;
  // When the shift is exactly 64, s / 2^64 is below 1 and rounds to 1 only when it is above half.
  if (shift == 64) return s > kIntegerBit ? 1 : 0;  // half is 2^63; a tie goes to 0
  const uint64_t q = s >> shift;
  const uint64_t r = s & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  // For example, 6 >> 2 has q 1 and r 2, a tie with odd q, giving 2 (1.5 rounds to 2). 10 >> 2 has
  // q 2 and r 2, a tie with even q, giving 2 (2.5 rounds to 2).
  return (r > half || (r == half && (q & 1))) ? q + 1 : q;
}

// This is used only to word error messages. Tag values outside the enum give "unknown value".
const char* tagKind(FilerTag t) {
  switch (t) {
    case FilerTag::Int8: case FilerTag::Int16: case FilerTag::Int32: case FilerTag::Int64:
      return "integer";
    case FilerTag::Extended: case FilerTag::Double:
      return "float";
    case FilerTag::String: case FilerTag::LString: case FilerTag::WString:
    case FilerTag::Utf8String:
      return "text";
  }
  return "unknown value";
}

[[noreturn]] void wrongTag(uint8_t tag, const char* wanted, uint64_t start) {
  throw EReadError(std::string("Wrong tag ") + std::to_string(tag) + " (" +
                       tagKind(static_cast<FilerTag>(tag)) + ") where " + wanted + " was expected",
                   start);
}

}  // namespace

// This converts a double (11-bit exponent, bias 1023, implicit integer bit) to the 80-bit form
// (15-bit exponent, bias 16383, explicit integer bit). Zero keeps only its sign.
std::array<uint8_t, 10> extendedFromDouble(double v) {
  const auto bits = std::bit_cast<uint64_t>(v);
  const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  const int e = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  uint16_t exp = 0;
  uint64_t sig = 0;
  if (e == 0x7FF) {
    exp = 0x7FFF;
    // Infinity and NaN keep their payload shifted into place. A NaN also gets the quiet bit.
    sig = kIntegerBit | (m << 11);
    if (m != 0) sig |= kQuietBit;
  } else if (e != 0) {
    // For example, 1.0 has e 1023, giving exp 16383 and sig 0x8000000000000000.
    exp = static_cast<uint16_t>(e - 1023 + 16383);
    sig = kIntegerBit | (m << 11);
  } else if (m != 0) {  // subnormal double: a normal extended value
    // The highest set bit is moved to the integer bit. The smallest subnormal, m 1, gives top 0,
    // exp 15309 and sig 2^63, which is 2^-1074.
    const int top = 63 - std::countl_zero(m);  // 0 .. 51
    exp = static_cast<uint16_t>(top - 1074 + 16383);
    sig = m << (63 - top);
  }
  std::array<uint8_t, 10> out{};
  // The layout is 8 significand bytes followed by 2 bytes of sign and exponent, both
  // little-endian.
  storeLE(out.data(), sig, 8);
  storeLE(out.data() + 8, uint16_t(exp | sign), 2);
  return out;
}

double doubleFromExtended(const uint8_t bytes[10]) {
  const uint64_t sig = loadLE(bytes, 8);
  const auto se = static_cast<uint16_t>(loadLE(bytes + 8, 2));
  const uint64_t sign = (se & 0x8000) ? kIntegerBit : 0;
  const int exp = se & 0x7FFF;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (exp == 0x7FFF) {
    // An all-ones exponent without the integer bit is invalid and gives a NaN with the sign bit
    // set.
    if (!(sig & kIntegerBit)) return -kNaN;  // pseudo-infinity or pseudo-NaN: invalid
    if ((sig << 1) == 0) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
    // The integer bit is dropped, the top 52 fraction bits are kept, and bit 51 is forced so that
    // the result is a quiet NaN.
    const uint64_t payload = ((sig << 1) >> 12) | (uint64_t{1} << 51);
    return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52) | payload);
  }
  // A zero significand gives a signed zero whatever the exponent.
  if (sig == 0) return std::bit_cast<double>(sign);
  if (exp != 0 && !(sig & kIntegerBit)) return -kNaN;  // unnormal: invalid
  // Extended denormals (exp 0) lie far below the smallest double.
  if (exp == 0) return std::bit_cast<double>(sign);
  int x = exp - 16383;  // value = sig * 2^(x - 63)
  if (x >= -1022) {
    // Dropping 11 of the 64 bits leaves 53. An all-ones significand rounds up to 2^53 and is
    // renormalised by one step of the exponent.
    uint64_t q = roundShiftRight(sig, 11);  // 53 bits, maybe carried to 2^53
    if (q >> 53) {
      q >>= 1;
      ++x;
    }
    // Exponents beyond the double range become infinity with the input's sign.
    if (x > 1023) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
    const uint64_t biased = static_cast<uint64_t>(x + 1023);
    return std::bit_cast<double>(sign | (biased << 52) | (q & ((uint64_t{1} << 52) - 1)));
  }
  // Subnormal result: units of 2^-1074. A carry to 2^52 is the smallest normal,
  // which the same bit pattern encodes.
  const uint64_t q = roundShiftRight(sig, 11 + (-1022 - x));
  return std::bit_cast<double>(sign | q);
}

// The narrowest of 1, 2 or 4 payload bytes is chosen. For example, 100 is written as Int8, while
// 200 and -129 are written as Int16.
void FilerWriter::writeInteger(int32_t v) {
  uint8_t b[5];
  int n;
  if (v >= -128 && v <= 127) {
    b[0] = uint8_t(FilerTag::Int8), n = 1;
  } else if (v >= -32768 && v <= 32767) {
    b[0] = uint8_t(FilerTag::Int16), n = 2;
  } else {
    b[0] = uint8_t(FilerTag::Int32), n = 4;
  }
  // The cast keeps the two's complement bits, so the low n bytes carry negative values too.
  storeLE(b + 1, static_cast<uint32_t>(v), n);
  out_.write(b, 1 + n);
}

// Floats are always written as the 11-byte Extended form, whatever their value.
void FilerWriter::writeFloat(double v) {
  uint8_t b[11];
  b[0] = uint8_t(FilerTag::Extended);
  const auto e = extendedFromDouble(v);
  std::memcpy(b + 1, e.data(), 10);
  out_.write(b, sizeof b);
}

void FilerWriter::writeString(std::string_view text) {
  std::string fixed;
  // Text that is not valid UTF-8 is passed through UTF-16 and back before anything is written.
  if (!isValidUtf8(text)) {
    fixed = utf16ToUtf8(utf8ToUtf16(text));
    text = fixed;
  }
  const std::u16string units = utf8ToUtf16(text);
  uint8_t head[5];
  // The byte form is used when the UTF-8 bytes are fewer than the UTF-16 bytes. For example, "abc"
  // is 3 bytes against 6, but three CJK characters are 9 bytes against 6 and take the WString
  // form.
  if (text.size() < 2 * units.size()) {
    bool high = false;
    for (const char c : text) high |= static_cast<unsigned char>(c) >= 0x80;
    // Pure ASCII up to 255 bytes uses String with a 1-byte length. Longer ASCII uses LString, and
    // any byte of 0x80 or above uses Utf8String, both with a 4-byte length.
    if (high || text.size() > 255) {
      head[0] = uint8_t(high ? FilerTag::Utf8String : FilerTag::LString);
      storeLE(head + 1, text.size(), 4);
      out_.write(head, 5);
    } else {
      head[0] = uint8_t(FilerTag::String);
      head[1] = static_cast<uint8_t>(text.size());
      out_.write(head, 2);
    }
    out_.write(text.data(), text.size());
    return;
  }
  head[0] = uint8_t(FilerTag::WString);
  storeLE(head + 1, units.size(), 4);
  out_.write(head, 5);
  std::string le(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i)
    storeLE(reinterpret_cast<uint8_t*>(le.data()) + 2 * i, units[i], 2);
  out_.write(le.data(), le.size());
}

void FilerWriter::writeRawByte(uint8_t b) { out_.write(&b, 1); }

uint8_t FilerReader::readTag(uint64_t& start) {
  // The tag's offset is kept so that errors point at the start of the value.
  start = in_.position();
  uint8_t tag;
  in_.readExact(&tag, 1, "a value");
  return tag;
}

// The payload of an integer tag (2, 3, 4), or nothing for other tags.
std::optional<int32_t> FilerReader::readIntegerPayload(uint8_t tag, const char* what) {
  uint8_t b[4];
  switch (static_cast<FilerTag>(tag)) {
    case FilerTag::Int8:
      in_.readExact(b, 1, what);
      // Casting through the narrow signed type sign-extends, so the byte 0xFF reads as -1.
      return static_cast<int8_t>(b[0]);
    case FilerTag::Int16:
      in_.readExact(b, 2, what);
      return static_cast<int16_t>(loadLE(b, 2));
    case FilerTag::Int32:
      in_.readExact(b, 4, what);
      return static_cast<int32_t>(loadLE(b, 4));
    default:
      return std::nullopt;
  }
}

int32_t FilerReader::readInteger() {
  uint64_t start;
  const uint8_t tag = readTag(start);
  if (const auto v = readIntegerPayload(tag, "an integer")) return *v;
  // Any tag without an integer payload, including Int64, throws here.
  wrongTag(tag, "an integer", start);
}

// Floats accept Extended, Double and Int64 as well as the three narrower integer forms, each
// converted to double.
double FilerReader::readFloat() {
  uint64_t start;
  const uint8_t tag = readTag(start);
  uint8_t b[10];
  switch (static_cast<FilerTag>(tag)) {
    case FilerTag::Extended:
      in_.readExact(b, 10, "a float");
      return doubleFromExtended(b);
    case FilerTag::Double:
      in_.readExact(b, 8, "a float");
      return std::bit_cast<double>(loadLE(b, 8));
    case FilerTag::Int64:
      in_.readExact(b, 8, "a float");
      return static_cast<double>(static_cast<int64_t>(loadLE(b, 8)));
    default:
      if (const auto v = readIntegerPayload(tag, "a float")) return *v;
      wrongTag(tag, "a float", start);
  }
}

uint32_t FilerReader::readLength() {
  uint8_t b[4];
  in_.readExact(b, 4, "a text length");
  return static_cast<uint32_t>(loadLE(b, 4));
}

std::string FilerReader::readChunked(uint64_t n, uint64_t start) {
  // The length is checked before any memory is allocated, so a corrupt length field throws instead
  // of reserving space.
  if (n > kMaxTextBytes)
    throw EReadError("Text of " + std::to_string(n) + " bytes, longer than any text of a record file", start);
  std::string out;
  while (out.size() < n) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n - out.size(), kTextChunk));
    const size_t at = out.size();
    out.resize(at + k);
    // A short read throws with the offset of the text's tag, not the offset where the data ran
    // out.
    if (in_.read(out.data() + at, k) != k) throw EReadError("Data end inside a text", start);
  }
  return out;
}

std::string FilerReader::readString() {
  uint64_t start;
  const uint8_t tag = readTag(start);
  switch (static_cast<FilerTag>(tag)) {
    case FilerTag::String: {
      uint8_t n;
      in_.readExact(&n, 1, "a text length");
      // 1-byte-length texts are read as code page 1252 and converted to UTF-8.
      return cp1252ToUtf8(readChunked(n, start));
    }
    case FilerTag::LString:
      return cp1252ToUtf8(readChunked(readLength(), start));
    case FilerTag::Utf8String: {
      std::string s = readChunked(readLength(), start);
      if (!isValidUtf8(s)) s = utf16ToUtf8(utf8ToUtf16(s));
      return s;
    }
    case FilerTag::WString: {
      // The length counts UTF-16 units. Widening to 64 bits before doubling keeps lengths above
      // 2^31 from overflowing.
      const std::string le = readChunked(uint64_t{readLength()} * 2, start);
      std::u16string units(le.size() / 2, u'\0');
      for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(loadLE(reinterpret_cast<const uint8_t*>(le.data()) + 2 * i, 2));
      return utf16ToUtf8(units);
    }
    default:
      wrongTag(tag, "a text", start);
  }
}

uint8_t FilerReader::readRawByte() {
  uint8_t b;
  in_.readExact(&b, 1, "a raw byte");
  return b;
}

}  // namespace zovo
