// The status-record worker: records paired with frames over TCP and over the
// camera's port, misses, id arithmetic, reply bytes beside records, and the
// worker's life through start, stop, close and unplugging.
#include <gtest/gtest.h>

#include <algorithm>

#include "library_on_bench.h"
#include "vedozed/status_worker.h"

namespace vedozed {
namespace {

using test::LibraryOnBench;

test::BenchOptions overTcp(int recordIdOffset = 1) {
  test::BenchOptions o;
  o.config.frameRate = 50;
  o.config.cameras[0].serialPort = 0;
  o.config.controller.recordIdOffset = recordIdOffset;
  o.tcp = true;
  return o;
}

test::BenchOptions overUart() {
  test::BenchOptions o;
  o.config.frameRate = 50;
  return o;
}

// Opens the camera, lets the controller trigger it and flash its measuring
// light every second frame, switches extraction on and starts.
void startWithRecords(LibraryOnBench& lib) {
  ASSERT_EQ(lib.open(), 0u);
  // As the program does: the camera's port needs more than five frames in
  // the queue to learn the id offset.
  ASSERT_EQ(setAcquisitionFramebufferSize(lib.hnd, 50), 0u);
  ASSERT_EQ(setTrigger(lib.hnd, true), 0u);
  ASSERT_EQ(lib.send({189, 41}), 0u);
  ASSERT_EQ(lib.send({225}), 0u);
  if (libraryState().communicationInterface == CAMERA_UART) {
    ASSERT_EQ(lib.send({3, 204}), 0u);
  }
  ASSERT_EQ(setStatusByteExtraction(lib.hnd, true), 0u);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  // The controller takes the line's bytes on its own thread.
  ASSERT_TRUE(test::waitUntil([&] { return lib.bench->controllerState().triggerMode == 204; }));
}

// Advances one frame at a time until a frame is published; its record.
bool nextFrame(LibraryOnBench& lib, FGFRAME& f, int maxFrames = 20) {
  for (int i = 0; i < maxFrames; ++i) {
    lib.bench->advanceFrames(1);
    if (test::waitUntil([&] { return getFrame(lib.hnd, &f) == 0; }, std::chrono::milliseconds(500))) return true;
  }
  return false;
}

// Lets the camera take frames until the worker has learnt the id offset
// (over the camera's port it needs six frames and their records).
void advanceUntilSynchronised(LibraryOnBench& lib) {
  bool synced = false;
  for (int i = 0; i < 20 && !synced; ++i) {
    lib.bench->advanceFrames(1);
    test::waitUntil([&] { return isStatusByteSynchronized(lib.hnd, &synced) == 0 && synced; },
                    std::chrono::milliseconds(i < 6 ? 0 : 500));
  }
  ASSERT_TRUE(synced);
}

// Takes `n` published frames; each must carry the status byte of its own
// record: the record's "lit by the measuring light" bit agrees with the
// frame's own measuring-light bit, which alternates.
void expectFramesWithTheirStatusBytes(LibraryOnBench& lib, int n) {
  uint32_t previous = 0;
  int lit = 0;
  for (int i = 0; i < n; ++i) {
    FGFRAME f{};
    ModuleInfo mine[1] = {};
    f.System = mine;  // replaced by the library's module table on every frame
    f.RxTime = {7, 8};
    ASSERT_TRUE(nextFrame(lib, f)) << "frame " << i;
    EXPECT_NE(f.Flags, VEDOZED_NO_STATUS_BYTE);
    EXPECT_EQ((f.Flags & 0x40) != 0, (f.ML_Pulse & 1) != 0) << "the record of another frame";
    lit += f.ML_Pulse & 1;
    if (i > 0) {
      EXPECT_EQ(f.FrameId, previous + 1);
    }
    previous = f.FrameId;
    EXPECT_EQ(f.System, libraryState().moduleTable.data());
    EXPECT_EQ(f.RxTime.low, 0u);
    ASSERT_EQ(releaseFrame(lib.hnd), 0u);
  }
  EXPECT_GE(lit, n / 2 - 1);
  EXPECT_LE(lit, n / 2 + 1);
}

TEST(StatusWorker, PairsFramesAndRecordsOverTcpFromTheFirstCycle) {
  LibraryOnBench lib(overTcp());
  bool synchronised = true;
  EXPECT_EQ(isStatusByteSynchronized(lib.hnd, &synchronised), 0u);
  EXPECT_FALSE(synchronised);
  startWithRecords(lib);
  ASSERT_TRUE(test::waitUntil([&] { return libraryState().synchronised.load(); }));
  EXPECT_TRUE(lib.log.has("! Frame and status byte identifiers synchronized! Offset: 1 (constant)"));
  expectFramesWithTheirStatusBytes(lib, 12);
  EXPECT_EQ(setStatusByteExtraction(lib.hnd, false), VEDOZED_INTERNAL_ERROR);
  EXPECT_TRUE(lib.log.has("Error: already streaming"));
}

TEST(StatusWorker, SynchronisesOverTheCameraPortAfterSixFramesDespiteMissingRecords) {
  LibraryOnBench lib(overUart());
  // The controller falls silent after taking its commands: the records of
  // the first frames never come.
  lib.bench->withFaults([](zovo::sim::FaultPlan& f) { f.addSilence({1, 150}); });
  startWithRecords(lib);
  for (int i = 0; i < 40 && !libraryState().synchronised; ++i) {
    lib.bench->advanceFrames(1);
    test::waitUntil([&] { return libraryState().synchronised.load(); }, std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(libraryState().synchronised);
  // The first six frames had no records; of the next six the first had none.
  EXPECT_TRUE(lib.log.has("! Frame and status byte identifiers synchronized! Offset: 1 (last 5 frames)"));
  EXPECT_TRUE(lib.log.contains("! Selecting status byte "));
  expectFramesWithTheirStatusBytes(lib, 8);
}

TEST(StatusWorker, RecordsComingUpTo10MillisecondsAfterTheirFramesStillPairOverTheCameraPort) {
  // The worker pairs a frame with a record that comes within a few frame
  // periods after it.
  test::BenchOptions options = overUart();
  options.config.faults.statusJitterMs = 10;
  LibraryOnBench lib(options);
  startWithRecords(lib);
  for (int i = 0; i < 40 && !libraryState().synchronised; ++i) {
    lib.bench->advanceFrames(1);
    test::waitUntil([&] { return libraryState().synchronised.load(); }, std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(libraryState().synchronised);
  EXPECT_TRUE(lib.log.has("! Frame and status byte identifiers synchronized! Offset: 1 (last 6 frames)"));
  expectFramesWithTheirStatusBytes(lib, 10);
}

TEST(StatusWorker, AFrameWithoutItsRecordIsPublishedWithoutAStatusByteAfterElevenSearches) {
  LibraryOnBench lib(overTcp(7));  // records never carry the wanted ids
  lib.log.writeEveryLine();
  startWithRecords(lib);
  FGFRAME f{};
  ASSERT_TRUE(nextFrame(lib, f));
  EXPECT_EQ(f.Flags, VEDOZED_NO_STATUS_BYTE);
  EXPECT_TRUE(lib.log.has("! Find status byte attempt: 11"));
  EXPECT_FALSE(lib.log.has("! Find status byte attempt: 12"));
  EXPECT_TRUE(lib.log.has("! Unable to find status byte in serial data! (FrameId: " + std::to_string(f.FrameId) + ")"));
}

TEST(StatusWorker, RecordsThatCanNeverMatchAreDroppedOverTcp) {
  LibraryOnBench lib(overTcp());
  lib.bench->withFaults([](zovo::sim::FaultPlan& f) { f.dropFrame(3); });  // its record comes, the frame never
  startWithRecords(lib);
  for (int i = 0; i < StatusWorker::kFarBehindIds + 6; ++i) {
    FGFRAME f{};
    ASSERT_TRUE(nextFrame(lib, f));
    EXPECT_NE(f.Flags, VEDOZED_NO_STATUS_BYTE);
    ASSERT_EQ(releaseFrame(lib.hnd), 0u);
  }
  EXPECT_TRUE(test::waitUntil([&] { return lib.log.has("! Removing old status byte. Frame drop happend?"); }));
}

TEST(WantedRecordId, WrapsAtSixteenBits) {
  struct Case {
    uint64_t frameId;
    int64_t offset;
    uint16_t wanted;
  } cases[] = {{1, 1, 2}, {65535, 1, 0}, {65534, 1, 65535}, {70001, 3 - 70000, 4}, {0x1234567890, 0, 0x7890}};
  for (const Case& c : cases) EXPECT_EQ(wantedRecordId(c.frameId, c.offset), c.wanted) << c.frameId;
}

TEST(StatusWorker, HandsReplyBytesToTheSerialReadersInOrderBesideTheRecords) {
  LibraryOnBench lib(overTcp());
  startWithRecords(lib);
  ASSERT_EQ(lib.send({1}), 0u);  // identification: 1 and the identity code
  ASSERT_EQ(lib.send({2}), 0u);  // option byte: 2 and the option byte
  const std::vector<uint8_t> replies = {1, 134, 2, 0};
  std::vector<uint8_t> got;
  const bool all = test::waitUntil([&] {
    lib.bench->advanceFrames(1);  // records keep coming in between
    uint32_t available = 0;
    EXPECT_EQ(serialReadAvailableBytes(lib.hnd, &available), 0u);
    for (uint32_t i = 0; i <= available; ++i) {
      uint8_t byte = 0;
      uint32_t length = 1;  // one byte a call, as the program reads
      const uint64_t r = serialRead(lib.hnd, &byte, &length);
      EXPECT_TRUE(r == 0 || r == VEDOZED_OUT_OF_MEMORY || r == VEDOZED_SERIAL_NO_DATA_AVAILABLE) << r;
      if (length == 1) got.push_back(byte);
    }
    return got.size() >= replies.size() && std::equal(replies.begin(), replies.end(), got.end() - 4);
  });
  // Before them only echoes: of the library's own switching sequence, and of
  // the set-up's commands when the controller's thread answered them after
  // the library dropped the stale bytes.
  EXPECT_TRUE(all) << testing::PrintToString(got);
  for (size_t i = 0; i + replies.size() < got.size(); ++i)
    EXPECT_TRUE(got[i] == 0x55 || got[i] == 0x03 || got[i] == 189 || got[i] == 225)
        << i << " of " << testing::PrintToString(got);
}

TEST(StatusWorker, StartsAndStopsAgainAndAgain) {
  LibraryOnBench lib(overTcp());
  startWithRecords(lib);
  for (int round = 0; round < 8; ++round) {
    FGFRAME f{};
    ASSERT_TRUE(nextFrame(lib, f)) << round;
    if (round % 2 == 0) {
      ASSERT_EQ(releaseFrame(lib.hnd), 0u);  // else stopped while lent
    }
    ASSERT_EQ(stopAcquisition(lib.hnd), 0u);
    EXPECT_FALSE(libraryState().run);
    EXPECT_FALSE(lib.impl().worker.joinable());
    ASSERT_EQ(startAcquisition(lib.hnd), 0u);
    ASSERT_TRUE(test::waitUntil([&] { return libraryState().synchronised.load(); }));
  }
  ASSERT_EQ(cameraClose(lib.hnd), 0u);  // joins the running worker
  EXPECT_FALSE(lib.impl().worker.joinable());
  EXPECT_TRUE(lib.log.has("! FILLBUFFER THREAD EXIT"));
}

// Reads what the controller sends until `wanted` came, as the program reads:
// one byte a call. Records and echoes may come before and between.
bool readUntil(LibraryOnBench& lib, const std::vector<uint8_t>& wanted, std::vector<uint8_t>& got) {
  return test::waitUntil([&] {
    uint8_t byte = 0;
    uint32_t length = 1;
    serialRead(lib.hnd, &byte, &length);
    if (length == 1) got.push_back(byte);
    return std::search(got.begin(), got.end(), wanted.begin(), wanted.end()) != got.end();
  });
}

TEST(StatusWorker, ACameraLostDuringExtractionLeavesTheExportsInDirectMode) {
  LibraryOnBench lib(overUart());
  startWithRecords(lib);
  lib.bench->setCameraPresent(0, false);
  ASSERT_TRUE(test::waitUntil([&] { return lib.log.has("! FILLBUFFER THREAD EXIT"); }));
  EXPECT_FALSE(libraryState().run) << "no worker runs any more";

  // The camera comes back; the client restarts without extraction.
  lib.bench->setCameraPresent(0, true);
  ASSERT_TRUE(test::waitUntil([&] { return lib.camera().reconnected(); }));
  ASSERT_EQ(reinitializeCameraParameters(lib.hnd), 0u);
  ASSERT_EQ(resetCameraReconnectFlag(lib.hnd), 0u);
  ASSERT_EQ(setStatusByteExtraction(lib.hnd, false), 0u);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  for (int i = 0; i < 3; ++i) {
    FGFRAME f{};
    ASSERT_TRUE(nextFrame(lib, f)) << "frame " << i;
    EXPECT_EQ(f.Flags, VEDOZED_NO_STATUS_BYTE) << "taken straight from the queue";
    ASSERT_EQ(releaseFrame(lib.hnd), 0u);
  }
  // The controller's replies reach serialRead again.
  ASSERT_EQ(lib.send({1}), 0u);
  std::vector<uint8_t> got;
  EXPECT_TRUE(readUntil(lib, {1, 134}, got)) << testing::PrintToString(got);
}

TEST(StatusWorker, ASecondStartIsRefusedWithoutTouchingTheController) {
  LibraryOnBench lib(overTcp());
  startWithRecords(lib);
  expectFramesWithTheirStatusBytes(lib, 2);
  EXPECT_EQ(startAcquisition(lib.hnd), VEDOZED_NOT_STREAMING);
  const std::string off = "startAcquisition deactivating trigger and status byte.";
  EXPECT_EQ(lib.log.indexOf(off, lib.log.indexOf(off) + 1), -1) << "the switching sequence went out once";
  EXPECT_EQ(lib.bench->controllerState().triggerMode, 204) << "still triggering with records";
  expectFramesWithTheirStatusBytes(lib, 4);
}

TEST(StatusWorker, ATcpLineThatDropsIsReportedAndTheRecordsComeBackWithIt) {
  LibraryOnBench lib(overTcp());
  startWithRecords(lib);
  expectFramesWithTheirStatusBytes(lib, 2);

  lib.bench->stopTcpEndpoint();
  ASSERT_TRUE(test::waitUntil([&] { return lib.log.contains("connection to the controller lost"); }));
  uint32_t available = 0;
  EXPECT_EQ(serialReadAvailableBytes(lib.hnd, &available), VEDOZED_SERIAL_LINE_NOT_AVAILABLE);
  uint8_t byte = 0;
  uint32_t length = 1;
  EXPECT_NE(serialRead(lib.hnd, &byte, &length) & VEDOZED_SERIAL_LINE_NOT_AVAILABLE, 0u);
  // Frames keep coming meanwhile, without status bytes.
  FGFRAME f{};
  ASSERT_TRUE(nextFrame(lib, f));
  EXPECT_EQ(f.Flags, VEDOZED_NO_STATUS_BYTE);
  ASSERT_EQ(releaseFrame(lib.hnd), 0u);

  // A controller that restarted meanwhile (trigger without records) is
  // told again to trigger with records once it is back.
  const uint8_t plainTrigger[] = {3, 187};
  lib.bench->controllerReceive(zovo::sim::Line::Usb, plainTrigger, 2);
  lib.bench->startTcpEndpoint(lib.tcpPort);
  ASSERT_TRUE(test::waitUntil([&] { return lib.bench->controllerState().triggerMode == 204; }));
  EXPECT_TRUE(lib.log.has("! Serial over ethernet line back: activating trigger and status byte."));
  // Frames of the gap may still go without their records; from then on
  // every frame carries its own.
  for (int i = 0; i < 20; ++i) {
    FGFRAME g{};
    ASSERT_TRUE(nextFrame(lib, g));
    ASSERT_EQ(releaseFrame(lib.hnd), 0u);
    if (g.Flags != VEDOZED_NO_STATUS_BYTE) break;
  }
  expectFramesWithTheirStatusBytes(lib, 4);
  EXPECT_EQ(serialReadAvailableBytes(lib.hnd, &available), 0u);
}

TEST(StatusWorker, EndsWhenTheCameraIsUnpluggedAndTheNextStartJoinsIt) {
  LibraryOnBench lib(overUart());
  startWithRecords(lib);
  lib.bench->setCameraPresent(0, false);
  ASSERT_TRUE(test::waitUntil([&] { return lib.log.has("! FILLBUFFER THREAD EXIT"); }));
  lib.bench->setCameraPresent(0, true);
  ASSERT_TRUE(test::waitUntil([&] { return lib.camera().reconnected(); }));
  EXPECT_EQ(reinitializeCameraParameters(lib.hnd), 0u);
  EXPECT_EQ(startAcquisition(lib.hnd), 0u);
  EXPECT_EQ(resetCameraReconnectFlag(lib.hnd), 0u);
  EXPECT_EQ(stopAcquisition(lib.hnd), 0u);
}

// A client that keeps asking for frames while the camera is away hears that
// it is lost, never that it should release a frame (which it cannot: the
// release is refused while the camera is lost); once it has restored the
// returned camera, the frames come with their records again.
TEST(StatusWorker, AClientHearsTheCameraIsLostUntilItRestoredItThenFramesComeWithTheirRecords) {
  LibraryOnBench lib(overUart());
  startWithRecords(lib);
  advanceUntilSynchronised(lib);
  expectFramesWithTheirStatusBytes(lib, 3);
  lib.bench->setCameraPresent(0, false);
  ASSERT_TRUE(test::waitUntil([&] { return lib.log.has("! FILLBUFFER THREAD EXIT"); }));
  FGFRAME f{};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(getFrame(lib.hnd, &f), VEDOZED_CAMERA_HANDLE_INVALID);
    EXPECT_EQ(releaseFrame(lib.hnd), VEDOZED_CAMERA_HANDLE_INVALID);
  }
  lib.bench->setCameraPresent(0, true);
  ASSERT_TRUE(test::waitUntil([&] { return lib.camera().reconnected(); }));
  EXPECT_EQ(getFrame(lib.hnd, &f), VEDOZED_CAMERA_HANDLE_INVALID) << "back, but not yet restored";
  EXPECT_EQ(reinitializeCameraParameters(lib.hnd), 0u);
  EXPECT_EQ(startAcquisition(lib.hnd), 0u);
  // The worker runs from the restart on, also before the client says the
  // loss is over (however long the client takes for that).
  advanceUntilSynchronised(lib);
  EXPECT_EQ(resetCameraReconnectFlag(lib.hnd), 0u);
  expectFramesWithTheirStatusBytes(lib, 4);
  EXPECT_EQ(stopAcquisition(lib.hnd), 0u);
}

// The same without the worker: a frame lent when the camera went stays
// unreleasable, and the fetch says the camera is lost instead.
TEST(StatusWorker, WithoutTheWorkerAFrameLentWhenTheCameraWentDoesNotHoldTheFetch) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  lib.bench->advanceFrames(1);
  FGFRAME f{};
  ASSERT_TRUE(test::waitUntil([&] { return getFrame(lib.hnd, &f) == 0; }));
  lib.bench->setCameraPresent(0, false);
  ASSERT_TRUE(test::waitUntil([&] { return lib.camera().cameraLost(); }));
  EXPECT_EQ(releaseFrame(lib.hnd), VEDOZED_CAMERA_HANDLE_INVALID);
  EXPECT_EQ(getFrame(lib.hnd, &f), VEDOZED_CAMERA_HANDLE_INVALID);
  lib.bench->setCameraPresent(0, true);
  ASSERT_TRUE(test::waitUntil([&] { return lib.camera().reconnected(); }));
  EXPECT_EQ(reinitializeCameraParameters(lib.hnd), 0u);
  EXPECT_EQ(startAcquisition(lib.hnd), 0u);
  EXPECT_EQ(resetCameraReconnectFlag(lib.hnd), 0u);
  lib.bench->advanceFrames(1);
  EXPECT_TRUE(test::waitUntil([&] { return getFrame(lib.hnd, &f) == 0; }));
  EXPECT_EQ(releaseFrame(lib.hnd), 0u);
}

}  // namespace
}  // namespace vedozed
