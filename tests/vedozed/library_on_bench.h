// Test helper: the library (linked statically, so test and library share one
// process-wide state) over a simulated bench on a manual virtual clock, with
// its log in a temporary folder and a temporary program folder.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "log_capture.h"
#include "platform/clock.h"
#include "sim/bench.h"
#include "support/temp_dir.h"
#include "support/virtual_time.h"
#include "vedozed/handle.h"
#include "vedozed/library_state.h"
#include "vedozed/vedozed.h"

namespace vedozed::test {

/// Waits (real time, generous deadline) until `done` holds; false on time-out.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct BenchOptions {
  zovo::sim::BenchConfig config;
  bool tcp = false;  // the controller's loopback endpoint, on an ephemeral port
  /// The bench and the library (its worker's pauses and limits) on one
  /// virtual time that moves by itself (`LibraryOnBench::time`), in place of
  /// the bench's manual clock.
  bool virtualTime = false;
};

class LibraryOnBench {
 public:
  explicit LibraryOnBench(BenchOptions options = {}) {
    resetLibraryState();
    options.config.network.enabled = false;
    if (options.virtualTime) {
      time = std::make_unique<zovo::test::VirtualTime>();
      libraryClock.emplace(*time);
      bench = std::make_shared<zovo::sim::Bench>(options.config, time.get());
      bench->shareClockWithHost(true);
    } else {
      bench = std::make_shared<zovo::sim::Bench>(options.config, &clock);
    }
    if (options.tcp) {
      tcpPort = bench->startTcpEndpoint(0);
      std::ofstream(home.path() / "Vedozed.ini") << "[SerialOverEthernet]\r\nPort=" << tcpPort << "\r\n";
    }
    zovo::sim::setProcessBench(bench);
    hnd = getHnd();
  }
  ~LibraryOnBench() {
    releaseHnd(hnd);
    zovo::sim::setProcessBench(nullptr);
    resetLibraryState();
  }
  LibraryOnBench(const LibraryOnBench&) = delete;
  LibraryOnBench& operator=(const LibraryOnBench&) = delete;

  ImplementationVedozed& impl() { return fromHandle(hnd); }
  VimbaCamera& camera() { return impl().camera; }

  /// Lists and opens the first camera; the flags of cameraOpen.
  uint64_t open(const char* id = nullptr) {
    uint32_t count = 0;
    getCameraList(hnd, &count, nullptr);
    return cameraOpen(hnd, id);
  }
  /// Sends bytes to the controller through the library.
  uint64_t send(std::initializer_list<uint8_t> bytes) {
    const std::vector<uint8_t> v(bytes);
    return serialWrite(hnd, v.data(), static_cast<uint32_t>(v.size()), 500.0f);
  }
  /// A value of the first camera's feature as the simulated camera holds it.
  zovo::sim::FeatureValue cameraFeature(const std::string& name) {
    return bench->withCamera(0, [&](zovo::sim::SimCamera& c) {
      zovo::sim::FeatureValue v;
      c.getFeature(name, v);
      return v;
    });
  }

  zovo::test::TempHome home;
  LogCapture log;
  zovo::FakeClock clock{zovo::FakeClock::Mode::Manual};
  std::unique_ptr<zovo::test::VirtualTime> time;  // with BenchOptions::virtualTime
  std::optional<zovo::ScopedDefaultClock> libraryClock;
  std::shared_ptr<zovo::sim::Bench> bench;
  uint16_t tcpPort = 0;
  VedozedHandle hnd = nullptr;
};

/// A bench configuration with `n` cameras of the default model.
inline zovo::sim::BenchConfig cameras(int n) {
  zovo::sim::BenchConfig c;
  c.cameras.clear();
  for (int i = 0; i < n; ++i) c.cameras.push_back(zovo::sim::CameraConfig{});
  return c;
}

/// The identifier field of a text.
inline std::array<char, VEDOZED_CAMERA_ID_FIELD> idField(const std::string& id) {
  std::array<char, VEDOZED_CAMERA_ID_FIELD> f{};
  std::copy_n(id.begin(), std::min(id.size(), f.size()), f.begin());
  return f;
}

}  // namespace vedozed::test
