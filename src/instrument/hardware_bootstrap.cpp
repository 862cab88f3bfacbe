// The hardware bootstrap.
#include "instrument/hardware_bootstrap.h"

#include "instrument/camera_models.h"
#include "instrument/controller_identity.h"

namespace zovo {

namespace {

constexpr int kSearchRounds = 31;  // n = 30 down to 0
constexpr int kHeadWaitMs = 100;
constexpr uint8_t kUsbLatencyMs = 8;
constexpr uint8_t kPartnerOption = 21;

void pump(const BootstrapUi& ui) { processPendingMessages(ui.processMessages); }

void warn(const BootstrapUi& ui, const std::string& text) {
  if (ui.warning) ui.warning(text);
}

std::unique_ptr<TVovozuzi> makeController(ControllerLine& line, TDCAMCamera* cam, uint8_t type) {
  switch (type) {
    case 1: return makeDevice<TVovozuzi>(line, cam);
    case 2: return makeDevice<TVovozuzi_AL10>(line, cam);
    case 3: return makeDevice<TVovozuzi_extended_Standard>(line, cam);
    case 4:
    case 5: return makeDevice<TVovozuzi_VOROZ_RIZOV>(line, cam);
    case 6: return makeDevice<TVovozuzi_Rodud>(line, cam);
    case 7: return makeDevice<TVovozuzi_Orbix>(line, cam);
    case 8: return makeDevice<TVovozuzi_Orbix_rgb>(line, cam);
    case 9: return makeDevice<TVovozuzi_Orbix_GigE>(line, cam);
    case 10: return makeDevice<TVovozuzi_Orbix_GigE2>(line, cam);
    case 11: {
      auto gige3 = makeDevice<TVovozuzi_Orbix_GigE3servo>(line, cam);
      uint8_t option = 0;
      gige3->readEEPROMoption(option);
      if (option != kPartnerOption) return gige3;
      gige3.reset();
      return makeDevice<TVovozuzi_Tolmar>(line, cam);
    }
    case 13: return makeDevice<TVovozuzi_Reva>(line, cam);
    case 14: return makeDevice<TVovozuzi_Zuze>(line, cam);
    default: return nullptr;
  }
}

// The kinds whose head the user chooses at start.
bool headChosenByUser(TDarovTyp kind) {
  switch (kind) {
    case noDarov:
    case Darov_AL8:
    case Darov_AL10:
    case Darov_ext_Trilb:
    case Darov_Orbix:
    case Darov_Orbix_rgb:
    case Darov_Orbix_GigE:
    case Darov_Orbix_GigE2:
    case Darov_Orbix_GigE3: return true;
    default: return false;
  }
}

void selectHead(TVovozuzi& device, const BootstrapUi& ui, const std::string& viewFile, Clock& clock) {
  if (!viewFile.empty()) {
    device.setHeadfromFile(viewFile);
    return;
  }
  if (device.Typ() == Darov_Orbix_Tolmar) {
    device.setHead(RODUD);
    return;
  }
  const bool automation = ui.automationClient && ui.automationClient();
  if (!automation && !headChosenByUser(device.Typ())) return;
  // The head is asked: while the question is open the program may answer it
  // (the head an automation client names), also at once.
  const TDarovHeadTyp before = device.getHead();
  device.setHead(noHead);
  if (ui.headQuestion) ui.headQuestion(&device);
  if (automation) {
    // The client sets the head; the wait also ends when it goes or the
    // program closes, and then the head of the controller stays.
    while (device.getHead() == noHead && ui.automationClient() && !(ui.closing && ui.closing())) {
      pump(ui);
      clock.sleepMs(kHeadWaitMs);
    }
  } else if (device.getHead() == noHead) {
    if (ui.chooseHead)
      ui.chooseHead(device);
    else
      device.setHead(RODUD);
  }
  if (ui.headQuestion) ui.headQuestion(nullptr);
  if (device.getHead() == noHead) device.setHead(before);
}

}  // namespace

TFrameFeld16 SpFrameSets::feld(int set) const {
  TFrameFeld16 f{};
  const auto& frames = set == 2 ? set2 : set1;
  for (size_t i = 0; i < frames.size(); ++i) f[i] = frames[i].get();
  return f;
}

SpFrameSets allocSpFrameSets() {
  SpFrameSets s;
  for (auto* set : {&s.set1, &s.set2})
    for (auto& f : *set) f = newFrame();
  s.zeroFrame = newFrame();
  s.frame128 = newFrame();
  std::fill_n(s.frame128->begin(), 4, uint16_t{128});
  return s;
}

void Hardware::release() {
  // The thread reads the device and calls into the camera object: it ends
  // before either goes. The device points at the camera: it goes first.
  if (camera) {
    camera->stopThread();
    camera->setOwner(nullptr);
  }
  FsALoff.reset();
  device.reset();
  camera.reset();
}

Hardware& Hardware::operator=(Hardware&& other) noexcept {
  if (this == &other) return *this;
  release();
  camera = std::move(other.camera);
  device = std::move(other.device);
  FsALoff = std::move(other.FsALoff);
  spFrames = std::move(other.spFrames);
  videoFilter = std::move(other.videoFilter);
  workFrames = std::move(other.workFrames);
  extraFrame = std::move(other.extraFrame);
  strich = std::move(other.strich);
  return *this;
}

StartupResult& StartupResult::operator=(StartupResult&& other) noexcept {
  if (this == &other) return *this;
  hardware = std::move(other.hardware);  // ends the thread first
  usbPort = std::move(other.usbPort);
  cameraCount = other.cameraCount;
  lineFound = other.lineFound;
  cameraSerial = other.cameraSerial;
  identity = std::move(other.identity);
  controllerType = other.controllerType;
  offline = other.offline;
  terminate = other.terminate;
  return *this;
}

void initHardware(Hardware& hw, CameraEnv& env, ControllerLine& line, const BootstrapUi& ui, bool lineFound,
                  uint8_t controllerType, const std::string& viewFile) {
  // A live acquisition ends first. The controller line follows the camera
  // object; while it is replaced the line has no camera.
  if (hw.camera) hw.camera->stopThread();
  line.setCameraSerial(nullptr);
  hw.release();
  if (lineFound) {
    TCameraTyp typ = TCameraTyp::Unknown;
    {
      auto probe = makeCamera<TDCAMCamera>(env, TFrameRes::Res_640_480);
      typ = probe->Typ();
    }
    hw.camera = createCamera(env, typ);
  } else {
    hw.camera = makeCamera<TnoCamera>(env, TFrameRes::Res_640_480);
  }
  line.setCameraSerial(hw.camera.get());

  if (lineFound && hw.camera->OK()) hw.device = makeController(line, hw.camera.get(), controllerType);
  if (!hw.device) hw.device = makeDevice<TVovozuzi_offline>(line, hw.camera.get());

  pump(ui);
  pump(ui);
  selectHead(*hw.device, ui, viewFile, *env.clock);
  hw.FsALoff = std::make_unique<TFs_ALoff>(hw.device->getHead(), *hw.device);

  hw.spFrames = allocSpFrameSets();
  for (auto& f : hw.workFrames) f = newFrame();
  hw.extraFrame = newFrame();
  hw.strich = std::make_unique<TStrich>();
  hw.strich->addPoint(10, 200);
  hw.strich->addPoint(630, 200);
}

StartupResult startHardware(CameraEnv& env, ControllerLine& line, const BootstrapUi& ui, const std::string& viewFile) {
  StartupResult r;
  Clock& clock = *env.clock;

  bool searching = viewFile.empty();
  if (searching) {
    for (int n = kSearchRounds - 1; n >= 0 && searching; --n) {
      if (ui.searchProgress) ui.searchProgress(n);
      r.cameraCount = cameraCount(env.api);
      if (r.cameraCount > 0) break;
      for (int i = 0; i < 10; ++i) {
        pump(ui);
        clock.sleepMs(100);
      }
      searching = !ui.searchGoesOn || ui.searchGoesOn();
    }
    if (r.cameraCount == 0 && searching) warn(ui, "No camera found. Running in demo mode!");
  }
  if (r.cameraCount == 0) {
    if (!searching && ui.information) ui.information("Running in view mode!", 1000);
    r.offline = true;
  } else {
    r.hardware.camera = makeCamera<TDCAMCamera>(env, TFrameRes::Res_640_480);
    line.setCameraSerial(r.hardware.camera.get());
    if (r.hardware.camera->hasSio()) {
      r.lineFound = r.cameraSerial = true;
    } else {
      r.usbPort = std::make_unique<TUSBPort>(defaultUsbDriver(), clock);
      line.setUsbPort(r.usbPort.get());
      r.usbPort->OnOpen = [&line](TIOPort&) { line.ctrlUsbReset(); };
      TFT_LogRec log;
      r.lineFound = r.usbPort->Find_FTDevice(log);
      if (r.lineFound) line.setUsbLatency(kUsbLatencyMs);
    }
    if (r.lineFound) line.wakeUp();
  }

  if (r.lineFound) {
    clock.sleepMs(100);
    r.identity = identifyController(line);
    if (r.identity == kUnknownControllerIdentity) {
      clock.sleepMs(1000);
      r.identity = identifyController(line);
    }
  }
  // The search is over: its box closes before anything else is asked.
  if (ui.searchEnded) ui.searchEnded();
  if (r.identity == kUnknownControllerIdentity && !r.offline) {
    warn(ui, r.cameraSerial ? "No Vovozuzi found. Check power."
                            : "No Vovozuzi found. Check power, battery and USB connection!");
    if (ui.askOffline && !ui.askOffline()) {
      r.terminate = true;
      return r;
    }
    r.offline = true;
  }

  r.controllerType = controllerTypeOf(r.identity);
  if (r.identity != kUnknownControllerIdentity && !isSupportedController(r.identity)) {
    // Only one controller generation is driven; the rest runs without hardware.
    r.lineFound = false;
    r.controllerType = noDarov;
    if (ui.firmwareRefused)
      ui.firmwareRefused(r.identity);
    else if (ui.modalWarning)
      ui.modalWarning("Firmware not supported!");
  }

  initHardware(r.hardware, env, line, ui, r.lineFound, static_cast<uint8_t>(r.controllerType), viewFile);
  // A trigger the camera refuses is kept as the acquisition's refusal: the
  // log and the standard error output say it, every record refused and the
  // peer's "g" name it.
  if (r.hardware.camera->OK())
    r.hardware.camera->setTrigger(true);
  else if (r.lineFound)
    warn(ui, "No Camera found. Check camera connection!");
  return r;
}

}  // namespace zovo
