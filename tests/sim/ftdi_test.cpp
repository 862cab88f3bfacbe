// The FTDI layer over the simulated instrument: device list, opening,
// line settings, and the controller and light meter behind it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/ftdi_d2xx.h"
#include "sim/light_meter.h"
#include "sim_test_support.h"

namespace zovo {
namespace {

using namespace zovo::ftdi;

/// Puts a bench on a virtual clock in place as the process's bench.
struct ProcessBench : test::BenchOnFakeClock {
  // Installs the bench so the FT_ calls in a test reach it, and removes it on destruction so no
  // later test finds it.
  explicit ProcessBench(sim::BenchConfig c = {}) : BenchOnFakeClock(std::move(c)) { sim::setProcessBench(bench); }
  ~ProcessBench() { sim::setProcessBench(nullptr); }
};

// A failed open is recorded by EXPECT_EQ without stopping the test, and h stays null for the
// caller to check.
FT_HANDLE openByDescription(const char* description) {
  FT_HANDLE h = nullptr;
  EXPECT_EQ(FT_OpenEx(description, kFtOpenByDescription, &h), kFtOk);
  return h;
}

// Sets 115200 baud, 8 data bits, two stop bits and no parity; on failure the ASSERTs return only
// from this helper.
void setControllerLine(FT_HANDLE h) {
  ASSERT_EQ(FT_SetBaudRate(h, 115200), kFtOk);
  ASSERT_EQ(FT_SetDataCharacteristics(h, kFtBits8, kFtStopBits2, kFtParityNone), kFtOk);
}

// Reads exactly the bytes queued now. When none are queued no read is made, and the string is cut
// to what FT_Read delivered.
std::string readAll(FT_HANDLE h) {
  uint32_t n = 0;
  EXPECT_EQ(FT_GetQueueStatus(h, &n), kFtOk);
  std::string s(n, '\0');
  uint32_t got = 0;
  if (n) {
    EXPECT_EQ(FT_Read(h, s.data(), n, &got), kFtOk);
  }
  s.resize(got);
  return s;
}

TEST(Ftdi, ListsTheControllerLineAndTheLightMeter) {
  ProcessBench pb;
  uint32_t n = 0;
  ASSERT_EQ(FT_CreateDeviceInfoList(&n), kFtOk);
  // Two devices: the controller line first and the light meter second.
  ASSERT_EQ(n, 2u);
  std::vector<FtDeviceInfoNode> nodes(n);
  ASSERT_EQ(FT_GetDeviceInfoList(nodes.data(), &n), kFtOk);
  EXPECT_STREQ(nodes[0].description, "Vovozuzi");
  EXPECT_STREQ(nodes[1].description, "Light-Meter");
  EXPECT_NE(nodes[0].locId, 0u);
  char serial[16], description[64];
  uint32_t loc = 0;
  // Null pointers skip the outputs that are not needed; index 2, past the two devices, is not
  // found.
  ASSERT_EQ(FT_GetDeviceInfoDetail(1, nullptr, nullptr, nullptr, &loc, serial, description, nullptr), kFtOk);
  EXPECT_STREQ(description, "Light-Meter");
  EXPECT_EQ(loc, nodes[1].locId);
  EXPECT_EQ(FT_GetDeviceInfoDetail(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), kFtDeviceNotFound);
}

TEST(Ftdi, ControllerAnswersItsIdentificationAtTheRightLineSettingsOnly) {
  ProcessBench pb;
  uint32_t n;
  FT_CreateDeviceInfoList(&n);
  FT_HANDLE h = nullptr;
  ASSERT_EQ(FT_OpenEx(reinterpret_cast<void*>(uintptr_t{0x2111}), kFtOpenByLocation, &h), kFtOk);
  const uint8_t identify = 1;
  uint32_t written = 0;
  // At the adapter's power-up rate the controller sees only garbage.
  ASSERT_EQ(FT_Write(h, &identify, 1, &written), kFtOk);
  EXPECT_EQ(readAll(h), "");
  setControllerLine(h);
  ASSERT_EQ(FT_Write(h, &identify, 1, &written), kFtOk);
  // Once the line is set, identification is answered with 0x01 and 134 (0x86).
  EXPECT_EQ(readAll(h), std::string("\x01\x86", 2));
  int32_t com = 0;
  ASSERT_EQ(FT_GetComPortNumber(h, &com), kFtOk);
  EXPECT_EQ(com, 5);
  FT_HANDLE second = nullptr;
  // A second open of the same location fails while the first handle is open, and a handle already
  // closed is invalid the second time.
  EXPECT_EQ(FT_OpenEx(reinterpret_cast<void*>(uintptr_t{0x2111}), kFtOpenByLocation, &second), kFtDeviceNotOpened);
  EXPECT_EQ(FT_Close(h), kFtOk);
  EXPECT_EQ(FT_Close(h), kFtInvalidHandle);
}

TEST(Ftdi, LightMeterReadsTheActinicPar) {
  sim::BenchConfig cfg;
  ProcessBench pb(cfg);
  // Actinic light on: 10-bit value 400 at 2 PAR per unit.
  const uint8_t al[] = {204, 100, 226};
  // 204, 100 gives 100 × 4 + 0 = 400, and 226 is 224 + 2.
  pb.bench->controllerReceive(sim::Line::CameraUart, al, sizeof al);
  FT_HANDLE h = openByDescription("Light-Meter");
  ASSERT_TRUE(h);
  ASSERT_EQ(FT_SetBaudRate(h, 115200), kFtOk);
  const std::string cmd = sim::lightMeterFrame("FEO");
  uint32_t written;
  ASSERT_EQ(FT_Write(h, cmd.data(), static_cast<uint32_t>(cmd.size()), &written), kFtOk);
  const std::string reply = readAll(h);
  ASSERT_EQ(reply.size(), 56u);
  // The payload drops three characters at each end and holds two hex digits per byte, numbered
  // from 1.
  const std::string payload = reply.substr(3, reply.size() - 6);
  auto byteAt = [&](int k) { return std::stoi(payload.substr(static_cast<size_t>(2 * (k - 1)), 2), nullptr, 16); };
  // Bytes 10 to 12 form a 24-bit reading in tenths: 400 units at 2 PAR each give 800.
  EXPECT_DOUBLE_EQ((byteAt(10) * 65536 + byteAt(11) * 256 + byteAt(12)) / 10.0, 800.0);
  FT_Close(h);
}

}  // namespace
}  // namespace zovo
