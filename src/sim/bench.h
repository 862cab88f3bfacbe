// The simulated instrument bench: one clock and one frame trigger shared by
// the leaf, the cameras, the light-source controller and the light meter,
// reached through the camera-SDK layer, the FTDI layer and a loopback TCP
// endpoint. Tests drive it directly and read the leaf's true parameters.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "sim/config.h"
#include "sim/fault_plan.h"
#include "sim/frame_renderer.h"
#include "sim/leaf_model.h"
#include "sim/light_meter.h"
#include "sim/measuring_head.h"
#include "sim/sim_camera.h"
#include "sim/sim_controller.h"

namespace zovo::sim {

class TcpEndpoint;

/// Identity of one of the bench's USB serial devices.
struct UsbDeviceInfo {
  std::string description;
  std::string serial;
  uint32_t location = 0;
  int comPort = -1;
  uint32_t type = 5;           ///< chip type (an FT232R)
  uint32_t id = 0x04036001;    ///< vendor << 16 | product
};

/// Line settings of a USB serial device as the host set them.
struct UsbLineSettings {
  uint32_t baud = 9600;
  uint8_t dataBits = 8, stopBits = 0, parity = 0;
};

/// Identity and state of a camera as the SDK layer lists it.
struct CameraListing {
  std::string id, model, name, serial, interfaceId;
  CameraInterface interface = CameraInterface::Ethernet;
  bool present = true;
};

/// What the primary camera shows of the leaf now, in the pixel values of its
/// current image (size, binning, pixel format, gain, exposure) for a frame
/// with measuring light minus one without, at the present measuring-light width.
struct BenchTruth {
  uint32_t width = 0, height = 0;
  std::vector<float> fo, fm;          ///< dark-adapted Fo and Fm per pixel
  std::vector<float> absorptivity;    ///< 0 on the background
  std::vector<uint8_t> leaf;          ///< 1 where the pixel lies on the leaf
  double countsPerUnit = 0;           ///< pixel counts per count of the leaf (the Standard head at the reference settings)
  PsiiState healthy, stressed;
  PopulationYields healthyYields, stressedYields;
  SampleLight light;                  ///< continuous light now
  double pulsePar = 0;                ///< pulse lit in the current frame
};

class Bench {
 public:
  /// `clock` null: the system clock. With a FakeClock in Manual mode the bench
  /// only moves when the test advances the clock (advanceFrames, advanceTime).
  explicit Bench(BenchConfig config = {}, Clock* clock = nullptr);
  ~Bench();
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  const BenchConfig& config() const { return config_; }
  Clock& clock() { return clock_; }
  /// Bench time: nanoseconds since the bench started. Any thread.
  int64_t nowNs() const;

  // ---- Driving (tests). The clock must be a FakeClock in Manual mode.
  /// Advances the clock to the next `n` exposures, one by one, and waits
  /// until the bench has handled each (frames delivered to their sink).
  void advanceFrames(int n);
  /// Advances the clock by `d` and waits until the bench has caught up.
  void advanceTime(std::chrono::nanoseconds d);
  /// The host shares the bench's clock: the camera library's own pauses and
  /// time limits, and the bench's wait for room on the camera's port, go by
  /// it (a test whose whole process runs on one virtual time). Otherwise
  /// they keep real time. Set before the host starts the camera system.
  void shareClockWithHost(bool on) { hostOnClock_ = on; }
  bool clockSharedWithHost() const { return hostOnClock_; }
  /// Frames triggered so far.
  int64_t frameCount() const;
  /// The frame period now, in nanoseconds.
  int64_t framePeriodNs() const;

  // ---- Cameras (the camera-SDK layer). Any thread.
  int cameraCount() const;
  CameraListing cameraListing(int camera) const;
  /// Runs `f` on the camera under the bench lock; a serial transmission
  /// reaches the controller before it returns.
  template <typename F>
  auto withCamera(int camera, F&& f) {
    struct Notify {
      std::condition_variable& cv;
      ~Notify() { cv.notify_all(); }  // after the lock is released
    } notify{hostRead_};
    std::lock_guard lock(mu_);
    syncUpTo(nowLocked());
    receiveTcpLocked();  // the controller has what the host sent before
    return f(*cameras_.at(static_cast<size_t>(camera)));
  }
  /// Unplugs or plugs in a camera now (listeners are told).
  void setCameraPresent(int camera, bool present);
  /// Told (on the caller's or the bench's thread, never under the bench lock)
  /// when a camera is unplugged or plugged in. Returns an id for removal.
  int addCameraListener(std::function<void(int camera, bool present)> listener);
  void removeCameraListener(int id);

  // ---- USB serial devices (the FTDI layer). Any thread.
  enum class UsbDevice { ControllerLine, LightMeter };
  std::vector<std::pair<UsbDevice, UsbDeviceInfo>> usbDevices() const;
  void usbSetLine(UsbDevice d, const UsbLineSettings& line);
  UsbLineSettings usbLine(UsbDevice d) const;
  /// Bytes from the host to the device.
  void usbWrite(UsbDevice d, const uint8_t* data, size_t n);
  /// Takes up to `max` received bytes.
  size_t usbRead(UsbDevice d, uint8_t* out, size_t max);
  size_t usbPending(UsbDevice d) const;
  void usbPurge(UsbDevice d);

  // ---- TCP endpoint.
  /// Starts listening (address from the configuration; `port` < 0: the
  /// configured port, 0: an ephemeral one). Returns the port. Throws
  /// std::runtime_error when it cannot listen.
  uint16_t startTcpEndpoint(int port = -1);
  void stopTcpEndpoint();
  /// Whether a client holds the TCP line now.
  bool tcpClientConnected() const;

  // ---- Truth and control (tests).
  BenchTruth truth() const;
  ControllerState controllerState() const;
  PsiiState psiiState(LeafModel::Population p) const;
  /// What the leaf gave at a frame's exposure: its time, the populations'
  /// yields and the pulse lit in the frame.
  struct FrameTruth {
    int64_t ns = 0;
    PopulationYields healthy, stressed;
    double pulsePar = 0;
  };
  /// From now on each exposure's truth is kept (on) or none (off, which
  /// forgets those kept).
  void keepFrameTruths(bool on);
  std::vector<FrameTruth> frameTruths() const;
  /// PAR at the sample now (actinic plus a lit pulse).
  double parNow() const;
  /// Puts the fluorescence standard under the head in place of the leaf
  /// (on), or takes it away and puts the leaf back (off). The leaf, away
  /// from the head meanwhile, stays in the dark. Any thread.
  void placeStandard(bool on);
  bool standardPlaced() const;
  void pressPushButton(int frames = 1);
  /// The status byte the controller sent with the camera's frame of this
  /// id in this acquisition (the last 16384 frames), as sent: what a frame
  /// paired with its own record carries.
  std::optional<uint8_t> statusOfFrame(uint64_t frameId) const;
  /// Runs `f` on the fault plan under the bench lock.
  template <typename F>
  void withFaults(F&& f) {
    std::lock_guard lock(mu_);
    f(faults_);
  }
  /// Bytes into the controller as if sent on `line` (tests).
  void controllerReceive(Line line, const uint8_t* data, size_t n);

 private:
  struct Capture {
    int camera;
    std::shared_ptr<FrameSink> sink;
    RenderJob job;
    FrameInfo info;
  };
  struct UsbPort {
    UsbDeviceInfo info;
    UsbLineSettings line;
    std::deque<uint8_t> rx;
  };

  int64_t nowLocked() const;
  void run(std::stop_token stop);
  /// Whether the camera's receive buffer holds the next status output
  /// (true when it does not go there, or nobody reads the port).
  bool statusRoom() const;
  /// Waits (real time, without the lock) for the host to read the camera's
  /// port until a status output fits; a host that reads nothing for
  /// kHostIdleLimit is taken as not reading.
  void waitForStatusRoom(std::stop_token stop);
  /// The same on the clock, for a host that shares it.
  void waitForStatusRoomOnClock(std::unique_lock<std::mutex>& lock, std::stop_token stop);
  /// Sleeps until `when` unless kicked since there were `seen` kicks.
  void sleepUntil(int64_t when, uint64_t seen, std::stop_token stop);
  /// Wakes the frame thread to look at the clock again.
  void kick();
  int64_t processDue(int64_t now, std::vector<Capture>& captures, std::vector<std::pair<int, bool>>& changes);
  void frameStart(int64_t t);
  void exposure(int64_t t, std::vector<Capture>& captures);
  /// Brings the leaf to time `t`.
  void syncTo(int64_t t);
  /// Brings the leaf to time `t` (the host's, the clock's time) only as far
  /// as the frame loop has come: a loop that fell behind the clock (a loaded
  /// machine that did not run it) still has frames due before `t`, each of
  /// which must show the leaf at its own time under its own light (a
  /// pulse's); the leaf brought ahead to `t` would meet them past and keep
  /// their light from it.
  void syncUpTo(int64_t t);
  SampleLight lightNow() const;
  void recordPar(int64_t t);
  double parAt(int64_t t) const;
  void controllerOutput(Line line, const uint8_t* data, size_t n, int64_t t);
  void controllerReceiveLocked(Line line, const uint8_t* data, size_t n);
  /// Hands what the TCP client has sent so far to the controller.
  void receiveTcpLocked();
  RenderJob renderJob(int camera, const CaptureSettings& cs, const FrameLight& fl) const;
  void notifyCameraChanges(const std::vector<std::pair<int, bool>>& changes);
  int64_t computePeriod() const;
  bool usbLineMatches(UsbDevice d) const;
  void addUsbPort(UsbDevice d, const UsbIdentityConfig& id);
  UsbPort& port(UsbDevice d);
  const UsbPort& port(UsbDevice d) const;

  BenchConfig config_;
  Clock& clock_;
  FakeClock* fake_;
  std::atomic<bool> hostOnClock_{false};
  const Clock::Duration start_;
  const MeasuringHead head_;  // the head on the controller

  mutable std::mutex mu_;  // guards everything below but the listeners
  std::condition_variable progress_;
  FaultPlan faults_;
  std::vector<std::unique_ptr<SimCamera>> cameras_;
  std::vector<std::unique_ptr<LeafModel>> scenes_;  // per camera (the first holds the kinetics)
  std::unique_ptr<SimController> controller_;
  std::unique_ptr<LightMeter> meter_;
  std::map<UsbDevice, UsbPort> usb_;
  std::unique_ptr<TcpEndpoint> tcp_;
  // The frame trigger. Invariant: nextExposure_ lies between the last frame
  // start and nextStart_; leafTime_ <= unhandledFrom_, the time of the
  // earliest event the frame loop has not handled.
  int64_t tick_ = 0;
  int64_t nextStart_ = 0;
  int64_t nextExposure_ = -1;
  int64_t period_ = 0;
  FrameLight frameLight_;
  int64_t leafTime_ = 0;
  int64_t unhandledFrom_ = 0;
  int64_t processedUntil_ = -1;
  int64_t lastJunkMs_ = -1;
  int64_t lastChangeMs_ = -1;
  std::deque<std::pair<int64_t, double>> parHistory_;
  bool standard_ = false;  // the fluorescence standard lies under the head
  bool keepFrameTruths_ = false;
  std::vector<FrameTruth> frameTruths_;
  // Status output waiting for room in the camera's receive buffer.
  static constexpr std::chrono::milliseconds kHostIdleLimit{200};
  static constexpr std::chrono::milliseconds kRoomWaitLimit{2000};
  bool waitingForRoom_ = false;
  bool ignoreRoomUntilTaken_ = false;
  uint64_t roomIgnoredAt_ = 0;
  std::condition_variable hostRead_;  // the host accessed a camera (withCamera)

  std::mutex kickMu_;  // guards kicks_ and wake_
  uint64_t kicks_ = 0;
  std::stop_source* wake_ = nullptr;  // the frame thread's current sleep

  std::mutex listenerMu_;  // guards listeners_
  std::map<int, std::function<void(int, bool)>> listeners_;
  int nextListener_ = 1;

  std::vector<std::unique_ptr<FrameRenderer>> renderers_;  // used by the frame thread only
  std::jthread thread_;
};

/// The process's bench: created on first use from ZOVOZARAD_SIM (or the
/// defaults) with the system clock, its TCP endpoint listening when the
/// configuration enables it; it delivers its heads' files into the program
/// folder where they are missing (head_files.h). Any thread.
std::shared_ptr<Bench> processBench();
/// Replaces the process's bench (tests); nullptr lets the next use create
/// one from the configuration again.
void setProcessBench(std::shared_ptr<Bench> bench);

}  // namespace zovo::sim
