// The program: the composition root of a run. It owns the long-lived objects
// (camera library, acquisition, camera and device, record set, live series,
// picture pipeline), the run context over them and the parts of the program,
// builds them in order and wires the parts to each other; and it runs the
// program's start-up and shut-down. Qt-free: the window and the tests hand in
// the clock, the dialogs and the way to the GUI thread.
//
// The parts do not know it: each takes the run context (program_context.h) and
// the sibling parts it needs (see src/main/README.md).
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
#include "main/head_choice.h"
#include "main/live_series.h"
#include "main/main_controls.h"
#include "main/picture_pipeline.h"
#include "main/picture_thread.h"
#include "main/program_env.h"
#include "main/program_events.h"
#include "main/program_context.h"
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
class Corrections;
class ImageViews;
class Curves;
class MainCharts;
class MeasurementControl;
class MyVexmoHandler;
class RecordBrowser;
class RecordRoad;
class TEbrin;
class VedozedApi;
class VeravoBinding;
class VideoMode;
class WindowKeys;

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
  /// The window is asked to close: answers false when it stays open, with
  /// the reason in closeRefusal(). An unsaved record set is settled first:
  /// someone at the program is asked (Cancel keeps the window, and so does
  /// Yes when nothing was saved); an unattended program asks nothing and
  /// saves the set to a new file of its own in the data folder (named in the
  /// log), and stays open with the records when that cannot be written. Then
  /// writes the controller's keys and the head table, stops the picture
  /// thread, live capture and the camera, resets the device and writes the
  /// settings. A file that cannot be written is logged and, where someone
  /// attends, shown; it stays as it was and the close goes on.
  bool formClose();
  /// Why the last formClose kept the window (one line; empty after a close).
  const std::string& closeRefusal() const { return closeRefusal_; }
  /// Nobody is to be asked: NoDialog is set, or an automation client holds
  /// the program.
  bool unattended() const;
  /// The closing work of formClose without closing the window and without
  /// asking (the partner edition's remote "_shutdown"): Measure off, the
  /// controller's keys, the camera stopped, the device reset, the settings
  /// written; then the program stays offline (Measure and the online
  /// controls disabled); the record set stays. The window's later close does
  /// not repeat the work; it only settles an unsaved record set.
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
  /// The lost-camera notice (once per loss; see CameraWatch::handleLostCamera).
  void handleLostCamera();
  /// Options - "Reset Camera SN".
  void resetCameraSN();

  // ---- State of the run --------------------------------------------------------
  /// The start-up has not ended yet (formShow has not run to its end).
  bool starting() const { return run_.starting(); }
  /// An automation client names the measuring head (its MEASURING_HEAD). A
  /// started instrument takes it at once. While the start-up asks for the
  /// head, it answers the question: "Select Unit" closes, or the wait for the
  /// client ends, and the start-up goes on. Earlier in the start-up it is
  /// kept: it answers the question when it comes, without asking, or (where
  /// none comes) goes to the device once that is built.
  void setHeadByClient(TDarovHeadTyp head);
  /// The start-up asks for the head where nobody is at a screen to answer
  /// "Select Unit": it waits for a peer's answer (selectUnitByPeer) or an
  /// automation client's head, and has said so on the standard error output.
  bool headAskedOfPeers() const { return headAskedOfPeers_; }
  /// A peer's answer to "Select Unit" while headAskedOfPeers(): taken as the
  /// dialog's close takes the choice (applyHeadAnswer, written to the
  /// ".cfg"), and the start-up goes on. Throws with the reason when nothing
  /// asks for the head, or the answer is none the controller takes (the
  /// question stays then).
  void selectUnitByPeer(const std::string& answer);
  /// A close a peer asks for (EXIT) while the start-up waits for an answer
  /// that only a peer or an automation client can give (the head where
  /// nobody is at a screen, or the head an automation client is waited
  /// for): the wait ends and the program ends with its start-up, as when the
  /// offline start is declined. False (nothing done) when no such wait is open.
  bool endStartWaitingForPeer();
  /// The start-up asks for the actinic-light table now (its question or its
  /// wait for the automation client is open).
  bool parTableAsked() const { return parTableAsked_; }
  /// A client's "Load Par File" while the start-up asks for the table
  /// (parTableAsked()): the name holds to the remote path policy, the table
  /// is loaded and applied, the question's windows close (or the wait for the
  /// client ends) and the start-up goes on. Throws with the reason when
  /// there is no such file or the table cannot be the table in use; the
  /// question stays then.
  void setParTableByClient(const std::string& name);
  RunMode runMode() const { return run_.runMode(); }
  /// The start-up ended in termination (offline start declined).
  bool terminating() const { return run_.state().terminating; }
  const std::string& identity() const { return run_.state().identity; }
  TDarovTyp controllerType() const { return run_.state().controllerType; }
  bool lineFound() const { return run_.state().lineFound; }

  // ---- The run context and the parts ------------------------------------------
  /// What every part takes: the services of the run (program_context.h).
  ProgramContext& run() { return run_; }
  /// The services, as the run context gives them (tests and the window).
  const ProgramEnv& env() const { return env_; }
  Clock& clock() const { return run_.clock(); }
  Dialogs& dialogs() const { return run_.dialogs(); }
  MainControls& controls() { return controls_; }
  ProgramEvents& events() { return events_; }
  TVovozuzi* device() const { return run_.device(); }
  TDCAMCamera* camera() const { return run_.camera(); }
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
  WinRChart& yieldChart() { return yieldChart_; }
  WinRChart& etrChart() { return etrChart_; }
  WinRChart& kineticsChart() { return kineticsChart_; }
  FrameBox& screen() { return screen_; }
  FrameBox& vscreen() { return vscreen_; }
  FrameBox& colourBar() { return colourBar_; }
  PicturePipeline& picture() { return *picture_; }
  TPictureThread* pictureThread() const { return pictureThread_.get(); }
  void updatePicture() { picture_->updatePicture(); }
  AoiCurveListModel& aoiCurveList() { return run_.aoiCurveList(); }
  TnextClock3* nextClock() const { return nextClock_.get(); }
  TEbrin* remote() const { return run_.remote(); }
  VeravoBinding* veravo() const { return veravo_.get(); }
  int timeMessage(const std::string& text, MsgType type, unsigned buttons, int closeMs, int defaultResult) {
    return run_.timeMessage(text, type, buttons, closeMs, defaultResult);
  }
  int messageDlg(const std::string& text, MsgType type, unsigned buttons) {
    return run_.messageDlg(text, type, buttons);
  }
  const std::filesystem::path& progPath() const { return run_.progPath(); }
  const std::filesystem::path& dataPath() const { return run_.dataPath(); }
  const std::filesystem::path& iniName() const { return run_.iniName(); }
  const std::filesystem::path& cfgName() const { return run_.cfgName(); }
  const std::string& viewFile() const { return run_.viewFile(); }
  const std::filesystem::path& libraryFolder() const { return run_.libraryFolder(); }
  bool weedPageOn() const { return run_.state().weedPageOn; }
  bool page3DOn() const { return run_.state().page3DOn; }
  const std::string& captionBase() const { return run_.captionBase(); }
  const std::string& cameraCaption() const { return run_.cameraCaption(); }

  /// The kinetics and light-curve charts, the report grid and the legend.
  MainCharts& charts() { return *charts_; }
  /// AOI editing on the image: the mouse, the AOI commands, the profile.
  AoiEditor& aoiEditor() { return *aoiEditor_; }
  /// The measurement control: the Measure box, the lights, the pulse
  /// settings, the series, the clock, the battery, the light calibration.
  MeasurementControl& measurement() { return *measurement_; }
  /// The light and induction curves.
  Curves& curves() { return *curves_; }
  /// The record-making road: every record of the set is made through its
  /// `request` (see src/main/README.md).
  RecordRoad& recordRoad();
  /// The correction factors, the image correction and the zero offset.
  Corrections& corrections();
  /// The program's side of the remote commands (the window's parts fill
  /// its hooks).
  MyVexmoHandler& remoteHandler() { return *remote_; }
  /// The record browser: the stored records' images, "Go", the analysis
  /// band, the yield filter, the ruler.
  RecordBrowser& recordBrowser() { return *recordBrowser_; }
  /// The image views: zoom, orientation, overlays, scale, the pulse viewers.
  ImageViews& imageViews() { return *imageViews_; }
  /// The keys, the help key and hints, the page change.
  WindowKeys& windowKeys() { return *windowKeys_; }
  /// The video mode: the NIR / fluorescence switch and the NIR live video.
  VideoMode& videoMode() { return *videoMode_; }
  /// The absorptivity measurement, the NIR image of the remote commands and
  /// the "Live Video" and "Measure Abs." forms.
  AbsMeasurement& absMeasurement() { return *absMeasurement_; }

 private:
  /// The answers the parts ask of each other (the picture's views, the AOI
  /// editor's, the corrections', the records in progress), over the parts.
  class Links;

  /// The run's folders and the start-up's findings, which the start-up writes.
  RunState& state() { return run_.state(); }
  void readConfiguration();
  /// The start-up's questions, notices and progress of the hardware search;
  /// `searchRanOut` is set when the search's box was still up at its end
  /// (the search ran out, no "View" ended it).
  BootstrapUi startupUi(bool& searchRanOut);
  /// The hardware search's findings into the run's state: the identity, the
  /// run mode and the controls without a camera or an identity. Answers
  /// whether the controller was refused.
  bool takeStartupFindings(bool searchRanOut);
  /// The serial numbers of the camera in use and of the USB port found into
  /// the program's configuration.
  void saveFoundSerials();
  /// The camera draws into the main image box; the picture reads it.
  void connectLivePicture();
  void adjustControlsToIdentity();
  void adjustControlsToHardware();
  void createHeadParSensor();
  void measureClick();
  void applyBasicLights();
  void calibrateBatteryNow();
  /// formShow, Measure on and no table in use: the user is asked to choose
  /// one; an automation client that holds the program is waited for, as for
  /// the head; where nobody can be asked, the start-up goes on with the
  /// head's default table and says so.
  void askForParTable();
  /// Where nobody is at a screen, "Select Unit" is asked of peers: said on
  /// the standard error output, then waited for until a peer or an
  /// automation client answers it, a peer's close ends the start or the
  /// program closes.
  void askHeadOfPeers(TVovozuzi& device);
  /// The unsaved record set before the close (formClose): the refusal's
  /// reason, or empty when the close may go on.
  std::string settleUnsavedRecords();
  /// The closing work of formClose after the record set.
  void closingWork();
  /// The controller's keys, read from it, into the program's ".cfg".
  void writeControllerKeys();
  /// The head's compensation tables into "Head.cfg".
  void writeHeadTables();
  /// A closing write failed: logged, and shown where someone attends.
  void closingWriteFailed(std::exception_ptr e);
  void stopLive();
  bool bindSegmentationLibrary();
  void freeSegmentationLibrary();

  ProgramEnv env_;
  MainControls controls_;
  std::unique_ptr<Links> links_;
  ProgramEvents events_;
  bool initDone_ = false;
  bool closed_ = false;
  /// The device whose head the start-up asks now; a head a client named
  /// before the question came.
  TVovozuzi* headAsked_ = nullptr;
  std::optional<TDarovHeadTyp> clientHead_;
  /// The head is asked of peers (nobody at a screen), with what it offers.
  bool headAskedOfPeers_ = false;
  HeadChoice headOffered_;
  /// A peer's close ended the start-up's wait for an answer.
  bool startEndedByPeer_ = false;
  bool parTableAsked_ = false;
  bool savePromptOwed_ = false;
  std::string closeRefusal_;
  std::string cameraSerial_ = "0";
  int32_t sioPort_ = 1;

  // The services of the run, declared in the order of creation; freed in
  // reverse, so that the camera and the device go before the acquisition
  // module and the library.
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
  std::unique_ptr<VeravoBinding> veravo_;
  PlantDetectionFunctions plantDetection_;

  // The run context over the services above; the parts below take it.
  ProgramContext run_;

 public:
  /// The run context's flags (program_context.h), as the window and tests set them.
  bool& NoDialog = run_.NoDialog;
  bool& AutomationClient = run_.AutomationClient;
  bool& calibrateBattery = run_.calibrateBattery;

 private:
  // The parts, in the order of their construction: each is made after the
  // siblings it takes.
  // What the record road redraws and asks: over the parts below (it outlives
  // the road).
  class RoadViews;
  std::unique_ptr<RoadViews> roadViews_;
  std::unique_ptr<MainCharts> charts_;
  std::unique_ptr<AoiEditor> aoiEditor_;
  // It binds the controls and the events of everything above.
  std::unique_ptr<MeasurementControl> measurement_;
  // After the measurement control: the curves join its record road.
  std::unique_ptr<Curves> curves_;
  // Below the views and the absorptivity measurement, which both switch it.
  std::unique_ptr<VideoMode> videoMode_;
  std::unique_ptr<RecordBrowser> recordBrowser_;
  std::unique_ptr<ImageViews> imageViews_;
  std::unique_ptr<AbsMeasurement> absMeasurement_;
  // The keys and the page change act on the parts above.
  std::unique_ptr<WindowKeys> windowKeys_;
  // The remote commands act on the measurement control's settings, its
  // record road and the absorptivity measurement.
  std::unique_ptr<MyVexmoHandler> remote_;
};

}  // namespace zovo
