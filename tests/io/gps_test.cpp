// NMEA parsing and the geodesic distance and bearings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "io/bearing.h"
#include "io/gps.h"

namespace zovo {
namespace {

// Builds a sentence with its checksum, written independently of the parser.
std::string sentence(const std::string& body) {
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
  };
  for (const auto& c : cases) EXPECT_EQ(TGPS::validGPS(c.line), c.valid) << c.line;
}

TEST(GpsParser, ReadsGgaRmcAndVtg) {
  TGPS gps;
  std::string line = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
  gps.setFromGPS(line);
  EXPECT_TRUE(line.empty());
  EXPECT_TRUE(gps.measured());
  EXPECT_EQ(gps.time, "12:35:19");
  EXPECT_EQ(gps.AnzSat, "08");
  EXPECT_EQ(gps.Sateliten, 8);
  EXPECT_EQ(gps.Altitude, "545.4");
  EXPECT_NEAR(gps.Latitude(), 48 + 7.038 / 60, 1e-9);
  EXPECT_NEAR(gps.Longitude(), 11 + 31.0 / 60, 1e-9);

  line = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
  gps.setFromGPS(line);
  EXPECT_TRUE(gps.valid);
  EXPECT_EQ(gps.date, "23.03.94");

  line = "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48";
  gps.setFromGPS(line);
  EXPECT_EQ(gps.speed, "010.2");
  EXPECT_FALSE(gps.measured());
}

TEST(GpsParser, SouthAndWestAreNegative) {
  TGPS gps;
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

  line = sentence("GPRMC,101011,V,3330.000,S,05815.000,W,0.0,0.0,010203,,");
  gps.setFromGPS(line);
  EXPECT_FALSE(gps.valid);
  EXPECT_FALSE(gps.measured());
  EXPECT_EQ(gps.time, "10:10:11");
  EXPECT_DOUBLE_EQ(gps.Latitude(), lat);

  line = sentence("GPGGA,101012,,N,,E,1,05,0.9,545.4,M,46.9,M,,");
  gps.setFromGPS(line);
  EXPECT_DOUBLE_EQ(gps.Latitude(), lat);
  EXPECT_DOUBLE_EQ(gps.Longitude(), lon);

  line = "$GPGGA,101013,5000.000,N,01000.000,E,1,05,0.9,545.4,M,46.9,M,,*00";
  gps.setFromGPS(line);
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(gps.time, "10:10:12");
  EXPECT_DOUBLE_EQ(gps.Latitude(), lat);
}

TEST(Bearing, FlindersPeakToBuninyong) {
  auto dms = [](double d, double m, double s) { return d + m / 60 + s / 3600; };
  TLaLoDegPoint flinders{-dms(37, 57, 3.72030), dms(144, 25, 29.52440)};
  TLaLoDegPoint buninyong{-dms(37, 39, 10.15610), dms(143, 55, 35.38390)};
  TBearing b;
  TBearingData r = b.Bearing(flinders, buninyong);
  EXPECT_NEAR(static_cast<double>(r.Distance), 54972.271, 0.001);
  EXPECT_NEAR(static_cast<double>(b.InitialBearing()), dms(306, 52, 5.37), 1e-5);
  // The published reverse azimuth is 127°10'25.07"; the final bearing is that plus 180°.
  EXPECT_NEAR(static_cast<double>(r.Bearing), dms(307, 10, 25.07), 1e-5);
}

TEST(Bearing, IdenticalPointsAreZeroMetresApart) {
  TBearing b;
  TLaLoDegPoint p{48.1, 11.5};
  b.Calculate(p, p);
  EXPECT_EQ(b.Distance(), 0);
  EXPECT_FALSE(std::isnan(static_cast<double>(b.InitialBearing())));
}

}  // namespace
}  // namespace zovo
