// The controller's status records reach the camera's serial port in step
// with the frames: ids, time stamps and the measuring-light bit agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "sim_test_support.h"
#include "support/test_labels.h"

namespace zovo {
namespace {

using test::FrameCollector;
using test::SdkOverBench;

/// The camera's serial port as the camera library drives it: registers and
/// memory of the SDK layer only.
class CameraUart {
 public:
  explicit CameraUart(sdk::CameraPtr cam) : cam_(std::move(cam)) {}
  void open(bool timestamps) {
    write(0x16104, 0xC09);
    write(0x16128, 3);
    write(0x16148, timestamps ? 7 : 3);
  }
  void send(const std::vector<uint8_t>& bytes) {
    uint32_t done;
    ASSERT_EQ(cam_->writeMemory(0x16400, bytes, done), sdk::kSuccess);
    write(0x1612C, static_cast<uint32_t>(bytes.size()));
  }
  /// Every byte waiting, taken out of the receive buffer.
  std::vector<uint8_t> receive() {
    const uint32_t n = read(0x1614C) & 0xFFFF;
    std::vector<uint8_t> data(n);
    uint32_t done;
    if (n) {
      EXPECT_EQ(cam_->readMemory(0x16800, data, done), sdk::kSuccess);
    }
    write(0x1614C, n);
    return data;
  }
  uint32_t read(uint64_t a) {
    std::vector<uint64_t> v;
    EXPECT_EQ(cam_->readRegisters({a}, v), sdk::kSuccess);
    return static_cast<uint32_t>(v.at(0));
  }
  void write(uint64_t a, uint32_t v) { EXPECT_EQ(cam_->writeRegisters({a}, {v}), sdk::kSuccess); }

 private:
  sdk::CameraPtr cam_;
};

struct Record {
  uint64_t timestamp;
  uint16_t id;
  uint8_t status;
};

/// Records and other bytes of a time-stamped receive stream (9 bytes a byte).
std::vector<Record> parseRecords(const std::vector<uint8_t>& raw, std::vector<uint8_t>* replies = nullptr) {
  std::vector<std::pair<uint64_t, uint8_t>> bytes;
  for (size_t i = 0; i + 9 <= raw.size(); i += 9) {
    uint64_t ts = 0;
    for (int b = 0; b < 8; ++b) ts = ts << 8 | raw[i + b];
    bytes.emplace_back(ts, raw[i + 8]);
  }
  std::vector<Record> out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i + 4 < bytes.size() && bytes[i].second == 0x7C && bytes[i + 1].second == 0x8B) {
      out.push_back({bytes[i].first, static_cast<uint16_t>(bytes[i + 2].second << 8 | bytes[i + 3].second),
                     bytes[i + 4].second});
      i += 4;
    } else if (replies) {
      replies->push_back(bytes[i].second);
    }
  }
  return out;
}

TEST(StatusRecords, OneRecordPerFrameWithTheFramesIdAndMeasuringLight) {
  SdkOverBench s;
  auto cam = s.openFirst();
  ASSERT_TRUE(cam);
  sdk::FeaturePtr chunk, tick;
  cam->getFeatureByName("ChunkModeActive", chunk);
  chunk->setValue(true);
  cam->getFeatureByName("GevTimestampTickFrequency", tick);
  int64_t ticksPerSecond;
  tick->getValue(ticksPerSecond);
  CameraUart uart(cam);
  ASSERT_EQ(uart.read(0x16000), 7u);
  uart.open(true);
  uart.send({224 + 1, 3, 85});  // measuring light on, trigger with status records
  std::vector<uint8_t> replies;
  parseRecords(uart.receive(), &replies);
  EXPECT_EQ(replies, (std::vector<uint8_t>{225, 3}));

  auto frames = std::make_shared<FrameCollector>();
  ASSERT_EQ(cam->startContinuousImageAcquisition(10, frames), sdk::kSuccess);
  s.bench->advanceFrames(8);
  const auto records = parseRecords(uart.receive());
  ASSERT_EQ(records.size(), 8u);
  for (const auto& r : records) {
    auto f = frames->take();
    ASSERT_TRUE(f);
    uint64_t id, ts;
    f->getFrameId(id);
    f->getTimestamp(ts);
    sdk::AncillaryDataPtr a;
    ASSERT_EQ(f->getAncillaryData(a), sdk::kSuccess);
    const uint8_t* chunkBytes;
    a->getBuffer(chunkBytes);
    EXPECT_EQ(r.id, (id + 1) & 0xFFFF);
    EXPECT_GE(r.timestamp, ts);
    EXPECT_LE(r.timestamp, ts + static_cast<uint64_t>(ticksPerSecond) * 15 / 1000) << "within 15 ms of the frame";
    EXPECT_EQ((r.status & 0x40) != 0, (chunkBytes[17] & 0x02) != 0) << "frame " << id;
    // The first frame began before the measuring light was switched on.
    if (&r != &records.front()) {
      EXPECT_EQ(r.status & 0x0F, 0x08) << "measuring light on";
    }
    cam->queueFrame(f);
  }
  cam->stopContinuousImageAcquisition();
}

TEST(StatusRecords, FlippedFramesSayTheOppositeOfTheirMeasuringLightLine) {
  sim::BenchConfig cfg;
  cfg.faults.statusMlFlips = {3};
  SdkOverBench s(cfg);
  auto cam = s.openFirst();
  ASSERT_TRUE(cam);
  sdk::FeaturePtr chunk;
  cam->getFeatureByName("ChunkModeActive", chunk);
  chunk->setValue(true);
  s.bench->withFaults([](sim::FaultPlan& f) { f.flipStatusMl(6); });
  CameraUart uart(cam);
  uart.open(true);
  uart.send({224 + 1, 3, 85});
  uart.receive();
  auto frames = std::make_shared<FrameCollector>();
  ASSERT_EQ(cam->startContinuousImageAcquisition(10, frames), sdk::kSuccess);
  s.bench->advanceFrames(8);
  const auto records = parseRecords(uart.receive());
  ASSERT_EQ(records.size(), 8u);
  std::string flipped;
  for (const auto& r : records) {
    auto f = frames->take();
    ASSERT_TRUE(f);
    uint64_t id;
    f->getFrameId(id);
    sdk::AncillaryDataPtr a;
    ASSERT_EQ(f->getAncillaryData(a), sdk::kSuccess);
    const uint8_t* chunkBytes;
    a->getBuffer(chunkBytes);
    if (((r.status & 0x40) != 0) != ((chunkBytes[17] & 0x02) != 0)) flipped += std::to_string(id) + " ";
    cam->queueFrame(f);
  }
  EXPECT_EQ(flipped, "3 6 ") << "from the configuration and added while running";
  cam->stopContinuousImageAcquisition();
}

TEST(StatusRecords, PulsePhaseOpensOnAMeasuringLightFrameAndCoversTheLitFrames) {
  SdkOverBench s;
  auto cam = s.openFirst();
  CameraUart uart(cam);
  uart.open(true);
  uart.send({224 + 1, 3, 85, 196, 3});
  auto frames = std::make_shared<FrameCollector>();
  cam->startContinuousImageAcquisition(20, frames);
  s.bench->advanceFrames(3);
  uart.send({193});
  s.bench->advanceFrames(12);
  std::vector<uint8_t> replies;
  const auto records = parseRecords(uart.receive(), &replies);
  EXPECT_NE(std::find(replies.begin(), replies.end(), 193), replies.end());
  std::string phases;
  for (const auto& r : records) phases += static_cast<char>('0' + (r.status >> 4 & 3));
  // Announced in a measuring-light frame, lit for 6 frames, then two after-frames.
  const auto open = phases.find('1');
  ASSERT_NE(open, std::string::npos) << phases;
  EXPECT_EQ(phases.substr(open, 9), "111111122") << phases;
  EXPECT_EQ(records[open].status & 0x40, 0x40);
  cam->stopContinuousImageAcquisition();
}

// A controller whose records come up to 40 ms late at 200 frames a second,
// on a camera whose frame ids start just below the 16-bit wrap: every
// frame's record comes, once, with the frame's id plus one modulo 65536, at
// its own time and not before (the port stamps it as it arrives; a record
// overtaken by later frames' records that were less late comes after them).
TEST(StatusRecords, LateRecordsComeAtTheirOwnTimeAndTheirIdsWrapAtSixteenBits) {
  sim::BenchConfig cfg;
  cfg.frameRate = 200;
  cfg.faults.statusJitterMs = 40;
  cfg.cameras[0].firstFrameId = 65536 - 30;
  SdkOverBench s(cfg);
  auto cam = s.openFirst();
  ASSERT_TRUE(cam);
  sdk::FeaturePtr chunk;
  cam->getFeatureByName("ChunkModeActive", chunk);
  chunk->setValue(true);
  CameraUart uart(cam);
  uart.open(true);
  uart.send({224 + 1, 3, 85});
  uart.receive();
  auto frames = std::make_shared<FrameCollector>();
  ASSERT_EQ(cam->startContinuousImageAcquisition(100, frames), sdk::kSuccess);
  std::vector<Record> records;
  for (int i = 0; i < 60; ++i) {
    s.bench->advanceFrames(1);
    // Camera ticks are bench nanoseconds plus one second; a record on time
    // is put in the port at its frame, stamped 1 ms on.
    const uint64_t now = static_cast<uint64_t>(s.bench->nowNs()) + 1000000000u;
    for (const Record& r : parseRecords(uart.receive())) {
      EXPECT_LE(r.timestamp, now + 1000000) << "record " << r.id << " read before it came";
      if (!records.empty()) {
        EXPECT_GE(r.timestamp, records.back().timestamp) << "the port stamps in the order of arrival";
      }
      records.push_back(r);
    }
  }
  s.bench->advanceTime(std::chrono::milliseconds(60));
  for (const Record& r : parseRecords(uart.receive())) records.push_back(r);

  int overtaken = 0;
  for (size_t i = 1; i < records.size(); ++i) overtaken += static_cast<uint16_t>(records[i].id - records[i - 1].id) > 0x8000;
  EXPECT_GT(overtaken, 0) << "some records came after those of later frames";
  uint64_t first = 0, last = 0;
  for (int i = 0; i < 60; ++i) {
    auto f = frames->take();
    ASSERT_TRUE(f);
    uint64_t id, ts;
    f->getFrameId(id);
    f->getTimestamp(ts);
    if (i == 0) first = id;
    last = id;
    sdk::AncillaryDataPtr a;
    ASSERT_EQ(f->getAncillaryData(a), sdk::kSuccess);
    const uint8_t* chunkBytes;
    a->getBuffer(chunkBytes);
    const auto own = static_cast<uint16_t>(id + 1);
    const auto n = std::count_if(records.begin(), records.end(), [&](const Record& r) { return r.id == own; });
    ASSERT_EQ(n, 1) << "frame " << id;
    const Record& r = *std::find_if(records.begin(), records.end(), [&](const Record& x) { return x.id == own; });
    EXPECT_GE(r.timestamp, ts + 1000000) << "frame " << id;
    EXPECT_LE(r.timestamp, ts + 41000000) << "frame " << id;
    EXPECT_EQ((r.status & 0x40) != 0, (chunkBytes[17] & 0x02) != 0) << "frame " << id;
    cam->queueFrame(f);
  }
  EXPECT_EQ(first, 65536u - 30);
  EXPECT_EQ(last, 65536u + 29) << "past the wrap of the records' ids";
  cam->stopContinuousImageAcquisition();
}

// The host reading the camera's port as the camera library does, about
// every millisecond on a thread of its own, noting any receive overrun.
class PortReader {
 public:
  explicit PortReader(CameraUart& uart) : uart_(uart), thread_([this](std::stop_token stop) { run(stop); }) {}
  /// Stops reading and gives everything read, the rest of the buffer included.
  std::vector<uint8_t> finish() {
    thread_.request_stop();
    thread_.join();
    const auto rest = uart_.receive();
    raw_.insert(raw_.end(), rest.begin(), rest.end());
    return raw_;
  }
  bool overrun() const { return overrun_; }

 private:
  void run(std::stop_token stop) {
    while (!stop.stop_requested()) {
      const auto part = uart_.receive();
      raw_.insert(raw_.end(), part.begin(), part.end());
      if (uart_.read(0x16144) & 1) overrun_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  CameraUart& uart_;
  std::vector<uint8_t> raw_;
  std::atomic<bool> overrun_ = false;
  std::jthread thread_;
};

TEST(StatusRecords, RecordsThatFellDueTogetherComeAsTheHostReadsWithoutOverrun) {
  sim::BenchConfig cfg;
  cfg.frameRate = 200;
  SdkOverBench s(cfg);
  auto cam = s.openFirst();
  CameraUart uart(cam);
  uart.open(true);
  uart.send({3, 85});
  uart.receive();
  PortReader reader(uart);
  // Two seconds of the bench at once: 400 records, ten times what the
  // camera's 4 KB receive buffer holds with time stamps.
  s.bench->advanceTime(std::chrono::seconds(2));
  const auto records = parseRecords(reader.finish());
  EXPECT_FALSE(reader.overrun());
  ASSERT_EQ(records.size(), 400u);
  for (size_t i = 1; i < records.size(); ++i) {
    ASSERT_EQ(records[i].id, static_cast<uint16_t>(records[i - 1].id + 1)) << i;
    ASSERT_GT(records[i].timestamp, records[i - 1].timestamp) << "each at its own time";
  }
}

// A clock that runs only when the test moves it, yet is no virtual test
// clock to the bench: the bench takes it for real time that ran away.
class RunawayClock final : public Clock {
 public:
  Duration monotonic() const override { return Duration(now_.load()); }
  WallTime wallNow() const override { return WallTime(std::chrono::duration_cast<WallTime::duration>(monotonic())); }
  bool sleepFor(Duration d, std::stop_token stop) override {
    std::this_thread::sleep_for(std::min<Duration>(d, std::chrono::milliseconds(1)));
    return !stop.stop_requested();
  }
  void jump(Duration d) { now_ += d.count(); }

 private:
  std::atomic<int64_t> now_{0};
};

ZOVO_TEST_LABELS(Bench.ARealTimeBenchThatFellBehindSkipsTheTriggersItMissed, "realtime");
TEST(Bench, ARealTimeBenchThatFellBehindSkipsTheTriggersItMissed) {
  RunawayClock clock;
  sim::BenchConfig cfg;
  cfg.frameRate = 200;
  auto bench = std::make_shared<sim::Bench>(cfg, &clock);
  const int64_t before = bench->frameCount();
  clock.jump(std::chrono::seconds(2));  // 400 frame periods behind at once
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (bench->frameCount() == before && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a burst would be over by now
  // Not 400 frames in a burst: at most the last 100 ms of them.
  EXPECT_LE(bench->frameCount() - before, 22);
  EXPECT_GE(bench->frameCount() - before, 1);
}

TEST(SerialPort, TransmitterAndReceiverFollowTheirRegisters) {
  sim::BenchConfig cfg;
  cfg.cameras[0].uartTxBuffer = 8;
  cfg.cameras[0].uartRxBuffer = 18;
  SdkOverBench s(cfg);
  auto cam = s.openFirst();
  CameraUart uart(cam);
  EXPECT_EQ(uart.read(0x16120), 8u) << "tx inquiry gives the buffer size";
  EXPECT_EQ(uart.read(0x16124) & 1, 1u) << "the transmitter is ready";
  uint32_t done;
  EXPECT_EQ(cam->writeMemory(0x16400, std::vector<uint8_t>(9, 1), done), sdk::kInvalidParameter)
      << "nine bytes do not fit the transmit buffer";
  // Without time stamps the receive buffer holds the bytes themselves; a
  // quadlet read of it gives the first byte in its top byte.
  uart.open(false);
  uart.send({1});
  EXPECT_EQ(uart.read(0x1614C), 2u);
  EXPECT_EQ(uart.read(0x16800) >> 24, 1u);
  uart.write(0x1614C, 1);
  EXPECT_EQ(uart.read(0x16800) >> 24, 134u);
  uart.write(0x1614C, 1);
  // With time stamps 18 bytes hold two answers; more overruns.
  uart.open(true);
  uart.send({7});
  EXPECT_EQ(uart.read(0x1614C), 18u);
  EXPECT_EQ(uart.read(0x16144) & 1, 1u) << "receive overrun";
  uart.write(0x16144, 1);
  EXPECT_EQ(uart.read(0x16144) & 1, 0u) << "writing the bit back clears it";
  // A line set to another rate reaches nothing.
  uart.receive();
  uart.write(0x16104, 0xC08);
  uart.send({1});
  EXPECT_EQ(uart.read(0x1614C), 0u);
}

}  // namespace
}  // namespace zovo
