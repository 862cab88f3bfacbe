// NMEA-0183 position parser of the GPS receiver ($GPRMC, $GPGGA, $GPVTG).
#pragma once

#include <cstdint>
#include <string>

namespace zovo {

/// A position in degrees; south and west are negative.
struct TLaLoDegPoint {
  long double Latitude = 0;
  long double Longitude = 0;
};

/// Parses the receiver's sentences and keeps the last values for display.
/// One owner thread (the thread that hands in the lines).
class TGPS {
 public:
  virtual ~TGPS() = default;

  /// Parses one received sentence and empties `line`. A sentence that
  /// reports no fix ($GPRMC status other than "A", $GPGGA quality 0) clears
  /// `valid`, whatever its other fields. Otherwise a line that fails
  /// validGPS, or whose time, date, coordinates or hemisphere letters make
  /// no sense (degrees beyond 90 or 180, minutes of 60 or more, anything but
  /// digits and one decimal point), changes nothing. An empty latitude or
  /// longitude field keeps the previous position.
  virtual void setFromGPS(std::string& line);

  /// True when `s` carries a correct NMEA checksum and holds no ",,,,,": the
  /// XOR of the characters between "$" and the first "*" equals the two hex
  /// digits right after it, which end the line (a trailing CR or LF is
  /// allowed); every character in between is printable ASCII.
  static bool validGPS(const std::string& s);

  double Latitude() const { return static_cast<double>(MyPosition.Latitude); }
  double Longitude() const { return static_cast<double>(MyPosition.Longitude); }
  TLaLoDegPoint Position() const { return MyPosition; }
  /// The last line handed in gave a position.
  bool measured() const { return measuredGPS; }

  int32_t Sateliten = 0;     ///< satellites in use (0 when AnzSat is no number)
  std::string speed;         ///< speed over ground in km/h as received
  std::string AnzSat;        ///< satellites in use as received
  std::string Altitude;      ///< antenna altitude as received
  std::string date;          ///< "dd.mm.yy"
  std::string time;          ///< "hh:mm:ss"
  /// The last $GPRMC reported a valid fix and no sentence since reported
  /// the fix lost.
  bool valid = false;

 private:
  void updatePosition();

  bool measuredGPS = false;
  TLaLoDegPoint MyPosition;
  std::string LatStr;   ///< value, blank, hemisphere letter
  std::string LongStr;
};

}  // namespace zovo
