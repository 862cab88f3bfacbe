// The filer value encoding: golden bytes, the 80-bit real, reading rules and
// damaged values.
#include "model/filer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace zovo {
namespace {

// Writes two upper-case hex digits per byte so encodings can be compared as text.
std::string hex(std::string_view bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

// The reverse of hex. An odd trailing digit is ignored.
std::string unhex(std::string_view h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

// Runs f on a FilerWriter over a StringSink and returns the bytes appended to out.
std::string encode(const std::function<void(FilerWriter&)>& f) {
  std::string out;
  StringSink sink(out);
  FilerWriter w(sink);
  f(w);
  return out;
}

// Values from -128 to 127 take tag 02 plus 1 byte. Other 16-bit values take tag 03 plus 2
// little-endian bytes, so 128 becomes 03 8000 and -129 becomes 03 7FFF. Everything else takes tag
// 04 plus 4 bytes. Each encoding must read back to its value with nothing left over.
TEST(FilerWriter, IntegersTakeTheSmallestForm) {
  const struct {
    int32_t v;
    const char* bytes;
  } cases[] = {
      {0, "0200"},           {127, "027F"},           {-128, "0280"},
      {128, "038000"},       {-129, "037FFF"},        {32767, "03FF7F"},
      {-32768, "030080"},    {32768, "0400800000"},   {-32769, "04FF7FFFFF"},
      {INT32_MAX, "04FFFFFF7F"}, {INT32_MIN, "0400000080"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(encode([&](FilerWriter& w) { w.writeInteger(c.v); })), c.bytes) << c.v;
    const std::string data = unhex(c.bytes);
    MemorySource src(data);
    FilerReader r(src);
    EXPECT_EQ(r.readInteger(), c.v);
    EXPECT_TRUE(src.atEnd());
  }
}

// ASCII texts use tag 06 with a one-byte length up to 255, and tag 0C with a four-byte length from
// 256. Other texts use UTF-8 under tag 14 when their byte count is below twice their UTF-16 unit
// count, and UTF-16 under tag 12 otherwise. The empty text is tag 12 with count 0.
TEST(FilerWriter, TextsTakeTheKindTheirUtf8AndUtf16LengthsGive) {
  const std::string ascii256(256, 'x');
  const std::string ascii255(255, 'y');
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"", "1200000000"},                             // empty: UTF-16 with count 0
      {"A", "060141"},
      {"Kinetic", "06074B696E65746963"},              // 9 bytes
      {"_wS_", "06045F77535F"},
      {"24.12.21", "06083234" "2E31322E3231"},
      {"aä", "140300000061C3A4"},                     // 3 UTF-8 bytes < 2 x 2 units
      {"Blätter", "1408000000" "426CC3A4747465" "72"},
      {"ä", "1201000000E400"},                        // 2 UTF-8 bytes, 1 unit
      {"€", "1201000000AC20"},                        // 3 UTF-8 bytes, 1 unit
      {"\xF0\x9F\x98\x80", "12020000003DD800DE"},     // 4 UTF-8 bytes, 2 units
      {ascii255, "06FF" + hex(ascii255)},
      {ascii256, "0C00010000" + hex(ascii256)},
  };
  for (const auto& c : cases) {
    const std::string& want = c.bytes;
    EXPECT_EQ(hex(encode([&](FilerWriter& w) { w.writeString(c.text); })), want) << c.text;
    const std::string data = unhex(want);
    MemorySource src(data);
    FilerReader r(src);
    EXPECT_EQ(r.readString(), c.text);
    EXPECT_TRUE(src.atEnd());
  }
}

TEST(FilerWriter, BrokenUtf8IsWrittenWithReplacementCharacters) {
  // The byte 0xFF is not valid UTF-8, so it is written as U+FFFD and reads back as EF BF BD.
  const std::string bytes = encode([](FilerWriter& w) { w.writeString("a\xFF"); });
  MemorySource src(bytes);
  EXPECT_EQ(FilerReader(src).readString(), "a\xEF\xBF\xBD");
}

// Tag 05 is followed by ten little-endian bytes: an 8-byte significand with an explicit leading
// bit, then the sign and a 15-bit exponent. For 1.0 these are 8000000000000000 and 3FFF. The
// read-back value is compared bit for bit, so -0.0 must keep its sign.
TEST(FilerWriter, FloatsAreTag5With80BitReals) {
  const struct {
    double v;
    const char* bytes;
  } cases[] = {
      {1.0, "050000000000000080FF3F"},
      {-2.0, "05000000000000008000C0"},
      {0.0, "0500000000000000000000"},
      {-0.0, "0500000000000000000080"},
      {0.5, "050000000000000080FE3F"},
      {std::numeric_limits<double>::infinity(), "050000000000000080FF7F"},
      {std::numeric_limits<double>::denorm_min(), "050000000000000080CD3B"},  // 2^-1074
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(encode([&](FilerWriter& w) { w.writeFloat(c.v); })), c.bytes) << c.v;
    const std::string data = unhex(c.bytes);
    MemorySource src(data);
    const double back = FilerReader(src).readFloat();
    EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(c.v));
  }
}

// The 80-bit conversions agree with the x87 extended type of x86-64 GCC.
static_assert(std::numeric_limits<long double>::digits == 64);

// Copies only the ten value bytes and leaves out the long double's padding.
std::array<uint8_t, 10> bytesOf(long double x) {
  std::array<uint8_t, 10> b{};
  std::memcpy(b.data(), &x, 10);
  return b;
}

TEST(Extended, FromDoubleMatchesTheHardwareForEveryKindOfDouble) {
  std::mt19937_64 rng(42);
  // The fixed patterns cover zero, the smallest and largest subnormals, the smallest normal, the
  // largest finite value, infinity, and a quiet and a signalling NaN.
  std::vector<uint64_t> patterns = {0, 1, 0x000FFFFFFFFFFFFF, 0x0010000000000000, 0x7FEFFFFFFFFFFFFF,
                                    0x7FF0000000000000, 0x7FF8000000000000, 0x7FF0000000000001};
  for (int i = 0; i < 20000; ++i) patterns.push_back(rng());
  // The mask keeps the sign and fraction but clears the exponent, which makes each pattern
  // subnormal or zero.
  for (int i = 0; i < 2000; ++i) patterns.push_back(rng() & 0x800FFFFFFFFFFFFF);  // subnormals
  for (const uint64_t bits : patterns) {
    const double d = std::bit_cast<double>(bits);
    const auto want = bytesOf(static_cast<long double>(d));
    ASSERT_EQ(extendedFromDouble(d), want) << std::hex << bits;
  }
}

TEST(Extended, ToDoubleRoundsLikeTheHardware) {
  std::mt19937_64 rng(7);
  // The exponent bias is 16383. The range -1090 to +1030 around it spans double's subnormal,
  // underflow and overflow edges.
  std::uniform_int_distribution<int> nearRange(16383 - 1090, 16383 + 1030);
  for (int i = 0; i < 50000; ++i) {
    std::array<uint8_t, 10> b{};
    uint64_t sig = rng();
    // Setting the low 12 bits to 0x400 makes the 11 bits below double's 53 worth exactly half a
    // unit, which tests round-half-to-even.
    if (i % 4 == 0) sig = (sig & ~uint64_t{0xFFF}) | 0x400;  // exact ties at double precision
    // Every third case may leave the leading bit clear, giving unnormal and denormal inputs.
    // Exponents 0x7FFF and 0 below add infinities, NaNs and denormals.
    if (i % 3 != 2) sig |= uint64_t{1} << 63;                // mostly normal values
    int exp = i % 5 == 0 ? static_cast<int>(rng() & 0x7FFF) : nearRange(rng);
    if (i % 97 == 0) exp = 0x7FFF;
    if (i % 89 == 0) exp = 0;
    std::memcpy(b.data(), &sig, 8);
    const uint16_t se = static_cast<uint16_t>(exp | ((rng() & 1) << 15));
    std::memcpy(b.data() + 8, &se, 2);
    long double x;
    // A long double takes more than ten bytes, so zeroing it first keeps its padding defined.
    std::memset(&x, 0, sizeof x);
    std::memcpy(&x, b.data(), 10);
    const double want = static_cast<double>(x);
    const double got = doubleFromExtended(b.data());
    // NaNs are only checked as NaN, because their payload bits are not compared.
    if (std::isnan(want)) {
      ASSERT_TRUE(std::isnan(got)) << i;
    } else {
      ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << i;
    }
  }
}

// readFloat also accepts tag 21 (an 8-byte double), tag 19 (an 8-byte int64) and the integer tags,
// converting them to double.
TEST(FilerReader, FloatAcceptsDoublesInt64AndIntegers) {
  const struct {
    const char* bytes;
    double v;
  } cases[] = {
      {"15000000000000F83F", 1.5},        // tag 21
      {"13FEFFFFFFFFFFFFFF", -2.0},       // tag 19
      {"0205", 5.0}, {"03E803", 1000.0}, {"04A0860100", 100000.0},
  };
  for (const auto& c : cases) {
    const std::string data = unhex(c.bytes);
    MemorySource src(data);
    EXPECT_EQ(FilerReader(src).readFloat(), c.v) << c.bytes;
  }
}

// Tags 06 and 0C are decoded as Windows-1252 into UTF-8, so 0x80 becomes € and 0xE4 becomes ä. Tag
// 14 is already UTF-8 and passes through unchanged.
TEST(FilerReader, EightBitTextsAreWindows1252) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"0203", nullptr},  // an integer tag is no text
      {"06024180", "A\xE2\x82\xAC"},
      {"0C01000000E4", "\xC3\xA4"},
      {"1402000000C3A4", "\xC3\xA4"},
  };
  for (const auto& c : cases) {
    const std::string data = unhex(c.bytes);
    MemorySource src(data);
    FilerReader r(src);
    if (c.text)
      EXPECT_EQ(r.readString(), c.text);
    else
      EXPECT_THROW(r.readString(), EReadError);
  }
}

TEST(FilerReader, WrongTagsAreReadErrorsNamingTheirPosition) {
  const struct {
    const char* bytes;
    std::function<void(FilerReader&)> read;
  } cases[] = {
      {"0201" "050000000000000080FF3F", [](FilerReader& r) { r.readInteger(); r.readInteger(); }},
      {"0201" "0641", [](FilerReader& r) { r.readInteger(); r.readFloat(); }},
      {"0201" "0201", [](FilerReader& r) { r.readInteger(); r.readString(); }},
      {"0201" "07", [](FilerReader& r) { r.readInteger(); r.readInteger(); }},
  };
  // Each case first reads a valid integer, so the error offset 2 is the second value's tag byte.
  // Tag 07 is not a known tag.
  for (const auto& c : cases) {
    const std::string data = unhex(c.bytes);
    MemorySource src(data);
    FilerReader r(src);
    try {
      c.read(r);
      ADD_FAILURE() << c.bytes;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.offset(), 2u) << c.bytes;
    }
  }
}

TEST(FilerReader, EveryCutOfAValueIsAReadErrorAndNothingIsReadAhead) {
  const std::string all = encode([](FilerWriter& w) {
    w.writeInteger(-5);
    w.writeInteger(40000);
    w.writeFloat(3.25);
    w.writeString("Comment_wS_");
    w.writeString("aä");
    w.writeString("ä");
    w.writeRawByte(0xAB);
  });
  auto readAll = [](FilerReader& r) {
    EXPECT_EQ(r.readInteger(), -5);
    EXPECT_EQ(r.readInteger(), 40000);
    EXPECT_EQ(r.readFloat(), 3.25);
    EXPECT_EQ(r.readString(), "Comment_wS_");
    EXPECT_EQ(r.readString(), "aä");
    EXPECT_EQ(r.readString(), "ä");
    EXPECT_EQ(r.readRawByte(), 0xAB);
  };
  {
    // The tail after the values must stay unread, so the position ends exactly at all.size().
    const std::string withTail = all + "TAIL";
    MemorySource src(withTail);
    FilerReader r(src);
    readAll(r);
    EXPECT_EQ(src.position(), all.size());
  }
  // Every shorter prefix, the empty one included, must throw EReadError instead of returning
  // partial values.
  for (size_t cut = 0; cut < all.size(); ++cut) {
    MemorySource src(std::string_view(all).substr(0, cut));
    FilerReader r(src);
    EXPECT_THROW(readAll(r), EReadError) << cut;
  }
}

TEST(FilerReader, LengthsTheDataDoNotBackAreReadErrors) {
  // Lengths larger than the remaining data throw, up to 0xFFFFFFFF.
  for (const char* bytes : {"0CFFFFFF7F414243", "12FFFFFF7F4100", "14FFFFFFFF41", "0CFFFFFFFF"}) {
    const std::string data = unhex(bytes);
    MemorySource src(data);
    EXPECT_THROW(FilerReader(src).readString(), EReadError) << bytes;
  }
}

}  // namespace
}  // namespace zovo
