// Date and time texts and values, delays, hexadecimal texts and the 12-bit
// raw scaling shared by the measurement model and the instrument layer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/ecom_error.h"
#include "platform/clock.h"

namespace zovo {

/// A date-time value: an OLE automation date, days since 30.12.1899 with
/// the time of day as fraction (01.01.10 00:00 is 40179.0). Before that day
/// the value is negative and the fraction still counts forward in the day.
using TDateTime = double;

/// A text that is not a date or a time ("'x' is not a valid date").
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The date and time fields of a TDateTime.
struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

/// A two-digit year as a full year: 00-50 are 20xx, 51-99 are 19xx.
int widenTwoDigitYear(int yy);

/// The date of a day; throws EConvertError when it does not exist
/// (years 1 to 9999).
TDateTime encodeDate(int year, int month, int day);
/// The fraction of a day of a time of day; throws EConvertError outside
/// 0:00:00.000 .. 23:59:59.999.
TDateTime encodeTime(int hour, int minute, int second, int msec);
/// Splits a value into date and time fields (milliseconds rounded).
DateTimeParts decodeDateTime(TDateTime value);
/// A wall-clock instant as a value in local time.
TDateTime wallToDateTime(Clock::WallTime t);
/// Now, in local time, from the clock. Any thread.
TDateTime nowDateTime(const Clock& clock = defaultClock());

/// Today's date "dd.mm.yy" (local time). Any thread.
std::string get_DateStr(const Clock& clock = defaultClock());
/// The time of day "hh:nn:ss" (local time). Any thread.
std::string get_TimeStr(const Clock& clock = defaultClock());

/// "dd.mm.yy" (or "dd.mm.yyyy") to "ddMMMyyyy": 01.02.10 gives 01FEB2010,
/// 01.02.51 gives 01FEB1951; a month outside 1..12 gives JAN. A text whose
/// third and sixth characters are not both "." comes back unchanged. Only
/// the first 10 characters are looked at; the result has at most 10.
std::string numDateToAlpha(std::string_view text);
/// "dd-MMM-yy" to "dd.mm.yy" (05-MAR-12 gives 05.03.12; a month name not in
/// the upper-case list gives 01); a text without dashes at the third and
/// seventh characters gives "01.01.80".
std::string dashDateToNum(std::string_view text);
/// "ddMMMyyyy" to "dd.mm.yy" without any check of the form (01JAN2010 gives
/// 01.01.10; an unknown month name gives 01).
std::string alphaDateToNum(std::string_view text);

/// Reads a numeric date "d.m.y" (one or two digits for day and month, a year
/// of one or two digits widened by widenTwoDigitYear, or three or four
/// digits as written); blanks around are allowed. nullopt when it is not a date.
std::optional<TDateTime> parseNumDate(std::string_view text);
/// Reads a time of day "h:n", "h:n:s" or "h:n:s.zzz"; nullopt when it is not one.
std::optional<TDateTime> parseTimeText(std::string_view text);
/// Date text and time text to one value. The date is read as a numeric date,
/// and failing that, when its characters 3-5 are a month name, as the
/// alphabetic date (01JAN2010). Throws
/// EConvertError when the date or the time cannot be read. Changes no
/// process-wide setting. Any thread.
TDateTime textToDateTime(std::string_view date, std::string_view time);

/// Kept for the start-up sequence: the delays wait on the clock, so there is
/// nothing to calibrate.
void calibrateDelays();
/// Waits n milliseconds on the clock; returns at once for n <= 0. Any thread.
void delayMs(int32_t n, Clock& clock = defaultClock());
/// Waits n microseconds on the clock; returns at once for n <= 0. Any thread.
void delayUs(int32_t n, Clock& clock = defaultClock());

/// The value of a hexadecimal text ("1f" and "1F" give 31, "" gives 0).
/// Characters are not validated: each adds the digit its code gives
/// (code - 48, or (code - 55) mod 16 above "9"). Throws EIntOverflow
/// beyond the signed 32-bit range.
int32_t hexToInt(std::string_view text);
/// Fills words[1], words[2], ... from groups of four hex digits (an
/// incomplete last group is ignored); words[0] is left alone. Throws
/// ERangeError when a group would land beyond the span or a byte of it lies
/// outside 0..255; the words stored before stay.
void hexToWords(std::string_view text, std::span<uint16_t> words);
/// Fills bytes[1], bytes[2], ... from pairs of hex digits, like hexToWords.
void hexToBytes(std::string_view text, std::span<uint8_t> bytes);

/// Physical value per count of a 12-bit raw reading.
inline constexpr double raw12Factor = 10.0 / 4096.0;
/// ((raw and 0xFFF) - 2048) * raw12Factor, or 0.0 at and below mid-scale.
double raw12ToValue(int32_t raw);
/// value / raw12Factor rounded (halves to even), at most 2147483647; no
/// offset added. Throws ERangeError below the 32-bit range or for NaN.
int32_t valueToRaw12(double value);

}  // namespace zovo
