// Locale-independent number formatting and parsing.
#include "platform/text_format.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace zovo {

namespace {
locale_t cLocale() {
  // Made once, on the first call, and kept for the whole process.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

class CLocaleScope {
 public:
  // uselocale switches only the calling thread's locale. The destructor puts the old one back, so
  // other threads and later code keep theirs.
  CLocaleScope() : old_(uselocale(cLocale())) {}
  ~CLocaleScope() { uselocale(old_); }

 private:
  locale_t old_;
};
}  // namespace

std::string formatC(const char* fmt, ...) {
  CLocaleScope scope;
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The first vsnprintf uses up ap, so a second pass for long output needs this untouched copy.
  va_copy(ap2, ap);
  char buf[256];
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  std::string out;
  if (n < 0) {
    va_end(ap2);
    return out;
  }
  // n is the full length without the terminator. For example, 300 characters do not fit in 256, so
  // the string is sized 301 for the terminator and then cut to 300.
  if (static_cast<size_t>(n) < sizeof buf) {
    out.assign(buf, static_cast<size_t>(n));
  } else {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::optional<double> parseReal(std::string_view text) {
  std::string t(trimBlanks(text));
  if (t.empty()) return std::nullopt;
  // Every comma becomes a dot, because from_chars knows only "." and rejects a leading "+". "1,5"
  // reads as 1.5, while "1,2,3" becomes "1.2.3" and is refused by the end check.
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.front() == '+') t.erase(0, 1);
  double v = 0;
  const auto* first = t.data();
  const auto* last = t.data() + t.size();
  auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return v;
}

std::optional<int64_t> parseInteger(std::string_view text) {
  std::string_view t = trimBlanks(text);
  if (t.empty()) return std::nullopt;
  bool neg = false;
  if (t.front() == '-' || t.front() == '+') {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (!t.empty() && t.front() == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  // The magnitude is read unsigned, so a negative number may be one larger than INT64_MAX. For
  // example, "-$8000000000000000" gives INT64_MIN.
  if (v > static_cast<uint64_t>(INT64_MAX) + (neg ? 1 : 0)) return std::nullopt;
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

std::string formatReal(double v) {
  std::string s = formatC("%.15g", v);
  // Fifteen digits are tried first. If they do not read back exactly, 17 digits are used: 0.1+0.2
  // prints "0.3" at 15 digits, so it becomes "0.30000000000000004".
  if (auto back = parseReal(s); !back || *back != v) s = formatC("%.17g", v);
  return s;
}

std::string asciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string asciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

const char* germanWeekday(int tmWday) {
  static const char* const kDays[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                       "Donnerstag", "Freitag", "Samstag"};
  // An index outside 0..6 gives an empty string instead of reading past the table.
  return (tmWday >= 0 && tmWday < 7) ? kDays[tmWday] : "";
}

}  // namespace zovo
