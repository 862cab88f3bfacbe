// Helpers of the simulator tests: a bench on a virtual clock, the camera-SDK
// layer over it, and a frame observer that collects frames.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "sim/bench.h"
#include "vedozed/sdk/sim_backend.h"
#include "vedozed/sdk/system.h"

namespace zovo::test {

/// A bench on a manual virtual clock.
struct BenchOnFakeClock {
  explicit BenchOnFakeClock(sim::BenchConfig config = {})
      : bench(std::make_shared<sim::Bench>(std::move(config), &clock)) {}
  FakeClock clock{FakeClock::Mode::Manual};
  std::shared_ptr<sim::Bench> bench;
};

/// The camera-SDK layer started over a bench of its own.
struct SdkOverBench : BenchOnFakeClock {
  explicit SdkOverBench(sim::BenchConfig config = {})
      : BenchOnFakeClock(std::move(config)),
        system([b = bench] { return sdk::makeSimulatedBackend(b); }) {
    started = system.startup();
  }
  ~SdkOverBench() { system.shutdown(); }
  /// The first camera, opened.
  sdk::CameraPtr openFirst() {
    sdk::CameraPtrVector cams;
    if (system.getCameras(cams) != sdk::kSuccess || cams.empty()) return nullptr;
    if (cams[0]->open(sdk::AccessMode::Full) != sdk::kSuccess) return nullptr;
    return cams[0];
  }
  sdk::System system;
  sdk::ErrorCode started;
};

/// Keeps every delivered frame until the test takes it.
class FrameCollector : public sdk::FrameObserver {
 public:
  void frameReceived(sdk::FramePtr frame) override {
    {
      std::lock_guard lock(mu_);
      frames_.push_back(std::move(frame));
    }
    cv_.notify_all();
  }
  /// The next frame, waiting at most a generous real-time deadline; null when none came.
  sdk::FramePtr take(std::chrono::seconds deadline = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, deadline, [&] { return !frames_.empty(); })) return nullptr;
    auto f = frames_.front();
    frames_.pop_front();
    return f;
  }
  size_t waiting() {
    std::lock_guard lock(mu_);
    return frames_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<sdk::FramePtr> frames_;
};

}  // namespace zovo::test
