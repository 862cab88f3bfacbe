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

  /// Parses one received sentence and empties `line`. A line whose NMEA
  /// checksum is wrong, or that holds ",,,,," (no fix), changes nothing.
  /// An empty latitude or longitude field keeps the previous position.
  virtual void setFromGPS(std::string& line);

  /// True when `s` carries a correct NMEA checksum: the XOR of the characters
  /// between "$" and "*" equals the two hex digits after "*" (a trailing CR
  /// or LF is allowed).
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
  bool valid = false;        ///< the last $GPRMC reported a valid fix

 private:
  void updatePosition();

  bool measuredGPS = false;
  TLaLoDegPoint MyPosition;
  std::string LatStr;   ///< value, blank, hemisphere letter
  std::string LongStr;
};

}  // namespace zovo
