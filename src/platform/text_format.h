// Locale-independent number formatting and parsing, and small text helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zovo {

/// printf-style formatting in the C locale ("." as decimal point), whatever
/// the user's locale: formatC("%5.3f", 0.5) is "0.500".
std::string formatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/// Parses a decimal real; accepts "." or "," as decimal point, leading and
/// trailing blanks, an exponent. nullopt when the text is not a number.
std::optional<double> parseReal(std::string_view text);
/// Parses a signed decimal integer (blanks around allowed, "$" or "0x" hex).
std::optional<int64_t> parseInteger(std::string_view text);
/// The shortest text that reads back as the same double, C locale
/// (up to 15 significant digits first, 17 when needed).
std::string formatReal(double v);

/// ASCII upper/lower case (other bytes unchanged).
std::string asciiUpper(std::string_view s);
std::string asciiLower(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string_view trimBlanks(std::string_view s);

/// The German weekday name ("Sonntag" .. "Samstag") of tm_wday 0..6, from a
/// fixed table, never the locale.
const char* germanWeekday(int tmWday);

}  // namespace zovo
