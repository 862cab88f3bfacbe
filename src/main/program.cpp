// The program's long-lived objects, its services and its common handlers.
// The start-up lives in program_startup.cpp, the shut-down in
// program_shutdown.cpp.
#include "main/program.h"

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/vedozed_library.h"
#include "io/usb_port.h"
#include "io/zezeva.h"
#include "main/aoi_curve_list.h"
#include "main/aoi_editor.h"
#include "main/abs_measurement.h"
#include "main/image_views.h"
#include "main/light_calibration.h"
#include "main/corrections.h"
#include "main/curves.h"
#include "main/induction_curve.h"
#include "main/main_charts.h"
#include "main/measurement_control.h"
#include "main/record_browser.h"
#include "main/record_road.h"
#include "main/remote_handler.h"
#include "main/veravo_binding.h"
#include "main/video_mode.h"
#include "main/window_keys.h"
#include "model/par_sensor.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace zovo {

namespace {

// A label of the countdown that writes into a text field of the window.
class FieldLabel final : public TextLabel {
 public:
  explicit FieldLabel(TextField& f) : f_(f) {}
  void setText(const std::string& text) override { f_.setText(text); }
  std::string text() const override { return f_.text(); }

 private:
  TextField& f_;
};

}  // namespace

class Program::Links final : public RecordActivity, public PictureViews, public AoiViews, public CorrectionViews {
 public:
  explicit Links(Program& p) : p_(p) {}

  // RecordActivity, and the push button of PictureViews.
  bool pushButtonPending() override { return p_.measurement_->road().pushButtonLatched(); }
  void pollPushButton() override { p_.measurement_->pollPushButton(); }
  bool recordInProgress() override {
    return p_.measurement_->road().busy() || p_.measurement_->calibration().running();
  }

  // PictureViews: the kinetics chart and the induction curve's clock, which
  // blinks with the live refresh.
  void redrawKinetics() override {
    p_.charts_->liveKinetics();
    InductionCurve& induction = p_.curves_->induction();
    if (induction.running()) induction.blinkClock();
  }
  void refreshReportGrid() override { p_.charts_->liveReportGrid(); }
  int shownRecord() override { return p_.recordBrowser_->animateBar.value(); }
  double psLimit() override { return double(p_.measurement_->controls().psLimit.value()); }

  // AoiViews. The editor tells its rule from its start on, before the image
  // views are made (they take it up themselves).
  void drawingControls(bool enabled) override {
    if (p_.imageViews_) p_.imageViews_->resetOverlays.setEnabled(enabled);
  }
  void animationPosition() override {
    if (!p_.controls_.measure.checked()) p_.recordBrowser_->AnimateBarChange();
  }

  // CorrectionViews: what the record road redraws.
  void redrawCharts() override {
    MainCharts& charts = *p_.charts_;
    charts.updateQuenchChart("", true);
    charts.updateLightCharts();
    charts.updateReportGrid(false);
  }
  void redrawShownRecord() override { p_.recordBrowser_->AnimateBarChange(); }
  void busyCursor(bool busy) override { p_.measurement_->road().window().busyCursor(busy); }

 private:
  Program& p_;
};

std::unique_ptr<VedozedApi> openBuildCameraLibrary(const std::filesystem::path& logFolder) {
  return std::make_unique<VedozedLibrary>(logFolder);
}

// What the record road redraws and asks, over the parts of the program. The
// road is made before the browser, the curves and the absorptivity
// measurement and asks nothing of them until the program is built.
class Program::RoadViews final : public RecordViews {
 public:
  explicit RoadViews(Program& p) : p_(p) {}

  // ---- The charts
  void updateQuenchChart(const std::optional<std::string>& title, bool rescale) override {
    p_.charts_->updateQuenchChart(title.value_or(std::string()), rescale);
  }
  void updateLightCharts() override { p_.charts_->updateLightCharts(); }
  void updateReportGrid() override { p_.charts_->updateReportGrid(false); }
  void chartZoomMode(bool zoom) override { p_.charts_->quenchZoom.setChecked(zoom); }
  void releaseChartPause() override { p_.charts_->QuenchChartFrozen = false; }
  void ftCurveBox(bool enabled, bool checked) override {
    p_.charts_->Fcheck.setEnabled(enabled);
    p_.charts_->Fcheck.setChecked(checked);
  }
  void startRecordSeries(const std::string& date, const std::string& time) override {
    p_.charts_->starte_Bereiche(date, time);
  }
  void showComment(const std::string& comment) override { p_.charts_->rptComment.setText(comment); }

  // ---- The record browser
  void animationBar(int maximum, std::optional<int> position) override {
    p_.recordBrowser_->followRecordCount(maximum, position);
  }
  void brightnessVisibility() override { p_.recordBrowser_->checkBrightnessvisibility(); }
  void redrawShownRecord() override { p_.recordBrowser_->AnimateBarChange(); }

  // ---- The AOI controls, the curves, the absorptivity measurement
  // A record with the extended pulse's corrected Fm' locks the AOIs' "Add"
  // and "Edit", a new set frees them: the AOI controls follow their rules.
  void aoiAddEdit(bool) override { p_.aoiEditor_->refreshControls(); }
  bool kineticRecording() const override { return p_.liveSeries_->Ft(1).isRunning(); }
  bool absMeasurementRunning() const override { return p_.absMeasurement_->running(); }

  // ---- The measurement's caption and lights
  void refreshCaption() override { p_.measurement_->refreshMeasureCaption(); }
  void mlPulseBar(int width) override { p_.measurement_->setMlPulseBar(width); }
  void applyOwedLights() override { p_.measurement_->applyOwedLights(); }

 private:
  Program& p_;
};

Program::Program(ProgramEnv env)
    : env_(std::move(env)),
      links_(std::make_unique<Links>(*this)),
      events_(*links_),
      line_(*env_.clock),
      run_(RunServices{env_, controls_, events_, startup_.hardware, acquisition_, recordSet_, header_,
                       rgbData_, liveSeries_, aoiList_, picture_, pictureThread_, nextClock_, veravo_, zoom_,
                       lightTable_, yieldChart_, etrChart_, kineticsChart_, screen_, vscreen_, colourBar_}) {
  if (!env_.liveClock) env_.liveClock = env_.clock;
  RunState& state = run_.state();
  state.progPath = env_.programFolder;
  state.progPath /= "";
  state.cfgName = state.progPath / (env_.exeName + ".cfg");
  state.libraryFolder = env_.libraryFolder.empty() ? executableFolder() : env_.libraryFolder;
  state.captionBase = kCaptionBase;

  // The instrument layer's named objects and the two events of the main
  // window, both set, so that no waiter ever waits on a missing event.
  initInstrumentLayer();
  newFrame_ = namedEvent("newFrame", true, true);
  newOLE_ = namedEvent("newOLE", true, true);

  // The camera library with its log, and the acquisition module, which
  // outlives every camera object.
  const std::filesystem::path logs = state.progPath / "log";
  std::error_code ec;
  std::filesystem::create_directories(logs, ec);
  cameraLibrary_ = (env_.openCameraLibrary ? env_.openCameraLibrary : openBuildCameraLibrary)(logs);
  AcquisitionEnv ae;
  ae.clock = env_.liveClock;
  ae.exceptionHandler = [this](std::exception_ptr e) { run_.reportException(e); };
  ae.warning = [this](const std::string& w) { run_.timeMessage(w, MsgType::Warning, mbOK, 10000, kResultOk); };
  ae.processMessages = env_.processMessages;
  acquisition_ = std::make_unique<Acquisition>(std::move(ae));

  cameraEnv_.api = cameraLibrary_.get();
  cameraEnv_.clock = env_.clock;
  cameraEnv_.frameClock = env_.liveClock;
  cameraEnv_.programFolder = state.progPath;
  cameraEnv_.threadFactory = acquisition_->threadFactory();
  CameraUi& cu = cameraEnv_.ui;
  cu.chooseCamera = env_.chooseCamera;
  cu.errorBox = [this](const std::string& t) { run_.messageDlg(t, MsgType::Error, mbOK); };
  // The reconnection notices come from the thread that found the lost camera.
  cu.infoShow = [this](const std::string& t) {
    if (env_.post) env_.post([this, t, alive = run_.aliveToken()] {
        if (alive.lock() && !NoDialog) dialogs().infoShow(t, "OK");
      });
  };
  cu.infoClose = [this] {
    if (env_.post) env_.post([this, alive = run_.aliveToken()] {
        if (alive.lock()) dialogs().infoClose();
      });
  };
  cu.commentDialog = [this](const std::string& caption, const std::vector<std::string>& lines) {
    if (!NoDialog) dialogs().textDialog(caption, lines);
  };
  cu.beep = [this] { dialogs().beep(); };
  cu.noDialog = [this] { return NoDialog; };
  cu.processMessages = env_.processMessages;

  // The light meter the head's PAR sensor switches on.
  Clock* meterClock = env_.clock;
  TPAR_Sensor::setLightMeterFactory([meterClock] { return std::make_unique<TZezeva>(defaultUsbDriver(), *meterClock); });
  createDefaultPARSensor();

  // The objects of the main window's forms: the AOI curve list, the record
  // set, its header, the RGB data, the series, the picture.
  auto list = std::make_unique<AoiCurveListModel>();
  list->onClick = [this] { events_.aoiListChanged(); };
  aoiList_ = std::move(list);
  recordSet_ = std::make_unique<TVideoRptSet>(aoiList_.get());
  // One notice for every change of the records' values, a loaded set's too.
  recordSet_->setValuesChanged([this] { events_.recordValuesChanged(); });
  events_.recordSetLoaded.add([this] { events_.recordValuesChanged(); });
  header_ = std::make_unique<TVideoHeader>();
  rgbData_ = std::make_unique<TRGBdata>();
  liveSeries_ = std::make_unique<LiveSeries>(yieldChart_, etrChart_);
  picture_ = std::make_unique<PicturePipeline>(PictureDeps{
      controls_, *recordSet_, *liveSeries_, zoom_, screen_, vscreen_, *env_.clock, *links_,
      [this](const std::string& t) { run_.messageDlg(t, MsgType::Warning, mbOK); },
      [this] { handleLostCamera(); },
      [this] {
        if (measurement_) measurement_->cameraWatch().liveEnded();
      }});
  picture_->setColourBar(&colourBar_);
  colourBar_.setSize(255, 1);
  colourBar_.withBitmap([](Dib8& dib) {
    for (int i = 0; i < 255; ++i) dib.setPixel(i, 0, uint8_t(i));
  });

  controls_.measure.onClick = [this] { measureClick(); };
  // The basic light handlers; the measurement control puts its own in place.
  controls_.mlButton.onClick = [this] {
    if (TVovozuzi* d = device()) {
      d->doML(controls_.mlButton.checked());
      d->switchLEDs();
    }
  };
  controls_.mlIntens.onChange = [this] {
    if (TVovozuzi* d = device()) d->setMLPulsewidth(controls_.mlIntens.value());
  };
  controls_.alButton.onClick = [this] {
    if (TVovozuzi* d = device()) {
      d->doAL(controls_.alButton.checked());
      d->switchLEDs();
    }
  };
  controls_.alIntens.onChange = [this] {
    if (TVovozuzi* d = device()) d->setAL(controls_.alIntens.value());
  };
  controls_.resetCameraSN.onClick = [this] { resetCameraSN(); };
  controls_.lightCalibration.setEnabled(false);
  for (size_t i = 0; i < nextLabels_.size(); ++i)
    nextLabels_[i] = std::make_unique<FieldLabel>(controls_.nextLabels[i]);
  charts_ = std::make_unique<MainCharts>(run_);
  aoiEditor_ = std::make_unique<AoiEditor>(run_, *charts_, *links_);
  roadViews_ = std::make_unique<RoadViews>(*this);
  measurement_ = std::make_unique<MeasurementControl>(run_, *roadViews_);
  measurement_->corrections().setViews(*links_);
  curves_ = std::make_unique<Curves>(run_, measurement_->road(), *measurement_, *charts_, *aoiEditor_);
  videoMode_ = std::make_unique<VideoMode>(run_, measurement_->controls());
  recordBrowser_ = std::make_unique<RecordBrowser>(run_, measurement_->controls(), *charts_, *aoiEditor_);
  imageViews_ = std::make_unique<ImageViews>(run_, measurement_->controls(), *charts_, *aoiEditor_, *videoMode_);
  absMeasurement_ = std::make_unique<AbsMeasurement>(run_, measurement_->controls(), *videoMode_);
  windowKeys_ = std::make_unique<WindowKeys>(run_, *measurement_, measurement_->road(), *charts_, *aoiEditor_,
                                             *recordBrowser_, *imageViews_);
  remote_ = std::make_unique<MyVexmoHandler>(run_, measurement_->controls(), measurement_->road(), *absMeasurement_);
  run_.remoteObject = [this] { return remote_->object(); };
  run_.shutDownKeepingWindow = [this] { shutDownKeepingWindow(); };
}

RecordRoad& Program::recordRoad() { return measurement_->road(); }
Corrections& Program::corrections() { return measurement_->corrections(); }

// The run ends: the live picture stops, then the hardware goes in the order
// its readers need (the camera's thread reads the device).
Program::~Program() {
  run_.goingDown();
  // The RGB head's reference fit belongs to this run.
  setRGBFit(nullptr);
  stopLive();
  picture_->setHardware(nullptr, nullptr);
  // The camera's thread reads the device: the camera stops before either goes.
  acquisition_->env().FsALoff = nullptr;
  startup_.hardware.FsALoff.reset();
  startup_.hardware.device.reset();
  controllerLine().setCameraSerial(nullptr);
  startup_.hardware.camera.reset();
  controllerLine().setUsbPort(nullptr);
  startup_.usbPort.reset();
  setPARSensor(nullptr);
  TPAR_Sensor::setLightMeterFactory(nullptr);
}

void Program::stopLive() {
  if (pictureThread_) pictureThread_->stop();
  picture_->captureTimer().setEnabled(false);
  if (TDCAMCamera* cam = camera()) {
    cam->run(TCameraMode::None);
    cam->setScreen(nullptr);
  }
}

// ---------------------------------------------------------------- handlers

void Program::handleAppException(std::exception_ptr e) { run_.handleAppException(e); }

void Program::reportException(std::exception_ptr e) { run_.reportException(e); }

void Program::handleLostCamera() { measurement_->cameraWatch().handleLostCamera(); }

void Program::handleAppIdle() {
  if (controls_.measure.checked() && !links_->pushButtonPending()) links_->pollPushButton();
  // A record or a calibration in progress keeps the picture paused.
  const bool paused = links_->recordInProgress();
  if (controls_.measure.checked() && !paused && pictureThread_ && pictureThread_->suspended()) pictureThread_->resume();
}

void Program::resetCameraSN() {
  IniFile cfg(run_.cfgName());
  cfg.writeString("Camera", "SerNo", "0");
}

void Program::measureClick() {
  MainControls& c = controls_;
  const bool on = c.measure.checked();
  if (on) {
    setFullScale(1023);
    // The live image is Ft; the bit-depth group shows the camera's 10-bit mode.
    c.imageType.setIndex(kImageFt);
    c.measureGroup.setIndex(2);
    // The colour weighting needs a record's Fm: measuring shows plain colours.
    if (c.display.index() == kDisplayExpanded || c.display.index() == kDisplayFmScaled)
      c.display.setIndex(kDisplayColor);
    if (recordSet_->Rangecount() == 0) {
      std::unique_ptr<TBereich> circle = std::make_unique<TBCir>();
      circle->addPoint(kImageWidth / 2, kImageHeight / 2);
      recordSet_->addRange(circle);
    }
    picture_->lutClick();
    picture_->enableCapture();
    if (pictureThread_) pictureThread_->resume();
  } else {
    c.measureGroup.setIndex(0);
    if (pictureThread_) pictureThread_->suspend();
    picture_->disableCapture();
    picture_->lutClick();
    recordSet_->recalcRangesData();
  }
  events_.measureChanged(on);
}

}  // namespace zovo
