// The TCP transport of the controller line against a loopback peer, and the
// endpoint settings.
#include "vedozed/serial_over_ethernet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "log_capture.h"
#include "loopback_server.h"
#include "support/temp_dir.h"
#include "vedozed/error_flags.h"
#include "support/test_labels.h"

namespace vedozed {
namespace {

using test::LoopbackServer;

// Only the port and the timeout are set; the address keeps the struct's default, which the first
// test's log shows as 127.0.0.1.
ControllerEndpoint loopback(uint16_t port, int timeoutMs = 500) {
  ControllerEndpoint e;
  e.port = port;
  e.connectTimeoutMs = timeoutMs;
  return e;
}

// Reads until `n` bytes came or the deadline passed.
std::vector<SerialRxData> readSome(SerialOverEthernet& link, size_t n) {
  std::vector<SerialRxData> got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.size() < n && std::chrono::steady_clock::now() < end) EXPECT_TRUE(link.serialOverEthernetRead(got));
  return got;
}

TEST(SerialOverEthernet, CarriesBytesBothWaysAndGivesNoTimestamps) {
  test::LogCapture log;
  LoopbackServer server;
  SerialOverEthernet link;
  ASSERT_TRUE(link.socketCreated());
  ASSERT_TRUE(link.serialOverEthernetOpen(loopback(server.port())));
  // The listen backlog holds the connection, so the open can finish before the server accepts it.
  ASSERT_TRUE(server.accept());
  EXPECT_TRUE(log.has("Tried 1 time(s) with success!"));
  EXPECT_TRUE(log.has("Connecting to 127.0.0.1."));
  // A second open while connected answers true and makes no new connection.
  EXPECT_TRUE(link.serialOverEthernetOpen(loopback(server.port())));  // already connected

  EXPECT_TRUE(link.serialOverEthernetWrite({0x55, 0x80, 0x03, 0xCC}, 1000.0f));
  EXPECT_TRUE(link.serialOverEthernetWriteDelay({0x03, 0xAA}, 1000.0f));
  // Both writes arrive as one ordered byte stream, so six bytes come out in the order they were
  // written.
  EXPECT_EQ(server.read(6), (std::vector<uint8_t>{0x55, 0x80, 0x03, 0xCC, 0x03, 0xAA}));

  server.send({1, 2, 3});
  // Over TCP each byte arrives with timestamp 0.
  const std::vector<SerialRxData> expected = {{1, 0}, {2, 0}, {3, 0}};
  EXPECT_EQ(readSome(link, 3), expected);
  EXPECT_EQ(link.serialOverEthernetGetError(), internal::kSuccess);
}

TEST(SerialOverEthernet, LargeWritesAreSentWhole) {
  LoopbackServer server;
  SerialOverEthernet link;
  ASSERT_TRUE(link.serialOverEthernetOpen(loopback(server.port())));
  ASSERT_TRUE(server.accept());
  // 8 MiB holding i*7 truncated to a byte, so a reordered or lost chunk changes the comparison
  // below.
  std::vector<uint8_t> big(8 << 20);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> received;
  // The reader runs in parallel because the write would stall once the socket buffers were full;
  // join before comparing so that received is complete.
  std::jthread reader([&] { received = server.read(big.size(), std::chrono::seconds(30)); });
  EXPECT_TRUE(link.serialOverEthernetWrite(big, 20000.0f));
  reader.join();
  EXPECT_EQ(received, big);
}

TEST(SerialOverEthernet, AWriteThatCannotGoOutInTimeAnswersTimeout) {
  test::LogCapture log;
  LoopbackServer server;
  SerialOverEthernet link;
  ASSERT_TRUE(link.serialOverEthernetOpen(loopback(server.port())));
  ASSERT_TRUE(server.accept());
  // The peer never reads: the socket buffers fill and the rest cannot go out.
  const std::vector<uint8_t> big(64 << 20, 0x42);
  // 64 MiB against a 50 ms budget cannot all go out, so the write gives up and answers false.
  EXPECT_FALSE(link.serialOverEthernetWrite(big, 50.0f));
  EXPECT_EQ(toApiErrorFlags(link.serialOverEthernetGetError()), VEDOZED_TIMEOUT);
  EXPECT_TRUE(log.has("serialOverEthernetWrite error"));
}

TEST(SerialOverEthernet, AClosedPeerIsLoggedAndTheNextWriteConnectsAgain) {
  test::LogCapture log;
  LoopbackServer server;
  SerialOverEthernet link;
  ASSERT_TRUE(link.serialOverEthernetOpen(loopback(server.port())));
  ASSERT_TRUE(server.accept());
  // Closing the accepted socket makes the link see end of stream at its next read.
  server.closeClient();

  std::vector<SerialRxData> got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool readOk = true;
  while (readOk && std::chrono::steady_clock::now() < end) readOk = link.serialOverEthernetRead(got);
  EXPECT_FALSE(readOk);
  EXPECT_FALSE(link.connected());
  EXPECT_TRUE(log.contains("serialOverEthernet: connection to the controller lost"));
  EXPECT_EQ(toApiErrorFlags(link.serialOverEthernetGetError()), VEDOZED_SERIAL_LINE_NOT_AVAILABLE);

  // The controller still listens: the next write connects again on a fresh
  // socket, without a new opening.
  EXPECT_TRUE(link.serialOverEthernetWrite({9}, 100.0f));
  // The write made a new connection, as takeReconnected reports.
  EXPECT_TRUE(link.takeReconnected());
  // The new connection waits in the backlog until it is accepted here, and byte 9 is read only
  // after that.
  ASSERT_TRUE(server.accept());
  EXPECT_EQ(server.read(1), (std::vector<uint8_t>{9}));
  EXPECT_TRUE(log.contains("serialOverEthernet: connection to the controller restored"));
}

// The label marks this test as one that measures real elapsed time.
ZOVO_TEST_LABELS(SerialOverEthernet.NoListenerFailsWithinTheConnectionTimeout, "realtime");
TEST(SerialOverEthernet, NoListenerFailsWithinTheConnectionTimeout) {
  test::LogCapture log;
  SerialOverEthernet link;
  const auto start = std::chrono::steady_clock::now();
  // Nothing listens on this port, and the connect timeout is 200 ms; the 5 s bound checks that the
  // attempts give up instead of retrying without end.
  EXPECT_FALSE(link.serialOverEthernetOpen(loopback(LoopbackServer::unusedPort(), 200)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(link.connected());
  EXPECT_TRUE(log.contains("times without success!"));
  EXPECT_EQ(toApiErrorFlags(link.serialOverEthernetGetError()), VEDOZED_SERIAL_LINE_NOT_AVAILABLE);
}

TEST(ControllerEndpointSettings, DefaultIsLoopbackAndTheIniFileOverridesIt) {
  // The temporary home has no Vedozed.ini, so the defaults below apply.
  zovo::test::TempHome home;
  ControllerEndpoint e = loadControllerEndpoint();
  EXPECT_EQ(e.address, "127.0.0.1");
  EXPECT_EQ(e.port, 20108);
  EXPECT_EQ(e.connectTimeoutMs, 1000);

  auto write = [&](const char* text) {
    // The temporary ofstream is flushed and closed at the end of this statement, before
    // loadControllerEndpoint reads the file.
    std::ofstream(home.path() / "Vedozed.ini") << text;
    return loadControllerEndpoint();
  };
  // CRLF line ends are accepted, and so is an IPv6 literal as the address.
  e = write("[SerialOverEthernet]\r\nAddress=::1\r\nPort=4321\r\nConnectTimeoutMs=250\r\n");
  EXPECT_EQ(e.address, "::1");
  EXPECT_EQ(e.port, 4321);
  EXPECT_EQ(e.connectTimeoutMs, 250);

  test::LogCapture log;
  // Lower-case section and key names are still read, as the logged values show; a host name, a
  // port above 65535 and a timeout of 0 are each rejected and fall back to the defaults.
  e = write("[serialoverethernet]\r\naddress=controller.example\r\nport=70000\r\nConnectTimeoutMs=0\r\n");
  EXPECT_EQ(e.address, "127.0.0.1");
  EXPECT_EQ(e.port, 20108);
  EXPECT_EQ(e.connectTimeoutMs, 1000);
  EXPECT_TRUE(log.contains("Address=controller.example"));
  EXPECT_TRUE(log.contains("Port=70000"));
}

}  // namespace
}  // namespace vedozed
