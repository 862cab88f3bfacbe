// The serial line to the controller: the line checks, the camera port's
// writers and its receive memory, the pending buffer of the readers, and the
// TCP line when the controller goes away.
#include <gtest/gtest.h>

#include <algorithm>

#include "library_on_bench.h"
#include "vedozed/status_record.h"

namespace vedozed {
namespace {

using test::LibraryOnBench;

// Puts bytes into the camera port's receive memory as the controller's line would.
void receiveOnCameraPort(LibraryOnBench& lib, std::initializer_list<uint8_t> bytes, uint64_t ticks = 5000) {
  const std::vector<uint8_t> v(bytes);
  // ticks is the timestamp stored with the bytes in the first camera's receive memory.
  lib.bench->withCamera(0, [&](zovo::sim::SimCamera& c) { c.serialReceive(v.data(), v.size(), ticks); });
}

std::vector<uint8_t> readAll(LibraryOnBench& lib, uint32_t capacity, uint64_t& flags) {
  // One sentinel byte of 0xEE past the capacity shows whether serialRead wrote beyond the length
  // it was given.
  std::vector<uint8_t> buf(capacity + 1, 0xEE);
  // length goes in as the capacity and comes back as the number of bytes delivered; the buffer is
  // trimmed to it.
  uint32_t length = capacity;
  flags = serialRead(lib.hnd, buf.data(), &length);
  EXPECT_EQ(buf[capacity], 0xEE);  // never past the capacity
  buf.resize(length);
  return buf;
}

TEST(SerialLine, IsNotAvailableBeforeACameraIsOpen) {
  LibraryOnBench lib;
  const uint8_t b = 1;
  uint32_t n = 1;
  uint8_t buf[4];
  // Before a camera is open, write, read and the available-byte count all answer that the line is
  // not available, and the read also sets n to 0.
  EXPECT_EQ(serialWrite(lib.hnd, &b, 1, 500.0f), VEDOZED_SERIAL_LINE_NOT_AVAILABLE);
  EXPECT_EQ(serialRead(lib.hnd, buf, &n), VEDOZED_SERIAL_LINE_NOT_AVAILABLE);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(serialReadAvailableBytes(lib.hnd, &n), VEDOZED_SERIAL_LINE_NOT_AVAILABLE);
  ASSERT_EQ(lib.open(), 0u);
  // Once a camera is open, a null data pointer is reported as a parameter error instead.
  EXPECT_EQ(serialWrite(lib.hnd, nullptr, 1, 500.0f), VEDOZED_PARAMETER_INVALID);
  EXPECT_TRUE(lib.log.has("Error: Data pointer is invalid!"));
}

TEST(CameraPort, ABlockLargerThanTheTransmitBufferIsRefusedButGoesOutByteByByte) {
  test::BenchOptions options;
  options.config.cameras[0].uartTxBuffer = 8;
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  const std::vector<uint8_t> identify(9, 1);  // nine identification requests
  // In non-delay mode the block goes out whole, so 9 bytes exceed the 8-byte transmit buffer and
  // are refused, while 8 bytes fit.
  ASSERT_EQ(setNonDelaySerialMode(true), 0u);
  EXPECT_EQ(serialWrite(lib.hnd, identify.data(), 9, 500.0f), VEDOZED_INTERNAL_ERROR);
  EXPECT_TRUE(lib.log.has("Size of data exceeds tx buffer size. Abort!"));
  EXPECT_EQ(serialWrite(lib.hnd, identify.data(), 8, 500.0f), 0u);
  ASSERT_EQ(setNonDelaySerialMode(false), 0u);
  // With non-delay mode off, the same 9 bytes go out one at a time, so the buffer size does not
  // limit them, and all nine are logged.
  EXPECT_EQ(serialWrite(lib.hnd, identify.data(), 9, 500.0f), 0u);
  EXPECT_TRUE(lib.log.has("DATA: 0x01 0x01 0x01 0x01 0x01 0x01 0x01 0x01 0x01 "));
  uint64_t flags = 0;
  const std::vector<uint8_t> replies = readAll(lib, 255, flags);
  EXPECT_EQ(flags, 0u);
  // The refused block sent nothing, so 8 + 9 = 17 requests were sent, at two reply bytes each: 34.
  EXPECT_EQ(replies.size(), 2u * 17);  // 8 + 9 requests, "1, identity" each
}

TEST(CameraPort, ReceiveMemoryDecodesNineBytesPerReceivedByte) {
  // Each received byte takes nine raw bytes: an 8-byte timestamp, most significant byte first
  // (0,0,0,0,0,1,2,3 gives 0x10203), then the data byte; complete is false when bytes are left
  // over that do not fill a record.
  struct Case {
    std::vector<uint8_t> raw;
    std::vector<SerialRxData> records;
    bool complete;
  } cases[] = {
      {{0, 0, 0, 0, 0, 1, 2, 3, 0x41}, {{0x41, 0x10203}}, true},
      {{0, 0, 0, 0, 0, 0, 0, 1, 0xA, 0, 0, 0, 0, 0, 0, 0, 2, 0xB}, {{0xA, 1}, {0xB, 2}}, true},
      {{0, 0, 0, 0, 0, 0, 0, 1, 0xA, 0, 0, 0, 0, 0, 0, 0, 2, 0xB, 7, 7}, {{0xA, 1}, {0xB, 2}}, false},
      {{1, 2}, {}, false},
      {{}, {}, true},
  };
  for (const Case& c : cases) {
    std::vector<SerialRxData> out;
    EXPECT_EQ(decodeTimestampedBytes(c.raw, out), c.complete);
    EXPECT_EQ(out, c.records);
  }
}

TEST(SerialRead, GivesTheOldestBytesUpToTheCapacityAndKeepsTheRest) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  receiveOnCameraPort(lib, {10, 11, 12, 13, 14});
  uint64_t flags = 0;
  // Capacity 0 delivers nothing and reports out of memory while bytes are waiting; capacity 3 with
  // 5 bytes waiting gives the oldest three, and the flag stays set because two remain.
  EXPECT_EQ(readAll(lib, 0, flags), std::vector<uint8_t>{});
  EXPECT_EQ(flags, VEDOZED_OUT_OF_MEMORY);
  EXPECT_EQ(readAll(lib, 3, flags), (std::vector<uint8_t>{10, 11, 12}));
  EXPECT_EQ(flags, VEDOZED_OUT_OF_MEMORY);
  uint32_t available = 0;
  // The two bytes kept back count as available.
  EXPECT_EQ(serialReadAvailableBytes(lib.hnd, &available), 0u);
  EXPECT_EQ(available, 2u);
  // The remaining 2 bytes fit into 3, so this read answers success and empties the buffer.
  EXPECT_EQ(readAll(lib, 3, flags), (std::vector<uint8_t>{13, 14}));
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(lib.log.texts().back(), "NO ERROR");
  // A read with nothing pending and nothing newly received reports no data available.
  EXPECT_EQ(readAll(lib, 3, flags), std::vector<uint8_t>{});
  EXPECT_EQ(flags, VEDOZED_SERIAL_NO_DATA_AVAILABLE);
  EXPECT_EQ(lib.log.texts().back(), "SERIAL_NO_DATA_AVAILABLE ");
  // Nothing pending and nothing new is no error for the counter.
  EXPECT_EQ(serialReadAvailableBytes(lib.hnd, &available), 0u);
  EXPECT_EQ(available, 0u);
}

TEST(SerialRead, ReceiveOverrunIsLoggedButBytesThatCameAnswerSuccess) {
  test::BenchOptions options;
  // Two bytes at nine raw bytes each fill 18, so the third byte overruns.
  options.config.cameras[0].uartRxBuffer = 18;  // room for two bytes with their timestamps
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  receiveOnCameraPort(lib, {1, 2, 3});
  uint64_t flags = 0;
  // The bytes that fitted are delivered and the read answers 0 despite the overrun.
  EXPECT_EQ(readAll(lib, 8, flags), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(flags, 0u);
  EXPECT_TRUE(lib.log.has("Warning! Rx buffer 'receive overrun' detected."));
}

TEST(SerialRead, FramingAndParityErrorsAreLoggedOnceEachAndTheBytesStillCome) {
  // As with an overrun, a read that brings bytes answers success: the
  // line errors go to the log, and are cleared with it.
  test::BenchOptions options;
  // One framing error and one parity error are injected; the steps show that the first received
  // byte carries the framing error and the second the parity error.
  options.config.faults.uartFramingErrors = 1;
  options.config.faults.uartParityErrors = 1;
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  struct Step {
    uint8_t byte;
    const char* warning;
  } steps[] = {
      {21, "Warning! Rx buffer 'framing error' detected."},
      {22, "Warning! Rx buffer 'parity error' detected."},
      {23, nullptr},
  };
  for (const Step& s : steps) {
    const auto before = lib.log.texts().size();
    receiveOnCameraPort(lib, {s.byte});
    uint64_t flags = 0;
    EXPECT_EQ(readAll(lib, 8, flags), std::vector<uint8_t>{s.byte});
    EXPECT_EQ(flags, 0u) << int(s.byte);
    const auto texts = lib.log.texts();
    // Only entries logged after this step began are counted, so earlier steps' warnings do not
    // count twice.
    const int warnings = static_cast<int>(std::count_if(texts.begin() + static_cast<long>(before), texts.end(),
                                                        [](const std::string& t) { return t.find("Warning! Rx buffer") == 0; }));
    EXPECT_EQ(warnings, s.warning ? 1 : 0) << int(s.byte);
    if (s.warning) {
      // The search starts at this step's first log entry, so it finds this step's own warning.
      EXPECT_GE(lib.log.indexOf(s.warning, static_cast<int>(before)), 0) << int(s.byte);
    }
  }
}

TEST(SerialWrite, ATransmitterThatNeverBecomesReadyTimesOutAndSendsNothing) {
  test::BenchOptions options;
  options.config.faults.uartTxNeverReady = true;
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  const uint8_t alOn = 226;
  // Both paths are tried, the whole block and byte by byte; with a 20 ms budget each times out.
  for (bool byteByByte : {false, true}) {
    ASSERT_EQ(setNonDelaySerialMode(!byteByByte), 0u);
    EXPECT_EQ(serialWrite(lib.hnd, &alOn, 1, 20.0f), VEDOZED_TIMEOUT) << byteByByte;
  }
  ASSERT_EQ(setNonDelaySerialMode(false), 0u);
  EXPECT_TRUE(lib.log.has("Warning! Timeout reached!"));
  // ledMask staying 0 shows that the byte never reached the simulated controller.
  EXPECT_EQ(lib.bench->controllerState().ledMask, 0) << "nothing reached the controller";
}

TEST(TcpLine, AControllerThatGoesAwayIsReportedAndReconnectedWhenItIsBack) {
  test::BenchOptions options;
  // Serial port 0 together with tcp routes the controller line over TCP.
  options.config.cameras[0].serialPort = 0;
  options.tcp = true;
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  EXPECT_TRUE(lib.log.has("Tried 1 time(s) with success!"));
  ASSERT_EQ(lib.send({1}), 0u);
  uint64_t flags = 0;
  std::vector<uint8_t> got;
  // Reply bytes can arrive across several reads, so they are collected until two have come.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto part = readAll(lib, 16, flags);
    got.insert(got.end(), part.begin(), part.end());
    return got.size() >= 2;
  }));
  EXPECT_EQ(got, (std::vector<uint8_t>{1, 134}));

  // The controller goes away; the link notices the loss at a later read.
  lib.bench->stopTcpEndpoint();
  ASSERT_TRUE(test::waitUntil([&] {
    readAll(lib, 16, flags);
    return (flags & VEDOZED_SERIAL_LINE_NOT_AVAILABLE) != 0;
  }));
  EXPECT_TRUE(lib.log.contains("serialOverEthernet: connection to the controller lost"));
  // While the endpoint is down, sends and the available count both report that the line is not
  // available.
  EXPECT_EQ(lib.send({1}), VEDOZED_SERIAL_LINE_NOT_AVAILABLE);
  uint32_t available = 0;
  EXPECT_EQ(serialReadAvailableBytes(lib.hnd, &available), VEDOZED_SERIAL_LINE_NOT_AVAILABLE);

  // The controller is back: the line comes back by itself, no cameraOpen.
  lib.bench->startTcpEndpoint(lib.tcpPort);
  // Each send retries the connection, so sends are repeated until one goes through after the
  // endpoint restarts.
  ASSERT_TRUE(test::waitUntil([&] { return lib.send({2}) == 0; }));
  EXPECT_TRUE(lib.log.contains("serialOverEthernet: connection to the controller restored (127.0.0.1:"));
  got.clear();
  ASSERT_TRUE(test::waitUntil([&] {
    const auto part = readAll(lib, 16, flags);
    got.insert(got.end(), part.begin(), part.end());
    return got.size() >= 2;
  }));
  EXPECT_EQ(got, (std::vector<uint8_t>{2, 0}));
  // Every received byte was read, so nothing is left and the count answers success.
  EXPECT_EQ(serialReadAvailableBytes(lib.hnd, &available), 0u);
}

}  // namespace
}  // namespace vedozed
