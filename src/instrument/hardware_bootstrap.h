// The hardware bootstrap: the camera search, the controller line (the
// camera's serial interface or the FTDI adapter), the wake-up and the
// identification of the controller, and the one camera object and device
// object of the run with the head and the shared frame buffers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "instrument/camera.h"
#include "instrument/device_gige3.h"
#include "instrument/image_display.h"
#include "io/ctrl_line.h"
#include "io/usb_port.h"
#include "model/frames.h"
#include "model/profile_line.h"

namespace zovo {

/// The saturation-pulse frame sets of the records: two sets of 60 frames,
/// and two frames whose first four words are 0 and 128.
struct SpFrameSets {
  std::array<FrameBuffer, kSpFrameCount> set1, set2;
  FrameBuffer zeroFrame, frame128;
  /// The frames of set 1 or 2 by pointer.
  TFrameFeld16 feld(int set) const;
};
SpFrameSets allocSpFrameSets();

/// What the bootstrap builds; it lives until the program ends. The device
/// and the camera point at each other, and the camera's acquisition thread
/// uses both: freeing ends the thread first, then frees the device, then the
/// camera. Main thread.
struct Hardware {
  Hardware() = default;
  Hardware(Hardware&& other) noexcept { *this = std::move(other); }
  Hardware& operator=(Hardware&& other) noexcept;
  ~Hardware() { release(); }
  /// Ends the acquisition thread and frees the camera, the device and the
  /// correction factors (in the safe order); the frame buffers stay.
  void release();

  std::unique_ptr<TDCAMCamera> camera;
  std::unique_ptr<TVovozuzi> device;
  std::unique_ptr<TFs_ALoff> FsALoff;
  SpFrameSets spFrames;
  TVideoFilter videoFilter;
  std::array<FrameBuffer, 5> workFrames;
  FrameBuffer extraFrame;
  std::unique_ptr<TStrich> strich;
};

/// The parties the bootstrap asks. Empty callbacks: nothing is shown, the
/// default answer is taken. Main thread.
struct BootstrapUi {
  ProcessMessages processMessages;
  /// The camera search shows "Looking for Camera... " + n (n from 30 down).
  std::function<void(int n)> searchProgress;
  /// False once the user ended the camera search ("View").
  std::function<bool()> searchGoesOn;
  /// A warning that closes itself after 10 s.
  std::function<void(const std::string&)> warning;
  /// An information that closes itself after the given milliseconds.
  std::function<void(const std::string&, int ms)> information;
  /// A modal warning.
  std::function<void(const std::string&)> modalWarning;
  /// The controller identified as `identity` is not driven; empty: the
  /// modal warning "Firmware not supported!".
  std::function<void(const std::string& identity)> firmwareRefused;
  /// "Do you want to start program in offline mode?": true for Yes (also
  /// when it timed out).
  std::function<bool()> askOffline;
  /// The camera search and the identification are over (the search's box
  /// closes); called before any later question.
  std::function<void()> searchEnded;
  /// The head choice dialog (modal); it sets the device's head.
  std::function<void(TVovozuzi&)> chooseHead;
  /// An automation client holds the program (it sets the head itself).
  std::function<bool()> automationClient;
  /// The device whose head is now asked (its head is noHead until it is
  /// answered), and null when the question is over. The program may set the
  /// head meanwhile, also within this call: then no dialog is shown, and the
  /// wait for an automation client ends.
  std::function<void(TVovozuzi*)> headQuestion;
  /// The program is closing.
  std::function<bool()> closing;
};

/// How the start-up went. Freed or replaced, it frees the hardware (which
/// ends the acquisition thread) before the USB port the thread may read.
struct StartupResult {
  StartupResult() = default;
  StartupResult(StartupResult&&) noexcept = default;
  StartupResult& operator=(StartupResult&& other) noexcept;

  /// The USB port of the controller line (none when the camera carries it).
  /// Declared before the hardware, so that it outlives the acquisition
  /// thread, which may read the controller through it.
  std::unique_ptr<TUSBPort> usbPort;
  Hardware hardware;
  int cameraCount = 0;
  bool lineFound = false;       ///< a controller line was found and is driven
  bool cameraSerial = false;    ///< the line runs through the camera
  std::string identity = "unknown";
  TDarovTyp controllerType = noDarov;
  bool offline = false;         ///< offline, demo or view start
  bool terminate = false;       ///< the user declined the offline start
};

/// Builds the camera object and the device object, selects the head and
/// allocates the shared frame buffers. `lineFound`: a controller line exists
/// and the controller is driven; `controllerType`: the kind number of its
/// identity. The controller line follows the camera object it builds. Main thread.
void initHardware(Hardware& hw, CameraEnv& env, ControllerLine& line, const BootstrapUi& ui, bool lineFound,
                  uint8_t controllerType, const std::string& viewFile = {});

/// The start-up of the hardware: camera search (none in view mode, that is
/// with a record file to view), the controller line on the camera or the
/// USB adapter, wake-up, identification (100 ms, and once more after 1 s
/// when the answer is "unknown"), the acceptance of the controller (only
/// " ORBIX GigE3b" is driven), initHardware, and the camera's hardware
/// trigger. Main thread.
StartupResult startHardware(CameraEnv& env, ControllerLine& line, const BootstrapUi& ui,
                            const std::string& viewFile = {});

}  // namespace zovo
