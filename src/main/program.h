// The program: the long-lived objects of a run (camera library, acquisition,
// camera and device, record set, live series, picture pipeline), the run mode,
// and the program's start-up and shut-down. Qt-free: the window and the tests
// hand in the clock, the dialogs and the way to the GUI thread.
//
// This is also the context every part of the program works with: a page's
// logic class takes a Program& and reaches the device, the camera, the record
// set, the clock, the dialogs, NoDialog, the AOI live series, the picture
// refresh and the exception handler through it (see src/main/README.md).
#pragma once

#include <exception>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fit_core/message_pump.h"
#include "fit/rgb_fit.h"
#include "instrument/camera_env.h"
#include "instrument/frame_sink.h"
#include "instrument/hardware_bootstrap.h"
#include "io/ctrl_line.h"
#include "main/dialogs.h"
#include "main/live_series.h"
#include "main/main_controls.h"
#include "main/picture_pipeline.h"
#include "main/picture_thread.h"
#include "main/program_events.h"
#include "main/run_mode.h"
#include "model/chart_store.h"
#include "model/light_table.h"
#include "model/next_clock.h"
#include "model/video_record_set.h"
#include "model/zoom_rec.h"
#include "platform/clock.h"

namespace zovo {

class AbsMeasurement;
class Acquisition;
class AoiCurveListModel;
class AoiEditor;
class ImageViews;
class Curves;
class MainCharts;
class MeasurementControl;
class MyVexmoHandler;
class RecordRoad;
class TEbrin;
class VedozedApi;
class VeravoBinding;

/// What the window (or a test) hands the program.
struct ProgramEnv {
  /// The clock of the program's own waits (camera search, identification,
  /// timed waits). Tests give a FakeClock.
  Clock* clock = &defaultClock();
  /// The clock of the threads that run with the instrument in real time (the
  /// acquisition threads' pacing, the controller line's polls). Null: `clock`.
  Clock* liveClock = nullptr;
  /// The shared dialogs (must outlive the program).
  Dialogs* dialogs = nullptr;
  /// Processes pending GUI events once (the camera search keeps the window
  /// alive with it). Main thread.
  ProcessMessages processMessages;
  /// Runs a function on the GUI thread later. Any thread.
  PostToGui post;
  /// Ends the message loop (the user declined the offline start, Exit).
  std::function<void()> terminate;
  /// The program folder (settings, logs, the head data folders).
  std::filesystem::path programFolder;
  /// The program's file name without folder and extension ("Zovozarad").
  std::string exeName = "Zovozarad";
  /// The command-line parameters (without the program itself).
  std::vector<std::string> params;
  /// Opens the camera library with its log in the folder. Empty: the
  /// camera library of the build (libVedozed); a factory answering null
  /// runs without a camera library.
  std::function<std::unique_ptr<VedozedApi>(const std::filesystem::path& logFolder)> openCameraLibrary;
  /// The head choice "Select Unit" (modal); empty: the bootstrap's default.
  std::function<void(TVovozuzi&)> chooseHead;
  /// An automation client answered the head question while `chooseHead`
  /// shows it: its windows close, and the choice applies nothing.
  std::function<void()> closeHeadChoice;
  /// The camera choice "Select Camera"; empty: the first camera.
  std::function<int(const std::vector<std::string>& models)> chooseCamera;
  /// The folder of the libraries loaded at run time and of the outside
  /// programs. Empty: the folder of the executable.
  std::filesystem::path libraryFolder;
};

/// The program of one run. Construct it before the window binds its widgets
/// (this is the program's initialisation: named events, the camera library,
/// the acquisition module, the default PAR sensor); then programInit, then
/// formShow at the first show, formClose when the window closes, and the
/// destructor after the window has gone. GUI thread, except where a member
/// says otherwise.
class Program {
 public:
  static constexpr const char* kCaptionBase = "Zovozarad v2.56va";

  explicit Program(ProgramEnv env);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // ---- The run --------------------------------------------------------------
  /// The start-up after the window exists: the long-lived objects, the camera
  /// search, the controller, the hardware, the head's PAR sensor and the
  /// series. Pumps GUI events while it searches.
  void programInit();
  /// The rest of the start-up at the window's first show: head, folders,
  /// settings, the picture thread, Measure on when it is enabled, the view
  /// file. Does nothing when the start-up ended in termination.
  void formShow();
  /// The window is asked to close: answers false when it stays open (the user
  /// cancelled saving the record set). Otherwise writes the controller's keys
  /// and the head table, stops the picture thread, live capture and the
  /// camera, resets the device and writes the settings.
  bool formClose();
  /// The closing work of formClose without closing the window and without
  /// asking (the partner edition's remote "_shutdown"): Measure off, the
  /// controller's keys, the camera stopped, the device reset, the settings
  /// written; then the program stays offline (Measure and the online
  /// controls disabled). The window's later close does not repeat the work;
  /// it asks only whether to save an unsaved record set.
  void shutDownKeepingWindow();
  /// Any exception that reached the GUI thread's event loop (the window's
  /// event handling catches it). The communication errors of the instrument
  /// are answered with the timed "Communication Error! Reset Vovozuzi.", a
  /// disconnected device and Measure off and disabled; anything else goes to
  /// the standard exception display.
  void handleAppException(std::exception_ptr e);
  /// An exception of another thread (an acquisition thread's end): handed
  /// to handleAppException on the GUI thread. Any thread.
  void reportException(std::exception_ptr e);
  /// The application is about to wait for events.
  void handleAppIdle();
  /// The lost-camera notice (once per run).
  void handleLostCamera();
  /// Options - "Reset Camera SN".
  void resetCameraSN();

  // ---- State of the run --------------------------------------------------------
  /// The start-up has not ended yet (formShow has not run to its end).
  bool starting() const { return !startupEnded_; }
  /// An automation client names the measuring head (its MEASURING_HEAD). A
  /// started instrument takes it at once. While the start-up asks for the
  /// head, it answers the question: "Select Unit" closes, or the wait for the
  /// client ends, and the start-up goes on. Earlier in the start-up it is
  /// kept: it answers the question when it comes, without asking, or (where
  /// none comes) goes to the device once that is built.
  void setHeadByClient(TDarovHeadTyp head);
  RunMode runMode() const { return runMode_; }
  /// The start-up ended in termination (offline start declined).
  bool terminating() const { return terminating_; }
  const std::string& identity() const { return identity_; }
  TDarovTyp controllerType() const { return controllerType_; }
  bool lineFound() const { return lineFound_; }

  // ---- Services for the parts of the program ---------------------------------
  const ProgramEnv& env() const { return env_; }
  Clock& clock() const { return *env_.clock; }
  Dialogs& dialogs() const { return *env_.dialogs; }
  MainControls& controls() { return controls_; }
  ProgramEvents& events() { return events_; }
  /// The device and the camera (null before programInit and when no
  /// hardware could be built).
  TVovozuzi* device() const { return startup_.hardware.device.get(); }
  TDCAMCamera* camera() const { return startup_.hardware.camera.get(); }
  Hardware& hardware() { return startup_.hardware; }
  ControllerLine& controllerLine() { return line_; }
  Acquisition& acquisition() { return *acquisition_; }
  CameraEnv& cameraEnv() { return cameraEnv_; }
  TVideoRptSet& recordSet() { return *recordSet_; }
  TVideoHeader& recordHeader() { return *header_; }
  TRGBdata& rgbData() { return *rgbData_; }
  TzoomRec& zoom() { return zoom_; }
  LiveSeries& liveSeries() { return *liveSeries_; }
  TDarovLight_Table& lightTable() { return lightTable_; }
  /// The charts the light-curve views and the kinetics chart draw on.
  WinRChart& yieldChart() { return yieldChart_; }
  WinRChart& etrChart() { return etrChart_; }
  WinRChart& kineticsChart() { return kineticsChart_; }
  /// The main image box (`Fscreen`), its hidden 8-bit twin (`Vscreen`) and
  /// the colour bar (`FarbBox`, 255 x 1).
  FrameBox& screen() { return screen_; }
  FrameBox& vscreen() { return vscreen_; }
  FrameBox& colourBar() { return colourBar_; }
  PicturePipeline& picture() { return *picture_; }
  /// The picture thread (null until formShow made it: Measure enabled).
  TPictureThread* pictureThread() const { return pictureThread_.get(); }
  /// Redraws the picture (the refresh of the live picture).
  void updatePicture() { picture_->updatePicture(); }
  /// The AOI curve list of the AOI chooser (the record set keeps it in step).
  AoiCurveListModel& aoiCurveList();
  /// The kinetics and light-curve charts, the report grid and the legend.
  MainCharts& charts() { return *charts_; }
  /// AOI editing on the image: the mouse, the AOI commands, the profile.
  AoiEditor& aoiEditor() { return *aoiEditor_; }
  /// The clock's countdown in the three "Next" labels (null before formShow).
  TnextClock3* nextClock() const { return nextClock_.get(); }
  /// The measurement control: the Measure box, the lights, the pulse
  /// settings, the series, the clock, the battery, the light calibration.
  MeasurementControl& measurement() { return *measurement_; }
  /// The light and induction curves.
  Curves& curves() { return *curves_; }
  /// The record-making road: every record of the set is made through its
  /// `request` (see src/main/README.md).
  RecordRoad& recordRoad();
  /// The program's side of the remote commands (the window's parts fill
  /// its hooks).
  MyVexmoHandler& remoteHandler() { return *remote_; }
  /// The remote-command object every remote channel addresses (a TTolmar
  /// with an EEPROM controller, else a TEbrin); null before the first show.
  TEbrin* remote() const;
  /// The image views: record browser, analysis band, zoom, keys, help, the
  /// pulse frame window.
  ImageViews& imageViews() { return *imageViews_; }
  /// The absorptivity measurement, the NIR image of the remote commands and
  /// the "Live Video" and "Measure Abs." forms.
  AbsMeasurement& absMeasurement() { return *absMeasurement_; }

  /// While set, dialogs, prompts and warnings are skipped.
  bool NoDialog = false;
  /// An automation client holds the program.
  bool AutomationClient = false;

  /// Messages that respect NoDialog: skipped, they answer `defaultResult`.
  int timeMessage(const std::string& text, MsgType type, unsigned buttons, int closeMs, int defaultResult);
  int messageDlg(const std::string& text, MsgType type, unsigned buttons);

  // ---- Folders and files --------------------------------------------------------
  /// `Prog_Path`: the program folder with a trailing separator.
  const std::filesystem::path& progPath() const { return progPath_; }
  /// `Data_Path`: the head's data folder (set by formShow).
  const std::filesystem::path& dataPath() const { return dataPath_; }
  /// `IniName`: the settings file (set by formShow).
  const std::filesystem::path& iniName() const { return iniName_; }
  /// The program configuration file ".cfg".
  const std::filesystem::path& cfgName() const { return cfgName_; }
  /// The record file named on the command line (view mode), else empty.
  const std::string& viewFile() const { return viewFile_; }
  /// The folder of the run-time libraries and the outside programs.
  const std::filesystem::path& libraryFolder() const { return libraryFolder_; }
  /// The hidden pages the program configuration switches on (".cfg",
  /// section "Pages", keys "Weed" and "3D"; off unless set to 1).
  bool weedPageOn() const { return weedPageOn_; }
  bool page3DOn() const { return page3DOn_; }
  /// The segmentation library (null unless the 3-D page bound it).
  VeravoBinding* veravo() const { return veravo_.get(); }
  /// The caption base ("Zovozarad v2.56va" and the controller identity).
  const std::string& captionBase() const { return captionBase_; }
  /// The camera caption text (window caption, camera name, head suffix and
  /// the device's customer text).
  const std::string& cameraCaption() const { return cameraCaption_; }

  /// Measurement-state flags of the record road; false after start-up.
  bool Fm_aktiv = false, AL_Yaktiv = false, Fm_messen = false, RecordHeaderWritten = false;
  /// Idle calls so far.
  int IdleNr = 0;
  /// The settings file asked for the battery calibration at the first show
  /// (its loading sets this; section "Battery", key "calibrate").
  bool calibrateBattery = false;

 private:
  void createLongLivedObjects();
  void readConfiguration();
  void adjustControlsToIdentity();
  void adjustControlsToHardware();
  void createHeadParSensor();
  void createSeriesAndHeader();
  void measureClick();
  void applyBasicLights();
  void calibrateBatteryNow();
  void writeControllerKeys();
  void stopLive();
  bool bindSegmentationLibrary();
  void freeSegmentationLibrary();

  ProgramEnv env_;
  /// Lets work posted to the GUI thread see that the program has gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  MainControls controls_;
  ProgramEvents events_;
  RunMode runMode_ = RunMode::Demo;
  bool terminating_ = false;
  bool lineFound_ = false;
  std::string identity_ = "unknown";
  TDarovTyp controllerType_ = noDarov;
  bool lostCameraOnce_ = true;
  bool initDone_ = false;
  bool startupEnded_ = false;
  bool closed_ = false;
  /// The device whose head the start-up asks now; a head a client named
  /// before the question came.
  TVovozuzi* headAsked_ = nullptr;
  std::optional<TDarovHeadTyp> clientHead_;
  bool savePromptOwed_ = false;

  std::filesystem::path progPath_, dataPath_, iniName_, cfgName_, libraryFolder_;
  bool weedPageOn_ = false, page3DOn_ = false;
  std::string viewFile_, captionBase_ = kCaptionBase, cameraCaption_, cameraSerial_ = "0";
  int32_t sioPort_ = 1;

  // Declared in the order of creation; freed in reverse, so that the camera
  // and the device go before the acquisition module and the library.
  std::shared_ptr<Event> newFrame_, newOLE_;
  std::unique_ptr<VedozedApi> cameraLibrary_;
  std::unique_ptr<Acquisition> acquisition_;
  CameraEnv cameraEnv_;
  ControllerLine line_;
  WinRChart yieldChart_, etrChart_, kineticsChart_;
  TzoomRec zoom_;
  TDarovLight_Table lightTable_;
  FrameBox screen_, vscreen_, colourBar_;
  std::unique_ptr<AoiCurveList> aoiList_;
  std::unique_ptr<TVideoHeader> header_;
  std::unique_ptr<TVideoRptSet> recordSet_;
  std::unique_ptr<TRGBdata> rgbData_;
  std::unique_ptr<LiveSeries> liveSeries_;
  std::unique_ptr<PicturePipeline> picture_;
  StartupResult startup_;
  std::unique_ptr<PictureCamera> pictureCamera_;
  std::unique_ptr<TPictureThread> pictureThread_;
  std::array<std::unique_ptr<TextLabel>, 3> nextLabels_;
  std::unique_ptr<TnextClock3> nextClock_;
  std::unique_ptr<MainCharts> charts_;
  std::unique_ptr<AoiEditor> aoiEditor_;
  std::unique_ptr<VeravoBinding> veravo_;
  PlantDetectionFunctions plantDetection_;
  // Last: it binds the controls and the events of everything above.
  std::unique_ptr<MeasurementControl> measurement_;
  // After the measurement control: the curves join its record road.
  std::unique_ptr<Curves> curves_;
  // After the measurement control: the remote commands act on its controls.
  std::unique_ptr<MyVexmoHandler> remote_;
  std::unique_ptr<ImageViews> imageViews_;
  std::unique_ptr<AbsMeasurement> absMeasurement_;
};

}  // namespace zovo
