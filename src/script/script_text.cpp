// Text helpers of the script language.
#include "script/script_text.h"

#include <climits>

#include "model/date_hex.h"
#include "platform/encoding.h"
#include "platform/text_format.h"

namespace zovo {

// Only the first bar splits: "Call|a|b" gives the key "Call".
std::string_view lineKey(std::string_view line) {
  size_t bar = line.find('|');
  return bar == std::string_view::npos ? line : line.substr(0, bar);
}

// For "Call|a|b" this gives "a|b".
std::string_view paramPart(std::string_view line) {
  size_t bar = line.find('|');
  return bar == std::string_view::npos ? std::string_view{} : line.substr(bar + 1);
}

std::string firstChars(std::string_view utf8, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // A character starts at every byte that is no continuation byte.
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      // The cut falls before the lead byte of character n+1, so no multi-byte character is split:
      // "aé" with n = 1 gives "a".
      if (count == n) return std::string(utf8.substr(0, i));
      ++count;
    }
  }
  return std::string(utf8);
}

std::string shownLine(std::string_view utf8, size_t n) {
  const std::string cut = firstChars(utf8, n);
  std::string out;
  // A two-byte C1 character becomes one "?", so the text never grows beyond the cut plus "...".
  out.reserve(cut.size() + 3);
  for (size_t i = 0; i < cut.size(); ++i) {
    const auto b = static_cast<unsigned char>(cut[i]);
    // C1 controls are U+0080..U+009F: the two bytes C2 80..C2 9F.
    const bool c1 = b == 0xC2 && i + 1 < cut.size() && static_cast<unsigned char>(cut[i + 1]) < 0xA0;
    // For example, "a\tb" shows as "a?b".
    if (b < 0x20 || b == 0x7F || c1) {
      out += '?';
      if (c1) ++i;
    } else {
      out += cut[i];
    }
  }
  if (cut.size() < utf8.size()) out += "...";
  return out;
}

// "a,,b" with ',' gives "a", "", "b"; the views point into text, which must outlive them.
std::vector<std::string_view> splitFields(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(sep, start);
    if (p == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, p - start));
    start = p + 1;
  }
}

namespace {

// Only spaces are skipped; a leading tab makes the field invalid.
std::string_view skipLeadingBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// An optional sign, then at least one digit and nothing else: "+", "" and "12 " fail.
bool isDecimalInteger(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

int readScriptInt(std::string_view field) {
  std::string_view s = skipLeadingBlanks(field);
  // Only text that passes that test reaches parseInteger: " 42" gives 42, while "42 " or a value
  // beyond int throws, quoting the field with its blanks.
  auto v = isDecimalInteger(s) ? parseInteger(s) : std::nullopt;
  if (!v || *v < INT_MIN || *v > INT_MAX)
    throw EConvertError("'" + std::string(field) + "' is not a valid integer value");
  return static_cast<int>(*v);
}

double readScriptReal(std::string_view field) {
  std::string_view s = skipLeadingBlanks(field);
  // A trailing blank or an all-blank field is refused before parsing.
  auto v = s.empty() || s.back() == ' ' ? std::nullopt : parseReal(s);
  if (!v) throw EConvertError("'" + std::string(field) + "' is not a valid floating point value");
  return *v;
}

// fixedReal(3.14159, 8, 2) gives "    3.14".
std::string fixedReal(double v, int width, int decimals) { return formatC("%*.*f", width, decimals, v); }

std::string joinEntry(std::string_view keyword, std::string_view rest) {
  std::string s(keyword);
  // joinEntry("Call", "x.prg") gives "Call x.prg".
  if (!s.empty() && s.back() != ' ' && !rest.empty()) s += ' ';
  s += rest;
  return s;
}

std::string decodeScriptText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) {
    char32_t cp = cp1252ToCodePoint(b);
    if (cp == 0xFFFD) cp = b;  // undefined in Windows-1252: keep the byte's own number
    // Windows-1252 code points all lie below U+10000, so at most three bytes are written: byte
    // 0x80 gives U+20AC as E2 82 AC, and undefined 0x81 gives C2 81.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string encodeScriptText(std::string_view utf8) {
  std::u16string wide = utf8ToUtf16(utf8);
  std::string out;
  out.reserve(wide.size());
  for (char16_t c : wide) {
    int b = codePointToCp1252(c);
    // Only C1 characters that stand for undefined bytes map back: U+0081 gives 0x81, but U+0085
    // gives "?" because 0x85 is defined.
    if (b < 0 && c >= 0x80 && c <= 0x9F && cp1252ToCodePoint(static_cast<unsigned char>(c)) == 0xFFFD)
      b = c;  // the C1 characters that stand for the undefined bytes
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

std::vector<std::string> splitTextLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < bytes.size()) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(bytes.substr(start, i - start));
      // CR LF is one line end: "a\r\nb\n" gives "a", "b"; "a\n\nb" gives "a", "", "b".
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

}  // namespace zovo
