// The FTDI USB port over a scripted driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "io/usb_port.h"
#include "support/fake_usb_driver.h"

namespace zovo {
namespace {

class UsbPortTest : public ::testing::Test {
 protected:
  FakeClock clock_;
  // drv_ takes clock_ in its initializer, so clock_ must stay declared first.
  test::FakeUsbDriver drv_{clock_};
};

TEST_F(UsbPortTest, OpenSetsTheLineAndFiresOnOpenOnce) {
  auto& dev = drv_.add();
  TUSBPort port(drv_, clock_);
  port.setLocation(dev.location);
  int opened = 0;
  port.OnOpen = [&](TIOPort&) { ++opened; };
  port.Open();
  // A second Open on an open port must neither reopen the device nor fire OnOpen again.
  port.Open();  // already open: nothing
  EXPECT_TRUE(port.Connected());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(dev.opens, 1);
  // Open sets the line to 921600 baud and one stop bit.
  EXPECT_EQ(dev.baud, 921600u);
  EXPECT_EQ(dev.stopBits, kFtStopBits1);
  port.Close();
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(dev.closes, 1);
}

TEST_F(UsbPortTest, RefusedOpenStaysClosedQuietly) {
  test::FakeUsbDevice d;
  d.refuseOpen = true;
  auto& dev = drv_.add(d);
  TUSBPort port(drv_, clock_);
  port.setLocation(dev.location);
  port.Open();
  EXPECT_FALSE(port.Connected());
}

TEST_F(UsbPortTest, SetPortReopensOnlyForAnotherNumber) {
  auto& dev = drv_.add();
  TUSBPort port(drv_, clock_);
  port.setLocation(dev.location);
  int opened = 0;
  port.OnOpen = [&](TIOPort&) { ++opened; };
  port.Open();
  // After Open this number leaves the port as it is and fires no OnOpen; 5 is another number, so
  // the port is closed and opened again and OnOpen fires a second time.
  port.SetPort(1);
  EXPECT_EQ(opened, 1);
  port.SetPort(5);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(port.Port(), 5);
  EXPECT_TRUE(port.Connected());
}

TEST_F(UsbPortTest, ClearBufferPurgesOnlyNamedQueuesThatHoldBytes) {
  struct Case {
    bool rxBytes, txBytes, input, output;
    std::vector<uint32_t> purges;
  } cases[] = {
      {false, true, true, false, {}},
      {true, false, true, false, {kFtPurgeRx}},
      {true, true, false, true, {kFtPurgeTx}},
      {true, true, true, true, {kFtPurgeRx | kFtPurgeTx}},
      {false, false, true, true, {}},
  };
  for (const auto& c : cases) {
    // A fresh driver and device per case, so dev.purges starts empty.
    test::FakeUsbDriver drv(clock_);
    auto& dev = drv.add();
    TUSBPort port(drv, clock_);
    port.setLocation(dev.location);
    port.Open();
    if (c.rxBytes) dev.reply({1, 2});
    // Three pending bytes make the output queue count nonzero.
    dev.txPending = c.txBytes ? 3 : 0;
    port.ClearBuffer(c.input, c.output);
    EXPECT_EQ(dev.purges, c.purges) << c.rxBytes << c.txBytes << c.input << c.output;
  }
}

TEST_F(UsbPortTest, DriverFailuresRaiseThePortErrors) {
  test::FakeUsbDevice d;
  d.description = "Light-Meter";
  d.refuseOpen = true;
  drv_.add(d);
  TUSBPort meter(drv_, clock_);
  try {
    // Opening by description finds the refused device, so Open throws instead of staying closed
    // quietly.
    meter.Open_By_Device_Description("Light-Meter");
    FAIL() << "no exception";
  } catch (const EUSBPort& e) {
    // A failed open raises code 1, and the message carries the driver's status 3.
    EXPECT_EQ(e.Code(), 1);
    EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 3)");
  }

  // A second device at location 0x12 that does open; the port is pointed at it by location.
  auto& dev = drv_.add({.location = 0x12});
  TUSBPort port(drv_, clock_);
  port.setLocation(dev.location);
  port.Open();
  ASSERT_TRUE(port.Connected());
  dev.failStatus = true;
  // A failing status query throws from both the input and the output count.
  EXPECT_THROW(port.InputCount(), EUSBPort);
  EXPECT_THROW(port.OutputCount(), EUSBPort);
  dev.failStatus = false;
  dev.failPurge = true;
  // One byte in rx makes ClearBuffer actually call the purge, which then fails with code 5.
  dev.reply({1});
  try {
    port.ClearBuffer(true, false);
    FAIL() << "no exception";
  } catch (const EUSBPort& e) {
    EXPECT_EQ(e.Code(), 5);
  }
}

TEST_F(UsbPortTest, WriteAndReadStayInsideTheirBuffers) {
  auto& dev = drv_.add();
  TUSBPort port(drv_, clock_);
  port.setLocation(dev.location);
  port.Open();
  std::vector<uint8_t> big(10000, 0x5A);
  EXPECT_EQ(port.Write(big.data(), static_cast<uint32_t>(big.size())), big.size());
  // 10000 bytes go out in pieces of at most 4096: 4096 + 4096 + 1808 = 10000.
  EXPECT_EQ(dev.writeSizes, (std::vector<uint32_t>{4096, 4096, 1808}));

  dev.reply(std::vector<uint8_t>(40000, 7));
  std::vector<uint8_t> in(40000);
  // Asked for 40000, one Read returns only kInBufferSize bytes, and the rest of the reply is still
  // there for the next Read.
  EXPECT_EQ(port.Read(in.data(), 40000), TUSBPort::kInBufferSize);
  uint8_t two[2] = {0, 0};
  EXPECT_EQ(port.Read(two, 2), 2u);
}

int threadCount() {
  int n = 0;
  // Each entry of /proc/self/task is one thread of this process.
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The port as the start-up opens the controller's: reads and writes run on
// the caller's thread and nothing listens for waiting bytes, so an open port
// runs no thread of its own that polls the driver.
TEST_F(UsbPortTest, AnOpenPortRunsNoThreadAndPollsNothing) {
  auto& dev = drv_.add();
  TUSBPort port(drv_, clock_);
  port.setLocation(dev.location);
  // Counted before Open so that a thread started by Open, or left by Close, changes the count.
  const int before = threadCount();
  port.Open();
  ASSERT_TRUE(port.Connected());
  EXPECT_EQ(threadCount(), before);
  dev.reply({1, 2, 3});
  // InputCount sees the three queued bytes before any Read.
  EXPECT_EQ(port.InputCount(), 3u);
  uint8_t in[3] = {};
  EXPECT_EQ(port.Read(in, 3), 3u);
  EXPECT_EQ(in[2], 3);
  port.Close();
  EXPECT_EQ(threadCount(), before);
}

class DeviceSearchTest : public UsbPortTest {
 protected:
  // The open handler of the program resets the controller; here it clears
  // the flag only for the devices that answer.
  void handlerClearsFor(TUSBPort& port, std::set<uint32_t> answering) {
    // The set is captured by value because the handler outlives this call; a device counts as
    // answering when CommFailed is false after its OnOpen.
    port.OnOpen = [answering](TIOPort& p) {
      if (answering.count(p.Location())) p.CommFailed = false;
    };
  }
};

TEST_F(DeviceSearchTest, GoesOnToTheSecondDeviceWhenTheFirstDoesNotAnswer) {
  auto& a = drv_.add({.serial = "A", .location = 0x21, .comPort = 4});
  auto& b = drv_.add({.serial = "B", .location = 0x22, .comPort = 6});
  TUSBPort port(drv_, clock_);
  handlerClearsFor(port, {0x22});
  TFT_LogRec log;
  EXPECT_TRUE(port.Find_FTDevice(log));
  EXPECT_EQ(log.Device_count, 2u);
  // The log records both devices found and the location and port number of the second, the one
  // that answered.
  EXPECT_EQ(log.Location, 0x22u);
  EXPECT_EQ(log.PortNumber, 6);
  EXPECT_EQ(port.Port(), 6);
  EXPECT_FALSE(port.Connected());  // the search closes; ctrlOpenPort opens for good
  // A does not answer, so it is opened once and the search moves on to B.
  EXPECT_EQ(a.opens, 1);
  EXPECT_GE(b.opens, 1);
}

TEST_F(DeviceSearchTest, SkipsTheLightMeter) {
  // The search skips the device by its description, so the meter is never opened even though its
  // location is listed as answering.
  auto& meter = drv_.add({.description = "Light-Meter", .serial = "M", .location = 0x31});
  drv_.add({.serial = "C", .location = 0x32});
  TUSBPort port(drv_, clock_);
  handlerClearsFor(port, {0x31, 0x32});
  TFT_LogRec log;
  EXPECT_TRUE(port.Find_FTDevice(log));
  EXPECT_EQ(port.Location(), 0x32u);
  EXPECT_EQ(meter.opens, 0);
}

TEST_F(DeviceSearchTest, FailedPortNumberEndsFalseAndClosesTheDevice) {
  // failComPort makes the port-number query fail: the search returns false, PortNumber is -1 and
  // the device ends closed.
  auto& d = drv_.add({.location = 0x41, .failComPort = true});
  TUSBPort port(drv_, clock_);
  handlerClearsFor(port, {0x41});
  TFT_LogRec log;
  EXPECT_FALSE(port.Find_FTDevice(log));
  EXPECT_EQ(log.PortNumber, -1);
  EXPECT_FALSE(port.Connected());
  EXPECT_FALSE(d.open);
}

TEST_F(DeviceSearchTest, NoDeviceIsFalse) {
  TUSBPort port(drv_, clock_);
  TFT_LogRec log;
  // Set beforehand to show that a search with no devices still resets it to 0.
  log.Latency_time = 9;
  EXPECT_FALSE(port.Find_FTDevice(log));
  EXPECT_TRUE(log.Device_count_ok);
  EXPECT_EQ(log.Device_count, 0u);
  EXPECT_EQ(log.Latency_time, 0);
}

}  // namespace
}  // namespace zovo
