// Text encodings: Windows-1252 (the 8-bit texts of files), UTF-8 (our
// strings) and UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace zovo {

/// Windows-1252 bytes to UTF-8. The five undefined codes map to U+FFFD.
std::string cp1252ToUtf8(std::string_view bytes);
/// UTF-8 to Windows-1252; characters it cannot hold (and broken UTF-8) become '?'.
std::string utf8ToCp1252(std::string_view utf8);
/// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);
/// UTF-8 to UTF-16; broken sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);
/// UTF-16 to UTF-8; lone surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);
/// The Unicode code point of one Windows-1252 byte (U+FFFD for the undefined ones).
char32_t cp1252ToCodePoint(unsigned char b);
/// The Windows-1252 byte of a code point, or -1 when it has none.
int codePointToCp1252(char32_t cp);

}  // namespace zovo
