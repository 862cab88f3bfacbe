// Camera discovery, opening, identity texts, closing, the choice of the
// serial line, and unplugging and plugging in through every state.
#include <gtest/gtest.h>

#include "library_on_bench.h"
#include "loopback_server.h"
#include "vedozed/sdk/system.h"

namespace vedozed {
namespace {

using test::LibraryOnBench;

// Each row gives the number of bench cameras, whether the id buffer is null, the capacity passed
// in through count, and the flags and count expected back.
TEST(GetCameraList, AnswersCountAndFieldsForEachCapacity) {
  struct Case {
    int cameras;
    bool nullIds;
    uint32_t capacity;
    uint64_t flags;
    uint32_t count;
  } cases[] = {
      {0, true, 4, VEDOZED_GET_CAMERA_LIST, 0},  {1, true, 4, 0, 1},
      {3, true, 0, 0, 3},                         {3, false, 0, VEDOZED_PARAMETER_INVALID, 0},
      {3, false, 256, VEDOZED_PARAMETER_INVALID, 0}, {3, false, 2, VEDOZED_OUT_OF_MEMORY, 2},
      {3, false, 3, 0, 3},                        {3, false, 255, 0, 3},
      {1, false, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cameras << " cameras, capacity " << c.capacity << (c.nullIds ? ", no fields" : ""));
    test::BenchOptions options;
    options.config = test::cameras(c.cameras);
    LibraryOnBench lib(options);
    // Four fields pre-filled with '#', so a row that writes more than its capacity would show up
    // in the id check below.
    std::vector<char> fields(4 * VEDOZED_CAMERA_ID_FIELD, '#');
    // count goes in as the capacity and comes back as the number of cameras reported or written.
    // With 3 cameras and capacity 2 it returns 2 and OUT_OF_MEMORY. Capacities 0 and 256 answer
    // PARAMETER_INVALID with 0. With a null buffer the capacity is ignored and the full count
    // comes back.
    uint32_t count = c.capacity;
    EXPECT_EQ(getCameraList(lib.hnd, &count, c.nullIds ? nullptr : fields.data()), c.flags);
    EXPECT_EQ(count, c.count);
    for (uint32_t i = 0; !c.nullIds && i < count; ++i) {
      // The field is taken at its full width, so this equality holds only when the bench's ids
      // fill a field exactly, with no zero byte inside.
      const std::string id(fields.data() + i * VEDOZED_CAMERA_ID_FIELD, VEDOZED_CAMERA_ID_FIELD);
      EXPECT_EQ(id, lib.bench->cameraListing(static_cast<int>(i)).id);
    }
  }
}

TEST(CameraOpen, NamesACameraByItsFieldUpToTheFirstZeroByte) {
  test::BenchOptions options;
  options.config = test::cameras(3);
  // A 12-character id leaves the rest of its field zero-filled, which the assertion on byte 12
  // confirms before the open relies on it.
  options.config.cameras[1].id = "SHORT-ID-12C";  // 12 characters
  LibraryOnBench lib(options);
  std::vector<char> fields(3 * VEDOZED_CAMERA_ID_FIELD);
  uint32_t count = 3;
  ASSERT_EQ(getCameraList(lib.hnd, &count, fields.data()), 0u);
  ASSERT_EQ(fields[VEDOZED_CAMERA_ID_FIELD + 12], '\0');

  // The second field is passed as it came from the list, so the open must stop at the zero byte
  // and not read the padding.
  ASSERT_EQ(cameraOpen(lib.hnd, fields.data() + VEDOZED_CAMERA_ID_FIELD), 0u);
  EXPECT_EQ(lib.camera().currentCamera().id, "SHORT-ID-12C");
  EXPECT_TRUE(lib.log.has("Connecting to camera: SHORT-ID-12C"));

  // Null opens the first camera of the list.
  ASSERT_EQ(cameraOpen(lib.hnd, nullptr), 0u);
  // Opening again without closing is accepted and switches to the first listed camera.
  EXPECT_EQ(lib.camera().currentCamera().id, lib.bench->cameraListing(0).id);
}

TEST(CameraOpen, AnUnlistedIdentifierAnswersCameraListIsEmptyAndOpensNothing) {
  LibraryOnBench lib;
  const auto unknown = test::idField("DEV_FFFFFFFFFFFF");
  // lib.open is handed an id the bench never lists, so the failure comes from the lookup and not
  // from a missing camera system.
  EXPECT_EQ(lib.open(unknown.data()), VEDOZED_CAMERA_LIST_IS_EMPTY);
  bool open = true;
  // open starts true, so the false read back proves the export wrote it.
  EXPECT_EQ(isConnectedToCamera(lib.hnd, &open), 0u);
  EXPECT_FALSE(open);
  // Without an earlier list the own discovery runs first.
  cameraClose(lib.hnd);
  // A failed open followed by a close still lets a null open succeed.
  EXPECT_EQ(cameraOpen(lib.hnd, nullptr), 0u);
}

TEST(CameraOpen, WithoutCamerasAnswersGetCameraList) {
  test::BenchOptions options;
  options.config = test::cameras(0);
  LibraryOnBench lib(options);
  // No cameras at all gives GET_CAMERA_LIST, the same flag getCameraList answers for an empty
  // bench.
  EXPECT_EQ(cameraOpen(lib.hnd, nullptr), VEDOZED_GET_CAMERA_LIST);
  EXPECT_TRUE(lib.log.has("No cameras found!"));
}

TEST(CameraIdentityTexts, FollowTheCapacityAndTheList) {
  LibraryOnBench lib;
  const auto id = test::idField(lib.bench->cameraListing(0).id);
  const std::string model = lib.bench->cameraListing(0).model;
  const std::string serial = lib.bench->cameraListing(0).serial;
  char text[64];
  uint32_t length = 64;
  // Before any discovery.
  EXPECT_EQ(getCameraModelString(lib.hnd, id.data(), text, &length), VEDOZED_GET_CAMERA_LIST);
  EXPECT_EQ(length, 0u);

  uint32_t count = 0;
  ASSERT_EQ(getCameraList(lib.hnd, &count, nullptr), 0u);
  // Each row names which text to read, the capacity passed in length, and the flags and bytes
  // expected. A capacity equal to the text length is enough. One byte less writes model.size() - 1
  // bytes and adds OUT_OF_MEMORY.
  struct Case {
    bool serialText;
    uint32_t capacity;
    uint64_t flags;
    std::string expected;
  } cases[] = {
      {false, 64, 0, model},
      {false, static_cast<uint32_t>(model.size()), 0, model},
      {false, static_cast<uint32_t>(model.size() - 1), VEDOZED_OUT_OF_MEMORY, model.substr(0, model.size() - 1)},
      {false, 0, VEDOZED_OUT_OF_MEMORY, ""},
      {true, 64, 0, serial},
      {true, 3, VEDOZED_OUT_OF_MEMORY, serial.substr(0, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    length = c.capacity;
    // Refilled with '#' on each row so the check that no terminator was written looks at fresh
    // bytes.
    std::fill(std::begin(text), std::end(text), '#');
    const uint64_t r = c.serialText ? getCameraSerialString(lib.hnd, id.data(), text, &length)
                                    : getCameraModelString(lib.hnd, id.data(), text, &length);
    EXPECT_EQ(r, c.flags);
    // length comes back as the number of bytes written, so the text is read through it and not up
    // to a zero byte.
    EXPECT_EQ(std::string(text, length), c.expected);
    EXPECT_EQ(text[length], '#');  // no terminating zero
  }

  // An id absent from the taken list answers CAMERA_LIST_IS_EMPTY for both texts and zeroes
  // length.
  const auto unknown = test::idField("DEV_000000000000");
  for (bool serialText : {false, true}) {
    length = 64;
    const uint64_t r = serialText ? getCameraSerialString(lib.hnd, unknown.data(), text, &length)
                                  : getCameraModelString(lib.hnd, unknown.data(), text, &length);
    EXPECT_EQ(r, VEDOZED_CAMERA_LIST_IS_EMPTY);
    EXPECT_EQ(length, 0u);
  }
  length = 64;
  // A null id is a parameter error rather than a lookup miss.
  EXPECT_EQ(getCameraModelString(lib.hnd, nullptr, text, &length), VEDOZED_PARAMETER_INVALID);
}

TEST(CameraClose, ASecondCloseAnswersCameraHandleInvalid) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  EXPECT_EQ(cameraClose(lib.hnd), 0u);
  // Once closed, the handle refuses both a second close and feature reads with
  // CAMERA_HANDLE_INVALID.
  EXPECT_EQ(cameraClose(lib.hnd), VEDOZED_CAMERA_HANDLE_INVALID);
  double gain = 0;
  EXPECT_EQ(getGain(lib.hnd, &gain), VEDOZED_CAMERA_HANDLE_INVALID);
}

TEST(CameraOpen, ChoosesTheCameraPortExactlyWhenTheCameraHasOne) {
  // Rows pair model and serialPort with whether a loopback server listens. A Manta with -1 takes
  // CAMERA_UART. A Manta with 0 takes SERIAL_OVER_ETHERNET. A Pike with -1 also takes
  // SERIAL_OVER_ETHERNET. With nothing listening, the Ethernet choice still stands but the open
  // answers SERIAL_LINE_NOT_AVAILABLE.
  struct Case {
    const char* model;
    int serialPort;
    bool tcp;
    uint64_t flags;
    int32_t line;
  } cases[] = {
      {"Manta_G-033B", -1, false, 0, CAMERA_UART},
      {"Manta_G-033B", 0, true, 0, SERIAL_OVER_ETHERNET},
      {"Pike F032B", -1, true, 0, SERIAL_OVER_ETHERNET},
      // No port and nobody listening on the endpoint.
      {"Manta_G-033B", 0, false, VEDOZED_SERIAL_LINE_NOT_AVAILABLE, SERIAL_OVER_ETHERNET},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " port " << c.serialPort << (c.tcp ? " tcp" : ""));
    test::BenchOptions options;
    options.config.cameras[0].model = c.model;
    options.config.cameras[0].serialPort = c.serialPort;
    options.tcp = c.tcp;
    LibraryOnBench lib(options);
    if (!c.tcp) {
      // Point the endpoint at a port nobody listens on.
      std::ofstream(lib.home.path() / "Vedozed.ini")
          << "[SerialOverEthernet]\r\nPort=" << test::LoopbackServer::unusedPort() << "\r\nConnectTimeoutMs=100\r\n";
    }
    EXPECT_EQ(lib.open(), c.flags);
    // The chosen line is kept in the library-wide state and is set even when the open fails.
    EXPECT_EQ(libraryState().communicationInterface, c.line);
    // Preloaded with the opposite of the expected answer, so the comparison proves
    // isWithSerialTransmitter wrote it.
    bool serial = !(c.line == CAMERA_UART);
    EXPECT_EQ(isWithSerialTransmitter(lib.hnd, &serial), 0u);
    EXPECT_EQ(serial, c.line == CAMERA_UART);
  }
}

TEST(CameraOpen, FixesTheStatusWindowFromTheTickFrequency) {
  struct Case {
    uint64_t frequency;
    const char* clock;
    const char* window;
  } cases[] = {{100000000, "Clock: 100000000", "statusByte_IntervallTicks: 1500000"},
               {1000, "Clock: 1000", "statusByte_IntervallTicks: 15"}};
  for (const Case& c : cases) {
    test::BenchOptions options;
    options.config.cameras[0].tickFrequency = c.frequency;
    LibraryOnBench lib(options);
    ASSERT_EQ(lib.open(), 0u);
    EXPECT_TRUE(lib.log.has(c.clock));
    EXPECT_TRUE(lib.log.has(c.window));
  }
}

// Waits until the camera-lost and reconnected flags read as given.
bool waitForFlags(LibraryOnBench& lib, bool lost, bool reconnected) {
  // Polls both flags together through test::waitUntil and returns its result, so callers assert on
  // it.
  return test::waitUntil([&] { return lib.camera().cameraLost() == lost && lib.camera().reconnected() == reconnected; });
}

TEST(Reconnection, WalksOpenLostReturnedOpenAndReplaysTheHistoryInOrder) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  // Gain is written twice around the exposure so the replay order can be told apart from the order
  // of first writes.
  ASSERT_EQ(setGain(lib.hnd, 10.0), 0u);
  ASSERT_EQ(setExposure(lib.hnd, 2000.0), 0u);
  ASSERT_EQ(setGain(lib.hnd, 12.0), 0u);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);

  // Lost: every export with the lost test refuses, streaming is over.
  lib.bench->setCameraPresent(0, false);
  ASSERT_TRUE(waitForFlags(lib, true, false));
  double gain = 0;
  bool flag = true;
  // While lost, getGain refuses with CAMERA_HANDLE_INVALID, but isConnectedToCamera still answers
  // 0 and reports false.
  EXPECT_EQ(getGain(lib.hnd, &gain), VEDOZED_CAMERA_HANDLE_INVALID);
  EXPECT_EQ(isConnectedToCamera(lib.hnd, &flag), 0u);
  EXPECT_FALSE(flag);
  EXPECT_FALSE(lib.camera().isStreaming());
  EXPECT_EQ(reinitializeCameraParameters(lib.hnd), VEDOZED_CAMERA_HANDLE_INVALID);  // not back yet

  // Returned: found and opened again, the lost test still refuses.
  lib.bench->setCameraPresent(0, true);
  // After the camera returns, both flags are set at once. Exports keep refusing until the client
  // resets the flag.
  ASSERT_TRUE(waitForFlags(lib, true, true));
  EXPECT_EQ(getCameraReconnectFlag(lib.hnd, &flag), 0u);
  EXPECT_TRUE(flag);
  EXPECT_EQ(setPacketSize(lib.hnd, 1500), VEDOZED_CAMERA_HANDLE_INVALID);
  EXPECT_EQ(getGain(lib.hnd, &gain), VEDOZED_CAMERA_HANDLE_INVALID);

  const size_t entries = lib.camera().featureHistory().size();
  const int replayStart = lib.log.indexOf("Applying all features from feature history list:");
  // The replay is not logged before it is asked for, so the reopen alone does not restore the
  // features.
  EXPECT_EQ(replayStart, -1);
  EXPECT_EQ(reinitializeCameraParameters(lib.hnd), 0u);
  EXPECT_EQ(lib.camera().featureHistory().size(), entries);  // the replay records nothing
  const int start = lib.log.indexOf("Applying all features from feature history list:");
  ASSERT_GE(start, 0);
  // Each value is searched from the replay header onward, so lines from the original writes are
  // not matched.
  const int gain10 = lib.log.indexOf("Type: double | Name: Gain | Value: 10.000000", start);
  const int exposure = lib.log.indexOf("Type: double | Name: ExposureTimeAbs | Value: 2000.000000", start);
  const int gain12 = lib.log.indexOf("Type: double | Name: Gain | Value: 12.000000", start);
  EXPECT_TRUE(start < gain10 && gain10 < exposure && exposure < gain12);
  EXPECT_EQ(std::get<double>(lib.cameraFeature("Gain")), 12.0);
  EXPECT_EQ(std::get<double>(lib.cameraFeature("ExposureTimeAbs")), 2000.0);

  // startAcquisition is accepted while the flags are still set, unlike the feature exports above.
  EXPECT_EQ(startAcquisition(lib.hnd), 0u);
  // The reset clears both flags, and after it the feature exports answer again with the replayed
  // values.
  EXPECT_EQ(resetCameraReconnectFlag(lib.hnd), 0u);
  EXPECT_FALSE(lib.camera().cameraLost());
  EXPECT_FALSE(lib.camera().reconnected());
  EXPECT_EQ(getGain(lib.hnd, &gain), 0u);
  EXPECT_EQ(gain, 12.0);
  lib.bench->advanceFrames(2);
  uint32_t waiting = 0;
  // Two frames advanced on the bench must show up as a count of 2, proving the restarted stream
  // delivers.
  EXPECT_TRUE(test::waitUntil([&] { return getCurrentFrameCount(lib.hnd, &waiting) == 0 && waiting == 2; }));
}

TEST(Reconnection, GivingTheLostCameraUpLeavesNoCameraAndAPlugInDoesNotReopenIt) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  lib.bench->setCameraPresent(0, false);
  ASSERT_TRUE(waitForFlags(lib, true, false));
  // Resetting while the camera is still away gives it up. The later plug-in is noticed in the log
  // but leaves nothing open and reconnected false.
  EXPECT_EQ(resetCameraReconnectFlag(lib.hnd), 0u);
  lib.bench->setCameraPresent(0, true);
  ASSERT_TRUE(test::waitUntil([&] { return lib.log.contains("Reconnecting to camera"); }));
  bool open = true;
  EXPECT_EQ(isConnectedToCamera(lib.hnd, &open), 0u);
  EXPECT_FALSE(open);
  EXPECT_FALSE(lib.camera().reconnected());
  EXPECT_EQ(lib.open(), 0u);  // the client opens it again itself
}

TEST(Reconnection, AnotherCamerasUnpluggingLeavesTheOpenCameraAlone) {
  test::BenchOptions options;
  options.config = test::cameras(2);
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  lib.bench->setCameraPresent(1, false);
  // The plug-out of camera 1 is seen, yet camera 0 stays open and usable.
  ASSERT_TRUE(test::waitUntil([&] { return lib.log.has("Camera plugged out."); }));
  EXPECT_FALSE(lib.camera().cameraLost());
  double gain = 0;
  EXPECT_EQ(getGain(lib.hnd, &gain), 0u);
}

TEST(Reconnection, GivesUpAfterAboutTenSecondsWhenTheCameraStaysAway) {
  test::BenchOptions options;
  options.config = test::cameras(2);
  LibraryOnBench lib(options);
  ASSERT_EQ(lib.open(), 0u);
  // Installed after the open, so only the waits after the unplug run on the fake clock.
  zovo::FakeClock libraryTime;  // the library's pauses pass at once
  zovo::ScopedDefaultClock useTime(libraryTime);
  lib.bench->setCameraPresent(0, false);
  ASSERT_TRUE(waitForFlags(lib, true, false));
  // Another camera comes: the remembered one is not among the cameras.
  lib.bench->setCameraPresent(1, false);
  // Unplugging and replugging camera 1 triggers discovery runs in which camera 0 is absent, which
  // is what drives the give-up.
  lib.bench->setCameraPresent(1, true);
  const std::string gaveUp = "Reconnecting to camera '" + lib.bench->cameraListing(0).id + "' given up.";
  ASSERT_TRUE(test::waitUntil([&] { return lib.log.has(gaveUp); }));
  // The fake clock must have moved at least the give-up span past 3600000, so the give-up follows
  // the library's own timing and not a count of attempts.
  EXPECT_GE(libraryTime.monotonicMs(), 3600000 + VimbaCamera::kReconnectGiveUpMs);
  EXPECT_FALSE(lib.camera().reconnected());
  // The camera itself comes back later: found at once.
  lib.bench->setCameraPresent(0, true);
  // Even after giving up, the camera is found and reopened as soon as it is plugged back in.
  ASSERT_TRUE(waitForFlags(lib, true, true));
}

}  // namespace
}  // namespace vedozed
