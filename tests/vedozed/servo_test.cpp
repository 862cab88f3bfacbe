// The servo limit search against the simulated controller's servo.
#include <gtest/gtest.h>

#include "library_on_bench.h"

namespace vedozed {
namespace {

using test::LibraryOnBench;

struct ServoRun {
  uint64_t flags = 0;
  // -1 marks a limit that servoGetLimits did not set.
  int32_t low = -1, high = -1;
};

// Opens the camera and runs the search on virtual time (its pauses and
// 3-second waits pass at once).
ServoRun search(LibraryOnBench& lib, bool extraction = true) {
  bool open = false;
  isConnectedToCamera(lib.hnd, &open);
  // The camera is opened only when it is not already connected, so a test that broke the line
  // after opening keeps that state.
  if (!open) {
    EXPECT_EQ(lib.open(), 0u);
  }
  EXPECT_EQ(setStatusByteExtraction(lib.hnd, extraction), 0u);
  zovo::FakeClock libraryTime;
  // The fake clock is installed after the open, so only the search runs on virtual time, and it
  // applies only for this scope.
  zovo::ScopedDefaultClock useTime(libraryTime);
  ServoRun run;
  run.flags = servoGetLimits(lib.hnd, &run.low, &run.high);
  return run;
}

test::BenchOptions servo(int low, int high) {
  test::BenchOptions o;
  o.config.controller.servoLow = low;
  o.config.controller.servoHigh = high;
  return o;
}

TEST(ServoLimits, AreTheFirstTargetsTheServoMissesByTwoOrMore) {
  struct Case {
    int low, high;
    int32_t foundLow, foundHigh;
  } cases[] = {{0, 47, 0, 47}, {3, 44, 1, 46}, {20, 30, 18, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << ".." << c.high);
    LibraryOnBench lib(servo(c.low, c.high));
    const ServoRun run = search(lib);
    EXPECT_EQ(run.flags, 0u);
    EXPECT_EQ(run.low, c.foundLow);
    EXPECT_EQ(run.high, c.foundHigh);
    EXPECT_EQ(lib.bench->controllerState().servoPosition, 24);  // parked at the end
  }
}

TEST(ServoLimits, NeedStatusByteExtractionAndSendNothingWithout) {
  LibraryOnBench lib(servo(0, 47));
  const ServoRun run = search(lib, false);
  EXPECT_EQ(run.flags, VEDOZED_FUNCTION_NOT_SUPPORTED);
  EXPECT_TRUE(lib.log.has("Error! Status byte extraction must be activated for servoGetLimits()!"));
  // The search is refused before anything is written to the line.
  EXPECT_FALSE(lib.log.has("[ serialWrite ]"));
  EXPECT_EQ(run.low, -1);
}

TEST(ServoLimits, ASilentControllerIsAMissNotPositionZero) {
  LibraryOnBench lib(servo(0, 47));
  // A silence window covering the search means that no reply arrives, so no position is read as 0.
  lib.bench->withFaults([](zovo::sim::FaultPlan& f) { f.addSilence({0, 1000000}); });
  const ServoRun run = search(lib);
  EXPECT_EQ(run.flags, VEDOZED_TIMEOUT);
  EXPECT_EQ(run.low, -1);
  EXPECT_EQ(run.high, -1);
}

TEST(ServoLimits, AMoveThatCannotBeSentEndsTheSearchWithInternalError) {
  test::BenchOptions options = servo(0, 47);
  options.config.cameras[0].serialPort = 0;
  options.tcp = true;
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  lib.bench->stopTcpEndpoint();
  // The closed line shows at the next read.
  ASSERT_TRUE(test::waitUntil([&] {
    uint8_t b;
    uint32_t n = 1;
    return (serialRead(lib.hnd, &b, &n) & VEDOZED_SERIAL_LINE_NOT_AVAILABLE) != 0;
  }));
  // The camera is still connected, so search does not reopen it and the first servo move fails on
  // the closed TCP line.
  const ServoRun run = search(lib);
  EXPECT_EQ(run.flags, VEDOZED_INTERNAL_ERROR);
  EXPECT_EQ(run.low, -1);
}

}  // namespace
}  // namespace vedozed
