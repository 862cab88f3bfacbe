// The light meter's framing, readings and pulse chart against a scripted meter.
#include <gtest/gtest.h>

#include <cstdio>

#include "io/zezeva.h"
#include "support/fake_usb_driver.h"

namespace zovo {
namespace {

std::string hexBytes(const std::vector<int>& bytes) {
  std::string s;
  char b[3];
  for (int v : bytes) {
    // Two uppercase hex digits per value, so {18, 255} gives "12FF".
    std::snprintf(b, sizeof b, "%02X", v);
    s += b;
  }
  return s;
}

// A scripted meter: answers each CR-terminated command with its echo, a hex
// payload and two (unchecked) CRC digits and CR.
struct ScriptedMeter {
  // Sent in tenths, rounded: 123.4 becomes 1234, whose bytes 0x00, 0x04 and 0xD2 go at positions 9
  // to 11.
  double par = 123.4;
  // The whole reply length: the 3-character echo, 50 hex digits for 25 bytes and "7E\r" make 56;
  // 55 drops the payload's last digit.
  int parReplyLength = 56;
  int calib = 0x000C80;  // 3200
  int range = 2;
  std::vector<int> chart = {100, 900, 500, 300};
  bool silent = false;
  std::vector<std::string> commands;
  std::string pending;

  void attach(test::FakeUsbDevice& dev) {
    dev.description = "Light-Meter";
    // Bytes gather until CR; the two characters before CR are the frame's CRC digits, so commands
    // keeps the bare command.
    dev.onByte = [this](test::FakeUsbDevice& d, uint8_t b) {
      if (b != '\r') {
        pending += static_cast<char>(b);
        return;
      }
      std::string framed = pending;
      pending.clear();
      std::string cmd = framed.substr(0, framed.size() - 2);
      commands.push_back(cmd);
      if (silent) return;
      d.replyText(cmd + payloadFor(cmd) + "7E\r", 3);
    };
  }
  std::string payloadFor(const std::string& cmd) {
    if (cmd == "FEO") {
      // Adding 0.5 rounds to the nearest tenth instead of cutting off.
      int v = static_cast<int>(par * 10 + 0.5);
      std::vector<int> p(25, 0x11);
      p[9] = (v >> 16) & 255, p[10] = (v >> 8) & 255, p[11] = v & 255;
      std::string s = hexBytes(p);
      return s.substr(0, s.size() - (56 - parReplyLength));
    }
    if (cmd == "feSR") {
      std::vector<int> p(40, 0);
      // In the connect test, byte 3 comes back as Profil 7 and byte 25 as Range.
      p[3] = 7, p[24] = 1, p[25] = range;
      return hexBytes(p);
    }
    // Three bytes, high byte first: 3200 becomes "000C80".
    if (cmd == "feXR01") return hexBytes({(calib >> 16) & 255, (calib >> 8) & 255, calib & 255});
    if (cmd == "feKC") {
      std::string s;
      char w[5];
      for (int v : chart) {
        // Four hex digits per sample, so 900 becomes "0384".
        std::snprintf(w, sizeof w, "%04X", v);
        s += w;
      }
      return s + "0000";  // the last word is not a sample
    }
    return "00";
  }
};

class ZezevaTest : public ::testing::Test {
 protected:
  // The meter is attached before any test body runs, so every byte connect sends reaches the
  // script.
  void SetUp() override { meter_.attach(dev_); }
  FakeClock clock_;
  test::FakeUsbDriver drv_{clock_};
  // Declared after drv_ so that add runs on a constructed driver; z_ comes last and uses both.
  test::FakeUsbDevice& dev_ = drv_.add();
  ScriptedMeter meter_;
  TZezeva z_{drv_, clock_};
};

TEST(LightMeterCrc, DallasCrcAndFraming) {
  // 0xA1 is the check value of the Dallas CRC-8 for "123456789"; the empty string gives 0.
  EXPECT_EQ(crc8Dallas("123456789"), 0xA1);
  EXPECT_EQ(crc8Dallas(""), 0x00);
  // A frame is the command, its CRC as two uppercase hex digits, and CR.
  EXPECT_EQ(TZezeva::frame("FEO"), "FEO83\r");
  EXPECT_EQ(TZezeva::frame("feKC"), "feKC15\r");
}

TEST_F(ZezevaTest, ConnectReadsSettingsAndSetsTheMeterUp) {
  ASSERT_TRUE(z_.connect());
  EXPECT_EQ(dev_.baud, 115200u);
  EXPECT_EQ(z_.Profil, 7);
  EXPECT_EQ(z_.Range, 2);
  EXPECT_EQ(z_.Calib, 3200);
  EXPECT_FALSE(z_.damping);
  EXPECT_TRUE(z_.Autorange);
  // Connect writes feSW1a01, reads FEO, feSR and feXR01, then writes feSW1500 and feSW1a01 again,
  // in this order.
  EXPECT_EQ(meter_.commands,
            (std::vector<std::string>{"feSW1a01", "FEO", "feSR", "feXR01", "feSW1500", "feSW1a01"}));
}

TEST_F(ZezevaTest, ReadsParFromA56ByteReply) {
  ASSERT_TRUE(z_.connect());
  meter_.par = 1234.5;
  EXPECT_DOUBLE_EQ(z_.messePAR(), 1234.5);
  EXPECT_TRUE(z_.connected());
}

TEST_F(ZezevaTest, A55ByteReplyIsNoAnswer) {
  ASSERT_TRUE(z_.connect());
  meter_.parReplyLength = 55;
  // A cut reply reads as -1, while the meter stays connected.
  EXPECT_EQ(z_.messePAR(), -1);
  EXPECT_TRUE(z_.connected());
  meter_.parReplyLength = 56;
  meter_.par = 77.7;
  EXPECT_DOUBLE_EQ(z_.messePAR(), 77.7);  // the cut reply is not taken for this one
}

TEST_F(ZezevaTest, TheMeterIsLostAfterSixSilentExchangesOrAPortFailure) {
  ASSERT_TRUE(z_.connect());
  meter_.silent = true;
  // One fewer silent exchange than kMaxSilentExchanges keeps the meter connected.
  for (int i = 1; i < TZezeva::kMaxSilentExchanges; ++i) {
    EXPECT_EQ(z_.messePAR(), -1) << i;
    EXPECT_TRUE(z_.connected()) << i;
  }
  meter_.silent = false;
  EXPECT_DOUBLE_EQ(z_.messePAR(), 123.4);  // an answer starts the count anew
  meter_.silent = true;
  for (int i = 1; i <= TZezeva::kMaxSilentExchanges; ++i) EXPECT_EQ(z_.messePAR(), -1) << i;
  EXPECT_FALSE(z_.connected());
  // Once the meter is lost, messePAR returns 0 instead of the -1 of an unanswered exchange.
  EXPECT_EQ(z_.messePAR(), 0);

  meter_.silent = false;
  ASSERT_TRUE(z_.connect());
  // A failing status query loses the meter at once, without counting silent exchanges.
  dev_.failStatus = true;  // unplugged
  EXPECT_EQ(z_.messePAR(), -1);
  EXPECT_FALSE(z_.connected());
}

TEST_F(ZezevaTest, SilentMeterDoesNotConnect) {
  meter_.silent = true;
  EXPECT_FALSE(z_.connect());
  EXPECT_EQ(z_.messePAR(), 0);
}

TEST_F(ZezevaTest, PulseChartWaitsAndScalesTheSwing) {
  ASSERT_TRUE(z_.connect());
  z_.restartSPchart();
  EXPECT_EQ(z_.Range, 2);
  EXPECT_FALSE(z_.Autorange);
  auto t0 = clock_.monotonicMs();
  double sp = z_.messePARSP();
  // The pulse chart waits at least 1100 ms on the fake clock before it reads.
  EXPECT_GE(clock_.monotonicMs() - t0, 1100);
  // (900 - 100) x 1000 x 2.5 x 3200 / 409600
  EXPECT_DOUBLE_EQ(sp, 15625);
}

TEST_F(ZezevaTest, AGarbledCalibrationFactorGivesNoChartReading) {
  // An all-ones calibration factor makes messePARSP return -1 instead of a reading.
  meter_.calib = 0xFFFFFF;
  meter_.range = 1;
  meter_.chart = {0, 0xFFFF};
  ASSERT_TRUE(z_.connect());
  z_.restartSPchart();
  EXPECT_EQ(z_.messePARSP(), -1);
}

TEST_F(ZezevaTest, ShortChartReplyIsNoAnswer) {
  ASSERT_TRUE(z_.connect());
  z_.restartSPchart();
  // With no samples the reply holds only the trailing "0000" word, which is not a sample.
  meter_.chart.clear();
  EXPECT_EQ(z_.messePARSP(), -1);
}

TEST(ZezevaConnect, NoMeterOpensNothingAndARefusedMeterRaises) {
  FakeClock clock;
  test::FakeUsbDriver drv(clock);
  auto& other = drv.add();
  TZezeva z(drv, clock);
  // Only a device with the meter's description is opened, so another device is never touched.
  EXPECT_FALSE(z.connect());
  EXPECT_EQ(other.opens, 0);

  drv.add({.description = "Light-Meter", .refuseOpen = true});
  // A meter that refuses to open raises EUSBPort from connect instead of returning false.
  EXPECT_THROW(z.connect(), EUSBPort);
}

}  // namespace
}  // namespace zovo
