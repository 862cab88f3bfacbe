/*
 * Checks that formatting with formatC ignores the user's numeric locale, that parseReal accepts a
 * point or a comma, that Windows-1252 and UTF-16 conversions round-trip, and that the German
 * weekday table maps 0 to Sunday.
 */
#include "platform/encoding.h"
#include "platform/text_format.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace zovo;

TEST(FormatC, IgnoresTheUserLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  // A German locale would print a decimal comma if formatC used it.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may not exist; the check holds either way
  EXPECT_EQ(formatC("%5.3f", 0.5), "0.500");
  EXPECT_EQ(formatC("%5.1f|%d", 12.25, 7), " 12.2|7");
  std::setlocale(LC_NUMERIC, saved.c_str());
  // Output of 300 characters is not cut short.
  EXPECT_EQ(formatC("%s", std::string(300, 'x').c_str()).size(), 300u);
}

TEST(ParseReal, AcceptsPointAndComma) {
  EXPECT_EQ(parseReal("1.5"), 1.5);
  EXPECT_EQ(parseReal(" 1,5 "), 1.5);
  EXPECT_EQ(parseReal("-2e-1"), -0.2);
  EXPECT_FALSE(parseReal("1.5x"));
  EXPECT_FALSE(parseReal(""));
  EXPECT_EQ(formatReal(0.1), "0.1");
  // formatReal gives enough digits for 1/3 to parse back exactly.
  EXPECT_EQ(parseReal(formatReal(1.0 / 3)), 1.0 / 3);
}

TEST(Encoding, Windows1252RoundTrip) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = cp1252ToUtf8(all);
  std::string back = utf8ToCp1252(utf8);
  // These five codes have no character in Windows-1252 and don't survive the round trip. Since
  // `all` starts at byte 1, byte b sits at index b-1.
  for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) back[b - 1] = static_cast<char>(b);  // undefined codes
  EXPECT_EQ(back, all);
  EXPECT_EQ(cp1252ToUtf8("\x80"), "\u20ac");
  // A character outside the code page becomes '?'.
  EXPECT_EQ(utf8ToCp1252("\u4e2d"), "?");
  EXPECT_EQ(utf16ToUtf8(utf8ToUtf16("a\u00e4\U0001F600")), "a\u00e4\U0001F600");
  EXPECT_FALSE(isValidUtf8("\xFC"));
}

TEST(GermanWeekday, FixedTable) {
  EXPECT_STREQ(germanWeekday(0), "Sonntag");
  EXPECT_STREQ(germanWeekday(3), "Mittwoch");
  // An index past the table gives an empty string.
  EXPECT_STREQ(germanWeekday(7), "");
}
