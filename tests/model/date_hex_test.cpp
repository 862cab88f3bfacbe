// Date and time texts, delays, hexadecimal texts and the 12-bit scaling.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "model/date_hex.h"
#include "platform/numerics.h"

namespace zovo {
namespace {

struct TextCase {
  const char* in;
  const char* out;
};

// Two-digit years from 51 up map to the 1900s and those up to 50 map to the 2000s. An unknown
// month becomes JAN, and a day without two digits returns the text unchanged. Output is capped at
// nine characters, so trailing text is cut, as in "05MAR" plus "12xy".
TEST(DateTexts, NumericToAlphabetic) {
  const TextCase cases[] = {
      {"01.02.10", "01FEB2010"}, {"01.02.51", "01FEB1951"}, {"01.02.50", "01FEB2050"},
      {"01.13.10", "01JAN2010"}, {"01.xx.10", "01JAN2010"}, {"31.12.1999", "31DEC1999"},
      {"1.2.2010", "1.2.2010"},  {"", ""},                  {"05.03.12xyz", "05MAR12xy"},
      {"05.03.", "05MAR"},       {"01.02.2010junk", "01FEB2010"},
  };
  for (const auto& c : cases) EXPECT_EQ(numDateToAlpha(c.in), c.out) << c.in;
}

TEST(DateTexts, DashedAndAlphabeticToNumeric) {
  // Month names match only in upper case, so "Mar" gives month 01. A text without dashes, and the
  // empty text, both give 01.01.80.
  const TextCase dashed[] = {
      {"05-MAR-12", "05.03.12"}, {"05-Mar-12", "05.01.12"}, {"05.03.12", "01.01.80"},
      {"31-DEC-99", "31.12.99"}, {"", "01.01.80"},          {"05-MAR-", "05.03."},
  };
  for (const auto& c : dashed) EXPECT_EQ(dashDateToNum(c.in), c.out) << c.in;
  // In the alphabetic form, a four-digit year is shortened to two digits and an unknown month
  // becomes 01.
  const TextCase alpha[] = {
      {"31DEC1999", "31.12.99"}, {"01XYZ2010", "01.01.10"}, {"01JAN2010", "01.01.10"},
      {"01FEB", "01.02."},       {"", ".01."},
  };
  for (const auto& c : alpha) EXPECT_EQ(alphaDateToNum(c.in), c.out) << c.in;
}

TEST(DateValues, OleDatesAndTwoDigitYears) {
  // Day numbers count from 30.12.1899 as day 0, so 01.01.2010 is day 40179 and noon adds 0.5.
  EXPECT_EQ(encodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(encodeDate(2010, 1, 1), 40179.0);
  EXPECT_DOUBLE_EQ(textToDateTime("01.01.10", "12:00:00"), 40179.5);
  EXPECT_EQ(textToDateTime("01JAN2010", "06:30:15"), textToDateTime("01.01.10", "06:30:15"));
  // Under the year pivot, 50 becomes 2050 and 51 becomes 1951. Surrounding spaces and single
  // digits are accepted, and "0.5" seconds adds 500 ms, which is 500/86,400,000 of a day.
  EXPECT_EQ(textToDateTime("01.01.50", "00:00"), encodeDate(2050, 1, 1));
  EXPECT_EQ(textToDateTime("01.01.51", "00:00"), encodeDate(1951, 1, 1));
  EXPECT_EQ(textToDateTime(" 1.1.2010 ", "0:0:0.5"), 40179.0 + 500.0 / 86'400'000);
  EXPECT_DOUBLE_EQ(textToDateTime("29.12.1899", "06:00:00"), -1.25);  // OLE: day back, time forward
}

// Every row must throw EConvertError: day 32, an unknown month, 29 February in a non-leap year, an
// empty date or time, hour 24, minute 60, or a plain word.
TEST(DateValues, BadTextsAreConversionErrors) {
  const std::array<std::pair<const char*, const char*>, 8> bad = {{
      {"32.01.10", "10:00:00"},
      {"01XYZ2010", "10:00:00"},
      {"29.02.11", "10:00:00"},
      {"", "10:00:00"},
      {"01.01.10", ""},
      {"01.01.10", "24:00:00"},
      {"01.01.10", "10:60"},
      {"Monday", "10:00:00"},
  }};
  for (const auto& [date, time] : bad) EXPECT_THROW(textToDateTime(date, time), EConvertError) << date << " " << time;
}

TEST(DateValues, DecodeRoundTripsTimeOfDay) {
  // 23:59:59.999 survives the round trip to a day fraction and back, down to the millisecond.
  const DateTimeParts p = decodeDateTime(textToDateTime("28.02.12", "23:59:59.999"));
  EXPECT_EQ((std::array{p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec}),
            (std::array{2012, 2, 28, 23, 59, 59, 999}));
}

TEST(DateValues, TodayTextsComeFromTheClockInLocalTime) {
  FakeClock clock;
  // Sets the wall clock 3,723,456 ms (1 h 2 min 3.456 s) past the fake's default start. The
  // expected texts come from the same instant through localtime_r, formatted as dd.mm.yy and
  // HH:MM:SS.
  clock.setWall(FakeClock::defaultWallStart() + std::chrono::milliseconds(3'723'456));
  const std::time_t t = std::chrono::system_clock::to_time_t(clock.wallNow());
  std::tm tm{};
  localtime_r(&t, &tm);
  char date[16], time[16];
  std::strftime(date, sizeof date, "%d.%m.%y", &tm);
  std::strftime(time, sizeof time, "%H:%M:%S", &tm);
  EXPECT_EQ(get_DateStr(clock), date);
  EXPECT_EQ(get_TimeStr(clock), time);
}

TEST(Delays, WaitOnTheClock) {
  FakeClock clock;
  const auto before = clock.monotonic();
  // Zero and negative delays leave the fake clock where it is, while 50 ms plus 250 µs advance it
  // by exactly 50,250 µs.
  delayMs(0, clock);
  delayUs(-5, clock);
  EXPECT_EQ(clock.monotonic(), before);
  delayMs(50, clock);
  delayUs(250, clock);
  EXPECT_EQ(clock.monotonic() - before, std::chrono::microseconds(50'250));
}

TEST(Hex, IntegersFromHexTexts) {
  // Both letter cases are accepted and leading zeros are ignored. "80000000" exceeds INT32_MAX,
  // and nine digits overflow as well.
  const std::pair<const char*, int32_t> cases[] = {
      {"1f", 31}, {"1F", 31}, {"", 0}, {"7FFFFFFF", 0x7FFFFFFF}, {"00ff", 255}, {"G", 0}, {" ", -16},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(hexToInt(text), value) << text;
  EXPECT_THROW(hexToInt("80000000"), EIntOverflow);
  EXPECT_THROW(hexToInt("123456789"), EIntOverflow);
}

TEST(Hex, BytesAndWordsFillFromIndexOne) {
  std::array<uint8_t, 11> bytes{};
  bytes[0] = 0xEE;
  // Two hex digits fill each byte from index 1, and index 0 is left untouched. The trailing single
  // "7" is stored nowhere, so bytes[3] stays 0.
  hexToBytes("0A1B7", bytes);
  EXPECT_EQ(bytes[0], 0xEE);
  EXPECT_EQ(bytes[1], 10);
  EXPECT_EQ(bytes[2], 27);
  EXPECT_EQ(bytes[3], 0);

  std::array<uint16_t, 3> words{};
  // Four digits fill each word, so "12AB" goes to words[1]. The trailing "34" is too short, and
  // words[2] stays 0.
  hexToWords("12AB34", words);
  EXPECT_EQ(words[1], 0x12AB);
  EXPECT_EQ(words[2], 0);

  // Too many groups: the ones that fit are stored, then the range error.
  std::array<uint8_t, 3> small{};
  EXPECT_THROW(hexToBytes("010203", small), ERangeError);
  EXPECT_EQ(small[1], 1);
  EXPECT_EQ(small[2], 2);
  // A group that is no byte (only possible with characters that are no hex digits).
  EXPECT_THROW(hexToBytes(" 0", bytes), ERangeError);
  EXPECT_THROW(hexToWords("00 0", words), ERangeError);
}

TEST(Raw12, ScalesAroundMidScale) {
  // Only the low 12 bits count, and 0x800 is zero, with each count worth 0.00244140625. So 0xFFF
  // is 2047 counts, giving 4.99755859375, and 0x1900 reads as 0x900, which is 256 counts, giving
  // 0.625. 0x7FF, just below mid-scale, reads as 0.0.
  EXPECT_EQ(raw12ToValue(0x800), 0.0);
  EXPECT_EQ(raw12ToValue(0x7FF), 0.0);
  EXPECT_EQ(raw12ToValue(0xFFF), 4.99755859375);
  EXPECT_EQ(raw12ToValue(0x1900), 0.625);
  // The inverse divides by the same step without adding 0x800: 0.625 gives 256, and -1.0 gives
  // -409.6, which rounds to -410. A huge positive value saturates at INT32_MAX, while a huge
  // negative value or NaN throws.
  EXPECT_EQ(valueToRaw12(0.625), 256);
  EXPECT_EQ(valueToRaw12(1.0e10), 2147483647);
  EXPECT_EQ(valueToRaw12(raw12Factor * 2.5), 2);  // halves to even
  EXPECT_EQ(valueToRaw12(-1.0), -410);
  EXPECT_THROW(valueToRaw12(-1.0e10), ERangeError);
  EXPECT_THROW(valueToRaw12(std::nan("")), ERangeError);
}

TEST(EcomErrorClass, CarriesTheCommunicationMessage) {
  try {
    throw EcomError();
  } catch (const std::exception& e) {
    // A default-built EcomError carries the fixed communication message.
    EXPECT_STREQ(e.what(), "Communication Error");
  }
}

}  // namespace
}  // namespace zovo
