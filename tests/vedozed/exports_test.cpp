// The frame every export shares: call lines, the exception guard, the handle
// mutex, null handles, the handle's life, and the log exports.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "library_on_bench.h"
#include "vedozed/sdk/camera.h"
#include "vedozed/sdk/sim_backend.h"
#include "vedozed/sdk/system.h"

namespace vedozed {
namespace {

using test::LibraryOnBench;
namespace sdk = zovo::sdk;

TEST(ExportFrame, EveryCallWritesItsCallLineAfterAnEmptyLine) {
  LibraryOnBench lib;
  double gain = 0;
  getGain(lib.hnd, &gain);
  const auto lines = lib.log.lines();
  const auto call = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.ends_with(" [ getGain ]"); });
  ASSERT_NE(call, lines.end());
  ASSERT_NE(call, lines.begin());
  // The line just before the call line is empty, which separates calls in the log.
  EXPECT_EQ(*(call - 1), "");
}

TEST(ExportFrame, ANullHandleIsRefusedAndReleasingItDoesNothing) {
  double v = 0;
  bool b = false;
  uint32_t n = 0;
  FGFRAME f{};
  EXPECT_EQ(getGain(nullptr, &v), VEDOZED_CAMERA_HANDLE_INVALID);
  EXPECT_EQ(cameraOpen(nullptr, nullptr), VEDOZED_CAMERA_HANDLE_INVALID);
  EXPECT_EQ(getFrame(nullptr, &f), VEDOZED_CAMERA_HANDLE_INVALID);
  EXPECT_EQ(isConnectedToCamera(nullptr, &b), VEDOZED_CAMERA_HANDLE_INVALID);
  EXPECT_EQ(getCameraList(nullptr, &n, nullptr), VEDOZED_CAMERA_HANDLE_INVALID);
  // Null outputs are not reported, so the handle is checked before the other parameters.
  EXPECT_EQ(servoGetLimits(nullptr, nullptr, nullptr), VEDOZED_CAMERA_HANDLE_INVALID);
  test::LogCapture log;
  releaseHnd(nullptr);
  // Releasing a null handle logs only its call frame and does nothing else.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"", "[ releaseHnd ]", "next call is internal:"}));
}

TEST(ExportFrame, AFailedStartUpStillGivesAHandleThatReportsItLater) {
  test::BenchOptions options;
  options.config.faults.sdkStartupFails = true;
  LibraryOnBench lib(options);
  ASSERT_NE(lib.hnd, nullptr);
  EXPECT_TRUE(lib.log.contains("Error! Unable to initialize Vimba API."));
  // Observer registration still runs after the failed start-up, which is why the last recorded
  // error is success.
  EXPECT_TRUE(lib.log.has("Registering camera observer..."));
  int32_t code = -1;
  EXPECT_EQ(getLastVimbaError(lib.hnd, &code), 0u);
  EXPECT_EQ(code, sdk::kSuccess);  // the observer's registration came last
  uint32_t count = 4;
  // The first call that needs the camera system reports FEATURE_INVALID and records kNotStarted as
  // the last error.
  EXPECT_EQ(getCameraList(lib.hnd, &count, nullptr), VEDOZED_FEATURE_INVALID);
  EXPECT_EQ(getLastVimbaError(lib.hnd, &code), 0u);
  EXPECT_EQ(code, sdk::kNotStarted);
}

// Whether the camera below throws when "Gain" is looked up.
std::atomic<bool> gainThrows{true};

// A camera whose feature lookup throws for one feature; everything else goes
// through to the simulated camera.
class ThrowingCamera final : public sdk::Camera {
 public:
  // Only the Gain lookup is changed. Every other call forwards to the wrapped camera and returns
  // its code.
  explicit ThrowingCamera(sdk::CameraPtr inner) : inner_(std::move(inner)) {}
  sdk::ErrorCode getId(std::string& v) const override { return inner_->getId(v); }
  sdk::ErrorCode getModel(std::string& v) const override { return inner_->getModel(v); }
  sdk::ErrorCode getName(std::string& v) const override { return inner_->getName(v); }
  sdk::ErrorCode getSerialNumber(std::string& v) const override { return inner_->getSerialNumber(v); }
  sdk::ErrorCode getInterfaceId(std::string& v) const override { return inner_->getInterfaceId(v); }
  sdk::ErrorCode open(sdk::AccessMode m) override { return inner_->open(m); }
  sdk::ErrorCode close() override { return inner_->close(); }
  sdk::ErrorCode getFeatureByName(const std::string& name, sdk::FeaturePtr& f) override {
    if (name == "Gain" && gainThrows) throw std::runtime_error("the camera's driver failed");
    return inner_->getFeatureByName(name, f);
  }
  sdk::ErrorCode startContinuousImageAcquisition(int n, const sdk::FrameObserverPtr& o) override {
    return inner_->startContinuousImageAcquisition(n, o);
  }
  sdk::ErrorCode stopContinuousImageAcquisition() override { return inner_->stopContinuousImageAcquisition(); }
  sdk::ErrorCode queueFrame(const sdk::FramePtr& f) override { return inner_->queueFrame(f); }
  sdk::ErrorCode readRegisters(const std::vector<uint64_t>& a, std::vector<uint64_t>& v) override {
    return inner_->readRegisters(a, v);
  }
  sdk::ErrorCode writeRegisters(const std::vector<uint64_t>& a, const std::vector<uint64_t>& v) override {
    return inner_->writeRegisters(a, v);
  }
  sdk::ErrorCode readMemory(uint64_t a, std::vector<uint8_t>& d, uint32_t& c) override {
    return inner_->readMemory(a, d, c);
  }
  sdk::ErrorCode writeMemory(uint64_t a, const std::vector<uint8_t>& d, uint32_t& c) override {
    return inner_->writeMemory(a, d, c);
  }

 private:
  sdk::CameraPtr inner_;
};

class ThrowingBackend final : public sdk::Backend {
 public:
  explicit ThrowingBackend(std::unique_ptr<sdk::Backend> inner) : inner_(std::move(inner)) {}
  sdk::ErrorCode start(ChangeHandler onChange) override { return inner_->start(std::move(onChange)); }
  void stop() override { inner_->stop(); }
  // Wraps each camera the inner backend lists and returns the inner result code unchanged.
  sdk::ErrorCode cameras(sdk::CameraPtrVector& out) override {
    sdk::CameraPtrVector inner;
    const sdk::ErrorCode r = inner_->cameras(inner);
    out.clear();
    for (const auto& c : inner) {
      // One wrapper is kept per inner camera, so repeated discoveries hand back the same wrapper
      // object each time.
      auto& wrapped = wrapped_[c];
      if (!wrapped) wrapped = std::make_shared<ThrowingCamera>(c);
      out.push_back(wrapped);
    }
    return r;
  }
  sdk::ErrorCode interfaces(sdk::InterfacePtrVector& out) override { return inner_->interfaces(out); }

 private:
  std::unique_ptr<sdk::Backend> inner_;
  std::map<sdk::CameraPtr, sdk::CameraPtr> wrapped_;
};

TEST(ExportFrame, AThrowingCameraCallAnswersExceptionAndReleasesTheMutex) {
  zovo::test::TempHome home;
  test::LogCapture log;
  zovo::FakeClock clock(zovo::FakeClock::Mode::Manual);
  auto bench = std::make_shared<zovo::sim::Bench>(zovo::sim::BenchConfig{}, &clock);
  // The system is built by hand because the throwing backend must sit between the library and the
  // simulated one.
  sdk::System system([bench] { return std::make_unique<ThrowingBackend>(sdk::makeSimulatedBackend(bench)); });
  setCameraSystem(&system);
  // Resetting the library state after installing the system makes the next getHnd start on it.
  resetLibraryState();
  VedozedHandle hnd = getHnd();
  ASSERT_EQ(cameraOpen(hnd, nullptr), 0u);
  gainThrows = false;
  // With throwing off, this write succeeds and is recorded in the history, so the later replay
  // reaches Gain.
  ASSERT_EQ(setGain(hnd, 2.0), 0u);
  gainThrows = true;
  double gain = 0;
  EXPECT_EQ(setGain(hnd, 3.0), VEDOZED_EXCEPTION);
  EXPECT_EQ(getGain(hnd, &gain), VEDOZED_EXCEPTION);
  // The log line names the export and a number in parentheses, matched only by shape.
  static const std::regex line(R"(Exception in getGain \(Vedozed:\d+\))");
  const auto texts = log.texts();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return std::regex_match(t, line); }));
  // The mutex was released: other calls go on.
  EXPECT_EQ(getGamma(hnd, &gain), 0u);
  // A replay that throws half way leaves recording on for later writes.
  VimbaCamera& camera = fromHandle(hnd).camera;
  const size_t entries = camera.featureHistory().size();
  // The replay throws on the recorded Gain entry. The next setGamma still adds one entry, so
  // recording was switched back on despite the throw.
  EXPECT_EQ(reinitializeCameraParameters(hnd), VEDOZED_EXCEPTION);
  EXPECT_EQ(setGamma(hnd, 2.0), 0u);
  EXPECT_EQ(camera.featureHistory().size(), entries + 1);
  // Release the handle, detach the system and reset the state so later tests start without this
  // backend.
  releaseHnd(hnd);
  setCameraSystem(nullptr);
  resetLibraryState();
}

TEST(ExportFrame, TwoThreadsNeverInterleaveTheirWorkInsideTheLibrary) {
  LibraryOnBench lib;
  // Every line is written out as it comes, so the log keeps the order in which the threads did
  // their work.
  lib.log.writeEveryLine();
  ASSERT_EQ(lib.open(), 0u);
  constexpr int kCalls = 200;
  {
    // Both jthreads join at the end of the block, so the log is complete before it is read.
    std::jthread a([&] {
      for (int i = 0; i < kCalls; ++i) setImageSize(lib.hnd, 0, 0, 320, 240);
    });
    std::jthread b([&] {
      for (int i = 0; i < kCalls; ++i) setImageBinning(lib.hnd, 1, 1);
    });
  }
  // Each call logs a line when its work starts and the size call a second
  // one in its middle: no other work line may come between those two.
  static const std::regex work(R"(^\(.{12}\) (0x[0-9a-f]{8}) (setImageSize|setImageOffset|setImageBinning):)");
  // Holds the thread id of a size call whose offset line is still expected, and is empty
  // otherwise.
  std::string sizeThread;
  int pairs = 0;
  for (const std::string& l : lib.log.lines()) {
    std::smatch m;
    if (!std::regex_search(l, m, work)) continue;
    if (!sizeThread.empty()) {
      EXPECT_EQ(m[2], "setImageOffset") << "work of another call came between: " << l;
      EXPECT_EQ(m[1], sizeThread);
      sizeThread.clear();
      ++pairs;
    } else if (m[2] == "setImageSize") {
      sizeThread = m[1];
    }
  }
  // Every size call must have been followed by its own offset line, 200 pairs in all.
  EXPECT_EQ(pairs, kCalls);
}

TEST(LogExports, SwitchTheLogFileAndWriteTheCallersLines) {
  zovo::test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  // A null folder or name is PARAMETER_INVALID. An empty name or a missing folder is
  // INVALID_PATH_OR_FILENAME.
  EXPECT_EQ(use_log_file(nullptr, "Vimba.log"), VEDOZED_PARAMETER_INVALID);
  EXPECT_EQ(use_log_file(folder.c_str(), nullptr), VEDOZED_PARAMETER_INVALID);
  EXPECT_EQ(use_log_file(folder.c_str(), ""), VEDOZED_INVALID_PATH_OR_FILENAME);
  EXPECT_EQ(use_log_file((folder + "missing/").c_str(), "Vimba.log"), VEDOZED_INVALID_PATH_OR_FILENAME);
  // Before a log is open every export still answers; nothing is written.
  EXPECT_EQ(writeToLogFileCStr("dropped", 7), 0u);
  ASSERT_EQ(use_log_file(folder.c_str(), "Vimba.log"), 0u);
  const std::string text("a\0b", 3);
  // The written length decides, so the embedded zero byte and the byte after it both reach the
  // file.
  EXPECT_EQ(writeToLogFileCStr(text.data(), 3), 0u);
  EXPECT_EQ(writeToLogFileCStr("", 0), 0u);
  const std::string own = "own line";
  EXPECT_EQ(writeToLogFile(&own), 0u);
  // Detaches the log from the file before it is read back.
  LogFile::instance().setFile("", "");

  std::ifstream in(dir / "Vimba.log");
  std::vector<std::string> texts;
  for (std::string l; std::getline(in, l);) texts.push_back(test::LogCapture::stripPrefix(l));
  const std::vector<std::string> expected = {
      texts.at(0),  // the banner, checked below
      "", "[ writeToLogFileCStr ]", text,
      "", "[ writeToLogFileCStr ]", "",
      "", "[ writeToLogFile ]", "own line"};
  EXPECT_EQ(texts, expected);
  EXPECT_TRUE(std::regex_match(texts.at(0), std::regex(R"(##### \[\w+, \d\d\.\d\d\.\d{4} - \d\d:\d\d:\d\d\] NEW LOGGING SESSION STARTED #####)")));
}

TEST(Handle, ReleasingStopsTheAcquisitionAndForgetsTheCameraList) {
  LibraryOnBench lib;
  ASSERT_EQ(lib.open(), 0u);
  // Status byte extraction is turned on before starting, so the release has a running acquisition
  // to stop.
  ASSERT_EQ(setStatusByteExtraction(lib.hnd, true), 0u);
  ASSERT_EQ(startAcquisition(lib.hnd), 0u);
  EXPECT_TRUE(libraryState().cameraListAcquired);
  releaseHnd(lib.hnd);
  // The new handle is kept in lib.hnd so the bench releases a live handle at the end.
  lib.hnd = getHnd();  // a new handle starts the camera system again
  EXPECT_FALSE(libraryState().cameraListAcquired);
  EXPECT_FALSE(libraryState().run);
  // The status worker writes its own lines whenever it runs.
  const auto texts = lib.log.ownTexts();
  // Lines written by the status worker are left out, so fixed offsets from the release line can be
  // checked.
  const auto release = std::find(texts.begin(), texts.end(), "[ releaseHnd ]");
  ASSERT_NE(release, texts.end());
  EXPECT_EQ(*(release + 1), "next call is internal:");
  // The release's internal stop appears three lines after the release line, following the
  // internal-call note and an empty separator line.
  EXPECT_EQ(*(release + 3), "[ stopAcquisition ]");
  // The list was forgotten, yet a null open succeeds because discovery runs again.
  EXPECT_EQ(cameraOpen(lib.hnd, nullptr), 0u);
}

}  // namespace
}  // namespace vedozed
