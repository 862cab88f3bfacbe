// Fuzz target: the GPS receiver's NMEA sentences, line by line through one
// parser, as the receiver's lines arrive.
// Input: the received text; each line feed ends a line.
#include <string>

#include "fuzz_support.h"
#include "io/gps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovo::fuzz::Input input(data, size);
  zovo::TGPS gps;
  while (!input.empty()) {
    std::string line(input.until('\n'));
    zovo::TGPS::validGPS(line);
    gps.setFromGPS(line);
    gps.Position();
  }
  return 0;
}
