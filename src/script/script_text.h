// Text helpers of the script language: the parts of a script line, numbers
// read and written the way the script files hold them, and the 8-bit file
// encoding.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zovo {

/// The longest parameter part a script line gives (longer ones are cut).
inline constexpr size_t kMaxParamChars = 255;

/// The key of a line: the text before the first "|", or the whole text.
std::string_view lineKey(std::string_view line);
/// The parameter part: the text after the first "|" (empty without one).
std::string_view paramPart(std::string_view line);
/// The first `n` characters of a UTF-8 text.
std::string firstChars(std::string_view utf8, size_t n);
/// A line of a file as a one-line message quotes it: control characters
/// (C0 and C1) become "?", and beyond `n` characters it is cut with "...".
std::string shownLine(std::string_view utf8, size_t n = 60);
/// Splits at every `sep` (an empty text gives one empty field).
std::vector<std::string_view> splitFields(std::string_view text, char sep);

/// Reads a decimal integer; blanks before it are skipped. Throws
/// EConvertError "'x' is not a valid integer value".
int readScriptInt(std::string_view field);
/// Reads a real ("." or "," as decimal point); blanks before it are
/// skipped. Throws EConvertError "'x' is not a valid floating point value".
double readScriptReal(std::string_view field);
/// A real with the given width and decimals, "." as decimal point.
std::string fixedReal(double v, int width, int decimals);
/// A list text: the keyword, then `rest`, with a blank between them unless
/// the keyword ends in one.
std::string joinEntry(std::string_view keyword, std::string_view rest);

/// 8-bit file bytes (Windows-1252) to UTF-8. The five codes that
/// Windows-1252 leaves undefined become the C1 characters of the same
/// number, so that every byte comes back unchanged from encodeScriptText.
std::string decodeScriptText(std::string_view bytes);
/// UTF-8 to 8-bit file bytes; characters Windows-1252 cannot hold become "?".
std::string encodeScriptText(std::string_view utf8);
/// Splits 8-bit file bytes into lines at CR LF, LF or CR (a last line
/// without a line end counts; no empty line after a final line end).
std::vector<std::string> splitTextLines(std::string_view bytes);

}  // namespace zovo
