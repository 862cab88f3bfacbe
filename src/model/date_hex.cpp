// Date and time texts and values, delays, hexadecimal texts, 12-bit scaling.
#include "model/date_hex.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>

#include "platform/numerics.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// 24 * 60 * 60 * 1000; the fractional part of a TDateTime is scaled by this to give milliseconds.
constexpr int kMsPerDay = 86'400'000;

// Characters `pos` .. `pos + count - 1` (0-based) as far as the text has them.
std::string_view copyOf(std::string_view s, size_t pos, size_t count) {
  // A start past the end gives an empty view; substr itself clamps a count that runs past the end.
  if (pos >= s.size()) return {};
  return s.substr(pos, count);
}

std::string_view firstTen(std::string_view s) { return s.substr(0, std::min<size_t>(s.size(), 10)); }

std::string cutTen(std::string s) {
  if (s.size() > 10) s.resize(10);
  return s;
}

// A text of ASCII digits only (at least one) as a number.
std::optional<int> digitsValue(std::string_view s) {
  // At most nine digits, so the value, at most 999,999,999, always fits in an int.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// 1..12 for an upper-case month name, 0 when it is not one.
int monthOfName(std::string_view name) {
  for (size_t i = 0; i < kMonthNames.size(); ++i)
    if (name == kMonthNames[i]) return static_cast<int>(i) + 1;
  return 0;
}

// Day 0 of the OLE date scale, so 01.01.1900 encodes as 2.
std::chrono::sys_days oleEpoch() {
  return std::chrono::sys_days{std::chrono::year{1899} / std::chrono::December / 30};
}

}  // namespace

int widenTwoDigitYear(int yy) { return yy <= 50 ? 2000 + yy : 1900 + yy; }

TDateTime encodeDate(int year, int month, int day) {
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  // ymd.ok() rejects days such as 31.04 or 29.02 of a non-leap year.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || !ymd.ok())
    throw EConvertError(formatC("%d.%d.%d is not a valid date", day, month, year));
  return static_cast<double>((sys_days{ymd} - oleEpoch()).count());
}

TDateTime encodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    throw EConvertError(formatC("%d:%d:%d.%d is not a valid time", hour, minute, second, msec));
  // 12:00:00.000 gives 43,200,000 / 86,400,000 = 0.5.
  return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsPerDay;
}

DateTimeParts decodeDateTime(TDateTime value) {
  using namespace std::chrono;
  // The 3e6-day bound keeps the day count and llround within range.
  if (!std::isfinite(value) || std::fabs(value) > 3e6) throw ERangeError();
  // Negative values count the day backwards and the time forwards.
  double days = std::trunc(value);
  // For -1.25, days is -1 and the fraction 0.25 gives 06:00 on 29.12.1899. Rounding up to a full
  // day carries into days in the direction of the sign.
  int64_t ms = std::llround(std::fabs(value - days) * kMsPerDay);
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += value < 0 ? -1 : 1;
  }
  const year_month_day ymd{oleEpoch() + std::chrono::days{static_cast<int64_t>(days)}};
  DateTimeParts p;
  p.year = static_cast<int>(ymd.year());
  p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  p.hour = static_cast<int>(ms / 3'600'000);
  p.minute = static_cast<int>(ms / 60'000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  return p;
}

TDateTime wallToDateTime(Clock::WallTime t) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  int64_t secs = ms / 1000;
  int64_t rem = ms % 1000;
  // Floors negative times: -1500 ms gives secs -2 and rem 500.
  if (rem < 0) rem += 1000, --secs;
  const std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return encodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         encodeTime(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), static_cast<int>(rem));
}

TDateTime nowDateTime(const Clock& clock) { return wallToDateTime(clock.wallNow()); }

std::string get_DateStr(const Clock& clock) {
  const DateTimeParts p = decodeDateTime(nowDateTime(clock));
  return formatC("%02d.%02d.%02d", p.day, p.month, p.year % 100);
}

std::string get_TimeStr(const Clock& clock) {
  const DateTimeParts p = decodeDateTime(nowDateTime(clock));
  return formatC("%02d:%02d:%02d", p.hour, p.minute, p.second);
}

std::string numDateToAlpha(std::string_view text) {
  const std::string_view t = firstTen(text);
  if (t.size() < 6 || t[2] != '.' || t[5] != '.') return std::string(t);
  std::string year(copyOf(t, 6, 4));
  // The year is widened at the same 50 cutoff as widenTwoDigitYear, but only when both characters
  // are digits; otherwise it is kept as written.
  if (year.size() == 2) {
    if (const auto yy = digitsValue(year)) year = (*yy <= 50 ? "20" : "19") + year;
  }
  const auto month = digitsValue(copyOf(t, 3, 2));
  const char* name = (month && *month >= 1 && *month <= 12) ? kMonthNames[*month - 1] : "JAN";
  return cutTen(std::string(copyOf(t, 0, 2)) + name + year);
}

std::string dashDateToNum(std::string_view text) {
  const std::string_view t = firstTen(text);
  if (t.size() < 7 || t[2] != '-' || t[6] != '-') return "01.01.80";
  const int month = std::max(1, monthOfName(copyOf(t, 3, 3)));
  // The year is taken from characters 7 and 8 only: "05-MAR-12" gives "05.03.12".
  return cutTen(std::string(copyOf(t, 0, 2)) + formatC(".%02d.", month) + std::string(copyOf(t, 7, 2)));
}

std::string alphaDateToNum(std::string_view text) {
  const std::string_view t = firstTen(text);
  // Characters 7 and 8 are the last two digits of a four-digit year, so "01JAN2010" gives
  // "01.01.10".
  const int month = std::max(1, monthOfName(copyOf(t, 2, 3)));
  return cutTen(std::string(copyOf(t, 0, 2)) + formatC(".%02d.", month) + std::string(copyOf(t, 7, 2)));
}

namespace {
// Splits "a<sep>b<sep>c" into digit groups; nullopt when a group is empty or
// holds anything but digits, or when there are not `minParts`..`maxParts`.
std::optional<std::array<std::string_view, 3>> splitDigits(std::string_view s, char sep, size_t minParts,
                                                           size_t maxParts) {
  std::array<std::string_view, 3> parts{};
  size_t n = 0;
  while (true) {
    const size_t end = s.find(sep);
    const std::string_view part = s.substr(0, end);
    // Testing n against maxParts before storing rejects any extra group. An empty group, as in
    // "1..2", fails digitsValue.
    if (n == maxParts || !digitsValue(part)) return std::nullopt;
    parts[n++] = part;
    if (end == std::string_view::npos) break;
    s.remove_prefix(end + 1);
  }
  if (n < minParts) return std::nullopt;
  return parts;
}
}  // namespace

std::optional<TDateTime> parseNumDate(std::string_view text) {
  const auto parts = splitDigits(trimBlanks(text), '.', 3, 3);
  if (!parts || (*parts)[2].size() > 4) return std::nullopt;
  int year = *digitsValue((*parts)[2]);
  // "1.2.10" gives 2010, while "1.2.010" is read as the year 10.
  if ((*parts)[2].size() <= 2) year = widenTwoDigitYear(year);
  try {
    return encodeDate(year, *digitsValue((*parts)[1]), *digitsValue((*parts)[0]));
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

std::optional<TDateTime> parseTimeText(std::string_view text) {
  std::string_view t = trimBlanks(text);
  int msec = 0;
  if (const size_t dot = t.find('.'); dot != std::string_view::npos) {
    const auto ms = digitsValue(t.substr(dot + 1));
    // A fraction needs exactly two colons and one to three digits. It is scaled to milliseconds:
    // ".5" gives 500 and ".05" gives 50.
    if (!ms || t.size() - dot - 1 > 3 || std::count(t.begin(), t.end(), ':') != 2) return std::nullopt;
    msec = *ms * (t.size() - dot - 1 == 1 ? 100 : t.size() - dot - 1 == 2 ? 10 : 1);
    t = t.substr(0, dot);
  }
  const auto parts = splitDigits(t, ':', 2, 3);
  if (!parts) return std::nullopt;
  // With only "h:n", the third group stays an empty view, which gives second 0.
  const int second = (*parts)[2].empty() ? 0 : *digitsValue((*parts)[2]);
  try {
    return encodeTime(*digitsValue((*parts)[0]), *digitsValue((*parts)[1]), second, msec);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

TDateTime textToDateTime(std::string_view date, std::string_view time) {
  std::optional<TDateTime> d = parseNumDate(date);
  // Only a text in the alphabetic form is read as one: alphaDateToNum takes
  // any text, and would make 29.02.11 the 29th of January.
  if (!d && monthOfName(copyOf(date, 2, 3)) != 0) d = parseNumDate(alphaDateToNum(date));
  if (!d) throw EConvertError("'" + std::string(date) + "' is not a valid date");
  const std::optional<TDateTime> t = parseTimeText(time);
  if (!t) throw EConvertError("'" + std::string(time) + "' is not a valid time");
  // For dates before the epoch, the time is subtracted to keep decodeDateTime's form: day -1 at
  // 06:00 gives -1.25.
  return *d >= 0 ? *d + *t : *d - *t;
}

void calibrateDelays() {}

void delayMs(int32_t n, Clock& clock) {
  if (n > 0) clock.sleepFor(std::chrono::milliseconds(n));
}

void delayUs(int32_t n, Clock& clock) {
  if (n > 0) clock.sleepFor(std::chrono::microseconds(n));
}

int32_t hexToInt(std::string_view text) {
  int32_t result = 0;
  for (const char ch : text) {
    const int code = static_cast<unsigned char>(ch);
    // "1f" gives 1 * 16 + 15 = 31. Lower- and upper-case letters both give 10 .. 15 through the
    // mod 16, and characters below "0" give a negative digit.
    int digit = code - 48;
    if (digit > 9) digit = (code - 55) % 16;
    result = checkedAdd(checkedMul(result, 16), digit);
  }
  return result;
}

namespace {
// hexToInt of a group that must fit a byte.
int hexByte(std::string_view group) { return rangeChecked(hexToInt(group), 0, 255); }
}  // namespace

void hexToWords(std::string_view text, std::span<uint16_t> words) {
  const size_t n = text.size() / 4;
  // i starts at 1, so groups land from words[1] on. The span needs n + 1 elements: "12AB" sets
  // words[1] = 18 * 256 + 171 = 4779.
  for (size_t i = 1; i <= n; ++i) {
    if (i >= words.size()) throw ERangeError();
    const int high = hexByte(text.substr(4 * i - 4, 2));
    const int low = hexByte(text.substr(4 * i - 2, 2));
    words[i] = static_cast<uint16_t>(high * 256 + low);
  }
}

void hexToBytes(std::string_view text, std::span<uint8_t> bytes) {
  const size_t n = text.size() / 2;
  for (size_t i = 1; i <= n; ++i) {
    if (i >= bytes.size()) throw ERangeError();
    // Like hexToWords, pair i goes to bytes[i], so bytes[0] is never written.
    bytes[i] = static_cast<uint8_t>(hexByte(text.substr(2 * i - 2, 2)));
  }
}

double raw12ToValue(int32_t raw) {
  // The value is masked to 12 bits and taken relative to mid-scale 2048: raw 3072 gives 1024 * 10
  // / 4096 = 2.5.
  const int d = (raw & 0xFFF) - 2048;
  return d > 0 ? d * raw12Factor : 0.0;
}

int32_t valueToRaw12(double value) {
  const double q = value / raw12Factor;
  // Values at or above the int32 maximum saturate instead of reaching nearest; 2.5 gives 1024.
  if (q >= 2147483647.0) return INT32_MAX;
  return nearest(q);
}

}  // namespace zovo
