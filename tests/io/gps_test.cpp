// NMEA parsing and the geodesic distance and bearings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "io/bearing.h"
#include "io/gps.h"

namespace zovo {
namespace {

// Builds a sentence with its checksum, written independently of the parser.
std::string sentence(const std::string& body) {
  // The checksum XORs every character between "$" and "*" and writes the result as two uppercase
  // hex digits followed by CRLF. Non-ASCII bytes are read as unsigned.
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

TEST(GpsChecksum, PublishedSentencesAreValidAndDamageIsRejected) {
  struct Case {
    std::string line;
    bool valid;
  } cases[] = {
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", true},
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n", true},
      {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", true},
      {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48", true},
      {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*49", false},  // wrong sum
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4", false},
      {"$GPGGA,,,,,,0,00,,,M,,M,,*66", false},  // no fix: ",,,,,"
      {"$*0", false},
      {"GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48", false},  // no "$"
      // The sum ends at the first "*": what follows must be its two digits.
      {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48*48", false},
      {sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*"), false},
      {sentence(std::string("GPVTG,054.7,T,034.4,M,005.5,N,010.2\0K", 37)), false},  // NUL
      {sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,\xC4"), false},          // above 0x7F
  };
  // validGPS alone is checked; each case must be accepted or rejected exactly as listed.
  for (const auto& c : cases) EXPECT_EQ(TGPS::validGPS(c.line), c.valid) << c.line;
}

TEST(GpsParser, ReadsGgaRmcAndVtg) {
  TGPS gps;
  std::string line = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
  // setFromGPS consumes the line: the string is empty after the call.
  gps.setFromGPS(line);
  EXPECT_TRUE(line.empty());
  EXPECT_TRUE(gps.measured());
  // The field 123519 becomes "12:35:19".
  EXPECT_EQ(gps.time, "12:35:19");
  EXPECT_EQ(gps.AnzSat, "08");
  EXPECT_EQ(gps.Sateliten, 8);
  EXPECT_EQ(gps.Altitude, "545.4");
  // ddmm.mmm becomes degrees: 48 + 7.038 / 60, about 48.1173.
  EXPECT_NEAR(gps.Latitude(), 48 + 7.038 / 60, 1e-9);
  EXPECT_NEAR(gps.Longitude(), 11 + 31.0 / 60, 1e-9);

  line = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
  gps.setFromGPS(line);
  EXPECT_TRUE(gps.valid);
  // ddmmyy 230394 becomes "23.03.94".
  EXPECT_EQ(gps.date, "23.03.94");

  line = "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48";
  gps.setFromGPS(line);
  EXPECT_EQ(gps.speed, "010.2");
  // A VTG sentence carries no position, and after it measured() reports false.
  EXPECT_FALSE(gps.measured());
}

TEST(GpsParser, SouthAndWestAreNegative) {
  TGPS gps;
  // 3330.000 S = −(33 + 30 / 60) = −33.5, and 05815.000 W = −(58 + 15 / 60) = −58.25.
  std::string line = sentence("GPRMC,101010,A,3330.000,S,05815.000,W,0.0,0.0,010203,,");
  gps.setFromGPS(line);
  EXPECT_DOUBLE_EQ(gps.Latitude(), -33.5);
  EXPECT_DOUBLE_EQ(gps.Longitude(), -58.25);
}

TEST(GpsParser, InvalidFixEmptyFieldsAndDamagedLinesKeepThePosition) {
  TGPS gps;
  std::string line = sentence("GPGGA,101010,4807.038,N,01131.000,E,1,05,0.9,545.4,M,46.9,M,,");
  gps.setFromGPS(line);
  const double lat = gps.Latitude(), lon = gps.Longitude();

  // Status V clears valid and measured, but the time is still taken and the earlier position
  // stays.
  line = sentence("GPRMC,101011,V,3330.000,S,05815.000,W,0.0,0.0,010203,,");
  gps.setFromGPS(line);
  EXPECT_FALSE(gps.valid);
  EXPECT_FALSE(gps.measured());
  EXPECT_EQ(gps.time, "10:10:11");
  EXPECT_DOUBLE_EQ(gps.Latitude(), lat);

  // Empty latitude and longitude fields leave the stored position unchanged.
  line = sentence("GPGGA,101012,,N,,E,1,05,0.9,545.4,M,46.9,M,,");
  gps.setFromGPS(line);
  EXPECT_DOUBLE_EQ(gps.Latitude(), lat);
  EXPECT_DOUBLE_EQ(gps.Longitude(), lon);

  // A wrong checksum (*00) consumes the line but changes nothing, not even the time.
  line = "$GPGGA,101013,5000.000,N,01000.000,E,1,05,0.9,545.4,M,46.9,M,,*00";
  gps.setFromGPS(line);
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(gps.time, "10:10:12");
  EXPECT_DOUBLE_EQ(gps.Latitude(), lat);
}

TEST(GpsParser, ALostFixClearsTheFixWhateverItsEmptyFields) {
  TGPS gps;
  std::string line = sentence("GPRMC,101010,A,4807.038,N,01131.000,E,0.0,0.0,010203,,");
  gps.setFromGPS(line);
  ASSERT_TRUE(gps.valid);
  const double lat = gps.Latitude();
  // Each form of status V must clear the valid flag, whatever its fields. A valid RMC is fed after
  // each one so that every form starts from a valid state.
  for (const std::string body : {"GPRMC,101011,V,,,,,,,010203,,,N", "GPRMC,,V,,,,,,,,,,N", "GPRMC,101011,V,,,,,,,,,"}) {
    line = sentence(body);
    gps.setFromGPS(line);
    EXPECT_FALSE(gps.valid) << body;
    EXPECT_FALSE(gps.measured()) << body;
    EXPECT_DOUBLE_EQ(gps.Latitude(), lat) << body;  // no new position
    line = sentence("GPRMC,101012,A,4807.038,N,01131.000,E,0.0,0.0,010203,,");
    gps.setFromGPS(line);
    ASSERT_TRUE(gps.valid);
  }
  // A GGA with quality 0 clears the valid flag but still updates the time.
  line = sentence("GPGGA,101013,,,,,0,00,,,M,,M,,");  // fix quality 0
  gps.setFromGPS(line);
  EXPECT_FALSE(gps.valid);
  EXPECT_EQ(gps.time, "10:10:13");
}

TEST(GpsParser, SentencesWithSenselessFieldsAreRefused) {
  // Each bad entry breaks one rule: non-numeric text, minutes of 60 or more, latitude above 90 or
  // longitude above 180, wrong or missing hemisphere, a sign, a second point, a space, or too few
  // degree digits.
  const std::string good = "4807.038,N,01131.000,E";
  const char* bad[] = {
      "48nan,N,01131.000,E",    "48inf,N,01131.000,E",    "481e5,N,01131.000,E", "4807.038,N,0113nan,E",
      "9000.001,N,01131.000,E", "10000.000,N,01131.000,E", "4860.000,N,01131.000,E", "4807.038,N,18000.001,E",
      "4807.038,N,18100.000,E", "4807.038,N,01160.000,E",  "4807.038,X,01131.000,E", "4807.038,N,01131.000,N",
      "4807.038,NS,01131.000,E", "-4807.038,N,01131.000,E", "4807.0.38,N,01131.000,E", "48 07.038,N,01131.000,E",
      "4807.038,,01131.000,E",  "807.038,N,01131.000,E",
  };
  // Both RMC and GGA go through the same checks, each on a fresh parser that first takes the good
  // position.
  for (const char* kind : {"GPRMC,101010,A,%s,0.0,0.0,010203,,", "GPGGA,101010,%s,1,05,0.9,545.4,M,46.9,M,,"}) {
    TGPS gps;
    char body[200];
    std::snprintf(body, sizeof body, kind, good.c_str());
    std::string line = sentence(body);
    gps.setFromGPS(line);
    ASSERT_TRUE(gps.measured()) << body;
    for (const char* coords : bad) {
      std::snprintf(body, sizeof body, kind, coords);
      line = sentence(body);
      gps.setFromGPS(line);
      EXPECT_FALSE(gps.measured()) << body;
      // Refused sentences never move the stored position and never make it non-finite.
      EXPECT_NEAR(gps.Latitude(), 48 + 7.038 / 60, 1e-12) << body;
      EXPECT_NEAR(gps.Longitude(), 11 + 31.0 / 60, 1e-12) << body;
      EXPECT_TRUE(std::isfinite(gps.Latitude()));
    }
    // The edges of the ranges are positions.
    std::snprintf(body, sizeof body, kind, "9000.000,S,18000.000,W");
    line = sentence(body);
    gps.setFromGPS(line);
    EXPECT_TRUE(gps.measured()) << body;
    EXPECT_DOUBLE_EQ(gps.Latitude(), -90);
    EXPECT_DOUBLE_EQ(gps.Longitude(), -180);
  }
  TGPS gps;
  // A letter inside the time field is enough to refuse the whole sentence.
  std::string line = sentence("GPRMC,1o1010,A,4807.038,N,01131.000,E,0.0,0.0,010203,,");  // time
  gps.setFromGPS(line);
  EXPECT_FALSE(gps.measured());
  line = sentence("GPRMC,101010,A,4807.038,N,01131.000,E,0.0,0.0,01.2.3,,");  // date
  gps.setFromGPS(line);
  EXPECT_FALSE(gps.measured());
  // The parser was fresh, and the date is still empty, so the bad date was not stored.
  EXPECT_EQ(gps.date, "");
}

TEST(Bearing, FlindersPeakToBuninyong) {
  // Degrees, minutes and seconds to decimal degrees; the southern latitudes are negated by the
  // caller.
  auto dms = [](double d, double m, double s) { return d + m / 60 + s / 3600; };
  TLaLoDegPoint flinders{-dms(37, 57, 3.72030), dms(144, 25, 29.52440)};
  TLaLoDegPoint buninyong{-dms(37, 39, 10.15610), dms(143, 55, 35.38390)};
  TBearing b;
  const std::optional<TBearingData> found = b.Bearing(flinders, buninyong);
  ASSERT_TRUE(found);
  const TBearingData& r = *found;
  EXPECT_NEAR(static_cast<double>(r.Distance), 54972.271, 0.001);
  // The bearings are compared to within 1e-5 degrees, and the distance to within 1 mm.
  EXPECT_NEAR(static_cast<double>(b.InitialBearing()), dms(306, 52, 5.37), 1e-5);
  // The published reverse azimuth is 127°10'25.07"; the final bearing is that plus 180°.
  EXPECT_NEAR(static_cast<double>(r.Bearing), dms(307, 10, 25.07), 1e-5);
}

TEST(Bearing, IdenticalPointsAreZeroMetresApart) {
  TBearing b;
  TLaLoDegPoint p{48.1, 11.5};
  // Equal points must still calculate: distance 0 and a bearing that is not NaN.
  EXPECT_TRUE(b.Calculate(p, p));
  EXPECT_EQ(b.Distance(), 0);
  EXPECT_FALSE(std::isnan(static_cast<double>(b.InitialBearing())));
}

// Degrees apart on the circle.
double angleApart(long double a, long double b) {
  const double d = std::fmod(std::fabs(static_cast<double>(a - b)), 360.0);
  return std::min(d, 360.0 - d);
}

// Along a meridian the bearing is 0 going north and 180 going south. The cases cover both
// hemispheres, a start at a pole, and pole to pole.
TEST(Bearing, MeridianArcsToThePoles) {
  // Meridian arcs of the WGS-84 ellipsoid, integrated numerically outside
  // this code: 40 degrees to the pole, and pole to pole.
  constexpr double k40ToPole = 5572436.699, kPoleToPole = 20003931.459;
  struct Case {
    TLaLoDegPoint from, to;
    double distance, initial, final;
  } cases[] = {
      {{40, 10}, {90, 10}, k40ToPole, 0, 0},
      {{-40, -70}, {-90, -70}, k40ToPole, 180, 180},
      {{90, 0}, {40, 0}, k40ToPole, 180, 180},
      {{-90, 0}, {90, 0}, kPoleToPole, 0, 0},
  };
  for (const Case& c : cases) {
    TBearing b;
    // The start latitude is streamed into each message so a failure shows which case it came from.
    ASSERT_TRUE(b.Calculate(c.from, c.to)) << double(c.from.Latitude);
    EXPECT_NEAR(static_cast<double>(b.Distance()), c.distance, 0.01) << double(c.from.Latitude);
    EXPECT_LT(angleApart(b.InitialBearing(), c.initial), 1e-6) << double(c.from.Latitude);
    EXPECT_LT(angleApart(b.FinalBearing(), c.final), 1e-6) << double(c.from.Latitude);
  }
}

// Points almost opposite (0, 0) on the globe make the iteration stop at 100 without converging.
// The failed call must report false and keep the Munich–Vienna result it had before.
TEST(Bearing, NoConvergenceIsReportedAndKeepsTheLastResult) {
  TBearing b;
  const TLaLoDegPoint munich{48.1, 11.5}, vienna{48.2, 16.37};
  ASSERT_TRUE(b.Bearing(munich, vienna));
  const long double distance = b.Distance(), bearing = b.FinalBearing();
  for (const TLaLoDegPoint& far : {TLaLoDegPoint{0, 179.7}, TLaLoDegPoint{-0.5, 179.8}}) {
    EXPECT_FALSE(b.Bearing({0, 0}, far)) << double(far.Longitude);
    EXPECT_EQ(b.Iter(), 100);
    EXPECT_EQ(b.Distance(), distance);
    EXPECT_EQ(b.FinalBearing(), bearing);
  }
}

}  // namespace
}  // namespace zovo
