// The per-frame work of the GigE3 acquisition thread (status byte, measuring-
// light check, classification, accumulation, previous-frame copy) beside a
// plain frame copy (BM_FrameCopy); the counter "xCopy" is the ratio of the two
// measured in the same run, "readXCopy" the same for one read of the
// accumulators by the program after a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "instrument/acquisition_threads.h"
#include "instrument/device_gige3.h"
#include "io/ctrl_line.h"

namespace zovo {
namespace {

// A camera-access object that hands out two prepared frames in turn, with
// and without measuring light, as the controller marks them; no copy.
class AlternatingAccess : public TCameraAPI {
 public:
  AlternatingAccess() : TCameraAPI(defaultClock()), dark_(newFrame()), lit_(newFrame()) {
    APIpsinfo.XSize = kImageWidth;
    APIpsinfo.YSize = kImageHeight;
    for (size_t i = 0; i < kImagePixels; ++i) {
      (*dark_)[i] = uint16_t(100 + i % 50);
      (*lit_)[i] = uint16_t(700 + i % 70);
    }
  }
  bool init(std::string& model, std::string&) override {
    model = "Bench";
    return true;
  }
  uint32_t getRegister(uint32_t, uint32_t& v) override {
    v = 0;
    return 0;
  }
  uint32_t setRegister(uint32_t, uint32_t) override { return 0; }
  uint32_t getFrame(CameraFrame& f, int) override {
    const bool ml = ++id_ % 2 == 1;
    f.pData = ml ? lit_.get() : dark_.get();
    f.ML_Pulse = ml ? 1 : 0;
    f.Flags = ml ? 0x48 : 0x08;
    f.FrameId = id_;
    f.RxTimeLow = id_ * 50000000u;
    return 0;
  }

 private:
  FrameBuffer dark_, lit_;
  uint32_t id_ = 0;
};

class BenchCamera : public TDCAMCamera {
 public:
  explicit BenchCamera(CameraEnv& env) : TDCAMCamera(env, TFrameRes::Res_640_480) {}

 protected:
  std::unique_ptr<TCameraAPI> makeAccess() override { return std::make_unique<AlternatingAccess>(); }
};

// The time of one frame copy: the median of batches of copies. The two
// frames are 64-byte aligned, so that the copy does not depend on where the
// allocator happens to place them (a destination 16 bytes off the source's
// alignment makes memcpy a third slower here).
double frameCopyNs() {
  struct alignas(64) Line {
    uint16_t px[32];
  };
  static_assert(kImagePixels % 32 == 0);
  std::vector<Line> a(kImagePixels / 32, Line{{7}}), b(kImagePixels / 32);
  constexpr size_t kBytes = kImagePixels * sizeof(uint16_t);
  constexpr int kBatches = 9, kRounds = 50;
  for (int i = 0; i < 20; ++i) std::memcpy(b.data(), a.data(), kBytes);
  std::vector<double> batches;
  for (int batch = 0; batch < kBatches; ++batch) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      std::memcpy(b.data(), a.data(), kBytes);
      benchmark::DoNotOptimize(b.data());
      benchmark::ClobberMemory();
    }
    batches.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                      kRounds);
  }
  std::nth_element(batches.begin(), batches.begin() + kBatches / 2, batches.end());
  return batches[kBatches / 2];
}

// One frame of the GigE3 thread: fetch (a pointer hand-over here), then the
// thread's own work on it. Argument: the damping level.
void BM_GigE3FrameStep(benchmark::State& state) {
  CameraEnv env;
  ControllerLine line;
  Acquisition acquisition;
  FrameBox box;
  auto camera = makeCamera<BenchCamera>(env);
  camera->M10Bit = true;
  camera->setStatusbyteExtraction(true);
  camera->setDamping(int(state.range(0)));
  TVovozuzi_Orbix_GigE3 device(line, camera.get());
  camera->setOwner(&device);
  TFlSnapFrameThreadGigE3 thread(*camera, box, acquisition);
  for (int i = 0; i < 8; ++i) {
    camera->Acquire();
    thread.frameStep();
  }
  // The copy just before and just after the frames, so that a change of
  // the machine's load during the run weighs on both sides alike.
  const double copyBeforeNs = frameCopyNs();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    camera->Acquire();
    thread.frameStep();
    camera->PostBuffer();
    benchmark::ClobberMemory();
  }
  const double stepNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                        double(state.iterations());
  const double copyNs = (copyBeforeNs + frameCopyNs()) / 2;
  state.counters["xCopy"] = stepNs / copyNs;
  // What a reader pays (the capture timer, every 500 ms), outside the loop
  // above: both accumulators read after a frame, which brings the one the
  // frame went into up to date in 32 bits; the median of single reads.
  std::vector<double> reads;
  for (int i = 0; i < 31; ++i) {
    camera->Acquire();
    thread.frameStep();
    camera->PostBuffer();
    const auto r0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(thread.highAccumulator());
    benchmark::DoNotOptimize(thread.lowAccumulator());
    reads.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - r0).count());
  }
  std::nth_element(reads.begin(), reads.begin() + 15, reads.end());
  state.counters["readXCopy"] = reads[15] / copyNs;
  state.counters["copyNs"] = copyNs;
  state.SetBytesProcessed(state.iterations() * int64_t(kImagePixels * sizeof(uint16_t)));
  if (camera->lostFrames != 0) state.SkipWithError("frames were not sorted cleanly");
}
BENCHMARK(BM_GigE3FrameStep)->Arg(0)->Arg(2);

}  // namespace
}  // namespace zovo
