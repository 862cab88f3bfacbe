// NMEA-0183 position parser of the GPS receiver.
#include "io/gps.h"

#include <string_view>

#include "platform/text_format.h"

namespace zovo {

namespace {

// Takes the next field up to "," or a blank; removes the delimiter and the
// blanks after it from the line.
std::string nextField(std::string_view& line) {
  size_t end = line.find_first_of(", ");
  std::string field(line.substr(0, end));
  if (end == std::string_view::npos) {
    line = {};
    return field;
  }
  line.remove_prefix(end + 1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return field;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) {
  for (char c : s)
    if (!isDigit(c)) return false;
  return true;
}

// The sentence between "$" and the first "*" when its checksum is right and
// it holds printable ASCII only; the line may end in CR and LF.
std::optional<std::string_view> checkedBody(std::string_view v) {
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
  if (v.size() <= 3 || v.front() != '$') return std::nullopt;
  const size_t star = v.find('*');
  if (star == std::string_view::npos || star + 3 != v.size()) return std::nullopt;
  uint8_t sum = 0;
  for (size_t i = 1; i < star; ++i) {
    const auto c = static_cast<uint8_t>(v[i]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    sum ^= c;
  }
  const int hi = hexDigit(v[star + 1]), lo = hexDigit(v[star + 2]);
  if (hi < 0 || lo < 0 || sum != hi * 16 + lo) return std::nullopt;
  return v.substr(1, star - 1);
}

// "hhmmss" with optional decimals.
bool validTime(std::string_view f) {
  if (f.size() < 6 || !allDigits(f.substr(0, 6))) return false;
  if (f.size() == 6) return true;
  return f[6] == '.' && allDigits(f.substr(7));
}

// "hhmmss..." -> "hh:mm:ss".
std::string clockText(std::string_view f) {
  return std::string(f.substr(0, 2)) + ":" + std::string(f.substr(2, 2)) + ":" + std::string(f.substr(4, 2));
}

// A coordinate field "dd(d)mm.mmm": `degDigits` digits of degrees, two of
// whole minutes, optional decimals; degrees, minutes below 60 and the whole
// value within maxDegrees.
bool validCoordinate(std::string_view f, size_t degDigits, int maxDegrees) {
  if (f.size() < degDigits + 2 || !allDigits(f.substr(0, degDigits + 2))) return false;
  const std::string_view decimals = f.substr(degDigits + 2);
  if (!decimals.empty() && (decimals.front() != '.' || !allDigits(decimals.substr(1)))) return false;
  const auto deg = parseInteger(f.substr(0, degDigits));
  const auto min = parseReal(f.substr(degDigits));
  return deg && min && *min < 60.0 && *deg + *min / 60.0 <= maxDegrees;
}

// Degrees from "dddmm.mmm H" with `degDigits` digits of degrees; the
// hemisphere letter S or W makes the value negative.
bool coordinate(const std::string& s, size_t degDigits, long double& out) {
  if (s.size() < degDigits + 3) return false;
  auto deg = parseInteger(s.substr(0, degDigits));
  auto min = parseReal(s.substr(degDigits, s.size() - 2 - degDigits));
  if (!deg || !min) return false;
  long double v = static_cast<long double>(*deg) + static_cast<long double>(*min) / 60.0L;
  char hemi = s.back();
  if (hemi == 'S' || hemi == 'W') v = -v;
  out = v;
  return true;
}

// One coordinate of a sentence: no value (nothing to take), or a value and
// its hemisphere letter that make sense.
struct CoordinateField {
  std::string value, hemi;
  bool valid(size_t degDigits, int maxDegrees, char plus, char minus) const {
    if (value.empty()) return true;
    return hemi.size() == 1 && (hemi[0] == plus || hemi[0] == minus) && validCoordinate(value, degDigits, maxDegrees);
  }
  // "value H" for the position; an incomplete field keeps the old text.
  void takeInto(std::string& target) const {
    if (!value.empty() && !hemi.empty()) target = value + " " + hemi;
  }
};

CoordinateField nextCoordinate(std::string_view& rest) {
  CoordinateField c;
  c.value = nextField(rest);
  c.hemi = nextField(rest);
  return c;
}

}  // namespace

bool TGPS::validGPS(const std::string& s) {
  if (s.find(",,,,,") != std::string::npos) return false;
  return checkedBody(s).has_value();
}

void TGPS::setFromGPS(std::string& line) {
  measuredGPS = false;
  const std::string text = std::move(line);
  line.clear();
  const std::optional<std::string_view> body = checkedBody(text);
  if (!body) return;
  std::string_view rest = *body;
  const std::string kind = nextField(rest);
  if (kind == "GPRMC") {
    const std::string t = nextField(rest);
    const std::string status = nextField(rest);
    if (!t.empty() && !validTime(t)) return;
    if (status != "A") {
      // No fix, whatever the other fields hold: the position is stale.
      if (!t.empty()) time = clockText(t);
      valid = false;
      return;
    }
    if (!validGPS(text)) return;
    const CoordinateField lat = nextCoordinate(rest), lon = nextCoordinate(rest);
    nextField(rest);  // speed in knots
    nextField(rest);  // course
    const std::string d = nextField(rest);
    if (!lat.valid(2, 90, 'N', 'S') || !lon.valid(3, 180, 'E', 'W')) return;
    if (!d.empty() && (d.size() != 6 || !allDigits(d))) return;
    if (!t.empty()) time = clockText(t);
    valid = true;
    lat.takeInto(LatStr);
    lon.takeInto(LongStr);
    if (!d.empty()) date = d.substr(0, 2) + "." + d.substr(2, 2) + "." + d.substr(4, 2);
    measuredGPS = true;
  } else if (kind == "GPGGA") {
    const std::string t = nextField(rest);
    const CoordinateField lat = nextCoordinate(rest), lon = nextCoordinate(rest);
    const std::string quality = nextField(rest);
    if (!t.empty() && !validTime(t)) return;
    if (quality == "0") {
      // Fix not available.
      if (!t.empty()) time = clockText(t);
      valid = false;
      return;
    }
    if (!validGPS(text)) return;
    const std::string sats = nextField(rest);
    nextField(rest);  // dilution
    const std::string altitude = nextField(rest);
    if (!lat.valid(2, 90, 'N', 'S') || !lon.valid(3, 180, 'E', 'W')) return;
    if (!t.empty()) time = clockText(t);
    lat.takeInto(LatStr);
    lon.takeInto(LongStr);
    AnzSat = sats;
    Altitude = altitude;
    measuredGPS = true;
  } else if (kind == "GPVTG") {
    if (!validGPS(text)) return;
    for (int i = 2; i <= 7; ++i) nextField(rest);
    speed = nextField(rest);
  } else {
    return;
  }
  auto n = parseInteger(AnzSat);
  Sateliten = (n && *n >= INT32_MIN && *n <= INT32_MAX) ? static_cast<int32_t>(*n) : 0;
  updatePosition();
}

void TGPS::updatePosition() {
  long double v;
  if (coordinate(LatStr, 2, v)) MyPosition.Latitude = v;
  if (coordinate(LongStr, 3, v)) MyPosition.Longitude = v;
}

}  // namespace zovo
