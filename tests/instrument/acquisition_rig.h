// Test helper: a camera object whose frames the test feeds, a controller line
// that answers the status byte of the current frame, fake devices that record
// the pulse commands, and a rig that wires them to the acquisition module.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "instrument/acquisition.h"
#include "instrument/acquisition_threads.h"
#include "instrument/camera.h"
#include "instrument/device_gige3.h"
#include "io/ctrl_line.h"

namespace zovo::test {

/// One frame the camera delivers.
struct FeedFrame {
  uint16_t value = 0;                     ///< every pixel, unless `pixel` is set
  std::function<uint16_t(size_t)> pixel;  ///< pixel i
  uint32_t flags = 255;                   ///< status byte in the frame, 255 = none
  bool ml = false;                        ///< the measuring-light bit of the frame
  uint32_t id = 0;                        ///< 0: the next number
  uint32_t time = 0;                      ///< time stamp; 0: id x 50,000,000 (20 frames/s)
  uint8_t lineStatus = 0;                 ///< what the controller line answers while it is current
  bool fail = false;                      ///< the fetch fails
};

/// A camera-access object fed by the test: from a queue (the fetch waits
/// briefly for a frame and fails when none comes) or from a generator that
/// makes frame n on request. Frames go through a ring of 20 frames as in the
/// real layer.
class FeedAccess : public TCameraAPI {
 public:
  explicit FeedAccess(Clock& clock) : TCameraAPI(clock) {
    APIpsinfo.XSize = kImageWidth;
    APIpsinfo.YSize = kImageHeight;
    for (auto& f : ring_) f = newFrame();
  }

  bool init(std::string& model, std::string&) override {
    model = "Feed";
    return true;
  }
  bool Camera_isopen() override { return true; }
  uint32_t getRegister(uint32_t, uint32_t& value) override {
    value = 0;
    return 0;
  }
  uint32_t setRegister(uint32_t, uint32_t) override { return 0; }
  int startAcquisition() override {
    std::lock_guard l(mu_);
    log_.push_back("start");
    if (startResult != 0) return startResult;
    Frunning = true;
    return 0;
  }
  int endAcquisition() override {
    std::lock_guard l(mu_);
    log_.push_back("end");
    Frunning = false;
    return 0;
  }
  void SetGain(int v) override {
    std::lock_guard l(mu_);
    log_.push_back("gain " + std::to_string(v));
  }
  void SetShutter(int v) override {
    std::lock_guard l(mu_);
    log_.push_back("shutter " + std::to_string(v));
  }

  uint32_t getFrame(CameraFrame& frame, int) override {
    std::unique_lock l(mu_);
    FeedFrame f;
    if (generator) {
      f = generator(delivered_);
    } else {
      if (queue_.empty() || held_) {
        waiting_ = true;
        cv_.notify_all();
        cv_.wait_for(l, std::chrono::milliseconds(5), [&] { return !queue_.empty() && !held_; });
        waiting_ = false;
        if (queue_.empty() || held_) return 0x10;  // no frame ready
      }
      f = std::move(queue_.front());
      queue_.pop_front();
    }
    ++delivered_;
    cv_.notify_all();
    if (f.fail) return 0x10;
    Bildfeld& dst = *ring_[next_];
    next_ = (next_ + 1) % ring_.size();
    if (f.pixel)
      for (size_t i = 0; i < kImagePixels; ++i) dst[i] = f.pixel(i);
    else
      std::fill(dst.begin(), dst.begin() + kImagePixels, f.value);
    lastId_ = f.id ? f.id : lastId_ + 1;
    frame.pData = &dst;
    frame.Flags = f.flags;
    frame.ML_Pulse = f.ml ? 1 : 0;
    frame.FrameId = lastId_;
    frame.wordID = uint16_t(lastId_);
    frame.TimeStamp = f.time ? f.time : lastId_ * 50000000u;
    frame.RxTimeLow = frame.TimeStamp;
    lineStatus_ = f.lineStatus;
    return 0;
  }

  /// The queued frames, as the library counts the frames ready.
  uint32_t framesWaiting() override {
    std::lock_guard l(mu_);
    return uint32_t(queue_.size());
  }
  /// While held, the fetch finds no frame ready (a thread that lags behind
  /// the camera while its frames queue up).
  void setHeld(bool held) {
    std::lock_guard l(mu_);
    held_ = held;
    cv_.notify_all();
  }

  void push(FeedFrame f) {
    std::lock_guard l(mu_);
    queue_.push_back(std::move(f));
    cv_.notify_all();
  }
  /// Waits until every queued frame was handled: the queue is empty and the
  /// thread waits in the next fetch.
  bool waitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, timeout, [&] { return queue_.empty() && waiting_; });
  }
  /// Waits until at least n frames were handed out.
  bool waitDelivered(uint64_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, timeout, [&] { return delivered_ >= n; });
  }
  uint64_t delivered() const {
    std::lock_guard l(mu_);
    return delivered_;
  }
  uint8_t lineStatus() const {
    std::lock_guard l(mu_);
    return lineStatus_;
  }
  std::vector<std::string> log() const {
    std::lock_guard l(mu_);
    return log_;
  }

  /// Makes frame n (from 0) on request; set before the thread starts.
  std::function<FeedFrame(uint64_t n)> generator;
  int startResult = 0;

 private:
  mutable std::mutex mu_;  // guards everything below
  std::condition_variable cv_;
  std::deque<FeedFrame> queue_;
  bool waiting_ = false;
  bool held_ = false;
  uint64_t delivered_ = 0;
  uint32_t lastId_ = 0;
  uint8_t lineStatus_ = 0;
  std::vector<std::string> log_;
  std::array<FrameBuffer, 20> ring_;
  size_t next_ = 0;
};

/// The controller line through the camera: every read answers the line
/// status of the current frame.
class FeedSerial : public CameraSerialPort {
 public:
  explicit FeedSerial(FeedAccess& access) : access_(access) {}
  bool hasSio() override { return true; }
  void sendCh(uint8_t) override {}
  void send2Ch(uint8_t, uint8_t) override {}
  std::optional<uint8_t> getRxChar() override { return access_.lineStatus(); }
  uint32_t getRxBytes() override { return 1; }
  void clearSerin() override {}

 private:
  FeedAccess& access_;
};

/// A camera object over a FeedAccess.
class FeedCamera : public TDCAMCamera {
 public:
  FeedCamera(CameraEnv& env, std::unique_ptr<FeedAccess> a)
      : TDCAMCamera(env, TFrameRes::Res_640_480), pending_(std::move(a)) {}
  ~FeedCamera() override { *alive = false; }

  /// False once the camera is being destroyed (its thread has ended by then);
  /// probes that outlive the camera read this instead of the camera.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

 protected:
  std::unique_ptr<TCameraAPI> makeAccess() override { return std::move(pending_); }

 private:
  std::unique_ptr<FeedAccess> pending_;
};

/// A controller without EEPROM that records its pulse and light commands.
class FakeDevice : public TVovozuzi {
 public:
  using TVovozuzi::TVovozuzi;
  void startSP() override {
    ++starts;
    if (onStart) onStart();
  }
  void stopSP() override {
    ++stops;
    if (onStop) onStop();
  }
  void switchLEDs() override { ++ledSwitches; }
  void setMLfreq(TMLfreq f) override { freqs.push_back(f); }
  int32_t ALstep() const override { return alStep; }

  std::atomic<int> starts{0}, stops{0}, ledSwitches{0};
  int32_t alStep = 0;
  std::function<void()> onStart, onStop;
  std::vector<TMLfreq> freqs;  ///< read after the thread ended
};

/// A GigE3 controller that records its pulse commands.
class FakeGigE3 : public TVovozuzi_Orbix_GigE3 {
 public:
  using TVovozuzi_Orbix_GigE3::TVovozuzi_Orbix_GigE3;
  void startSP() override {
    ++starts;
    if (onStart) onStart();
  }
  void stopSP() override { ++stops; }
  double getVoltageSP() override {
    ++voltageReads;
    return 15.2;
  }
  bool sendSPCurve(bool) override {
    ++curves;
    return true;
  }
  void switchLEDs() override {}
  void writeRegister(uint8_t reg, uint8_t value) override {
    if (reg == 3) trigger = value;
  }

  std::atomic<int> starts{0}, stops{0}, voltageReads{0}, curves{0};
  std::atomic<int> trigger{-1};
  std::function<void()> onStart;
};

/// The camera object over a fed camera, a device, the acquisition module and
/// a screen, wired as the program wires them. Pacing is off: the threads take
/// frames as fast as the feed gives them.
struct AcquisitionRig {
  explicit AcquisitionRig(Clock& clock, bool gige3 = false) : line(clock) {
    AcquisitionEnv ae;
    ae.clock = &clock;
    ae.pace = false;
    ae.exceptionHandler = [this](std::exception_ptr e) {
      std::lock_guard l(mu);
      errors.push_back(e);
      errorsChanged.notify_all();
    };
    acquisition = std::make_unique<Acquisition>(std::move(ae));
    env.clock = &clock;
    env.threadFactory = acquisition->threadFactory();
    auto a = std::make_unique<FeedAccess>(clock);
    access = a.get();
    serial = std::make_unique<FeedSerial>(*access);
    line.setCameraSerial(serial.get());
    camera = makeCamera<FeedCamera>(env, std::move(a));
    camera->M10Bit = true;
    if (gige3) {
      auto d = std::make_unique<FakeGigE3>(line, camera.get());
      gige3Device = d.get();
      device = std::move(d);
    } else {
      auto d = std::make_unique<FakeDevice>(line, camera.get());
      plainDevice = d.get();
      device = std::move(d);
    }
    device->ML_aktiv = true;
    camera->setOwner(device.get());
    camera->setScreen(&box);
  }
  ~AcquisitionRig() {
    if (camera) camera->run(TCameraMode::None);
  }

  template <class T = AcquisitionThread>
  T* thread() const {
    return dynamic_cast<T*>(camera->thread());
  }
  /// Waits until the program's handler got n exceptions.
  bool waitErrors(size_t n) {
    std::unique_lock l(mu);
    return errorsChanged.wait_for(l, std::chrono::seconds(20), [&] { return errors.size() >= n; });
  }

  ControllerLine line;
  std::unique_ptr<Acquisition> acquisition;
  CameraEnv env;
  FrameBox box;
  FeedAccess* access = nullptr;
  std::unique_ptr<FeedSerial> serial;
  std::unique_ptr<TVovozuzi> device;
  FakeDevice* plainDevice = nullptr;
  FakeGigE3* gige3Device = nullptr;
  std::unique_ptr<FeedCamera> camera;
  std::mutex mu;  // guards errors
  std::condition_variable errorsChanged;
  std::vector<std::exception_ptr> errors;
};

}  // namespace zovo::test
