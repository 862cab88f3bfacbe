// Identification of the controller: the code table, the echo search and the
// kinds the start-up assigns to the identities.
#include <gtest/gtest.h>

#include "instrument/controller_identity.h"
#include "io/usb_port.h"
#include "support/fake_usb_driver.h"

namespace zovo {
namespace {

// Fixture with one fake USB device on a fake driver and a port opened at that device's location;
// the controller line talks through that port, so the members must keep their order (driver,
// device, port, line) for their initialisers to work.
class IdentifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_.setLocation(dev_.location);
    port_.Open();
    line_.setUsbPort(&port_);
  }
  /// The controller answers command 1 with `reply`.
  void answer(std::vector<uint8_t> reply) {
    // Replaces any earlier handler: the device answers only when command byte 1 is written and
    // ignores every other byte.
    dev_.onByte = [reply](test::FakeUsbDevice& d, uint8_t b) {
      if (b == 1) d.reply(reply);
    };
  }
  FakeClock clock_;
  test::FakeUsbDriver drv_{clock_};
  test::FakeUsbDevice& dev_ = drv_.add();
  TUSBPort port_{drv_, clock_};
  ControllerLine line_{clock_};
};

// Codes missing from the table give "unknown", which maps to noDarov; the leading space is part of
// each text, since controllerTypeOf compares exactly.
TEST(ControllerIdentity, CodeTableAndKinds) {
  struct Case {
    uint8_t code;
    const char* text;
    TDarovTyp kind;
  } cases[] = {
      {18, " Reva", Darov_Reva},           {58, " ORBIX GigE2a", Darov_Orbix_GigE2},
      {68, " ORBIX GigE2b", Darov_Orbix_GigE2}, {69, " ORBIX GigE2c", Darov_Orbix_GigE2},
      {86, "010802", Darov_AL8},           {106, " RODUD", Darov_Rodud},
      {131, " ORBIX GigE3", Darov_Orbix_GigE3}, {133, " ORBIX GigE3a", Darov_Orbix_GigE3},
      {134, " ORBIX GigE3b", Darov_Orbix_GigE3}, {147, " VOROZ_RIZOV", Darov_VOROZ_RIZOV},
      {148, " ORBIX RGB", Darov_Orbix_rgb}, {156, " ORBIX GigE2", Darov_Orbix_GigE2},
      {177, " ZUZE", Darov_Zuze},          {204, " ORBIX GigE", Darov_Orbix_GigE},
      {207, " ORBIX", Darov_Orbix},        {247, "011104", Darov_ext_Trilb},
      {0, "unknown", noDarov},             {1, "unknown", noDarov},
      {135, "unknown", noDarov},           {255, "unknown", noDarov},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(controllerIdentityText(c.code), c.text) << int(c.code);
    EXPECT_EQ(controllerTypeOf(c.text), c.kind) << c.text;
  }
  EXPECT_EQ(controllerTypeOf(" VOROZ"), Darov_VOROZ);
  EXPECT_EQ(controllerTypeOf("ORBIX GigE3b"), noDarov);  // exact comparison
  EXPECT_TRUE(isSupportedController(" ORBIX GigE3b"));
  EXPECT_FALSE(isSupportedController(" ORBIX GigE3a"));
  EXPECT_FALSE(isSupportedController("unknown"));
}

// The device echoes command 1 and then sends type byte 134, whose text is " ORBIX GigE3b".
TEST_F(IdentifyTest, EchoThenTypeByte) {
  answer({1, 134});
  EXPECT_EQ(identifyController(line_), " ORBIX GigE3b");
  EXPECT_EQ(dev_.written.back(), 1);
}

// Eleven bytes are searched for the echo, so an echo as the 11th byte is still found.
TEST_F(IdentifyTest, StrayBytesBeforeTheEchoAreSkipped) {
  std::vector<uint8_t> reply(10, 77);  // ten strays, the echo as the 11th byte
  reply.insert(reply.end(), {1, 148});
  answer(reply);
  EXPECT_EQ(identifyController(line_), " ORBIX RGB");
}

// After eleven bytes without an echo, the next byte is taken as the type byte: here it is the late
// echo 1, and in the second reply it is 207.
TEST_F(IdentifyTest, LateEchoGivesTheTextOfTheNextByte) {
  std::vector<uint8_t> reply(11, 77);  // the echo would be the 12th byte
  reply.insert(reply.end(), {1, 148});
  answer(reply);
  EXPECT_EQ(identifyController(line_), "unknown");  // the text of byte 1
  answer({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 207});  // no echo at all
  EXPECT_EQ(identifyController(line_), " ORBIX");
}

// Twelve timeouts per call: two calls give 24.
TEST_F(IdentifyTest, SilentControllerIsUnknownWithoutRaising) {
  answer({});
  EXPECT_EQ(identifyController(line_), "unknown");
  EXPECT_EQ(identifyController(line_), "unknown");  // the start-up asks twice
  EXPECT_EQ(line_.timeoutCount(), 24);
}

// A stale reply left unread would give " Reva"; getting " ZUZE" shows that earlier input is
// dropped before the command goes out.
TEST_F(IdentifyTest, InputWaitingBeforeTheCommandIsDropped) {
  dev_.reply({1, 18});  // left over from before
  answer({1, 177});
  EXPECT_EQ(identifyController(line_), " ZUZE");
}

}  // namespace
}  // namespace zovo
