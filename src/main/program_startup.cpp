// The program's start-up: programInit before the window is shown, formShow
// at its first show.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/controller_identity.h"
#include "instrument/device.h"
#include "instrument/device_gige3.h"
#include "io/usb_port.h"
#include "main/command_line.h"
#include "main/head_choice.h"
#include "main/measurement_control.h"
#include "main/program.h"
#include "main/program_paths.h"
#include "main/record_road.h"
#include "main/script_command_bindings.h"
#include "main/settings_files.h"
#include "main/veravo_binding.h"
#include "model/date_hex.h"
#include "model/par_sensor.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/message_log.h"
#include "remote/remote_paths.h"

namespace zovo {

namespace {

constexpr const char* kOfflineQuestion = "Do you want to start program in offline mode?";
constexpr const char* kViewFileNotFound = "Sorry, this file cannot be found.";

bool knownIdentity(const std::string& identity) { return identity != kUnknownControllerIdentity; }

constexpr const char* kFirmwareRefused = "Firmware not supported!";

/// Why a controller of that identity is not driven, and what the start does.
std::string controllerRefusal(const std::string& identity) {
  return std::string(kFirmwareRefused) + " The controller \"" + identity + "\" is not driven (only \"" +
         kSupportedControllerIdentity + "\" is): the program runs offline, without its camera and controller";
}

}  // namespace

void Program::readConfiguration() {
  const IniFile cfg(state().cfgName);
  // The port number goes to the USB search, which finds the adapter by its
  // description; it is only written back when the port found differs.
  sioPort_ = readConfigNumber(cfg, kSioPortKey);
  cameraSerial_ = cfg.readString("Camera", "SerNo", "0");
  // The hidden pages stay hidden unless the configuration asks for them.
  state().weedPageOn = cfg.readBool("Pages", "Weed", false);
  state().page3DOn = cfg.readBool("Pages", "3D", false);
}

bool Program::bindSegmentationLibrary() {
  try {
    veravo_ = std::make_unique<VeravoBinding>(state().libraryFolder);
  } catch (const ELibraryError&) {
    // Without the library the 3-D features cannot work: the window closes.
    messageDlg(kVeravoMissing, MsgType::Warning, mbOK);
    state().terminating = true;
    if (env_.post && env_.terminate) env_.post([t = env_.terminate] { t(); });
    return false;
  }
  plantDetection_ = veravo_->plantDetection();
  recordSet_->setPlantDetection(&plantDetection_);
  return true;
}

void Program::freeSegmentationLibrary() {
  if (!veravo_) return;
  recordSet_->setPlantDetection(nullptr);
  plantDetection_ = {};
  veravo_.reset();
}

void Program::programInit() {
  // 1. The record set starts empty; the zoom window exists with the program.
  recordSet_->reset(false);

  // 2. The program configuration. Saves that a crash or a kill interrupted
  // left their temporary files beside the targets: they go first.
  removeStaleTempFiles(state().progPath);
  readConfiguration();

  // 3. A record file on the command line starts the program in view mode.
  state().viewFile = viewFileOf(env_.params);

  // 4., 5. The camera search, with the info box whose "View" ends it.
  Dialogs* dlg = env_.dialogs;
  if (state().viewFile.empty()) {
    if (dlg) dlg->infoShow("Looking for Camera...", "View");
    calibrateDelays();
    controls_.pulseWidth.setLimits(4, 14);
    controls_.pulseWidth.setEnabled(true);
  } else if (dlg) {
    dlg->infoShow("Looking for " + state().viewFile, "OK");
    dlg->infoClose();
  }
  bool searchRanOut = false;
  const BootstrapUi ui = startupUi(searchRanOut);
  cameraEnv_.serialNumber = cameraSerial_;

  // 6. - 8., 13., 14., 16.: camera, controller line, wake-up,
  // identification, acceptance, the hardware and its trigger.
  startup_ = startHardware(cameraEnv_, line_, ui, state().viewFile);
  // The pulse capture corrects Fm' of pulses without actinic light by the
  // controller's factors.
  acquisition_->env().FsALoff = startup_.hardware.FsALoff.get();
  if (dlg) dlg->infoClose();
  // A head a client named where none was asked goes to the device now, as
  // it would have once the device stood.
  if (clientHead_ && device()) device()->setHead(*clientHead_);
  clientHead_.reset();
  const bool rejected = takeStartupFindings(searchRanOut);
  if (startEndedByPeer_)
    logNotice(LogCategory::Start, "A peer's close ended the start-up while it waited for the measuring head");
  if (startup_.terminate || startEndedByPeer_) {
    // The user declined the offline start, or a peer closed the program
    // while the start-up waited for its answer: nothing more starts.
    state().terminating = true;
    if (env_.terminate) env_.terminate();
    processPendingMessages(env_.processMessages);
    return;
  }

  // 10. The serial numbers of the camera in use and of the USB port found.
  if (state().lineFound || rejected) saveFoundSerials();

  // 11. The caption; the default PAR sensor makes room for the head's.
  controls_.caption.setText(state().captionBase);
  setPARSensor(nullptr);

  // 12. Controls by the controller's kind.
  adjustControlsToIdentity();
  // 14. Controls by the hardware built.
  adjustControlsToHardware();
  // 15. The head's PAR sensor.
  createHeadParSensor();

  // 17., 18. Measurement state, record header, the series.
  RecordRoad& road = recordRoad();
  road.Fm_messen = road.RecordHeaderWritten = false;
  measurement_->AL_Yaktiv = false;
  recordSet_->newSet(header_.get(), TsetTyp::OnlineSet, false);

  // 19. The camera draws into the main image box.
  connectLivePicture();
  initDone_ = true;
  // 20. The charts, the report grid and the curves' choices are their pages'.
  events_.afterProgramInit();
}

BootstrapUi Program::startupUi(bool& searchRanOut) {
  Dialogs* dlg = env_.dialogs;
  BootstrapUi ui;
  ui.processMessages = env_.processMessages;
  ui.searchProgress = [dlg](int n) {
    if (dlg) dlg->infoSetText("Looking for Camera... " + std::to_string(n));
  };
  ui.searchGoesOn = [dlg] { return dlg && dlg->infoActive(); };
  ui.warning = [this](const std::string& t) { timeMessage(t, MsgType::Warning, mbOK, 10000, kResultOk); };
  ui.information = [this](const std::string& t, int ms) {
    timeMessage(t, MsgType::Information, mbOK, ms, kResultOk);
  };
  // A box nobody can close would hold the start for good: where nobody is
  // at a screen its text goes to the standard error output.
  ui.modalWarning = [this](const std::string& t) {
    if (state().nobodyAtScreen)
      logNotice(LogCategory::Start, t);
    else
      messageDlg(t, MsgType::Warning, mbOK);
  };
  ui.askOffline = [this] {
    return timeMessage(kOfflineQuestion, MsgType::Confirmation, mbYes | mbNo, 10000, kResultYes) != kResultNo;
  };
  // 8. The box of the search closes once the controller has been asked,
  // before any other question.
  ui.searchEnded = [this, dlg, &searchRanOut] {
    searchRanOut = state().viewFile.empty() && dlg && dlg->infoActive();
    if (dlg) dlg->infoClose();
  };
  // A controller the program does not drive: said on the standard error
  // output, and in the box where someone is at a screen; the start goes on
  // offline.
  ui.firmwareRefused = [this](const std::string& identity) {
    logNotice(LogCategory::Start, controllerRefusal(identity));
    if (!state().nobodyAtScreen) messageDlg(kFirmwareRefused, MsgType::Warning, mbOK);
  };
  ui.chooseHead = [this](TVovozuzi& device) {
    if (state().nobodyAtScreen)
      askHeadOfPeers(device);
    else if (env_.chooseHead)
      env_.chooseHead(device);
    else
      device.setHead(RODUD);
  };
  ui.automationClient = [this] { return AutomationClient; };
  ui.closing = [this] { return closed_ || startEndedByPeer_; };
  ui.headQuestion = [this](TVovozuzi* device) {
    headAsked_ = device;
    if (device && clientHead_) device->setHead(*clientHead_);
    clientHead_.reset();
  };
  return ui;
}

bool Program::takeStartupFindings(bool searchRanOut) {
  state().identity = startup_.identity;
  state().controllerType = startup_.controllerType;
  state().lineFound = startup_.lineFound;
  const bool cameraFound = startup_.cameraCount > 0;
  const bool rejected = knownIdentity(state().identity) && !isSupportedController(state().identity);

  // What needs Measure tells a peer why it is off.
  if (rejected) state().measureHeld = controllerRefusal(state().identity);
  if (!cameraFound) {
    state().runMode = searchRanOut ? RunMode::Demo : RunMode::View;
    controls_.measureAbs.setEnabled(false);
    controls_.defaultSettings.setEnabled(false);
    controls_.measureGroup.setVisible(false);
  } else if (rejected) {
    state().runMode = RunMode::Rejected;
  } else if (!knownIdentity(state().identity)) {
    state().runMode = RunMode::Offline;
  } else {
    state().runMode = RunMode::Measuring;
  }

  // 9. The caption names the controller's firmware; without an answer the
  // settings and measuring controls go.
  if (knownIdentity(state().identity)) {
    state().captionBase += "  FW" + state().identity + "  ";
  } else {
    controls_.settingsPanel.setVisible(false);
    controls_.measure.setEnabled(false);
    state().measureHeld = "Vovozuzi does not answer";
    controls_.caption.setText(state().captionBase);
    controls_.videoMode.setEnabled(false);
    controls_.measureAbs.setEnabled(false);
  }
  return rejected;
}

// A file that cannot be written (a full disk) stays as it was, said in the
// log as at the exit: the next start takes the first camera found.
void Program::saveFoundSerials() {
  IniFile cfg(state().cfgName, false);
  bool changed = false;
  if (cameraEnv_.serialNumber != "0") {
    cfg.writeString("Camera", "SerNo", cameraEnv_.serialNumber);
    changed = true;
  }
  int32_t port = 0;
  if (startup_.usbPort && startup_.usbPort->GetComPortNumber(port) && port >= 0 && port != sioPort_) {
    cfg.writeInteger("Unit", "SioPort", port);
    changed = true;
  }
  try {
    if (changed) cfg.updateFile();
  } catch (const EIniFileException& e) {
    logNotice(LogCategory::Settings, std::string("Not saved at start (the file stays as it was): ") + e.what());
  }
}

void Program::connectLivePicture() {
  TDCAMCamera* cam = camera();
  if (cam && cam->OK()) {
    cam->setScreen(&screen_);
    cam->setBright(4);
  }
  if (cam) pictureCamera_ = makePictureCamera(*cam);
  picture_->setHardware(pictureCamera_.get(), device());
}

void Program::askHeadOfPeers(TVovozuzi& device) {
  headOffered_ = prepareHeadChoice(device, cfgName());
  // The question stays open until the head is named.
  device.setHead(noHead);
  const std::string answers = headAnswers(headOffered_);
  state().startQuestion = "the measuring head is to be chosen (\"Select Unit\"): \"_selectUnit_<head>\" (" + answers +
                          ") or MEASURING_HEAD answers it";
  headAskedOfPeers_ = true;
  struct Asked {
    Program& p;
    ~Asked() {
      p.headAskedOfPeers_ = false;
      p.state().startQuestion.clear();
    }
  } asked{*this};
  logNotice(LogCategory::Start,
            "Nobody is at a screen to answer \"Select Unit\": the start-up waits for a peer to name the measuring "
            "head, on the command socket with the line \"_selectUnit_<head>\", the head one of " +
                answers + " (\"" + kHeadItems[size_t(headOffered_.selected)] +
                "\" preselected), or with an automation client's MEASURING_HEAD; \"EXIT\" ends the program");
  while (device.getHead() == noHead && !closed_ && !startEndedByPeer_) {
    processPendingMessages(env_.processMessages);
    clock().sleepMs(100);
  }
}

void Program::selectUnitByPeer(const std::string& answer) {
  if (!headAskedOfPeers_ || !headAsked_)
    throw std::runtime_error(
        "The program does not ask for the measuring head: \"_selectUnit_\" answers \"Select Unit\" while a start "
        "nobody is at a screen for waits for it");
  try {
    applyHeadAnswer(*headAsked_, headOffered_, answer, cfgName());
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  } catch (const EIniFileException& e) {
    // The head is taken; only the next start's preselection is not kept.
    logNotice(LogCategory::Settings, std::string("Not saved at start (the file stays as it was): ") + e.what());
  }
}

bool Program::endStartWaitingForPeer() {
  if (!starting() || !headAsked_ || !(headAskedOfPeers_ || AutomationClient)) return false;
  startEndedByPeer_ = true;
  return true;
}

void Program::setHeadByClient(TDarovHeadTyp head) {
  if (TVovozuzi* dev = device()) {
    dev->setHead(head);
  } else if (headAsked_) {
    headAsked_->setHead(head);
    if (env_.closeHeadChoice) env_.closeHeadChoice();
  } else if (starting()) {
    clientHead_ = head;
  }
}

void Program::adjustControlsToIdentity() {
  MainControls& c = controls_;
  const TDarovTyp kind = controllerTypeOf(state().identity);
  switch (kind) {
    case Darov_Orbix_GigE3:
      c.booster.setVisible(false);
      if (state().identity == " ORBIX GigE3a" || state().identity == " ORBIX GigE3b") {
        c.eSPBoxTop = 65;
        c.eSPBoxLeft = 50;
        c.eSPWidthAndDark.setVisible(false);
        c.pulseWidth.setLimits(2, c.pulseWidth.maximum());
      }
      [[fallthrough]];
    case Darov_Orbix_GigE:
    case Darov_Orbix_GigE2:
      c.extBox.setVisible(true);
      c.farRedGroup.setEnabled(true);
      break;
    case Darov_Zuze:
    case Darov_VOROZ_RIZOV:
    case Darov_Reva:
    case Darov_AL8: c.booster.setEnabled(false); break;
    default: break;
  }
}

void Program::adjustControlsToHardware() {
  MainControls& c = controls_;
  if (TVovozuzi* dev = device(); dev && !dev->hasAccu()) {
    c.eSPGroup.setVisible(false);
    c.showAoi.setChecked(false);
  }
  if (TDCAMCamera* cam = camera()) {
    const int maxRate = cam->getMaxFramerate();
    if (maxRate >= 50) {
      if (maxRate < 100) c.cameraFrequency.removeItem("100 Hz");
      c.cameraFrequency.removeItem("75 Hz");
      c.cameraFrequency.setEnabled(false);
    }
  }
}

void Program::createHeadParSensor() {
  std::unique_ptr<TPAR_Sensor> sensor;
  const TDarovHeadTyp head = device() ? device()->getHead() : TRILB;
  if (state().identity == " VOROZ")
    sensor = std::make_unique<TKASMO_Head>();
  else if (state().identity == " VOROZ_RIZOV")
    sensor = std::make_unique<TKASMO_RIZOV_Head>();
  else if (state().identity == " ZUZE")
    sensor = std::make_unique<TZuze_Head_blue>();
  else if (state().identity == " Reva")
    sensor = std::make_unique<TReva_Head>();
  else if (head == VEDA)
    sensor = std::make_unique<TVeda_Head>();
  else if (head == RODUD)
    sensor = std::make_unique<TRodud_Head>();
  else if (head == FENNblue)
    sensor = std::make_unique<TZuze_Head_blue>();
  else if (head == FENNred)
    sensor = std::make_unique<TZuze_Head_red>();
  else if (head == FENNkuehl)
    sensor = std::make_unique<TZuze_Head_kuehl>();
  else if (controllerTypeOf(state().identity) == Darov_ext_Trilb)
    sensor = std::make_unique<TRudidRing_extended>();
  else
    sensor = std::make_unique<TRudidRing>();
  // A meter that stops answering leaves the PAR of the light as set.
  if (auto* plink = dynamic_cast<TPlinkPAR_Sensor*>(sensor.get()))
    plink->setLightSettingsSource([this]() -> std::optional<LightSettings> {
      if (!device()) return std::nullopt;
      return lightSettingsOf(controls_);
    });
  setPARSensor(std::move(sensor));
  setDefaultPARCalibration();
  if (PARSensor()->aktiviereZezeva()) {
    controls_.caption.setText(controls_.caption.text() + " VIDI active");
    controls_.lightCalibration.setEnabled(true);
  }
}

void Program::formShow() {
  // However it ends, the start-up is over when this returns.
  struct EndOfStartup {
    bool& starting;
    ~EndOfStartup() { starting = false; }
  } endOfStartup{state().starting};
  if (state().terminating || !initDone_) return;
  MainControls& c = controls_;
  TVovozuzi* dev = device();
  TDCAMCamera* cam = camera();
  const TDarovHeadTyp head = dev ? dev->getHead() : TRILB;

  // 1. The light-curve table of the head.
  lightTable_.setHeadType(uint8_t(head));

  // 3. The head's data folder; the round field of view of two heads.
  state().dataPath = state().progPath / headDataFolder(head);
  std::error_code ec;
  std::filesystem::create_directories(state().dataPath, ec);
  state().dataPath /= "";
  removeStaleTempFiles(state().dataPath);
  c.ellipticClip = head == RGBhead || head == Ruvik;

  // 4. The settings file of the head.
  state().iniName = state().dataPath / (env_.exeName + ".INI");

  // 5. The clock's countdown.
  nextClock_ = std::make_unique<TnextClock3>(*nextLabels_[0], *nextLabels_[1], *nextLabels_[2], clock());

  // 6. The zoom window takes the camera's format; "Fm Scaled Color".
  if (cam) {
    int w = kImageWidth, h = kImageHeight;
    cam->getFormat(w, h);
    zoom_.Maxwidth = uint32_t(w);
    zoom_.MaxHeight = uint32_t(h);
    zoom_.zoomAll();
  }
  vscreen_.withBitmap([](Dib8& dib) { dib.setGreyPalette(); });
  c.display.setIndex(kDisplayFmScaled);
  picture_->lutClick();

  // 7. Hidden in this configuration.
  c.infoIcons.setChecked(false);
  c.infoIcons.setVisible(false);
  c.pageTab(ScreenPage::Weed).setVisible(state().weedPageOn);
  c.plantDetection.setVisible(false);
  c.setZeroOffset.setVisible(false);

  // 8. The high-sensitivity heads.
  if (head == RODUD || head == RGBhead || head == Ruvik) {
    c.pageTab(ScreenPage::HighSens).setVisible(c.settingsPanel.visible() && dev && dev->hasAccu());
    if (head == RGBhead) {
      c.pageTab(ScreenPage::RgbFit).setVisible(true);
      setRGBFit(std::make_unique<TRGB_Fit>());
    }
    c.screenPage.setIndex(int(ScreenPage::Image));
  }

  // 9. A working camera: its data mode, the caption, the head's settings.
  if (cam && cam->OK()) {
    cam->setDataMode(TDataMode::Data10);
    state().cameraCaption = c.caption.text() + "    Camera: " + cam->Name() + headCaptionSuffix(head);
    events_.headControls();
    if (dev) state().cameraCaption += dev->customer();
    events_.applyLightSettings();
    events_.loadSettings();
    if (head == VEDA) {
      c.measureAbs.setEnabled(false);
      c.videoMode.setEnabled(false);
      cam->mirror = true;
    }
  } else {
    // 10. Without a camera nothing is measured; a controller refused keeps
    // its own cause.
    c.measure.setEnabled(false);
    if (state().runMode != RunMode::Rejected) state().measureHeld = "No camera";
    c.videoMode.setEnabled(false);
  }

  // 11. The image box starts black.
  screen_.drawFrame(nullptr);

  // 12. The battery calibration the settings file asked for.
  if (calibrateBattery && dev && dev->hasEEPROM() && dev->hasAccu()) calibrateBatteryNow();

  // 13. The picture thread, suspended until Measure or the idle handler
  // resumes it.
  if (c.measure.enabled()) {
    pictureThread_ = std::make_unique<TPictureThread>(picture_->newFrameEvent(), picture_->displayGate(), env_.post,
                                                      [this] { picture_->updatePicture(); });
  }

  // 15. Dialogs follow the automation client from now on.
  NoDialog = AutomationClient;
  // 16. The 3-D page is hidden unless the configuration shows it; the
  // segmentation library is bound only for it.
  c.pageTab(ScreenPage::Plant3D).setVisible(state().page3DOn);
  if (c.pageTab(ScreenPage::Plant3D).visible() && !bindSegmentationLibrary()) return;

  // 17. Measure on, which starts live capture.
  if (c.measure.enabled() && dev && cam) {
    const uint8_t delay = uint8_t(cam->getFrameDelay() & 0xFF);
    dev->setMLdelay(delay);
    dev->setAL_MLdelay(33);
    c.frequency.setIndex(std::clamp(dev->getDefault(DMLFreq), 0, int(c.frequency.items().size()) - 1));
    if (events_.applyLightSettings.empty()) applyBasicLights();
    c.measure.setChecked(true);
  }

  // 18. The PAR table of the actinic light.
  if (c.measure.checked() && events_.parTable && events_.parTable->parTableFile().empty()) askForParTable();

  // 19. View mode: the record file opens without a file dialog. A name that
  // names no file is said so, and the window stays with the empty set. A
  // file the load cannot take is said as File > Open says it (a damaged
  // file, one the memory cannot hold; a file of another kind throws its own
  // message), and the start-up ends as with none: the window stays with
  // the empty set. Dialogs follow the automation client as before.
  if (!state().viewFile.empty()) {
    std::error_code missing;
    if (!std::filesystem::is_regular_file(state().viewFile, missing)) {
      timeMessage(kViewFileNotFound, MsgType::Warning, mbOK, 10000, kResultOk);
    } else {
      try {
        events_.openViewFile(state().viewFile);
      } catch (...) {
        handleAppException(std::current_exception());
      }
    }
  }
  events_.afterFormShow();
}

void Program::askForParTable() {
  ParTableChoice& table = *events_.parTable;
  const std::string refused = table.settingsRefusal();
  // What a client that can answer is told meanwhile: the table the
  // settings file named and why it was refused, else that none is chosen.
  state().startQuestion =
      "the AL-List is to be chosen (" + (refused.empty() ? std::string("none is chosen") : refused) +
      "): \"Load Par File\" chooses one";
  parTableAsked_ = true;
  struct Asked {
    Program& p;
    ~Asked() {
      p.parTableAsked_ = false;
      p.state().startQuestion.clear();
    }
  } asked{*this};
  if (AutomationClient) {
    // The client chooses the table, as it names the head; the wait also ends
    // when it goes or the program closes.
    logNotice(LogCategory::Start, "The start-up waits for the automation client: " + state().startQuestion);
    while (table.parTableFile().empty() && AutomationClient && !closed_) {
      processPendingMessages(env_.processMessages);
      clock().sleepMs(100);
    }
  } else if (!state().nobodyAtScreen) {
    // The user's question, which a client's table answers too.
    messageDlg(ParTableChoice::kAskForTable, MsgType::Information, mbOK);
    if (table.parTableFile().empty()) events_.openParTable();
    return;
  }
  // Nobody chose one: the head's default table stays in use.
  if (table.parTableFile().empty())
    logNotice(LogCategory::Start,
              "No AL-List is chosen: the start goes on with the head's default table until \"Load Par File\" "
              "loads one");
}

void Program::setParTableByClient(const std::string& name) {
  if (!parTableAsked_ || !events_.parTable) throw std::runtime_error("The start-up does not ask for the AL-List");
  const std::string file = resolveRemoteName(dataPath(), name).string();
  if (!events_.parTable->loadFromScript(file)) throw std::runtime_error(nothingToLoad("Load Par File = ", file));
  if (env_.closeParTableQuestion) env_.closeParTableQuestion();
}

void Program::calibrateBatteryNow() {
  auto* g3 = dynamic_cast<TVovozuzi_Orbix_GigE3*>(device());
  if (!g3) return;
  // The charger's voltage read 16 times, 50 ms apart: its mean raw reading
  // becomes the reference of the battery display.
  int64_t sum = 0;
  for (int i = 0; i < 16; ++i) {
    g3->getVoltage();
    sum += g3->Uint;
    clock().sleepMs(50);
  }
  g3->setKChargerGreen(int32_t(sum / 16));
  timeMessage("Battery calibrated", MsgType::Information, mbOK, 3000, kResultOk);
}

void Program::applyBasicLights() {
  // The measuring light at its intensity, so that live capture shows the
  // sample; the measurement control's handlers replace this.
  TVovozuzi* dev = device();
  if (!dev) return;
  dev->setMLPulsewidth(controls_.mlIntens.value());
  dev->doML(controls_.mlButton.checked());
  dev->doAL(controls_.alButton.checked());
  dev->switchLEDs();
}

}  // namespace zovo
