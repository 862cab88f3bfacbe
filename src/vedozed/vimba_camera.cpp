// The camera object: the camera system's life, discovery, opening and
// reconnection, typed feature access, registers, streaming into the frame
// queue, the camera's serial port and the feature history.
#include "vedozed/vimba_camera.h"

#include <algorithm>
#include <array>
#include <climits>
#include <stop_token>

#include "platform/clock.h"
#include "platform/text_format.h"
#include "vedozed/camera_observer.h"
#include "vedozed/error_flags.h"
#include "vedozed/frame_observer.h"
#include "vedozed/log_file.h"
#include "vedozed/sdk/system.h"

namespace vedozed {

namespace sdk = zovo::sdk;
using namespace internal;

namespace {
// Read only when a VimbaCamera's Sdk is built, so setCameraSystem must run before the camera
// object is constructed to take effect. A null pointer selects sdk::System::instance() instead.
std::atomic<sdk::System*> chosenSystem{nullptr};
}  // namespace

// Only camera objects constructed afterwards see the change; an existing Sdk keeps the system
// reference it was built with.
void setCameraSystem(sdk::System* system) { chosenSystem = system; }

// Holds the camera system objects behind the VimbaCamera. The constructor creates it before
// anything else, so every method can rely on sdk_ being present.
struct VimbaCamera::Sdk {
  // The reference is bound once, at construction, from chosenSystem or the default instance.
  sdk::System& system = chosenSystem.load() ? *chosenSystem.load() : sdk::System::instance();
  // Created and registered by the constructor; the destructor detaches it before unregistering it
  // from the system.
  std::shared_ptr<CameraObserver> observer;
  // Its token interrupts the pauses between reconnection attempts; the destructor requests the
  // stop.
  std::stop_source reconnectStop;

  // Guards the members below against the notification thread; written by
  // client threads that hold the handle mutex as well, so those read them
  // without it.
  std::mutex cameraLock;
  sdk::CameraPtrVector cameras;  // the cameras of the last discovery, in the system's order
  sdk::CameraPtr camera;  // the camera opened last
  // Replaced by initStreaming only when the existing one does not serve the current camera; other
  // code reads it through queue().
  std::shared_ptr<FrameObserver> frameObserver;
  sdk::FramePtr heldFrame;  // the frame last taken; the reference stays after release
  bool held = false;

  // Copies the pointer under the lock, so the caller keeps the queue alive even if initStreaming
  // replaces it meanwhile.
  std::shared_ptr<FrameObserver> queue() {
    std::lock_guard lock(cameraLock);
    return frameObserver;
  }
};

namespace {

// getFrame requeues any frame whose chunk data has a different size, so the fixed offsets read
// there (bytes 0 to 3 and kAncillaryMeasuringLight) lie inside the buffer.
constexpr size_t kAncillarySize = 48;
// Offset into the chunk data of the byte copied to FrameData::measuringLightByte.
constexpr size_t kAncillaryMeasuringLight = 17;

// Pairs a statistic feature with how it is read: true means a double feature, false an int64
// counter converted to double.
struct StatisticFeature {
  const char* name;
  bool isDouble;
};
// getStatistic indexes this table by its selector, so the order fixes the selector values: 0 is
// StatFrameRate, 12 is StatTimeElapsed, and 13 or more is refused.
constexpr std::array<StatisticFeature, 13> kStatistics = {{
    {"StatFrameRate", true},       {"StatFrameDelivered", false}, {"StatFrameDropped", false},
    {"StatFrameRescued", false},   {"StatFrameShoved", false},    {"StatFrameUnderrun", false},
    {"StatLocalRate", true},       {"StatPacketErrors", false},   {"StatPacketMissed", false},
    {"StatPacketReceived", false}, {"StatPacketRequested", false}, {"StatPacketResent", false},
    {"StatTimeElapsed", true},
}};

// The caller fills the typed value field afterwards; the other value fields keep their defaults.
FeatureHistoryEntry entryOf(const std::string& name, FeatureHistoryType type) {
  FeatureHistoryEntry e;
  e.name = name;
  e.type = type;
  return e;
}

// Maps the system's interface type onto the codes getInterfaceType returns; a value outside the
// four listed cases yields kOtherInterface.
int32_t interfaceCode(sdk::InterfaceType type) {
  switch (type) {
    case sdk::InterfaceType::Unknown: return kUnknownInterface;
    case sdk::InterfaceType::FireWire: return kFireWire;
    case sdk::InterfaceType::Ethernet: return kEthernet;
    case sdk::InterfaceType::Usb: return kUsb;
  }
  return kOtherInterface;
}

std::string boolText(bool b) { return b ? "true" : "false"; }

}  // namespace

// ---------------------------------------------------------------------------
// Life

VimbaCamera::VimbaCamera(std::mutex& handleMutex) : handleMutex_(handleMutex), sdk_(std::make_unique<Sdk>()) {
  // A failed startup leaves started_ false. That makes connectCamera refuse and keeps the
  // destructor from calling shutdown, but the camera observer is still created and registered
  // either way.
  sdk::VersionInfo version;
  sdk_->system.queryVersion(version);
  logMsg("Vimba API Version: " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.patch) + ".");
  lastResult_ = sdk_->system.startup();
  if (lastResult_ != sdk::kSuccess)
    logMsg("Error! Unable to initialize Vimba API." + vmbErrorText(lastResult_));
  else
    started_ = true;
  logMsg("Registering camera observer...");
  sdk_->observer = std::make_shared<CameraObserver>(*this);
  lastResult_ = sdk_->system.registerCameraListObserver(sdk_->observer);
  if (lastResult_ != sdk::kSuccess) logMsg("Error! Unable to register camera observer." + vmbErrorText(lastResult_));
}

// Tears down in dependency order: acquisition stops before the camera closes, and the observer is
// unregistered before the system is shut down.
VimbaCamera::~VimbaCamera() {
  // No handler may run in this object from here on: a reconnection in
  // progress is told to stop, and detach waits until it has returned.
  sdk_->reconnectStop.request_stop();
  sdk_->observer->detach();
  if (streaming_) stopStreaming();
  closeCamera();
  sdk_->system.unregisterCameraListObserver(sdk_->observer);
  if (started_) sdk_->system.shutdown();
}

// Adds the bit to errorWord_ without clearing earlier bits and always returns false, so callers
// can write return fail(...).
bool VimbaCamera::fail(uint32_t bit, const std::string& text) {
  logMsg(text);
  errorWord_ |= bit;
  return false;
}

// Appends the text of lastResult_, so it must follow the call whose result is to be reported.
bool VimbaCamera::failWithResult(uint32_t bit, const std::string& text) { return fail(bit, text + vmbErrorText(lastResult_)); }

// Unlike fail, this overwrites errorWord_. It starts each operation's word afresh, holding
// kNotOpen only when no camera is open.
bool VimbaCamera::cameraNotOpen() {
  errorWord_ = open_ ? kSuccess : kSuccess | kNotOpen;
  return !open_;
}

// ---------------------------------------------------------------------------
// Discovery, opening, reconnection

bool VimbaCamera::discoverCameras() {
  // Rebuilds both lists from scratch. sdk_->cameras holds every camera the system returned, while
  // cameraList_ holds only those whose id, model, name and serial number could all be read. A
  // camera whose information fails is skipped and leaves kFeatureRefused in errorWord_, yet the
  // call still returns true. When getCameras fails, the list swapped in is empty.
  errorWord_ = kSuccess;
  cameraList_.clear();
  logMsg("Acquire list of available cameras.");
  sdk::CameraPtrVector found;
  lastResult_ = sdk_->system.getCameras(found);
  if (lastResult_ != sdk::kSuccess) found.clear();
  {
    std::lock_guard lock(sdk_->cameraLock);  // isOpenedCamera reads the list
    sdk_->cameras.swap(found);
  }
  if (lastResult_ != sdk::kSuccess) return failWithResult(kFeatureNotFound, "Error! Unable to discover cameras.");
  if (sdk_->cameras.empty()) return fail(kNoCamera, "No cameras found!");
  for (const sdk::CameraPtr& cam : sdk_->cameras) {
    logMsg("Cameras found:");
    CameraListEntry e;
    if (!cam || (lastResult_ = cam->getId(e.id)) != sdk::kSuccess || (lastResult_ = cam->getModel(e.model)) != sdk::kSuccess ||
        (lastResult_ = cam->getName(e.name)) != sdk::kSuccess ||
        (lastResult_ = cam->getSerialNumber(e.serialNumber)) != sdk::kSuccess) {
      fail(kFeatureRefused, "Error! Unable to acquire camera information.");
      continue;
    }
    logMsg(e.id);
    logMsg(e.name);
    logMsg(e.model);
    logMsg(e.serialNumber);
    cameraList_.push_back(std::move(e));
  }
  errorWord_ |= kSuccess;
  return true;
}

bool VimbaCamera::connectCamera(const std::string& id) {
  // Requires a prior successful discoverCameras on a started system. An empty id picks index 0,
  // the system's first camera. Otherwise the first camera whose id matches is opened, and a camera
  // whose id cannot be read is passed over.
  errorWord_ = kSuccess;
  if (sdk_->cameras.empty() || !started_)
    return fail(kNoCamera, "Please initialise Vimba API and discover cameras before connecting.");
  if (id.empty()) {
    logMsg("No ID provided. Connecting to first camera in list.");
    return openCamera(0);
  }
  for (size_t i = 0; i < sdk_->cameras.size(); ++i) {
    std::string cameraId;
    if (!sdk_->cameras[i] || (lastResult_ = sdk_->cameras[i]->getId(cameraId)) != sdk::kSuccess) {
      failWithResult(kFeatureRefused, "Error! Unable to acquire camera information.");
      continue;
    }
    if (cameraId == id) {
      logMsg("Connecting to camera: " + id);
      return openCamera(i);
    }
  }
  errorWord_ |= kCameraNotListed;  // the caller named a camera that is not there
  return false;
}

bool VimbaCamera::openCamera(size_t index) {
  // Order matters here. sdk_->camera is set first, so it keeps pointing at this camera even if
  // reading its information or opening it fails. current_ is replaced only when all four strings
  // were read, and the handlers are bound before the open call.
  errorWord_ = kSuccess;
  // at() throws std::out_of_range for an index past the end of the last discovery.
  const sdk::CameraPtr cam = sdk_->cameras.at(index);
  if (!cam) return fail(kCameraCallFailed, "Error! CRITICAL INTERNAL ERROR");
  {
    std::lock_guard lock(sdk_->cameraLock);
    sdk_->camera = cam;
  }
  logMsg("Obtaining camera information...");
  CameraListEntry e;
  if ((lastResult_ = cam->getId(e.id)) != sdk::kSuccess || (lastResult_ = cam->getModel(e.model)) != sdk::kSuccess ||
      (lastResult_ = cam->getName(e.name)) != sdk::kSuccess ||
      (lastResult_ = cam->getSerialNumber(e.serialNumber)) != sdk::kSuccess)
    return failWithResult(kCameraCallFailed, "Error! Unable to obtain camera information. ");
  {
    std::lock_guard lock(sdk_->cameraLock);  // isOpenedCamera reads it on the notification thread
    current_ = std::move(e);
  }
  sdk_->observer->bindHandlers();

  logMsg("Accessing camera...");
  lastResult_ = cam->open(sdk::AccessMode::Full);
  if (lastResult_ != sdk::kSuccess) return failWithResult(kCameraCallFailed, "Error! Unable to open camera. ");
  open_ = true;

  // The measuring-light bit of every frame travels in the chunk data.
  bool chunkMode = false;
  // Written and then read back, since only the value the camera reports shows the mode took. Like
  // any setFeature outside replay, a successful write also adds an entry to the feature history.
  // Opening still counts as success without chunk mode, with kChunkModeUnavailable left in
  // errorWord_.
  const bool written = setFeature("ChunkModeActive", true);
  const bool read = getFeature("ChunkModeActive", chunkMode);
  if (written && read && chunkMode) {
    logMsg("Done!");
    errorWord_ |= kSuccess;
  } else {
    logMsg("Warning: Unable to set feature 'ChunkModeActive'. Measurement light synchronization-bit is not available.");
    errorWord_ |= kChunkModeUnavailable;
  }
  return true;
}

// Searches cameraList_, so only cameras whose information was complete at the last discovery are
// found. The member pointer picks which string is copied, e.g. &CameraListEntry::model for
// findModel. out is untouched on failure.
bool VimbaCamera::findEntryText(const std::string& id, std::string CameraListEntry::*text, std::string& out) {
  errorWord_ = kSuccess;
  if (cameraList_.empty()) {
    errorWord_ |= kNoCamera;
    return false;
  }
  for (const CameraListEntry& e : cameraList_) {
    if (e.id == id) {
      out = e.*text;
      return true;
    }
  }
  errorWord_ |= kCameraNotListed;  // the caller named a camera that is not there
  return false;
}

bool VimbaCamera::findModel(const std::string& id, std::string& model) {
  return findEntryText(id, &CameraListEntry::model, model);
}

bool VimbaCamera::findSerialNumber(const std::string& id, std::string& serialNumber) {
  return findEntryText(id, &CameraListEntry::serialNumber, serialNumber);
}

bool VimbaCamera::closeCamera() {
  // Acquisition is stopped first so it never runs on a closed camera. The sdk_->camera reference
  // is kept after closing.
  if (streaming_) stopStreaming();
  errorWord_ = kSuccess;
  if (!open_) {
    errorWord_ |= kNotOpen;
    return false;
  }
  sdk::CameraPtr cam;
  {
    std::lock_guard lock(sdk_->cameraLock);
    cam = sdk_->camera;
  }
  if (cam) cam->close();
  open_ = false;
  return true;
}

bool VimbaCamera::isOpenedCamera(const sdk::CameraPtr& camera) {
  // Answers whether a camera named by a notification is the opened one. With nothing opened, or
  // with a null camera, the answer is true; the same pointer gives true, and another pointer from
  // the last discovery gives false. Only for a pointer unknown to the list is the id compared,
  // e.g. a new pointer reporting the id stored in current_ counts as ours.
  sdk::CameraPtr ours;
  std::string ourId;
  {
    std::lock_guard lock(sdk_->cameraLock);
    ours = sdk_->camera;
    ourId = current_.id;
    if (!ours || !camera || camera == ours) return true;
    // Another camera of the last discovery.
    if (std::find(sdk_->cameras.begin(), sdk_->cameras.end(), camera) != sdk_->cameras.end()) return false;
  }
  // Asked outside cameraLock, so a slow query of a vanishing camera does not hold up client
  // threads.
  std::string id;
  // A gone camera may no longer tell its id; then it may be ours.
  return camera->getId(id) != sdk::kSuccess || id == ourId;
}

void VimbaCamera::deactivatePeripheralAccess() {
  // Only flags and the frame queue are touched here and no camera call is made, so this works on a
  // camera that has vanished. cameraLost_ true with reconnected_ false is the state
  // reconnectCamera requires.
  logMsg("Deactivating all peripheral access.");
  open_ = false;
  serialOpen_ = false;
  streaming_ = false;
  cameraLost_ = true;
  reconnected_ = false;
  std::shared_ptr<FrameObserver> queue;
  {
    std::lock_guard lock(sdk_->cameraLock);
    sdk_->held = false;  // the reference stays: a client may still read its pixels
    queue = sdk_->frameObserver;
  }
  // Cleared outside cameraLock, through the copied pointer.
  if (queue) queue->clearFrameQueue();
}

void VimbaCamera::reconnectCamera() {
  // current_.id is copied under the handle mutex, since client threads write it while holding that
  // mutex.
  std::string id;
  {
    std::lock_guard lock(handleMutex_);
    id = current_.id;
  }
  logMsg("Reconnecting to camera '" + id + "'.");
  if (!cameraLost_ || reconnected_) return;
  zovo::Clock& clock = zovo::defaultClock();
  const std::stop_token stop = sdk_->reconnectStop.get_token();
  // Attempts continue until kReconnectGiveUpMs have passed from here, with kReconnectPauseMs
  // between them. An attempt that starts before the deadline always runs to its end.
  const int64_t giveUp = clock.monotonicMs() + kReconnectGiveUpMs;
  for (;;) {
    {
      // One attempt at a time under the handle mutex, so no export sees the
      // camera lists or the camera reference half changed.
      std::lock_guard lock(handleMutex_);
      if (!cameraLost_ || reconnected_) return;  // the client gave the camera up meanwhile
      if (discoverCameras() && connectCamera(id)) {
        // The serial port is reopened in the timestamp mode it last had; reconnected_ is set
        // whether or not that succeeds.
        serialOpen(timestampMode_);
        reconnected_ = true;
        return;
      }
    }
    if (clock.monotonicMs() >= giveUp) {
      logMsg("Reconnecting to camera '" + id + "' given up.");
      return;
    }
    // sleepMs returns false once a stop is requested, as the destructor does, and that ends the
    // loop without a further attempt.
    if (!clock.sleepMs(kReconnectPauseMs, stop)) return;
  }
}

// ---------------------------------------------------------------------------
// Typed feature access

sdk::FeaturePtr VimbaCamera::lookUp(const std::string& name, const char* failureText) {
  // Reads sdk_->camera without cameraLock, which the Sdk's rule allows for client threads holding
  // the handle mutex. A missing camera counts as kNotOpened, and a successful call yielding no
  // feature counts as kNotFound. Both fail with kFeatureNotFound and a message such as "Unable to
  // acquire information of feature 'Width'.".
  sdk::CameraPtr cam = sdk_->camera;
  sdk::FeaturePtr feature;
  lastResult_ = cam ? cam->getFeatureByName(name, feature) : sdk::kNotOpened;
  if (lastResult_ == sdk::kSuccess && !feature) lastResult_ = sdk::kNotFound;
  if (lastResult_ != sdk::kSuccess) {
    failWithResult(kFeatureNotFound, failureText + name + "'.");
    return nullptr;
  }
  return feature;
}

// Shared body of every setFeature overload. The history entry is appended only after the camera
// accepted the value, and never during applyFeatureHistory, so a replay does not grow the history
// it walks.
template <class T>
bool VimbaCamera::writeFeature(const std::string& name, T value, const FeatureHistoryEntry& entry) {
  if (cameraNotOpen()) return false;
  const sdk::FeaturePtr feature = lookUp(name, "Unable to acquire information of feature '");
  if (!feature) return false;
  lastResult_ = feature->setValue(value);
  if (lastResult_ != sdk::kSuccess) return failWithResult(kFeatureRefused, "Unable to set value of feature '" + name + "'.");
  if (!replaying_) history_.push_back(entry);
  errorWord_ |= kSuccess;
  return true;
}

bool VimbaCamera::setFeature(const std::string& name, bool value) {
  FeatureHistoryEntry e = entryOf(name, FeatureHistoryType::Bool);
  e.boolValue = value;
  return writeFeature(name, value, e);
}
bool VimbaCamera::setFeature(const std::string& name, int32_t value) {
  FeatureHistoryEntry e = entryOf(name, FeatureHistoryType::Int32);
  e.int32Value = value;
  return writeFeature(name, value, e);
}
bool VimbaCamera::setFeature(const std::string& name, int64_t value) {
  FeatureHistoryEntry e = entryOf(name, FeatureHistoryType::Int64);
  e.int64Value = value;
  return writeFeature(name, value, e);
}
bool VimbaCamera::setFeature(const std::string& name, double value) {
  FeatureHistoryEntry e = entryOf(name, FeatureHistoryType::Double);
  e.doubleValue = value;
  return writeFeature(name, value, e);
}
// A float is widened and stored in the history as a Double entry.
bool VimbaCamera::setFeature(const std::string& name, float value) {
  return setFeature(name, static_cast<double>(value));
}
bool VimbaCamera::setFeature(const std::string& name, const std::string& value) {
  FeatureHistoryEntry e = entryOf(name, FeatureHistoryType::String);
  e.textValue = value;
  // The camera receives a C string pointing into value, which stays alive for the whole call.
  return writeFeature(name, value.c_str(), e);
}

// Same path as writeFeature but without history; value is assigned only through a successful
// getValue.
template <class T>
bool VimbaCamera::readFeature(const std::string& name, T& value) {
  if (cameraNotOpen()) return false;
  const sdk::FeaturePtr feature = lookUp(name, "Unable to acquire information of feature '");
  if (!feature) return false;
  lastResult_ = feature->getValue(value);
  if (lastResult_ != sdk::kSuccess) return failWithResult(kFeatureRefused, "Unable to get value of feature '" + name + "'.");
  errorWord_ |= kSuccess;
  return true;
}

// min and max are filled by getRange; this code assigns them nothing on failure.
template <class T>
bool VimbaCamera::readRange(const std::string& name, T& min, T& max) {
  if (cameraNotOpen()) return false;
  const sdk::FeaturePtr feature = lookUp(name, "Unable to acquire information of feature '");
  if (!feature) return false;
  lastResult_ = feature->getRange(min, max);
  if (lastResult_ != sdk::kSuccess)
    return failWithResult(kFeatureRefused, "Unable to get value range of feature '" + name + "'.");
  errorWord_ |= kSuccess;
  return true;
}

bool VimbaCamera::getFeature(const std::string& name, bool& value) { return readFeature(name, value); }
bool VimbaCamera::getFeature(const std::string& name, double& value) { return readFeature(name, value); }
bool VimbaCamera::getFeature(const std::string& name, int64_t& value) { return readFeature(name, value); }
bool VimbaCamera::getFeatureRange(const std::string& name, double& min, double& max) { return readRange(name, min, max); }
bool VimbaCamera::getFeatureRange(const std::string& name, int64_t& min, int64_t& max) {
  return readRange(name, min, max);
}

// On success errorWord_ holds only what cameraNotOpen set.
bool VimbaCamera::runFeatureCommand(const std::string& name) {
  if (cameraNotOpen()) return false;
  const sdk::FeaturePtr feature = lookUp(name, "Error! Unable to access feature '");
  if (!feature) return false;
  lastResult_ = feature->runCommand();
  if (lastResult_ != sdk::kSuccess)
    return failWithResult(kFeatureRefused, "Error! Unable to run command for feature '" + name + "'.");
  return true;
}

bool VimbaCamera::adjustPacketSize(float timeoutMs) {
  // Runs the command, then polls isCommandDone every kCommandPollMs until it reports done or
  // timeoutMs milliseconds have passed since polling began. If the command fails to run,
  // errorWord_ gains kFeatureNotFound on top of the bit runFeatureCommand set.
  static const std::string kCommand = "GVSPAdjustPacketSize";
  if (cameraNotOpen()) return false;
  if (!runFeatureCommand(kCommand))
    return failWithResult(kFeatureNotFound, "Error! Unable to execute 'GVSPAdjustPacketSize' command.");
  const sdk::FeaturePtr feature = lookUp(kCommand, "Error! Unable to access feature '");
  if (!feature) return false;
  zovo::Clock& clock = zovo::defaultClock();
  const int64_t start = clock.monotonicMs();
  for (;;) {
    bool done = false;
    lastResult_ = feature->isCommandDone(done);
    if (lastResult_ != sdk::kSuccess)
      return failWithResult(kFeatureRefused, "Error! Failure during execution of feature command 'GVSPAdjustPacketSize'.");
    if (static_cast<float>(clock.monotonicMs() - start) >= timeoutMs) return fail(kTimeout, "Warning! Timeout reached!");
    if (done) {
      errorWord_ |= kSuccess;
      return true;
    }
    // The handle mutex is held meanwhile; pausing leaves the processor to
    // the camera rather than spinning.
    clock.sleepMs(kCommandPollMs);
  }
}

// ---------------------------------------------------------------------------
// Composite operations

bool VimbaCamera::accumulate(bool ok, uint32_t& word) {
  // Folds a failed call's errorWord_ into word; a successful call adds nothing, so any warning
  // bits it left are dropped. Callers put the call before "&& ok" so every call still runs. For
  // example, a failing Width and a succeeding Height leave word with Width's bits and ok false.
  if (!ok) word |= errorWord_;
  return ok;
}

bool VimbaCamera::setTriggerOnOff(bool on) {
  logMsg("setTriggerOnOff: " + boolText(on));
  // Each write is tried even after an earlier one failed, and the answer
  // carries every failure, not only the last write's: a trigger whose mode
  // or source did not take is no trigger.
  uint32_t word = kSuccess;
  bool ok = true;
  // Enabling writes activation, delay, mode, overlap, selector and source in this order. Disabling
  // chooses by the frameRate_ stored by setFramerate: 0.0 selects Freerun, and any other value
  // selects FixedRate followed by that rate. For example, 25.0 writes FixedRate and then
  // AcquisitionFrameRateAbs 25.0.
  if (on) {
    ok = accumulate(setFeature("TriggerActivation", "RisingEdge"), word) && ok;
    ok = accumulate(setFeature("TriggerDelayAbs", 0.0f), word) && ok;
    ok = accumulate(setFeature("TriggerMode", "On"), word) && ok;
    // A camera without "TriggerOverlap" triggers all the same (the log
    // names the missing feature); one that refuses the value does not.
    if (!setFeature("TriggerOverlap", "Off") && (errorWord_ & kFeatureNotFound) == 0) ok = accumulate(false, word) && ok;
    ok = accumulate(setFeature("TriggerSelector", "FrameStart"), word) && ok;
    ok = accumulate(setFeature("TriggerSource", "Line1"), word) && ok;
  } else if (frameRate_ == 0.0) {
    ok = accumulate(setFeature("TriggerSource", "Freerun"), word);
  } else {
    ok = accumulate(setFeature("TriggerSource", "FixedRate"), word);
    ok = accumulate(setFeature("AcquisitionFrameRateAbs", frameRate_), word) && ok;
  }
  // Replaces whatever the last write left, so a tolerated missing TriggerOverlap does not appear
  // in the answer.
  errorWord_ = word;
  return ok;
}

bool VimbaCamera::setImageSize(int32_t width, int32_t height) {
  logMsg("setImageSize: width=" + std::to_string(width) + " height=" + std::to_string(height));
  // Both dimensions are written even when the first fails, and errorWord_ ends as the union of the
  // failed writes' bits.
  uint32_t word = kSuccess;
  bool ok = accumulate(setFeature("Width", width), word);
  ok = accumulate(setFeature("Height", height), word) && ok;
  errorWord_ = word;
  return ok;
}

bool VimbaCamera::setImageOffset(int32_t x, int32_t y) {
  logMsg("setImageOffset: x=" + std::to_string(x) + " y=" + std::to_string(y));
  // Same pattern as setImageSize: both offsets are tried, and the failures are combined.
  uint32_t word = kSuccess;
  bool ok = accumulate(setFeature("OffsetX", x), word);
  ok = accumulate(setFeature("OffsetY", y), word) && ok;
  errorWord_ = word;
  return ok;
}

bool VimbaCamera::setImageBinning(int32_t horizontal, int32_t vertical) {
  logMsg("setImageBinning: hor=" + std::to_string(horizontal) + " vert=" + std::to_string(vertical));
  uint32_t word = kSuccess;
  // Same pattern again for the two binning factors.
  bool ok = accumulate(setFeature("BinningHorizontal", horizontal), word);
  ok = accumulate(setFeature("BinningVertical", vertical), word) && ok;
  errorWord_ = word;
  return ok;
}

bool VimbaCamera::getImageSizeRange(int64_t& width, int64_t& height) {
  uint32_t word = kSuccess;
  // Fills the outputs with the camera's WidthMax and HeightMax; both are read even if the first
  // fails.
  bool ok = accumulate(getFeature("WidthMax", width), word);
  ok = accumulate(getFeature("HeightMax", height), word) && ok;
  errorWord_ = word;
  return ok;
}

void VimbaCamera::setFramerate(double framesPerSecond) {
  logMsg("setFramerate: " + zovo::formatC("%f", framesPerSecond));
  // Only stored here; it takes effect at the next setTriggerOnOff(false).
  frameRate_ = framesPerSecond;
}

bool VimbaCamera::getInterfaceType(int32_t& code) {
  // Three lookups in turn: the camera's interface id, the system's interface with that id, then
  // that interface's type.
  if (cameraNotOpen()) return false;
  std::string interfaceId;
  lastResult_ = sdk_->camera->getInterfaceId(interfaceId);
  if (lastResult_ != sdk::kSuccess) return failWithResult(kCameraCallFailed, "Error! Unable to acquire camera interface id");
  sdk::InterfacePtr iface;
  lastResult_ = sdk_->system.getInterfaceById(interfaceId, iface);
  if (lastResult_ == sdk::kSuccess && !iface) lastResult_ = sdk::kNotFound;
  if (lastResult_ != sdk::kSuccess) return failWithResult(kFeatureNotFound, "Error! Unable to acquire interface handle.");
  sdk::InterfaceType type{};
  lastResult_ = iface->getType(type);
  if (lastResult_ != sdk::kSuccess) return failWithResult(kFeatureRefused, "Error! Unable to acquire interface type.");
  code = interfaceCode(type);
  errorWord_ |= kSuccess;
  return true;
}

bool VimbaCamera::ethernetTest() {
  if (cameraNotOpen()) return false;
  int32_t code = 0;
  if (!getInterfaceType(code)) return false;
  // Any other interface is reported as kFeatureNotFound, the same bit as a missing feature.
  if (code != kEthernet) {
    errorWord_ |= kFeatureNotFound;
    return false;
  }
  return true;
}

bool VimbaCamera::setPacketSize(int32_t bytes) {
  logMsg("setPacketSize: " + std::to_string(bytes));
  // The packet size is written only on an Ethernet interface.
  if (!ethernetTest()) return false;
  if (!setFeature("GVSPPacketSize", bytes)) return false;
  errorWord_ |= kSuccess;
  return true;
}

bool VimbaCamera::setStreamBytesPerSecond(int32_t bytesPerSecond) {
  logMsg("setStreamBytesPerSecond: " + std::to_string(bytesPerSecond));
  if (cameraNotOpen()) {
    logMsg("camera error");
    return false;
  }
  int32_t code = 0;
  if (!getInterfaceType(code)) {
    logMsg("interface error");
    return false;
  }
  if (code != kEthernet) return fail(kFeatureNotFound, "feature invalid error");
  // The three writes stop at the first failure; earlier writes stay in effect and in the history.
  if (!setFeature("StreamBytesPerSecond", bytesPerSecond)) {
    logMsg("unable to set feature A error");
    return false;
  }
  if (!setFeature("StreamFrameRateConstrain", true)) {
    logMsg("unable to set feature B error");
    return false;
  }
  if (!setFeature("BandwidthControlMode", "StreamBytesPerSecond")) {
    logMsg("unable to set feature C error");
    return false;
  }
  logMsg("no error");
  errorWord_ |= kSuccess;
  return true;
}

bool VimbaCamera::readTimestampTickFrequency(uint64_t& ticksPerSecond) {
  int64_t value = 0;
  if (!getFeature("GevTimestampTickFrequency", value)) return false;
  if (value <= 0) {
    // Every camera-time conversion divides by it.
    return fail(kFeatureRefused, "Error! Camera reports an invalid timestamp tick frequency: " + std::to_string(value));
  }
  // The cast happens only after value is known to be positive, so ticksPerSecond is never zero or
  // a wrapped negative.
  ticksPerSecond = static_cast<uint64_t>(value);
  return true;
}

sdk::ErrorCode VimbaCamera::readReg(uint64_t address, uint64_t& value) {
  // Reads one register through the list interface. A successful call that returns no value becomes
  // kOtherError, and value is left untouched on any failure.
  std::vector<uint64_t> values;
  lastResult_ = sdk_->camera ? sdk_->camera->readRegisters({address}, values) : sdk::kNotOpened;
  if (lastResult_ == sdk::kSuccess && values.empty()) lastResult_ = sdk::kOtherError;
  if (lastResult_ == sdk::kSuccess) value = values.front();
  return static_cast<sdk::ErrorCode>(lastResult_);
}

sdk::ErrorCode VimbaCamera::writeReg(uint64_t address, uint64_t value) {
  // Without an sdk camera the result is kNotOpened. Both register helpers store their result in
  // lastResult_ and leave errorWord_ alone.
  lastResult_ = sdk_->camera ? sdk_->camera->writeRegisters({address}, {value}) : sdk::kNotOpened;
  return static_cast<sdk::ErrorCode>(lastResult_);
}

bool VimbaCamera::ReadRegister(uint64_t address, uint64_t& value) {
  // Unlike readReg, this checks open_ and reports through errorWord_ and the log.
  errorWord_ = kSuccess;
  logMsg("ReadRegister: addr=" + std::to_string(address));
  if (!open_) return fail(kNotOpen, "Please open camera.");
  if (readReg(address, value) != sdk::kSuccess) return failWithResult(kCameraCallFailed, "Error! Unable to read register.");
  logMsg("ReadRegister: value=" + std::to_string(value));
  return true;
}

bool VimbaCamera::WriteRegister(uint64_t address, uint64_t value) {
  errorWord_ = kSuccess;
  logMsg("WriteRegister: addr=" + std::to_string(address) + " value=" + std::to_string(value));
  if (!open_) return fail(kNotOpen, "Please open camera.");
  if (writeReg(address, value) != sdk::kSuccess)
    return failWithResult(kCameraCallFailed, "Error! Unable to write register.");
  return true;
}

bool VimbaCamera::getStatistic(int32_t selector, double& value) {
  errorWord_ = kSuccess;
  // Negative selectors and selectors past the table are refused before indexing.
  if (selector < 0 || selector >= static_cast<int32_t>(kStatistics.size())) {
    errorWord_ = kSuccess | kFeatureNotFound;
    return false;
  }
  const StatisticFeature& stat = kStatistics[static_cast<size_t>(selector)];
  bool ok;
  if (stat.isDouble) {
    ok = getFeature(stat.name, value);
    logMsg(std::string("(getFeature) ") + stat.name + ": " + zovo::formatC("%f", value));
  } else {
    int64_t count = 0;
    ok = getFeature(stat.name, count);
    // Counters are converted to double, which is exact only up to 2^53.
    value = static_cast<double>(count);
    logMsg(std::string("(getFeature) ") + stat.name + ": " + std::to_string(count));
  }
  return ok;
}

bool VimbaCamera::getTemperatures(double& mainTemperature, double& sensorTemperature) {
  // Each step is tried even after an earlier one failed: a camera with one
  // sensor has no selector and still reads its temperature.
  bool ok = setFeature("DeviceTemperatureSelector", "Main");
  // errorWord_ afterwards reflects only the last of the four calls, not their union.
  ok = getFeature("DeviceTemperature", mainTemperature) && ok;
  ok = setFeature("DeviceTemperatureSelector", "Sensor") && ok;
  ok = getFeature("DeviceTemperature", sensorTemperature) && ok;
  return ok;
}

// ---------------------------------------------------------------------------
// Feature history

bool VimbaCamera::applyFeatureHistory() {
  if (away()) {
    // The camera is gone and not back: nothing is written, and the answer
    // says so rather than repeating the previous operation's.
    errorWord_ = kSuccess | kNotOpen;
    return false;
  }
  struct ReplayFlag {
    bool& flag;
    explicit ReplayFlag(bool& f) : flag(f) { flag = true; }
    ~ReplayFlag() { flag = false; }  // also when a write throws
  } replay(replaying_);
  logMsg("Applying all features from feature history list:");
  bool ok = true;
  uint32_t word = kSuccess;
  for (size_t i = 0; i < history_.size(); ++i) {
    // The entry is copied; since setFeature appends nothing during replay, the loop bound stays
    // fixed while it runs.
    const FeatureHistoryEntry e = history_[i];
    logMsg(featureHistoryLine(e));
    switch (e.type) {
      case FeatureHistoryType::Bool: ok = accumulate(setFeature(e.name, e.boolValue), word) && ok; break;
      case FeatureHistoryType::Int32: ok = accumulate(setFeature(e.name, e.int32Value), word) && ok; break;
      case FeatureHistoryType::Int64: ok = accumulate(setFeature(e.name, e.int64Value), word) && ok; break;
      case FeatureHistoryType::Double: ok = accumulate(setFeature(e.name, e.doubleValue), word) && ok; break;
      case FeatureHistoryType::String: ok = accumulate(setFeature(e.name, e.textValue), word) && ok; break;
    }
  }
  // On full success errorWord_ keeps the word of the last write.
  if (!ok) errorWord_ = word;
  return ok;
}

// ---------------------------------------------------------------------------
// Streaming

bool VimbaCamera::frameHeld() const {
  // Locked because deactivatePeripheralAccess, stopStreaming and releaseFrame change held under
  // the same lock.
  std::lock_guard lock(sdk_->cameraLock);
  return sdk_->held;
}

bool VimbaCamera::initStreaming() {
  if (cameraNotOpen()) return false;
  // The lock is held while the observer is created, so queue() never sees a half-made replacement.
  std::lock_guard lock(sdk_->cameraLock);
  // One frame queue per camera object: after a reopening or reconnection
  // rejected frames go back through the current camera.
  if (!sdk_->frameObserver || !sdk_->frameObserver->servesCamera(sdk_->camera)) {
    logMsg("VimbaCamera::initStreaming registering new frame observer handle");
    sdk_->frameObserver = std::make_shared<FrameObserver>(sdk_->camera);
  }
  return true;
}

bool VimbaCamera::startStreaming() {
  // Needs initStreaming to have created the queue first. kNotOpen and kNotStreaming can both be
  // set in one answer when a closed camera still counts as streaming.
  errorWord_ = kSuccess;
  const bool notOpen = !open_;
  if (notOpen) errorWord_ |= kNotOpen;
  if (streaming_) {
    errorWord_ |= kNotStreaming;
    return false;
  }
  if (notOpen) return false;
  const std::shared_ptr<FrameObserver> queue = sdk_->queue();
  if (!queue) return fail(kCameraCallFailed, "Error! Unable to start image acquisition chain.");
  logMsg("CALLING: mPtrCamera->StartContinuousImageAcquisition()");
  // Values of bufferCount_ above INT_MAX are clamped, e.g. 4294967295 buffers are requested as
  // 2147483647.
  const int buffers = static_cast<int>(std::min<uint32_t>(bufferCount_, INT_MAX));
  lastResult_ = sdk_->camera->startContinuousImageAcquisition(buffers, queue);
  logMsg("RETURN: " + vmbErrorText(lastResult_));
  if (lastResult_ != sdk::kSuccess) return failWithResult(kCameraCallFailed, "Error! Unable to start image acquisition chain.");
  if (serialOpen_) serialReadRaw();  // bytes from before the start belong to no frame
  // streaming_ is set before clearFramebuffer because getFrame refuses to run without it.
  streaming_ = true;
  logMsg("Calling VimbaCamera::clearFramebuffer() from VimbaCamera::startStreaming");
  clearFramebuffer();
  return true;
}

bool VimbaCamera::stopStreaming() {
  errorWord_ = kSuccess;
  const bool notOpen = !open_;
  if (notOpen) {
    errorWord_ |= kNotOpen;
    logMsg("VimbaCamera::stopStreaming() error: camera_not_open");
  }
  if (!streaming_) return fail(kNotStreaming, "VimbaCamera::stopStreaming() error: not_streaming");
  if (notOpen) return false;
  logMsg("CALLING: mPtrCamera->StopContinuousImageAcquisition()");
  lastResult_ = sdk_->camera->stopContinuousImageAcquisition();
  logMsg("RETURN: " + vmbErrorText(lastResult_));
  // streaming_ is cleared even when the stop call failed, so a later startStreaming is not refused
  // as already streaming.
  streaming_ = false;
  // The buffers are revoked: neither a queued nor the held frame can go back.
  {
    std::lock_guard lock(sdk_->cameraLock);
    sdk_->held = false;
  }
  if (const auto queue = sdk_->queue()) queue->clearFrameQueue();
  if (lastResult_ != sdk::kSuccess) return failWithResult(kCameraCallFailed, "Error! Unable to stop image acquisition chain.");
  logMsg("Done stopStreaming()");
  return true;
}

bool VimbaCamera::clearFramebuffer() {
  // Drains frames delivered before now by taking and releasing each one. It stops as soon as the
  // queue is empty, otherwise after at most twice bufferCount_ passes (10 for 5 buffers), since
  // frames keep arriving while streaming. It returns true in both cases.
  if (cameraNotOpen()) return false;
  const std::shared_ptr<FrameObserver> queue = sdk_->queue();
  const auto waiting = [&] { return queue ? queue->getElementCountInQueue() : 0u; };
  logMsg("(VimbaCamera::clearFramebuffer) FrameCount: " + std::to_string(waiting()));
  if (frameHeld()) releaseFrame();
  for (uint64_t pass = 0; pass < 2ull * bufferCount_; ++pass) {
    FrameData f;
    if (getFrame(f)) releaseFrame();
    if (waiting() == 0) {
      logMsg("(VimbaCamera::clearFramebuffer) FrameCount: 0");
      return true;
    }
  }
  return true;
}

bool VimbaCamera::getFrame(FrameData& out) {
  // out is reset first, so any failure leaves an empty FrameData.
  out = FrameData{};
  errorWord_ = kSuccess;
  if (!open_) errorWord_ |= kNotOpen;
  if (!streaming_) {
    errorWord_ |= kNotStreaming;
    return false;
  }
  // Only one frame is lent at a time; a second getFrame without releaseFrame is refused.
  if (frameHeld())
    return fail(kFrameNotReleased, "Error! Please release last frame before acquiring the next one. Call: releaseFrame()");
  const std::shared_ptr<FrameObserver> queue = sdk_->queue();
  sdk::FramePtr frame;
  if (!queue || !queue->getFrame(frame))
    return fail(kFrameFailed, "Warning! Unable to acquire the current frame. Please try again!");

  // A frame that cannot be read goes back to the camera: it is not lost.
  const auto reject = [&](uint32_t bit, const std::string& text) {
    failWithResult(bit, text);
    queue->requeue(frame);
    return false;
  };
  uint32_t size = 0, width = 0, height = 0;
  if ((lastResult_ = frame->getImageSize(size)) != sdk::kSuccess)
    return reject(kFeatureRefused, "Error! Unable to acquire image size of current frame.");
  if ((lastResult_ = frame->getWidth(width)) != sdk::kSuccess)
    return reject(kFeatureRefused, "Error! Unable to acquire image width of current frame.");
  if ((lastResult_ = frame->getHeight(height)) != sdk::kSuccess)
    return reject(kFeatureRefused, "Error! Unable to acquire image height of current frame.");
  // Width and height are kept even if the frame is then rejected.
  lastWidth_ = width;
  lastHeight_ = height;
  // No call failed here, so no result text is appended; the frame is still requeued.
  if (size == 0) {
    logMsg("Abort! Image size of current frame equals zero.");
    errorWord_ |= kCameraCallFailed;
    queue->requeue(frame);
    return false;
  }
  uint64_t timestamp = 0, id = 0;
  if ((lastResult_ = frame->getTimestamp(timestamp)) != sdk::kSuccess)
    return reject(kCameraCallFailed, "Error! Unable to acquire timestamp for current frame.");
  lastTimestamp_ = timestamp;
  if ((lastResult_ = frame->getFrameId(id)) != sdk::kSuccess)
    return reject(kCameraCallFailed, "Error! Unable to acquire id for current frame.");
  uint8_t* image = nullptr;
  if ((lastResult_ = frame->getImage(image)) != sdk::kSuccess || !image)
    return reject(kCameraCallFailed, "Error! Unable to access frame buffer.");
  sdk::AncillaryDataPtr ancillary;
  if ((lastResult_ = frame->getAncillaryData(ancillary)) != sdk::kSuccess || !ancillary)
    return reject(kCameraCallFailed, "Error! Unable to access ancillary data buffer.");
  ancillary->open();
  uint32_t ancillarySize = 0;
  if ((lastResult_ = ancillary->getSize(ancillarySize)) != sdk::kSuccess)
    return reject(kCameraCallFailed, "Error! Unable to acquire ancillary data buffer size.");
  if (ancillarySize != kAncillarySize) {
    logMsg("Error! Ancillary data buffer size missmatch. Size: " + std::to_string(ancillarySize));
    errorWord_ |= kCameraCallFailed;
    queue->requeue(frame);
    return false;
  }
  const uint8_t* chunk = nullptr;
  if ((lastResult_ = ancillary->getBuffer(chunk)) != sdk::kSuccess || !chunk)
    return reject(kCameraCallFailed, "Error! Unable to acquire ancillary buffer data.");
  out.measuringLightByte = chunk[kAncillaryMeasuringLight];
  // The first four chunk bytes form a big-endian count, e.g. bytes 00 00 01 02 give 258.
  out.acquisitionCount = uint32_t{chunk[0]} << 24 | uint32_t{chunk[1]} << 16 | uint32_t{chunk[2]} << 8 | chunk[3];
  ancillary->close();
  // out.data points into the frame's buffer, which belongs to the client until releaseFrame queues
  // the frame again.
  out.data = image;
  out.size = size;
  out.timestamp = timestamp;
  out.frameId = id;
  {
    std::lock_guard lock(sdk_->cameraLock);
    sdk_->heldFrame = frame;
    sdk_->held = true;
  }
  return true;
}

bool VimbaCamera::releaseFrame() {
  // Returns true without any camera call when nothing is held, so calling it twice queues the
  // frame only once.
  errorWord_ = kSuccess;
  if (!open_) {
    errorWord_ |= kNotOpen;
    return false;
  }
  sdk::FramePtr frame;
  {
    std::lock_guard lock(sdk_->cameraLock);
    if (!sdk_->held) return true;  // only a frame that is lent goes back
    frame = sdk_->heldFrame;
    sdk_->held = false;
  }
  // The frame goes back to the camera; sdk_->heldFrame still refers to it afterwards.
  lastResult_ = sdk_->camera->queueFrame(frame);
  if (lastResult_ != sdk::kSuccess) return failWithResult(kCameraCallFailed, "Error! Unable to release acquisition framebuffer.");
  return true;
}

bool VimbaCamera::getCurrentFrameCount(uint32_t& count) {
  if (cameraNotOpen()) return false;
  if (!streaming_) {
    errorWord_ |= kNotStreaming;
    return false;
  }
  const std::shared_ptr<FrameObserver> queue = sdk_->queue();
  // Counts the frames waiting in the queue, or 0 when no queue exists.
  count = queue ? queue->getElementCountInQueue() : 0;
  return true;
}

bool VimbaCamera::setFramebufferDepth(const std::string& pixelFormat) {
  logMsg("setFramebufferDepth: " + pixelFormat);
  // The pixel format name is passed through unchanged and, on success, recorded in the history.
  return setFeature("PixelFormat", pixelFormat);
}

// ---------------------------------------------------------------------------
// The camera's serial port

bool VimbaCamera::hasSerialTransmitterAndReceiver(bool& present) {
  // present is written only when the inquiry register was read. Both bits 0x1 and 0x2 must be set,
  // which is the same test serialOpen makes.
  errorWord_ = kSuccess;
  if (!open_) return fail(kNotOpen, "Please open camera before initializing serial port.");
  uint64_t inquiry = 0;
  if (readReg(serial_reg::kInquiry, inquiry) != sdk::kSuccess)
    return failWithResult(kCameraCallFailed, "Error! Unable to read inquiry register.");
  present = (inquiry & 0x3) == 0x3;
  return true;
}

bool VimbaCamera::serialOpen(bool timestamps) {
  // Runs in order: capability check, line mode, transmitter, receiver, then transmit buffer size.
  // serialOpen_ is set only after every step succeeded, so a failure part way leaves the port
  // counted as closed even though earlier registers were already written.
  errorWord_ = kSuccess;
  if (!open_) return fail(kNotOpen, "Please open camera before initializing serial port.");
  uint64_t inquiry = 0;
  if (readReg(serial_reg::kInquiry, inquiry) != sdk::kSuccess)
    return failWithResult(kCameraCallFailed, "Error! Unable to read inquiry register.");
  if ((inquiry & 0x3) != 0x3)
    return fail(kSerialLineNotAvailable, "Selected camera has no serial transmitter and/or receiver. Abort!");
  // Bit 0x4 of the inquiry register is required only when timestamps are asked for.
  if (timestamps && !(inquiry & 0x4))
    return fail(kSerialNoTimestampMode, "Abort! Selected camera does not support serial timestamp mode.");
  logMsg("Serial port settings: 115200, 8, none, 1");
  if (writeReg(serial_reg::kMode, serial_reg::kMode115200_8N1) != sdk::kSuccess)
    return failWithResult(kCameraCallFailed, "Error! Unable to write serial mode register.");
  logMsg("Enabling serial transmitter...");
  if (writeReg(serial_reg::kTxControl, 3) != sdk::kSuccess)
    return fail(kCameraCallFailed, "Error! Unable to enable serial transmitter.");
  logMsg("Enabling serial receiver...");
  // The two receiver values differ only in bit 0x4: 7 with timestamps, 3 without.
  if (writeReg(serial_reg::kRxControl, timestamps ? 7 : 3) != sdk::kSuccess)
    return fail(kCameraCallFailed, "Error! Unable to enable serial receiver.");
  logMsg("Retrieving buffer sizes information...");
  uint64_t txInquiry = 0;
  if (readReg(serial_reg::kTxInquiry, txInquiry) != sdk::kSuccess)
    return fail(kCameraCallFailed, "Error! Unable to read tx inquiry register.");
  // Only the low 16 bits count, so serialWriteBlock accepts at most 65535 bytes.
  txBufferSize_ = static_cast<uint16_t>(txInquiry & 0xFFFF);
  // Remembered so reconnectCamera can reopen the port in the same mode.
  timestampMode_ = timestamps;
  serialOpen_ = true;
  return true;
}

bool VimbaCamera::waitForTxReady(float timeoutMs) {
  // Polls the transmit status until bit 0 is set or timeoutMs has passed. A failed register read
  // counts as not ready and is retried.
  zovo::Clock& clock = zovo::defaultClock();
  const int64_t start = clock.monotonicMs();
  for (;;) {
    uint64_t status = 0;
    if (readReg(serial_reg::kTxStatus, status) == sdk::kSuccess && (status & 1)) return true;
    if (static_cast<float>(clock.monotonicMs() - start) >= timeoutMs) return false;
    // One byte takes about 87 us on the line; a short pause instead of a spin.
    clock.sleepFor(std::chrono::microseconds(50));
  }
}

bool VimbaCamera::serialWriteBlock(const std::vector<uint8_t>& data, float timeoutMs) {
  // Data longer than txBufferSize_ is refused before any write, e.g. 300 bytes against a 256-byte
  // buffer. The block goes into transmit memory first, then readiness is awaited, and the length
  // register is written last.
  errorWord_ = kSuccess;
  if (!serialOpen_) return fail(kSerialNotOpen, "Please call serialOpen() before writing to serial port.");
  if (data.size() > txBufferSize_) return fail(kCameraCallFailed, "Size of data exceeds tx buffer size. Abort!");
  uint32_t completed = 0;
  lastResult_ = sdk_->camera->writeMemory(serial_reg::kTxBuffer, data, completed);
  if (lastResult_ != sdk::kSuccess || completed != data.size())
    return failWithResult(kCameraCallFailed, "Error! Unable to write data to serial tx memory.");
  if (!waitForTxReady(timeoutMs)) return fail(kTimeout, "Warning! Timeout reached!");
  if (writeReg(serial_reg::kTxLength, data.size()) != sdk::kSuccess)
    return failWithResult(kCameraCallFailed, "Error! Unable to write to serial tx length register.");
  return true;
}

bool VimbaCamera::serialWriteBytewise(const std::vector<uint8_t>& data, float timeoutMs) {
  // Each byte waits for readiness on its own, so the timeout applies per byte and n bytes may take
  // up to n times timeoutMs. An empty vector returns true without touching any register.
  errorWord_ = kSuccess;
  if (!serialOpen_) return fail(kSerialNotOpen, "Please call serialOpen() before writing to serial port.");
  for (size_t i = 0; i < data.size(); ++i) {
    if (!waitForTxReady(timeoutMs)) return fail(kTimeout, "Warning! Timeout reached!");
    const std::string byte = std::to_string(data[i]);
    uint32_t completed = 0;
    lastResult_ = sdk_->camera->writeMemory(serial_reg::kTxBuffer, {data[i]}, completed);
    if (lastResult_ != sdk::kSuccess || completed != 1)
      return failWithResult(kCameraCallFailed, "Error! Unable to write data (byte: '" + byte + "', pos: " +
                                                   std::to_string(i) + ") to serial tx memory. ");
    if (writeReg(serial_reg::kTxLength, 1) != sdk::kSuccess)
      return failWithResult(kCameraCallFailed, "Error! Unable to write to serial tx length register. Byte: '" + byte +
                                                   "', Pos: " + std::to_string(i) + ". ");
  }
  return true;
}

std::vector<uint8_t> VimbaCamera::serialReadRaw() {
  // Reads status, length, then the buffer. A failed status read or reported line errors are
  // flagged but do not stop the read. The error bits found are written back to the status register
  // to clear them.
  errorWord_ = kSuccess;
  if (!serialOpen_) {
    fail(kSerialNotOpen, "Please call serialOpen() before reading from serial port.");
    return {};
  }
  uint64_t status = 0;
  if (readReg(serial_reg::kRxStatus, status) != sdk::kSuccess) {
    failWithResult(kCameraCallFailed, "Error! Unable to read rx status register.");
  } else {
    if (status & 0x1) fail(kSerialOverrun, "Warning! Rx buffer 'receive overrun' detected.");
    if (status & 0x2) fail(kSerialFraming, "Warning! Rx buffer 'framing error' detected.");
    if (status & 0x4) fail(kSerialParity, "Warning! Rx buffer 'parity error' detected.");
    if ((status & 0x7) && writeReg(serial_reg::kRxStatus, status) != sdk::kSuccess)
      fail(kCameraCallFailed, "Error! Unable to clear rx status register error flags.");
  }
  uint64_t length = 0;
  if (readReg(serial_reg::kRxLength, length) != sdk::kSuccess) {
    fail(kCameraCallFailed, "Error! Unable to read rx buffer length register.");
    return {};
  }
  // Only the low 16 bits of the length register hold the byte count; zero ends with kSerialNoData
  // and an empty result.
  const uint32_t n = static_cast<uint32_t>(length & 0xFFFF);
  if (n == 0) {
    errorWord_ |= kSerialNoData;
    return {};
  }
  std::vector<uint8_t> data(n);
  uint32_t completed = 0;
  lastResult_ = sdk_->camera->readMemory(serial_reg::kRxBuffer, data, completed);
  if (lastResult_ != sdk::kSuccess) {
    fail(kCameraCallFailed | kSerialNoData, "Error! Unable to read rx buffer memory.");
    return {};
  }
  // completed may fall short of the request, so the result is trimmed to what arrived.
  data.resize(std::min<uint32_t>(completed, n));
  // The upper bits read from the length register are written back unchanged, and the low 16 bits
  // carry the bytes actually read. For example, 16 reported and 10 received writes 10 into the low
  // bits.
  if (writeReg(serial_reg::kRxLength, (length & ~uint64_t{0xFFFF}) | data.size()) != sdk::kSuccess)
    fail(kCameraCallFailed, "Error! Unable to decrease internal camera rx buffer counter.");
  return data;
}

bool VimbaCamera::serialReadTimestamped(std::vector<SerialRxData>& out) {
  // Results are appended to out rather than replacing its contents.
  if (!serialOpen_) {
    errorWord_ = kSuccess | kSerialNotOpen;
    return false;
  }
  const std::vector<uint8_t> raw = serialReadRaw();
  if (raw.empty()) {
    errorWord_ |= kSerialNoData;
    return false;
  }
  if (!timestampMode_) {
    // Without timestamp mode each byte is paired with a zero second value.
    for (uint8_t b : raw) out.push_back({b, 0});
    return true;
  }
  // A decoding failure is logged and flagged with kCameraCallFailed, but the call still returns
  // true.
  if (!decodeTimestampedBytes(raw, out))
    fail(kCameraCallFailed, "Warning! Incomplete data in RX buffer! Size: " + std::to_string(raw.size()));
  return true;
}

}  // namespace vedozed
