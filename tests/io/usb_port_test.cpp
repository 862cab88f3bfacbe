// The FTDI USB port over a scripted driver.
#include <gtest/gtest.h>

#include <condition_variable>
#include <set>

#include "io/usb_port.h"
#include "support/fake_usb_driver.h"

namespace zovo {
namespace {

class UsbPortTest : public ::testing::Test {
 protected:
  FakeClock clock_;
  test::FakeUsbDriver drv_{clock_};
};

TEST_F(UsbPortTest, OpenSetsTheLineAndFiresOnOpenOnce) {
  auto& dev = drv_.add();
  TUSBPort port(drv_, clock_, false);
  port.setLocation(dev.location);
  int opened = 0;
  port.OnOpen = [&](TIOPort&) { ++opened; };
  port.Open();
  port.Open();  // already open: nothing
  EXPECT_TRUE(port.Connected());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(dev.opens, 1);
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
  TUSBPort port(drv_, clock_, false);
  port.setLocation(dev.location);
  port.Open();
  EXPECT_FALSE(port.Connected());
}

TEST_F(UsbPortTest, SetPortReopensOnlyForAnotherNumber) {
  auto& dev = drv_.add();
  TUSBPort port(drv_, clock_, false);
  port.setLocation(dev.location);
  int opened = 0;
  port.OnOpen = [&](TIOPort&) { ++opened; };
  port.Open();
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
    test::FakeUsbDriver drv(clock_);
    auto& dev = drv.add();
    TUSBPort port(drv, clock_, false);
    port.setLocation(dev.location);
    port.Open();
    if (c.rxBytes) dev.reply({1, 2});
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
  TUSBPort meter(drv_, clock_, false);
  try {
    meter.Open_By_Device_Description("Light-Meter");
    FAIL() << "no exception";
  } catch (const EUSBPort& e) {
    EXPECT_EQ(e.Code(), 1);
    EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 3)");
  }

  auto& dev = drv_.add({.location = 0x12});
  TUSBPort port(drv_, clock_, false);
  port.setLocation(dev.location);
  port.Open();
  ASSERT_TRUE(port.Connected());
  dev.failStatus = true;
  EXPECT_THROW(port.InputCount(), EUSBPort);
  EXPECT_THROW(port.OutputCount(), EUSBPort);
  dev.failStatus = false;
  dev.failPurge = true;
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
  TUSBPort port(drv_, clock_, false);
  port.setLocation(dev.location);
  port.Open();
  std::vector<uint8_t> big(10000, 0x5A);
  EXPECT_EQ(port.Write(big.data(), static_cast<uint32_t>(big.size())), big.size());
  EXPECT_EQ(dev.writeSizes, (std::vector<uint32_t>{4096, 4096, 1808}));

  dev.reply(std::vector<uint8_t>(40000, 7));
  std::vector<uint8_t> in(40000);
  EXPECT_EQ(port.Read(in.data(), 40000), TUSBPort::kInBufferSize);
  uint8_t two[2] = {0, 0};
  EXPECT_EQ(port.Read(two, 2), 2u);
}

TEST_F(UsbPortTest, ReceiveThreadReportsWaitingBytes) {
  auto& dev = drv_.add();
  TUSBPort port(drv_, clock_, true);
  port.setLocation(dev.location);
  std::mutex mu;
  std::condition_variable cv;
  uint32_t seen = 0;
  port.OnRxChar = [&](TIOPort&, uint32_t n) {
    std::lock_guard lk(mu);
    seen = n;
    cv.notify_all();
  };
  port.Open();
  {
    std::lock_guard lk(drv_.mutex());
    dev.reply({1, 2, 3});
  }
  std::unique_lock lk(mu);
  EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return seen == 3; }));
  lk.unlock();
  port.Close();
}

// Bytes wait while the controller line reads them on another thread: the
// receive thread polls once a millisecond all the same instead of spinning.
TEST_F(UsbPortTest, ReceiveThreadPausesAfterEveryPollAlsoWhileBytesWait) {
  auto& dev = drv_.add();
  FakeClock pollClock(FakeClock::Mode::Manual);
  TUSBPort port(drv_, clock_, true, pollClock);
  port.setLocation(dev.location);
  std::mutex mu;
  std::condition_variable cv;
  int reports = 0;
  port.OnRxChar = [&](TIOPort&, uint32_t) {
    std::lock_guard lk(mu);
    ++reports;
    cv.notify_all();
  };
  {
    std::lock_guard lk(drv_.mutex());
    dev.reply({7});  // and nobody reads it
  }
  port.Open();
  for (int round = 1; round <= 5; ++round) {
    {
      std::unique_lock lk(mu);
      ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return reports >= round; }));
    }
    ASSERT_TRUE(pollClock.waitForSleepers(1, std::chrono::seconds(2))) << "the thread polls without a pause";
    {
      std::lock_guard lk(mu);
      EXPECT_EQ(reports, round) << "one poll a millisecond";
    }
    pollClock.advanceMs(1);
  }
  port.Close();
}

class DeviceSearchTest : public UsbPortTest {
 protected:
  // The open handler of the program resets the controller; here it clears
  // the flag only for the devices that answer.
  void handlerClearsFor(TUSBPort& port, std::set<uint32_t> answering) {
    port.OnOpen = [answering](TIOPort& p) {
      if (answering.count(p.Location())) p.CommFailed = false;
    };
  }
};

TEST_F(DeviceSearchTest, GoesOnToTheSecondDeviceWhenTheFirstDoesNotAnswer) {
  auto& a = drv_.add({.serial = "A", .location = 0x21, .comPort = 4});
  auto& b = drv_.add({.serial = "B", .location = 0x22, .comPort = 6});
  TUSBPort port(drv_, clock_, false);
  handlerClearsFor(port, {0x22});
  TFT_LogRec log;
  EXPECT_TRUE(port.Find_FTDevice(log));
  EXPECT_EQ(log.Device_count, 2u);
  EXPECT_EQ(log.Location, 0x22u);
  EXPECT_EQ(log.PortNumber, 6);
  EXPECT_EQ(port.Port(), 6);
  EXPECT_FALSE(port.Connected());  // the search closes; ctrlOpenPort opens for good
  EXPECT_EQ(a.opens, 1);
  EXPECT_GE(b.opens, 1);
}

TEST_F(DeviceSearchTest, SkipsTheLightMeter) {
  auto& meter = drv_.add({.description = "Light-Meter", .serial = "M", .location = 0x31});
  drv_.add({.serial = "C", .location = 0x32});
  TUSBPort port(drv_, clock_, false);
  handlerClearsFor(port, {0x31, 0x32});
  TFT_LogRec log;
  EXPECT_TRUE(port.Find_FTDevice(log));
  EXPECT_EQ(port.Location(), 0x32u);
  EXPECT_EQ(meter.opens, 0);
}

TEST_F(DeviceSearchTest, FailedPortNumberEndsFalseAndClosesTheDevice) {
  auto& d = drv_.add({.location = 0x41, .failComPort = true});
  TUSBPort port(drv_, clock_, false);
  handlerClearsFor(port, {0x41});
  TFT_LogRec log;
  EXPECT_FALSE(port.Find_FTDevice(log));
  EXPECT_EQ(log.PortNumber, -1);
  EXPECT_FALSE(port.Connected());
  EXPECT_FALSE(d.open);
}

TEST_F(DeviceSearchTest, NoDeviceIsFalse) {
  TUSBPort port(drv_, clock_, false);
  TFT_LogRec log;
  log.Latency_time = 9;
  EXPECT_FALSE(port.Find_FTDevice(log));
  EXPECT_TRUE(log.Device_count_ok);
  EXPECT_EQ(log.Device_count, 0u);
  EXPECT_EQ(log.Latency_time, 0);
}

}  // namespace
}  // namespace zovo
