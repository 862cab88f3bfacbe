// The status-record worker: records paired with frames over TCP and over the
// camera's port, misses, id arithmetic, reply bytes beside records, and the
// worker's life through start, stop, close and unplugging.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <thread>

#include "library_on_bench.h"
#include "platform/text_format.h"
#include "sim/sim_camera.h"
#include "support/user_of_its_own.h"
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
// light every second frame, switches extraction on and starts; `beforeStart`
// runs right before the start.
void startWithRecords(LibraryOnBench& lib, const std::function<void()>& beforeStart = {}) {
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
  if (beforeStart) beforeStart();
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  // The controller takes the line's bytes on its own thread.
  ASSERT_TRUE(test::waitUntil([&] { return lib.bench->controllerState().triggerMode == 204; }));
}

// 200 small frames a second over the camera's port, whose buffer holds the
// records of a long stall.
test::BenchOptions fastOverUart() {
  test::BenchOptions o = overUart();
  o.config.frameRate = 200;
  o.config.cameras[0].uartRxBuffer = 65535;
  return o;
}

// Starts with records and small frames, and runs the camera until the
// worker has learned how the records pair with the frames.
void startSynchronised(LibraryOnBench& lib) {
  startWithRecords(lib, [&] { ASSERT_EQ(setImageSize(lib.hnd, 0, 0, 16, 16), 0u); });
  for (int i = 0; i < 100 && !libraryState().synchronised; ++i) {
    lib.bench->advanceFrames(40);
    test::waitUntil([&] { return libraryState().synchronised.load(); }, std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(libraryState().synchronised);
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
  for (int i = 0; i < 40 && !synced; ++i) {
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

// Over the camera's port on virtual time: the bench, the library's worker
// and the test (the client) share one clock.
test::BenchOptions overUartOnTime(int rate) {
  test::BenchOptions o;
  o.config.frameRate = rate;
  o.virtualTime = true;
  return o;
}

// startWithRecords on virtual time; `beforeStart` runs right before the
// acquisition starts.
void startOnTime(LibraryOnBench& lib, const std::function<void()>& beforeStart = {}, bool measuringLight = true) {
  ASSERT_EQ(lib.open(), 0u);
  ASSERT_EQ(setAcquisitionFramebufferSize(lib.hnd, 50), 0u);
  ASSERT_EQ(setTrigger(lib.hnd, true), 0u);
  ASSERT_EQ(lib.send({189, 41}), 0u);
  ASSERT_EQ(lib.send({static_cast<uint8_t>(measuringLight ? 225 : 224)}), 0u);
  ASSERT_EQ(lib.send({3, 204}), 0u);
  ASSERT_EQ(setStatusByteExtraction(lib.hnd, true), 0u);
  if (beforeStart) beforeStart();
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
}

struct Taken {
  uint32_t id;
  uint32_t flags;
};

// Takes `n` published frames as the program does, each released at once,
// pressing the controller's push button now and then so that the frames'
// status bytes differ from their neighbours' in more than the measuring
// light; false when they did not come within `limit` of the virtual time.
bool takeFrames(LibraryOnBench& lib, size_t n, std::vector<Taken>& taken,
                zovo::Clock::Duration limit = std::chrono::seconds(30)) {
  size_t pressAt = taken.size() + 3;
  return lib.time->waitUntil(
      [&] {
        FGFRAME f{};
        if (getFrame(lib.hnd, &f) == 0) {
          taken.push_back({f.FrameId, f.Flags});
          EXPECT_EQ(releaseFrame(lib.hnd), 0u);
          if (taken.size() >= pressAt) {
            lib.bench->pressPushButton(1 + int(taken.size() % 3));
            pressAt = taken.size() + 2 + taken.size() % 5;
          }
        }
        return taken.size() >= n;
      },
      limit);
}

// Every frame taken carries the status byte the controller sent with that
// very frame; only a frame whose record never came carries none. The
// number of frames that carry theirs.
size_t expectEachFramesOwnStatusByte(LibraryOnBench& lib, const std::vector<Taken>& taken) {
  size_t own = 0, wrong = 0;
  std::string first;
  for (const Taken& t : taken) {
    const std::optional<uint8_t> sent = lib.bench->statusOfFrame(t.id);
    if (t.flags == VEDOZED_NO_STATUS_BYTE && !sent) continue;
    if (sent && t.flags == *sent) {
      ++own;
      continue;
    }
    if (wrong++ == 0)
      first = "frame " + std::to_string(t.id) + " carries " + std::to_string(t.flags) + ", its own is " +
              (sent ? std::to_string(*sent) : std::string("none"));
  }
  EXPECT_EQ(wrong, 0u) << "of " << taken.size() << " frames; the first: " << first;
  return own;
}

// The pairing at every frame rate and lateness the controller's records
// come with, with any offset of frame and record ids, past the wrap of the
// records' 16-bit ids with frames dropped, and without the measuring light
// (whose line in the frames and bit in the records tell an offset from the
// next one): the worker learns the offset, and each of 600 frames carries
// its own record's status byte.
struct Pairing {
  const char* name;
  int rate;
  int jitterMs;
  uint64_t firstFrameId = 1;
  double dropRate = 0;
  int recordIdOffset = 1;
  bool measuringLight = true;
};

class StatusPairing : public ::testing::TestWithParam<Pairing> {};

TEST_P(StatusPairing, EveryFrameCarriesItsOwnRecordsStatusByte) {
  const Pairing& c = GetParam();
  test::BenchOptions o = overUartOnTime(c.rate);
  o.config.faults.statusJitterMs = c.jitterMs;
  o.config.faults.dropRate = c.dropRate;
  o.config.cameras[0].firstFrameId = c.firstFrameId;
  o.config.controller.recordIdOffset = c.recordIdOffset;
  LibraryOnBench lib(o);
  startOnTime(lib, {}, c.measuringLight);
  ASSERT_TRUE(lib.time->waitUntil([] { return libraryState().synchronised.load(); }, std::chrono::seconds(5)))
      << "not synchronised";
  EXPECT_TRUE(lib.log.contains("! Frame and status byte identifiers synchronized! Offset: " +
                               std::to_string(c.recordIdOffset) + " ("));
  std::vector<Taken> taken;
  ASSERT_TRUE(takeFrames(lib, 600, taken));
  EXPECT_EQ(expectEachFramesOwnStatusByte(lib, taken), taken.size()) << "every record came";
  EXPECT_FALSE(lib.log.contains("synchronizing again"));
  if (c.firstFrameId > 1) {
    EXPECT_LT(taken.front().id, 65536u);
    EXPECT_GT(taken.back().id, 65536u) << "past the wrap";
  }
  if (c.dropRate > 0) {
    EXPECT_TRUE(lib.log.contains("Removing old status byte. Frame drop happend?")) << "the dropped frames' records went";
  }
  EXPECT_EQ(stopAcquisition(lib.hnd), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    StatusWorker, StatusPairing,
    ::testing::Values(Pairing{"Punctual50", 50, 0}, Pairing{"Late40At200", 200, 40},
                      Pairing{"Late20At100", 100, 20}, Pairing{"PastTheWrapWithDrops200", 200, 10, 65536 - 500, 0.05},
                      Pairing{"OffsetOf300", 100, 5, 1, 0, 300}, Pairing{"WithoutMeasuringLight", 200, 10, 1, 0, 1, false}),
    [](const auto& param) { return std::string(param.param.name); });

// The first frames' records lost (an overrun right after the start, while
// the worker could not read the port, loses them; here the controller
// sends none for the start and the first frames, for as long as each case
// says, so that the records begin at each place among the first frames
// noted): frames that came before any record refute no offset, and the
// worker learns none from them. It learns the controller's offset, never a
// larger one that pairs the frames with later frames' records (two or four
// larger keep the measuring-light bit's parity), and every frame then
// carries its own record's status byte.
TEST(StatusWorker, RecordsLostAtTheStartTeachNoOffsetTooLarge) {
  for (const int lostMs : {155, 160, 165, 170, 175}) {
    SCOPED_TRACE("records lost for " + std::to_string(lostMs) + " ms");
    LibraryOnBench lib(overUartOnTime(200));
    startOnTime(lib, [&] {
      const int64_t now = lib.bench->nowNs() / 1000000;
      lib.bench->withFaults([&](zovo::sim::FaultPlan& f) { f.loseStatusRecords({now, now + lostMs}); });
    });
    ASSERT_TRUE(lib.time->waitUntil([] { return libraryState().synchronised.load(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(lib.log.contains("! Frame and status byte identifiers synchronized! Offset: 1 ("))
        << [&] {
             for (const std::string& line : lib.log.texts())
               if (line.find("synchronized!") != std::string::npos) return line;
             return std::string();
           }();
    std::vector<Taken> taken;
    ASSERT_TRUE(takeFrames(lib, 200, taken));
    expectEachFramesOwnStatusByte(lib, taken);
  }
}

// A real overrun: right after the start the worker cannot read the camera's
// small receive buffer for 400 ms (a loaded machine), the buffer overruns
// and bytes are lost, a record among them half. The records of that read
// pair with no frame, and the offset is learnt from whole records.
TEST(StatusWorker, AnOverrunRightAfterTheStartTeachesNoWrongOffset) {
  test::BenchOptions o = overUartOnTime(200);
  o.config.cameras[0].uartRxBuffer = 9 * 6 * 8 + 9 * 3;  // eight records and half of one
  LibraryOnBench lib(o);
  startOnTime(lib);
  {
    std::lock_guard busy(lib.impl().handleMutex);
    lib.time->advanceMs(400);
  }
  ASSERT_TRUE(lib.time->waitUntil([&] { return lib.log.contains("'receive overrun' detected"); }, std::chrono::seconds(1)));
  ASSERT_TRUE(lib.time->waitUntil([] { return libraryState().synchronised.load(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(lib.log.contains("! Frame and status byte identifiers synchronized! Offset: 1 ("));
  std::vector<Taken> taken;
  ASSERT_TRUE(takeFrames(lib, 300, taken));
  expectEachFramesOwnStatusByte(lib, taken);
}

// The status byte the controller sent with each frame the camera took, by
// frame id, noted while the bench still keeps it: it keeps the last 16,384,
// and a frame that waited in the camera's full queue while the worker was
// not run may be handed out after more frames than that.
using SentStatus = std::map<uint64_t, uint8_t>;

// Notes the status bytes of the frames the camera took since the last note.
void noteSentStatus(LibraryOnBench& lib, SentStatus& sent) {
  const uint64_t last = lib.bench->withCamera(0, [](zovo::sim::SimCamera& c) { return c.lastFrameId(); });
  for (uint64_t id = sent.empty() ? 1 : sent.rbegin()->first + 1; id <= last; ++id)
    if (const std::optional<uint8_t> s = lib.bench->statusOfFrame(id)) sent[id] = *s;
}

// Under load a frame may be handed out without its status byte: its record
// was not read within the wait for it (the machine did not run the worker,
// or the camera's port overran meanwhile and lost it). Only another frame's
// status byte is wrong. The frames that carry their own and those that
// carry none. `noted`: the status bytes noted as they were sent, else those
// the bench keeps now.
struct Carried {
  size_t own = 0, none = 0;
};
Carried expectNoFrameCarriesAnothersStatusByte(LibraryOnBench& lib, const std::vector<Taken>& taken,
                                               const SentStatus* noted = nullptr) {
  Carried c;
  size_t wrong = 0;
  std::string first;
  for (const Taken& t : taken) {
    std::optional<uint8_t> sent;
    if (!noted) {
      sent = lib.bench->statusOfFrame(t.id);
    } else if (const auto it = noted->find(t.id); it != noted->end()) {
      sent = it->second;
    }
    if (t.flags == VEDOZED_NO_STATUS_BYTE) {
      ++c.none;
    } else if (sent && t.flags == *sent) {
      ++c.own;
    } else if (wrong++ == 0) {
      first = "frame " + std::to_string(t.id) + " carries " + std::to_string(t.flags) + ", its own is " +
              (sent ? std::to_string(*sent) : std::string("none"));
    }
  }
  EXPECT_EQ(wrong, 0u) << "of " << taken.size() << " frames; the first: " << first;
  return c;
}

// A loaded machine: the camera delivers its frames at 200 a second in bursts
// of 1000, faster than the worker hands them out, so its queue of 50 runs
// full and it drops most of them, whose records come all the same; and once
// the worker is not run for two bursts, so that the camera's port overruns.
// The records of the dropped frames go as fast as they come (their frames
// can never come any more): after a whole round of the records' 16-bit ids
// none of them is taken for a frame of the next round. Every frame handed
// out carries its own record's status byte, or, where its record was lost
// to the overrun or read too late on a loaded machine, none, as the log
// says; never another frame's.
TEST(StatusWorker, UnderLoadTheRecordsOfDroppedFramesNeverMeetTheNextRoundOfIds) {
  LibraryOnBench lib(fastOverUart());
  ASSERT_NO_FATAL_FAILURE(startSynchronised(lib));
  std::vector<Taken> taken;
  Carried carried;
  SentStatus sent;
  noteSentStatus(lib, sent);
  constexpr int kStalledRound = 20;
  for (int round = 0; taken.empty() || taken.back().id < 65536 + 2000; ++round) {
    ASSERT_LT(round, 100) << "frames stopped at " << taken.size();
    if (round == kStalledRound) {
      // The worker needs the handle mutex to read the port.
      std::lock_guard stalled(lib.impl().handleMutex);
      lib.bench->advanceFrames(1000);
      noteSentStatus(lib, sent);
      lib.bench->advanceFrames(1000);
    } else {
      lib.bench->advanceFrames(1000);
    }
    noteSentStatus(lib, sent);
    // The client takes the frames until none came for 30 ms.
    std::vector<Taken> now;
    for (auto last = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - last < std::chrono::milliseconds(30);) {
      FGFRAME f{};
      if (getFrame(lib.hnd, &f) != 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      now.push_back({f.FrameId, f.Flags});
      ASSERT_EQ(releaseFrame(lib.hnd), 0u);
      last = std::chrono::steady_clock::now();
    }
    const Carried c = expectNoFrameCarriesAnothersStatusByte(lib, now, &sent);
    carried.own += c.own;
    carried.none += c.none;
    taken.insert(taken.end(), now.begin(), now.end());
  }
  EXPECT_GT(carried.own, 0u);
  EXPECT_GT(carried.none, 0u) << "the records lost to the overrun";
  EXPECT_TRUE(lib.log.contains("'receive overrun' detected"));
  EXPECT_TRUE(lib.log.contains("! Unable to find status byte in serial data! (FrameId: "));
  EXPECT_LT(taken.size() * 4, taken.back().id - taken.front().id) << "most frames were dropped";
  EXPECT_FALSE(lib.log.contains("synchronizing again"));
}

// A client that takes no frame while the camera runs on: the camera's queue
// stays full with the frames of the first moments and drops the 40,000 that
// come after them, more records than the worker keeps. Then the client takes
// the frames: each, however long it waited, carries its own record's status
// byte (the records dropped first are those of the frames furthest ahead).
TEST(StatusWorker, FramesThatWaitedInAFullQueueCarryTheirOwnRecordsAfterLaterFramesWereDropped) {
  LibraryOnBench lib(fastOverUart());
  ASSERT_NO_FATAL_FAILURE(startSynchronised(lib));
  SentStatus sent;
  noteSentStatus(lib, sent);
  for (int round = 0; round < 40; ++round) {
    lib.bench->advanceFrames(1000);
    noteSentStatus(lib, sent);
  }
  ASSERT_GT(sent.size(), StatusWorker::kMaxRecords);
  std::vector<Taken> taken;
  ASSERT_TRUE(test::waitUntil([&] {
    FGFRAME f{};
    if (getFrame(lib.hnd, &f) == 0) {
      taken.push_back({f.FrameId, f.Flags});
      EXPECT_EQ(releaseFrame(lib.hnd), 0u);
    }
    return taken.size() == 50;
  }, std::chrono::seconds(20))) << taken.size() << " frames";
  EXPECT_LT(taken.back().id + 39000, sent.rbegin()->first) << "the frames of the first moments";
  const Carried c = expectNoFrameCarriesAnothersStatusByte(lib, taken, &sent);
  EXPECT_EQ(c.own, taken.size());
}

// The lines of the log that say how late the record of a frame handed out
// without it came: each gives its delay in camera time, in milliseconds
// with one decimal, as late as the bench sent it after the frame, and says
// it was later than the limit only where it was (else what ended the
// frame's wait); how many lines said either.
struct Told {
  size_t later = 0, within = 0;
  size_t all() const { return later + within; }
};
Told expectLateRecordsTold(LibraryOnBench& lib) {
  static const std::regex late(
      R"(! Status byte \d+ of frame (\d+) came (\d+\.\d) ms after it(: later than the (\d+) ms a frame waits for its )"
      R"(status byte|, within the (\d+) ms a frame waits for its status byte, but was read only after .+: the frame )"
      R"(had been handed out without it))");
  Told told;
  for (const std::string& text : lib.log.texts()) {
    if (text.find(" after it") == std::string::npos || text.rfind("! Status byte ", 0) != 0) continue;
    std::smatch m;
    if (!std::regex_match(text, m, late)) {
      ADD_FAILURE() << text;
      continue;
    }
    // The controller sends a record a millisecond after its frame's
    // exposure, later by the jitter the bench gives that frame.
    int64_t jitterNs = 0;
    lib.bench->withFaults([&](zovo::sim::FaultPlan& f) { jitterNs = f.statusJitterNs(std::stoull(m[1])); });
    EXPECT_EQ(m[2].str(), zovo::formatC("%.1f", 1.0 + static_cast<double>(jitterNs) / 1e6)) << text;
    const double ms = std::stod(m[2]);
    if (m[4].matched) {
      ++told.later;
      EXPECT_GT(ms, std::stod(m[4])) << text;
    } else {
      ++told.within;
      EXPECT_LE(ms, std::stod(m[5])) << text;
    }
  }
  return told;
}

// Records later than the library waits for them (up to 80 ms at 100 frames
// a second, where the limit is 50 ms): the offset is learnt from the
// records within the limit; a frame whose record comes later is handed out
// without one, never with another frame's, and the log names the limit and
// how late the record came, in the same time and units.
TEST(StatusWorker, RecordsLaterThanTheLimitAreNamedAndNoFrameTakesAnothersRecord) {
  test::BenchOptions o = overUartOnTime(100);
  o.config.faults.statusJitterMs = 80;
  LibraryOnBench lib(o);
  startOnTime(lib);
  ASSERT_TRUE(lib.time->waitUntil([] { return libraryState().synchronised.load(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(lib.log.contains("! Frame and status byte identifiers synchronized! Offset: 1 ("));
  std::vector<Taken> taken;
  ASSERT_TRUE(takeFrames(lib, 300, taken));
  size_t own = 0, none = 0, other = 0;
  for (const Taken& t : taken) {
    const std::optional<uint8_t> sent = lib.bench->statusOfFrame(t.id);
    if (t.flags == VEDOZED_NO_STATUS_BYTE) ++none;
    else if (sent && t.flags == *sent) ++own;
    else ++other;
  }
  EXPECT_EQ(other, 0u) << "frames that took another's record";
  EXPECT_GT(none, taken.size() / 5) << "the records later than 50 ms";
  EXPECT_GT(own, taken.size() / 2);
  EXPECT_TRUE(lib.log.contains(" did not come within 50 ms, the limit a frame waits for its status byte"));
  EXPECT_TRUE(lib.log.contains(" ms after it: later than the 50 ms a frame waits for its status byte"));
  EXPECT_GT(expectLateRecordsTold(lib).later, 0u);
}

// The trigger pauses now and then (200 ms) while the records come up to
// 30 ms after their frames, within the 50 ms a frame waits for its record,
// and the client takes the frames as the program does, all that came every
// 15 ms: the frame after each pause waits for its record as long as any
// other, and every frame carries its own status byte. Before, the pause
// stretched the frame period the worker counts the frames of its wait in,
// and the frame after it was handed out without its record once a few
// frames waited behind it ("came 22.6 ms after it: later than the 50 ms").
TEST(StatusWorker, AFrameAfterATriggerPauseWaitsForItsRecordAsLongAsAnyOther) {
  test::BenchOptions o = overUartOnTime(200);
  o.config.faults.statusJitterMs = 30;
  LibraryOnBench lib(o);
  startOnTime(lib);
  ASSERT_TRUE(lib.time->waitUntil([] { return libraryState().synchronised.load(); }, std::chrono::seconds(5)));
  std::vector<Taken> taken;
  for (int pause = 0; pause < 8; ++pause) {
    for (int step = 0; step < 8; ++step) {
      lib.time->advanceMs(15);
      FGFRAME f{};
      while (lib.time->waitUntil([&] { return getFrame(lib.hnd, &f) == 0; }, std::chrono::milliseconds(3))) {
        taken.push_back({f.FrameId, f.Flags});
        ASSERT_EQ(releaseFrame(lib.hnd), 0u);
      }
    }
    ASSERT_EQ(lib.send({3, 170}), 0u);  // the trigger stops
    lib.time->advanceMs(200);
    ASSERT_EQ(lib.send({3, 204}), 0u);
  }
  ASSERT_GT(taken.size(), 300u);
  EXPECT_EQ(expectEachFramesOwnStatusByte(lib, taken), taken.size());
  EXPECT_EQ(expectLateRecordsTold(lib).all(), 0u);
}

// The bench's frame loop stalls now and then for a second and a half (a
// loaded machine that did not run it) while records come up to 30 ms after
// their frames, within the 50 ms a frame waits for its record: a frame
// whose record was still on its way when the line fell quiet is handed out
// without it after a second of nothing on the line, and once the record
// comes the log says how late it came after the frame, in camera time and
// to a tenth of a millisecond, that this was within the wait, and what
// ended the wait; it never calls such a record later than the limit.
// Before, every such record was "later than the 50 ms a frame waits", with
// its delay in six decimals.
TEST(StatusWorker, ARecordThatCameWithinTheWaitButWasReadLateIsToldWhatEndedTheWait) {
  test::BenchOptions o = overUartOnTime(200);
  o.config.faults.statusJitterMs = 30;
  LibraryOnBench lib(o);
  startOnTime(lib);
  ASSERT_TRUE(lib.time->waitUntil([] { return libraryState().synchronised.load(); }, std::chrono::seconds(5)));
  std::vector<Taken> taken;
  for (int stall = 0; stall < 6; ++stall) {
    ASSERT_TRUE(takeFrames(lib, taken.size() + 40, taken));
    const int64_t now = lib.bench->nowNs() / 1000000;
    lib.bench->withFaults([&](zovo::sim::FaultPlan& f) { f.addStall({now + 3, now + 1500}); });
    ASSERT_TRUE(takeFrames(lib, taken.size() + 20, taken, std::chrono::seconds(5)));
  }
  expectNoFrameCarriesAnothersStatusByte(lib, taken);
  EXPECT_TRUE(lib.log.contains(" did not come: nothing came on the line for 1000 ms"));
  const Told told = expectLateRecordsTold(lib);
  EXPECT_GT(told.within, 0u) << "records read after the line's quiet ended their frames' wait";
  EXPECT_TRUE(lib.log.contains(", but was read only after nothing came on the line for 1000 ms: the frame had been handed out without it"));
}

TEST(FramesToTrustAnOffset, SoManyThatOneOfTheirRecordsCameWithinTheSpan) {
  EXPECT_EQ(framesToTrustAnOffset(10, 10), 0u) << "the limit within the span";
  EXPECT_EQ(framesToTrustAnOffset(100, 50), 0u);
  // 200 frames a second, 50 ms: (1 - 10/50)^n below 1e-9 from n = 93 on.
  EXPECT_EQ(framesToTrustAnOffset(10, 50), 93u);
  EXPECT_EQ(framesToTrustAnOffset(5, 50), 197u) << "one period, without the measuring-light line";
}

TEST(StatusWorker, AFrameWithoutItsRecordIsPublishedWithoutAStatusByteOnceTheLimitHasPassed) {
  LibraryOnBench lib(overTcp(7));  // records never carry the wanted ids
  lib.log.writeEveryLine();
  startWithRecords(lib);
  FGFRAME f{};
  ASSERT_TRUE(nextFrame(lib, f));
  EXPECT_EQ(f.Flags, VEDOZED_NO_STATUS_BYTE);
  EXPECT_TRUE(lib.log.has("! Find status byte attempt: 2"));
  EXPECT_TRUE(lib.log.has("! Unable to find status byte in serial data! (FrameId: " + std::to_string(f.FrameId) + ")"));
  EXPECT_TRUE(lib.log.has("! Status byte of frame " + std::to_string(f.FrameId) +
                          " did not come within 50 ms, the limit a frame waits for its status byte"));
}

TEST(StatusWorker, RecordsThatCanNeverMatchAreDroppedOverTcp) {
  LibraryOnBench lib(overTcp());
  lib.bench->withFaults([](zovo::sim::FaultPlan& f) { f.dropFrame(3); });  // its record comes, the frame never
  startWithRecords(lib);
  for (int i = 0; i < 8; ++i) {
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

// A start under a limit on the user's threads that lets it start `threads`
// threads, then a start without the limit.
void startWithoutThreadsThenWithThem(size_t threads, bool workerStartBegun) {
  LibraryOnBench lib(overUartOnTime(200));
  ASSERT_EQ(lib.open(), 0u);
  ASSERT_EQ(setAcquisitionFramebufferSize(lib.hnd, 50), 0u);
  ASSERT_EQ(setTrigger(lib.hnd, true), 0u);
  ASSERT_EQ(lib.send({189, 41}), 0u);
  ASSERT_EQ(lib.send({225}), 0u);
  ASSERT_EQ(lib.send({3, 204}), 0u);
  ASSERT_EQ(setStatusByteExtraction(lib.hnd, true), 0u);
  const size_t before = zovo::test::threadsOfThisProcess();
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &limit), 0);
  const rlimit unlimited = limit;
  limit.rlim_cur = before + threads;
  ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limit), 0);
  errno = 0;
  EXPECT_EQ(startAcquisition(lib.hnd), VEDOZED_OUT_OF_MEMORY);
  EXPECT_EQ(errno, EAGAIN);
  ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &unlimited), 0);
  EXPECT_TRUE(lib.log.has("startAcquisition failed: no thread could be started: " +
                          std::make_error_code(std::errc::resource_unavailable_try_again).message()));
  EXPECT_EQ(lib.log.has("Starting frame handler thread."), workerStartBegun);
  EXPECT_FALSE(lib.camera().isStreaming());
  EXPECT_FALSE(libraryState().run);
  EXPECT_FALSE(lib.impl().worker.joinable());
  EXPECT_TRUE(test::waitUntil([&] { return zovo::test::threadsOfThisProcess() == before; }))
      << "a thread of the start runs on";
  FGFRAME f{};
  EXPECT_EQ(getFrame(lib.hnd, &f), VEDOZED_CALL_RELEASE_FRAME) << "direct mode, as after a stop";

  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  ASSERT_TRUE(lib.time->waitUntil([] { return libraryState().synchronised.load(); }, std::chrono::seconds(5)));
  std::vector<Taken> taken;
  ASSERT_TRUE(takeFrames(lib, 100, taken));
  EXPECT_EQ(expectEachFramesOwnStatusByte(lib, taken), taken.size());
  EXPECT_EQ(stopAcquisition(lib.hnd), 0u);
}

// A start for which the system gives no thread (a limit on the user's
// threads): where the camera system's frame delivery or the status worker
// is refused, startAcquisition answers OUT_OF_MEMORY with errno the
// system's reason, the log says "no thread could be started" and why, and
// nothing of the start runs on (no stream, no worker, the exports in direct
// mode); once threads are to be had the next start pairs every frame with
// its own record. Before, a refused thread was an exception that left the
// stream running (and the worker mode on without a worker), and the client
// heard only EXCEPTION.
TEST(StatusWorker, AThreadTheSystemRefusesLeavesNothingOfTheStartRunningAndIsNamed) {
  ZOVO_SKIP_UNLESS_THREAD_LIMITS_COUNT();
  const zovo::test::ThreadsafeDeathTests freshProcesses;
  // A fresh process as a user of its own: the limit counts its threads only.
  const auto inAProcessOfItsOwn = [](size_t threads, bool workerStartBegun) {
    if (!zovo::test::becomeUserOfItsOwn(0x5d000000u + static_cast<uid_t>(::getpid() & 0xffff))) std::exit(2);
    zovo::test::runAndExit([&] { startWithoutThreadsThenWithThem(threads, workerStartBegun); });
  };
  // The frame delivery refused; the worker refused after it.
  EXPECT_EXIT(inAProcessOfItsOwn(0, false), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(inAProcessOfItsOwn(1, true), ::testing::ExitedWithCode(0), "");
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
