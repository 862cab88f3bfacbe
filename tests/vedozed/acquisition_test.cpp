// Acquisition and the direct frame hand-over: queue order, the frame record,
// frames that never reach the queue, the pixel-format check value (also of
// the frames the status worker publishes), and the states before, during and
// after streaming.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <cstring>

#include "library_on_bench.h"
#include "sim/bench.h"

namespace vedozed {
namespace {

using test::LibraryOnBench;

// Waits until `n` frames wait in the queue.
bool framesWaiting(LibraryOnBench& lib, uint32_t n) {
  return test::waitUntil([&] {
    uint32_t waiting = 0;
    return getCurrentFrameCount(lib.hnd, &waiting) == 0 && waiting == n;
  });
}

// An independent reading of Mono12Packed (GigE Vision: two pixels in three
// bytes, the low nibbles of both in the middle byte) and the check value.
int32_t checkValueOf(const uint8_t* data, uint32_t width, uint32_t height) {
  const size_t n = size_t{width} * height;
  double mean = 0;
  for (size_t k = 1; k < n; ++k) {
    const size_t i = k - 1;
    const uint8_t* g = data + i / 2 * 3;
    const int v = i % 2 == 0 ? g[0] * 16 + (g[1] & 0xF) : g[2] * 16 + (g[1] >> 4);
    mean += (v - mean) / static_cast<double>(k);
  }
  return static_cast<int32_t>(mean * 100.0);
}

TEST(FramebufferSize, NeedsAtLeastFiveBuffers) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  EXPECT_EQ(setAcquisitionFramebufferSize(lib.hnd, 4), VEDOZED_PARAMETER_INVALID);
  EXPECT_EQ(lib.camera().bufferCount(), 5u);
  EXPECT_EQ(setAcquisitionFramebufferSize(lib.hnd, 5), 0u);
  EXPECT_EQ(setAcquisitionFramebufferSize(lib.hnd, 50), 0u);
  EXPECT_EQ(lib.camera().bufferCount(), 50u);
  EXPECT_TRUE(lib.log.has("SIZE: 4"));
}

TEST(DirectMode, HandsFramesOutOldestFirstOneAtATime) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  FGFRAME frame{};
  EXPECT_EQ(getFrame(lib.hnd, &frame), VEDOZED_CALL_RELEASE_FRAME);  // before any start
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  frame.pData = reinterpret_cast<uint8_t*>(&frame);
  EXPECT_EQ(getFrame(lib.hnd, &frame), VEDOZED_FRAME_INVALID);
  EXPECT_EQ(frame.pData, nullptr);
  EXPECT_TRUE(lib.log.has("Warning! Unable to acquire the current frame. Please try again!"));

  lib.bench->advanceFrames(3);
  ASSERT_TRUE(framesWaiting(lib, 3));
  uint32_t previous = 0;
  for (int i = 0; i < 3; ++i) {
    FGFRAME f{};
    ModuleInfo mine[1] = {};
    f.System = mine;
    f.RxTime = {7, 8};
    f.wordID = 9;
    ASSERT_EQ(getFrame(lib.hnd, &f), 0u);
    if (i > 0) {
      EXPECT_EQ(f.FrameId, previous + 1);
    }
    previous = f.FrameId;
    EXPECT_EQ(f.Flags, VEDOZED_NO_STATUS_BYTE);
    EXPECT_EQ(f.Length, 640u * 480u);
    EXPECT_NE(f.pData, nullptr);
    EXPECT_LE(f.ML_Pulse, 1);
    EXPECT_EQ(f.System, mine);  // the caller's fields stay
    EXPECT_EQ(f.RxTime.low, 7u);
    EXPECT_EQ(f.wordID, 9);
    EXPECT_TRUE(lib.log.has("ID: " + std::to_string(f.FrameId)));

    FGFRAME again = f;
    EXPECT_EQ(getFrame(lib.hnd, &again), VEDOZED_CALL_RELEASE_FRAME);
    EXPECT_EQ(std::memcmp(&again, &f, sizeof f), 0);
    EXPECT_EQ(releaseFrame(lib.hnd), 0u);
  }
  EXPECT_EQ(getFrame(lib.hnd, &frame), VEDOZED_FRAME_INVALID);
}

// Three minutes of live frames taken as the program takes them (a look at the
// count, the frame, its release) leave a few lines a minute in the log, and
// its summaries still account for every frame.
TEST(DirectMode, ThreeMinutesOfFramesLeaveAFewLinesAMinuteInTheLog) {
  zovo::FakeClock libraryTime;  // the log's minutes pass with the frames
  zovo::ScopedDefaultClock useTime(libraryTime);
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  ASSERT_EQ(setAcquisitionFramebufferSize(lib.hnd, 50), 0u);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  const auto before = std::filesystem::file_size(lib.log.path());
  constexpr int kFrames = 3 * 60 * 20;
  for (int i = 0; i < kFrames; ++i) {
    lib.bench->advanceFrames(1);
    libraryTime.advanceMs(50);
    // The frame reaches the queue on the camera's delivery thread.
    uint32_t waiting = 0;
    for (int look = 0; look < 1000000 && waiting == 0; ++look) {
      ASSERT_EQ(getCurrentFrameCount(lib.hnd, &waiting), 0u);
      if (waiting == 0) std::this_thread::yield();
    }
    ASSERT_EQ(waiting, 1u);
    FGFRAME f{};
    ASSERT_EQ(getFrame(lib.hnd, &f), 0u);
    ASSERT_EQ(releaseFrame(lib.hnd), 0u);
  }
  ASSERT_EQ(stopAcquisition(lib.hnd), 0u);
  LogFile::instance().flushSummary();
  EXPECT_LT(std::filesystem::file_size(lib.log.path()) - before, 3 * 2000u) << "at most 2 KB a minute";
  static const std::regex counted(R"((\d+) x "ID: #")");
  int ids = 0, summaries = 0;
  for (const std::string& t : lib.log.texts()) {
    std::smatch m;
    if (t.rfind("ID: ", 0) == 0) ++ids;
    if (std::regex_search(t, m, counted)) ids += std::stoi(m[1]), ++summaries;
  }
  EXPECT_EQ(ids, kFrames);
  EXPECT_GE(summaries, 3);
  EXPECT_LE(summaries, 4);
}

TEST(DirectMode, DecodesTheAcquisitionCountAndTheMeasuringLightBit) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  // The controller flashes its measuring light in every second frame.
  ASSERT_EQ(lib.send({189, 41}), 0u);
  ASSERT_EQ(lib.send({225}), 0u);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  uint32_t lastCount = 0;
  int lit = 0;
  for (int i = 0; i < 258; ++i) {
    lib.bench->advanceFrames(1);
    ASSERT_TRUE(framesWaiting(lib, 1));
    FGFRAME f{};
    ASSERT_EQ(getFrame(lib.hnd, &f), 0u);
    if (i > 0) {
      EXPECT_EQ(f.Accquisitioncount, lastCount + 1);
    }
    lastCount = f.Accquisitioncount;
    lit += f.ML_Pulse & 1;
    ASSERT_EQ(releaseFrame(lib.hnd), 0u);
  }
  // Bytes 00 00 01 02 were passed: 258.
  EXPECT_GE(lastCount, 258u);
  EXPECT_EQ(lit, 129);
}

TEST(DirectMode, IncompleteFramesGoBackAtOnceAndAreNeverCounted) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  lib.bench->withFaults([](zovo::sim::FaultPlan& f) { f.makeIncomplete(2); });
  lib.bench->advanceFrames(3);
  ASSERT_TRUE(test::waitUntil([&] { return lib.log.has("? REQUEUE FRAME"); }));
  ASSERT_TRUE(framesWaiting(lib, 2));
  EXPECT_TRUE(lib.log.has("? FRAME INCOMPLETE"));
  EXPECT_TRUE(lib.log.has("? Warning! Incomplete frame was received. Continue without processing."));
  FGFRAME f{};
  ASSERT_EQ(getFrame(lib.hnd, &f), 0u);
  EXPECT_EQ(f.FrameId, 1u);
  releaseFrame(lib.hnd);
  ASSERT_EQ(getFrame(lib.hnd, &f), 0u);
  EXPECT_EQ(f.FrameId, 3u);
}

TEST(DirectMode, AFrameThatCannotBeReadGoesBackAndIsNotLost) {
  test::BenchOptions options;
  options.config.faults.refusedFeatures = {"ChunkModeActive"};  // frames come without ancillary data
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  EXPECT_TRUE(lib.log.contains("Warning: Unable to set feature 'ChunkModeActive'."));
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);  // five buffers
  for (int i = 0; i < 12; ++i) {
    lib.bench->advanceFrames(1);
    ASSERT_TRUE(framesWaiting(lib, 1)) << "frame " << i << " lost: its buffer never went back";
    FGFRAME f{};
    EXPECT_EQ(getFrame(lib.hnd, &f), VEDOZED_INTERNAL_ERROR);
  }
  EXPECT_TRUE(lib.log.has("Error! Unable to access ancillary data buffer. [The designated instance (camera, feature etc.) cannot be found]"));
}

TEST(Mono12Packed, CarriesTheCheckValueOfThePixelsInMlPulse) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  ASSERT_EQ(setFramebufferDepth(lib.hnd, 2), 0u);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  lib.bench->advanceFrames(2);
  ASSERT_TRUE(framesWaiting(lib, 2));
  FGFRAME f{};
  ASSERT_EQ(getFrame(lib.hnd, &f), 0u);
  ASSERT_EQ(f.Length, 640u * 480u * 3 / 2);
  const int32_t check = checkValueOf(f.pData, 640, 480);
  EXPECT_GT(check, 0);
  EXPECT_EQ(f.ML_Pulse >> 1, check & 0x7FFF);
  EXPECT_TRUE(lib.log.contains("QUERSUMME: " + std::to_string(static_cast<uint16_t>(check)) + " | FrameId: "));
  releaseFrame(lib.hnd);

  // Another depth switches the check value off, an unknown one too.
  ASSERT_EQ(stopAcquisition(lib.hnd), 0u);
  EXPECT_EQ(setFramebufferDepth(lib.hnd, 3), VEDOZED_FUNCTION_NOT_SUPPORTED);
  EXPECT_FALSE(libraryState().mono12Packed);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  lib.bench->advanceFrames(1);
  ASSERT_TRUE(framesWaiting(lib, 1));
  ASSERT_EQ(getFrame(lib.hnd, &f), 0u);
  EXPECT_EQ(f.ML_Pulse >> 1, 0);
}

// With the status worker: every frame it publishes carries its own check
// value, in ML_Pulse and in getFrame's log line, which takes the worker's
// value rather than unpacking the frame again. Lit and dark frames take
// turns, so a neighbour's value would show.
TEST(Mono12Packed, EveryFrameTheWorkerPublishesCarriesItsOwnCheckValue) {
  test::BenchOptions o;
  o.config.cameras[0].serialPort = 0;  // the controller over TCP: paired from the first frame
  o.tcp = true;
  LibraryOnBench lib(o);
  lib.log.writeEveryLine();
  ASSERT_EQ(lib.open(), 0u);
  ASSERT_EQ(setAcquisitionFramebufferSize(lib.hnd, 50), 0u);
  ASSERT_EQ(setTrigger(lib.hnd, true), 0u);
  ASSERT_EQ(lib.send({189, 41}), 0u);
  ASSERT_EQ(lib.send({225}), 0u);  // the measuring light every second frame
  ASSERT_EQ(setFramebufferDepth(lib.hnd, 2), 0u);
  ASSERT_EQ(setStatusByteExtraction(lib.hnd, true), 0u);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  ASSERT_TRUE(test::waitUntil([&] { return lib.bench->controllerState().triggerMode == 204; }));
  std::set<int32_t> checks;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    lib.bench->advanceFrames(1);
    FGFRAME f{};
    ASSERT_TRUE(test::waitUntil([&] { return getFrame(lib.hnd, &f) == 0; }));
    ASSERT_EQ(f.Length, 640u * 480u * 3 / 2);
    const int32_t check = checkValueOf(f.pData, 640, 480);
    checks.insert(check);
    EXPECT_EQ(f.ML_Pulse >> 1, check & 0x7FFF);
    EXPECT_TRUE(lib.log.contains("QUERSUMME: " + std::to_string(static_cast<uint16_t>(check)) +
                                 " | FrameId: " + std::to_string(f.FrameId) + " |"));
    ASSERT_EQ(releaseFrame(lib.hnd), 0u);
  }
  EXPECT_GE(checks.size(), 2u) << "lit and dark frames";
  EXPECT_EQ(stopAcquisition(lib.hnd), 0u);
}

TEST(AcquisitionStates, AnswerForFramesAfterStopAndClose) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  EXPECT_EQ(stopAcquisition(lib.hnd), VEDOZED_NOT_STREAMING);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  EXPECT_EQ(startAcquisition(lib.hnd), VEDOZED_NOT_STREAMING);  // already streaming
  lib.bench->advanceFrames(4);
  ASSERT_TRUE(framesWaiting(lib, 4));
  EXPECT_EQ(clearFramebuffer(lib.hnd), 0u);
  ASSERT_TRUE(framesWaiting(lib, 0));
  lib.bench->advanceFrames(1);
  ASSERT_TRUE(framesWaiting(lib, 1));
  FGFRAME f{};
  ASSERT_EQ(getFrame(lib.hnd, &f), 0u);
  ASSERT_EQ(stopAcquisition(lib.hnd), 0u);
  EXPECT_TRUE(lib.log.has("hnd->stopStreaming() without error"));

  EXPECT_EQ(getFrame(lib.hnd, &f), VEDOZED_CALL_RELEASE_FRAME);
  EXPECT_EQ(releaseFrame(lib.hnd), 0u);  // nothing is lent: nothing goes back
  EXPECT_EQ(releaseFrame(lib.hnd), 0u);
  EXPECT_EQ(getFrame(lib.hnd, &f), VEDOZED_NOT_STREAMING);
  uint32_t waiting = 0;
  EXPECT_EQ(getCurrentFrameCount(lib.hnd, &waiting), VEDOZED_NOT_STREAMING);
  ASSERT_EQ(cameraClose(lib.hnd), 0u);
  EXPECT_EQ(getFrame(lib.hnd, &f), VEDOZED_CAMERA_HANDLE_INVALID | VEDOZED_NOT_STREAMING);
  EXPECT_EQ(startAcquisition(lib.hnd), VEDOZED_CAMERA_HANDLE_INVALID);
  EXPECT_FALSE(lib.log.contains("Error! Unable to release acquisition framebuffer."));
}

}  // namespace
}  // namespace vedozed
