// Vedozed: the frame hand-over beside a plain copy of one frame, the fetch of
// a frame the status worker published, the status record parser, and a
// minute of acquisition at 100 frames per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "sim/bench.h"
#include "vedozed/status_record.h"
#include "vedozed/vedozed.h"

namespace {

// The library (the shared library as the program links it) over a bench on
// a virtual clock, in a program folder of its own.
class Rig {
 public:
  explicit Rig(bool overTcp, bool log) {
    char tmpl[] = "/tmp/vedozed-bench-XXXXXX";
    folder_ = mkdtemp(tmpl);
    setenv("ZOVOZARAD_HOME", folder_.c_str(), 1);
    zovo::sim::BenchConfig config;
    config.frameRate = 100;
    config.network.enabled = false;
    if (overTcp) config.cameras[0].serialPort = 0;
    bench_ = std::make_shared<zovo::sim::Bench>(config, &clock_);
    if (overTcp) {
      const uint16_t port = bench_->startTcpEndpoint(0);
      std::ofstream(folder_ / "Vedozed.ini") << "[SerialOverEthernet]\r\nPort=" << port << "\r\n";
    }
    zovo::sim::setProcessBench(bench_);
    if (log) use_log_file((folder_.string() + "/").c_str(), "Vimba.log");
    hnd_ = getHnd();
    uint32_t count = 0;
    getCameraList(hnd_, &count, nullptr);
    ok_ = cameraOpen(hnd_, nullptr) == 0 && setAcquisitionFramebufferSize(hnd_, 50) == 0;
  }
  ~Rig() {
    releaseHnd(hnd_);
    use_log_file("", "");
    zovo::sim::setProcessBench(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  bool ok() const { return ok_; }
  VedozedHandle hnd() const { return hnd_; }
  zovo::sim::Bench& bench() { return *bench_; }
  // Advances `n` frames and waits until the queue holds `n` frames.
  bool queue(uint32_t n) {
    bench_->advanceFrames(static_cast<int>(n));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    uint32_t waiting = 0;
    while (getCurrentFrameCount(hnd_, &waiting) != 0 || waiting < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  std::filesystem::path folder_;
  zovo::FakeClock clock_{zovo::FakeClock::Mode::Manual};
  std::shared_ptr<zovo::sim::Bench> bench_;
  VedozedHandle hnd_ = nullptr;
  bool ok_ = false;
};

// One getFrame + releaseFrame of a queued 640 x 480 frame (Arg: 1 with the
// library log written, as the program runs it).
void BM_VedozedGetAndReleaseFrame(benchmark::State& state) {
  Rig rig(false, state.range(0) != 0);
  if (!rig.ok() || startAcquisition(rig.hnd()) != 0) return state.SkipWithError("no camera");
  constexpr uint32_t kBatch = 40;
  uint32_t left = 0;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      if (!rig.queue(kBatch)) return state.SkipWithError("frames did not come");
      left = kBatch;
      state.ResumeTiming();
    }
    FGFRAME frame{};
    if (getFrame(rig.hnd(), &frame) != 0 || releaseFrame(rig.hnd()) != 0) return state.SkipWithError("hand-over failed");
    benchmark::DoNotOptimize(frame.pData);
    --left;
  }
  stopAcquisition(rig.hnd());
}
// A fixed count: the timer stops while the bench renders each batch, so a
// count fitted to the minimum time would render frames for many minutes.
BENCHMARK(BM_VedozedGetAndReleaseFrame)->Arg(0)->Arg(1)->Iterations(4000);

// The baseline: copying the pixels of one such frame.
void BM_VedozedFrameCopyBaseline(benchmark::State& state) {
  std::vector<uint8_t> a(640 * 480, 7), b(640 * 480);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}
BENCHMARK(BM_VedozedFrameCopyBaseline);

// One getFrame of a frame the status worker published, 640 x 480 in
// Mono12Packed with its check value as the program takes them, over the
// controller's TCP line; the waits for the worker to publish the next frame
// are not timed. The program fetches every frame this way, under the handle
// mutex the worker needs as well: a camera at 200 frames a second leaves
// the worker and the program 5 ms a frame between them.
void BM_VedozedWorkerGetFrame(benchmark::State& state) {
  constexpr int kBatch = 10;
  Rig rig(true, false);
  if (!rig.ok()) return state.SkipWithError("no camera");
  setTrigger(rig.hnd(), true);
  setStatusByteExtraction(rig.hnd(), true);
  if (setImageSize(rig.hnd(), 0, 0, 640, 480) != 0 || setFramebufferDepth(rig.hnd(), 2) != 0)
    return state.SkipWithError("no Mono12Packed frames");
  const uint8_t triggerOff[] = {0x03, 0xAA};
  if (serialWrite(rig.hnd(), triggerOff, 2, 500.0f) != 0) return state.SkipWithError("no controller");
  while (rig.bench().controllerState().triggerMode != 0xAA) std::this_thread::yield();
  if (startAcquisition(rig.hnd()) != 0) return state.SkipWithError("no acquisition");
  while (rig.bench().controllerState().triggerMode != 204) std::this_thread::yield();
  int left = 0;
  for (auto _ : state) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);;) {
      if (left == 0) {
        rig.bench().advanceFrames(kBatch);
        left = kBatch;
      }
      FGFRAME frame{};
      const auto t0 = std::chrono::steady_clock::now();
      const uint64_t r = getFrame(rig.hnd(), &frame);
      const auto t1 = std::chrono::steady_clock::now();
      if (r == 0) {
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        benchmark::DoNotOptimize(frame.ML_Pulse);
        releaseFrame(rig.hnd());
        --left;
        break;
      }
      if (t1 > end) {
        stopAcquisition(rig.hnd());
        return state.SkipWithError("no frame was published");
      }
      std::this_thread::yield();
    }
  }
  stopAcquisition(rig.hnd());
}
BENCHMARK(BM_VedozedWorkerGetFrame)->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The record parser over a stream of records with modules and reply bytes.
void BM_VedozedStatusRecordParser(benchmark::State& state) {
  std::vector<vedozed::SerialRxData> stream;
  for (uint16_t id = 0; stream.size() < 64 * 1024; ++id) {
    const uint8_t record[] = {0x7C, 0x8B, 0xE9, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0x48,
                              0xE0, 2, 0x10, 0x3D, 0xB8, 0x00, 0x40, 0x01, 0x38, 0x11, 0x3D, 0x86, 0x09, 0x60, 0x01, 0x31};
    for (uint8_t b : record) stream.push_back({b, id * 100u});
    stream.push_back({0x01, 0});  // a reply byte between the records
  }
  vedozed::StatusRecordParser parser;
  std::vector<vedozed::SerialRxData> replies;
  std::deque<vedozed::StatusByteRecord> records;
  for (auto _ : state) {
    for (const auto& b : stream) parser.feed(b, true, replies, records);
    benchmark::DoNotOptimize(records.size());
    replies.clear();
    records.clear();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_VedozedStatusRecordParser);

// Sixty simulated seconds at 100 frames per second over the controller's TCP
// line with status-byte extraction: every frame must arrive, in order, with
// its status byte.
void BM_VedozedMinuteAt100Fps(benchmark::State& state) {
  constexpr int kFrames = 6000;
  constexpr int kBatch = 10;  // 100 ms of the bench between the client's turns
  for (auto _ : state) {
    Rig rig(true, false);
    if (!rig.ok()) return state.SkipWithError("no camera");
    setTrigger(rig.hnd(), true);
    setStatusByteExtraction(rig.hnd(), true);
    // The controller's trigger off first, as a careful client does: no frame
    // is then triggered before the controller sends records.
    const uint8_t triggerOff[] = {0x03, 0xAA};
    if (serialWrite(rig.hnd(), triggerOff, 2, 500.0f) != 0) return state.SkipWithError("no controller");
    while (rig.bench().controllerState().triggerMode != 0xAA) std::this_thread::yield();
    if (startAcquisition(rig.hnd()) != 0) return state.SkipWithError("no acquisition");
    while (rig.bench().controllerState().triggerMode != 204) std::this_thread::yield();
    int taken = 0, lost = 0, withoutStatus = 0, startUp = 0;
    uint32_t lastId = 0;
    for (int produced = 0; produced < kFrames; produced += kBatch) {
      rig.bench().advanceFrames(kBatch);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (taken < produced + kBatch && std::chrono::steady_clock::now() < end) {
        FGFRAME frame{};
        if (getFrame(rig.hnd(), &frame) != 0) {
          std::this_thread::yield();
          continue;
        }
        if (lastId != 0 && frame.FrameId != lastId + 1) lost += static_cast<int>(frame.FrameId - lastId - 1);
        lastId = frame.FrameId;
        if (frame.Flags == VEDOZED_NO_STATUS_BYTE) {
          if (taken == startUp)
            ++startUp;
          else
            ++withoutStatus;
        }
        ++taken;
        releaseFrame(rig.hnd());
      }
    }
    stopAcquisition(rig.hnd());
    state.counters["frames"] = taken;
    state.counters["lost"] = lost;
    state.counters["withoutStatus"] = withoutStatus;
    state.counters["startUp"] = startUp;
    if (lost != 0 || withoutStatus != 0 || taken != kFrames || startUp != 0)
      return state.SkipWithError("frames lost or without status byte");
  }
}
BENCHMARK(BM_VedozedMinuteAt100Fps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
