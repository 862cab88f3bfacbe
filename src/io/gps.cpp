// NMEA-0183 position parser of the GPS receiver.
#include "io/gps.h"

#include <cstdio>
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

// "hhmmss.ss" -> "hh:mm:ss"; shorter texts are taken as they are.
std::string clockText(const std::string& f) {
  if (f.size() < 6) return f;
  return f.substr(0, 2) + ":" + f.substr(2, 2) + ":" + f.substr(4, 2);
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

// "value H" from two fields; empty when either field is empty, so that a
// sentence without a fix keeps the previous position.
void takeCoordinate(const std::string& value, const std::string& hemi, std::string& target) {
  if (value.empty() || hemi.empty()) return;
  target = value + " " + hemi;
}

}  // namespace

bool TGPS::validGPS(const std::string& s) {
  if (s.size() <= 3 || s.find(",,,,,") != std::string::npos) return false;
  std::string_view v(s);
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
  if (v.empty() || v.front() != '$') return false;
  size_t star = v.rfind('*');
  if (star == std::string_view::npos || star + 3 != v.size()) return false;
  uint8_t sum = 0;
  for (size_t i = 1; i < star; ++i) sum ^= static_cast<uint8_t>(v[i]);
  int hi = hexDigit(v[star + 1]), lo = hexDigit(v[star + 2]);
  return hi >= 0 && lo >= 0 && sum == hi * 16 + lo;
}

void TGPS::setFromGPS(std::string& line) {
  measuredGPS = false;
  if (!validGPS(line)) {
    line.clear();
    return;
  }
  std::string_view rest(line);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
  rest.remove_suffix(3);  // "*hh"
  std::string kind = nextField(rest);
  if (kind == "$GPRMC") {
    time = clockText(nextField(rest));
    valid = nextField(rest) == "A";
    if (valid) {
      std::string lat = nextField(rest), ns = nextField(rest);
      std::string lon = nextField(rest), ew = nextField(rest);
      takeCoordinate(lat, ns, LatStr);
      takeCoordinate(lon, ew, LongStr);
      nextField(rest);  // speed in knots
      nextField(rest);  // course
      std::string d = nextField(rest);
      if (d.size() >= 6) date = d.substr(0, 2) + "." + d.substr(2, 2) + "." + d.substr(4, 2);
      measuredGPS = true;
    }
  } else if (kind == "$GPGGA") {
    time = clockText(nextField(rest));
    std::string lat = nextField(rest), ns = nextField(rest);
    std::string lon = nextField(rest), ew = nextField(rest);
    takeCoordinate(lat, ns, LatStr);
    takeCoordinate(lon, ew, LongStr);
    nextField(rest);  // fix quality
    AnzSat = nextField(rest);
    nextField(rest);  // dilution
    Altitude = nextField(rest);
    measuredGPS = true;
  } else if (kind == "$GPVTG") {
    for (int i = 2; i <= 7; ++i) nextField(rest);
    speed = nextField(rest);
  }
  line.clear();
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
