// The controller line: primitives on both lines, the USB byte layer's
// time-out count, the reset and wake-up sequences and "SioMutex".
#include <gtest/gtest.h>

#include <thread>

#include "io/ctrl_line.h"
#include "io/usb_port.h"
#include "model/ecom_error.h"
#include "support/fake_usb_driver.h"
#include "support/test_labels.h"

namespace zovo {
namespace {

// Opens the port at the fake device's location before handing it to the line, so every test starts
// with an open USB line and an empty device.
class UsbLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_.setLocation(dev_.location);
    port_.Open();
    line_.setUsbPort(&port_);
  }
  FakeClock clock_;
  test::FakeUsbDriver drv_{clock_};
  test::FakeUsbDevice& dev_ = drv_.add();
  TUSBPort port_{drv_, clock_};
  ControllerLine line_{clock_};
};

TEST_F(UsbLineTest, SilentReadTakesTwentyMillisecondsAndAnswersZero) {
  // The fake clock measures the read: a silent read polls for exactly 20 ms and then returns 0.
  auto t0 = clock_.monotonicMs();
  EXPECT_EQ(line_.ctrlReadByte(), 0);
  EXPECT_EQ(clock_.monotonicMs() - t0, 20);
  EXPECT_EQ(line_.timeoutCount(), 1);
}

TEST_F(UsbLineTest, HundredthSilentReadRaisesAndTheNextDoNot) {
  // Silent reads 1 to 99 return nullopt, the 100th throws, and later reads do not throw again. 99
  // + 1 + 2 gives a count of 102.
  for (int i = 1; i <= 99; ++i) ASSERT_FALSE(line_.receiveByte().has_value()) << i;
  EXPECT_THROW(line_.receiveByte(), EcomError);
  EXPECT_NO_THROW(line_.receiveByte());
  EXPECT_NO_THROW(line_.receiveByte());
  EXPECT_EQ(line_.timeoutCount(), 102);
}

TEST_F(UsbLineTest, AReceivedByteOrResetStartsTheCountAgain) {
  for (int i = 0; i < 99; ++i) line_.receiveByte();
  // A real zero byte is counted as data: it resets the count, so the next 99 silent reads start
  // from 0 again.
  dev_.reply({0});
  auto b = line_.receiveByte();
  ASSERT_TRUE(b.has_value());  // a real 0 byte is a byte, not a time-out
  EXPECT_EQ(*b, 0);
  for (int i = 0; i < 99; ++i) line_.receiveByte();
  // After another 99 time-outs the count is reset by hand, so 99 more stay below 100 and none of
  // them throws.
  line_.resetTimeoutCount();
  for (int i = 0; i < 99; ++i) EXPECT_NO_THROW(line_.receiveByte());
}

TEST_F(UsbLineTest, LateByteAfterTheLastPollIsReturnedAndResetsTheCount) {
  for (int i = 0; i < 50; ++i) line_.receiveByte();
  // 21 polls (at 0..20 ms) find nothing; the byte is there at the last look.
  int queries = 0;
  // Starting from a count of 50, the 22nd status query is the one that finds the byte. It is still
  // returned, and the count drops to 0.
  dev_.onStatus = [&](test::FakeUsbDevice& d) {
    if (++queries == 22) d.reply({0x42});
  };
  EXPECT_EQ(line_.receiveByte(), std::optional<uint8_t>(0x42));
  EXPECT_EQ(line_.timeoutCount(), 0);
}

TEST_F(UsbLineTest, ByteArrivingDuringThePollsIsTaken) {
  // The byte becomes available after 7 ms of fake time, so the read ends there instead of waiting
  // the full 20 ms.
  dev_.reply({0x17}, 7);
  auto t0 = clock_.monotonicMs();
  EXPECT_EQ(line_.ctrlReadByte(), 0x17);
  EXPECT_EQ(clock_.monotonicMs() - t0, 7);
}

TEST_F(UsbLineTest, PairIsTwoSingleByteWrites) {
  line_.ctrlSendPair(172, 25);
  // writeSizes shows two writes of one byte each, not one write of two bytes.
  EXPECT_EQ(dev_.written, (std::vector<uint8_t>{172, 25}));
  EXPECT_EQ(dev_.writeSizes, (std::vector<uint32_t>{1, 1}));
}

TEST_F(UsbLineTest, OpenPortOnAnOpenPortSetsTheLineAndDropsOneByte) {
  // Three bytes are waiting; opening leaves 2 visible, so exactly one is dropped.
  dev_.reply({1, 2, 3});
  line_.ctrlOpenPort();
  EXPECT_EQ(dev_.opens, 1);
  // The line is set to 115200 baud, 8 data bits, no parity, 2 stop bits.
  EXPECT_EQ(dev_.baud, 115200u);
  EXPECT_EQ(dev_.bits, 8);
  EXPECT_EQ(dev_.stopBits, kFtStopBits2);
  EXPECT_EQ(dev_.parity, kFtParityNone);
  EXPECT_EQ(dev_.visible(), 2u);
}

TEST_F(UsbLineTest, ResetAndWakeUpSequences) {
  dev_.reply({9, 9});
  // CommFailed is set beforehand so the test can check that the reset clears it.
  port_.CommFailed = true;
  auto t0 = clock_.monotonicMs();
  line_.ctrlUsbReset();
  // The reset writes three bytes, purges receive and transmit together, and takes at least 100 ms
  // of fake time.
  EXPECT_EQ(dev_.written, (std::vector<uint8_t>{223, 0, 0}));
  EXPECT_EQ(dev_.purges, (std::vector<uint32_t>{kFtPurgeRx | kFtPurgeTx}));
  EXPECT_FALSE(port_.CommFailed);
  EXPECT_GE(clock_.monotonicMs() - t0, 100);

  dev_.written.clear();
  t0 = clock_.monotonicMs();
  line_.wakeUp();
  // The wake-up sequence writes three bytes and takes exactly 20 ms.
  EXPECT_EQ(dev_.written, (std::vector<uint8_t>{96, 33, 33}));
  EXPECT_EQ(clock_.monotonicMs() - t0, 20);
}

TEST_F(UsbLineTest, WriteCommandNeedsTheOutputCount) {
  dev_.failStatus = true;
  // When the device status cannot be read, writeCommand throws before writing any byte.
  EXPECT_THROW(line_.writeCommand(5), EusbOutputError);
  EXPECT_TRUE(dev_.written.empty());
}

TEST_F(UsbLineTest, ClearInputDropsWaitingBytes) {
  dev_.reply({1, 2, 3});
  EXPECT_TRUE(line_.ctrlByteAvailable());
  line_.ctrlClearInput();
  EXPECT_FALSE(line_.ctrlByteAvailable());
}

TEST_F(UsbLineTest, LatencyIsSetThroughASecondHandle) {
  // Setting the latency opens a second handle and closes it again. With the handle from SetUp,
  // that makes 2 opens and 1 close.
  line_.setUsbLatency(8);
  EXPECT_EQ(dev_.latency, 8);
  EXPECT_EQ(dev_.opens, 2);
  EXPECT_EQ(dev_.closes, 1);
}

// The camera's serial interface, recorded.
class FakeCameraSerial : public CameraSerialPort {
 public:
  // hasSio() returns this flag, so a test can take the camera's serial line away between calls.
  bool sio = true;
  // Each send call is recorded as one entry, so single bytes and pairs stay distinct.
  std::vector<std::vector<uint8_t>> writes;
  // Received bytes are handed out front first; an empty queue reads as no byte.
  std::deque<uint8_t> rx;
  int clears = 0;
  bool hasSio() override { return sio; }
  void sendCh(uint8_t b) override { writes.push_back({b}); }
  void send2Ch(uint8_t a, uint8_t b) override { writes.push_back({a, b}); }
  std::optional<uint8_t> getRxChar() override {
    if (rx.empty()) return std::nullopt;
    uint8_t b = rx.front();
    rx.pop_front();
    return b;
  }
  uint32_t getRxBytes() override { return static_cast<uint32_t>(rx.size()); }
  void clearSerin() override {
    ++clears;
    rx.clear();
  }
};

// While the camera reports a serial line, every primitive goes to it and nothing reaches the USB
// device.
TEST_F(UsbLineTest, CameraLineIsUsedWheneverTheCameraHasOne) {
  FakeCameraSerial cam;
  line_.setCameraSerial(&cam);
  line_.ctrlSendPair(165, 1);
  line_.ctrlSendByte(225);
  cam.rx.push_back(225);
  EXPECT_TRUE(line_.ctrlByteAvailable());
  EXPECT_EQ(line_.ctrlReadByte(), 225);
  // An empty camera queue reads as 0, like a silent USB read.
  EXPECT_EQ(line_.ctrlReadByte(), 0);
  // Opening the port on the camera line only clears its input.
  line_.ctrlOpenPort();
  EXPECT_EQ(cam.clears, 1);
  EXPECT_EQ(cam.writes, (std::vector<std::vector<uint8_t>>{{165, 1}, {225}}));
  EXPECT_TRUE(dev_.written.empty());
  EXPECT_EQ(line_.timeoutCount(), 0);  // the camera line counts nothing

  cam.sio = false;  // the choice is made on each call
  line_.ctrlSendByte(7);
  EXPECT_EQ(dev_.written, (std::vector<uint8_t>{7}));
}

ZOVO_TEST_LABELS(SioMutex.AHolderWaitsAtMostAHundredMillisecondsThenGoesAhead, "realtime");
// Another thread holds the lock. Each SioLock taken here waits about 100 ms and then proceeds
// without owning it, so two in a row take at least 190 ms. After the holder leaves, this thread
// owns the lock and may take it again.
TEST(SioMutex, AHolderWaitsAtMostAHundredMillisecondsThenGoesAhead) {
  std::mutex mu;
  std::condition_variable cv;
  bool held = false, release = false;
  std::thread other([&] {
    // The lock is taken before held is set, so the main thread starts timing only after the lock
    // is held.
    SioLock lock;
    std::unique_lock lk(mu);
    held = true;
    cv.notify_all();
    cv.wait(lk, [&] { return release; });
  });
  {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return held; });
  }
  auto t0 = std::chrono::steady_clock::now();
  {
    SioLock lock;
    EXPECT_FALSE(lock.owned());
    SioLock again;  // still not ours: waits again, then goes ahead
  }
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(190));
  {
    std::lock_guard lk(mu);
    release = true;
  }
  cv.notify_all();
  other.join();
  // The other thread has been joined and its lock released, so this SioLock really takes
  // ownership.
  SioLock mine;
  EXPECT_TRUE(mine.owned());
  SioLock nested;  // re-entrant for its holder
  EXPECT_TRUE(nested.owned());
}

}  // namespace
}  // namespace zovo
