// The program's FTDI port and light meter over the FTDI layer and the
// simulated instrument: the driver interface they build on, end to end.
#include <gtest/gtest.h>

#include "io/ftdi_usb_driver.h"
#include "io/usb_port.h"
#include "io/zezeva.h"
#include "sim/bench.h"

namespace zovo {
namespace {

/// The process's bench on the real clock (the port and the meter wait on a
/// virtual clock of their own, which passes at once).
struct RealTimeBench {
  RealTimeBench() { sim::setProcessBench(bench); }
  ~RealTimeBench() { sim::setProcessBench(nullptr); }
  std::shared_ptr<sim::Bench> bench = std::make_shared<sim::Bench>();
};

TEST(FtdiPort, DeviceSearchFindsTheControllerLineAndItsComPort) {
  RealTimeBench b;
  FakeClock waits;
  TUSBPort port(ftdiUsbDriver(), waits);
  bool opened = false;
  port.OnOpen = [&](TIOPort& p) {
    opened = true;
    p.CommFailed = false;  // the program's open handler resets the line and clears the flag
  };
  TFT_LogRec log;
  ASSERT_TRUE(port.Find_FTDevice(log));
  EXPECT_TRUE(opened);
  EXPECT_EQ(log.Device_count, 2u);
  EXPECT_EQ(log.PortNumber, 5);
  port.Open();
  ASSERT_TRUE(port.Connected());
  port.setBaudrate(115200);
  port.setSioParameter(8, 2, 0);
  const uint8_t identify = 1;
  port.Write(&identify, 1);
  uint8_t reply[2] = {};
  EXPECT_EQ(port.Read(reply, 2), 2u);
  EXPECT_EQ(reply[1], 134);
  port.Close();
}

TEST(FtdiPort, LightMeterMeasuresTheActinicPar) {
  RealTimeBench b;
  const uint8_t actinic[] = {206, 75, 224 + 2};  // 10-bit value 302
  b.bench->controllerReceive(sim::Line::CameraUart, actinic, sizeof actinic);
  FakeClock waits;
  TZezeva meter(ftdiUsbDriver(), waits);
  ASSERT_TRUE(meter.connect());
  EXPECT_NEAR(meter.messePAR(), 302 * 2.0, 0.05);
}

}  // namespace
}  // namespace zovo
