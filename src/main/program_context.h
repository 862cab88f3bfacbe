// The run context (`ProgramContext`): the services of one run that the program's
// parts work with, below the parts. A part takes it in its constructor, together with
// the sibling parts it really needs; the composition root (`Program`,
// program.cpp) owns what the context refers to, builds it before any part
// and wires the parts to each other (see src/main/README.md).
//
// It knows no part of the program. Where the run must reach into one (the
// remote-command object of the remote handler, the shut-down of the run),
// the composition root fills a hook.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "instrument/device_types.h"
#include "main/dialogs.h"
#include "main/main_controls.h"
#include "main/program_env.h"
#include "main/program_events.h"
#include "main/run_mode.h"
#include "platform/message_log.h"

namespace zovo {

class Acquisition;
class AoiCurveList;
class AoiCurveListModel;
class FrameBox;
class LiveSeries;
class PicturePipeline;
class TDCAMCamera;
class TDarovLight_Table;
class TEbrin;
class TRGBdata;
class TVideoHeader;
class TVideoRptSet;
class TVovozuzi;
class TnextClock3;
class TzoomRec;
class VeravoBinding;
class WinRChart;
struct Hardware;

/// The objects of the run that the composition root owns and hands the
/// context. Those it makes while it builds the run, or later (the picture
/// thread and the countdown at the first show, the segmentation library
/// for the 3-D page), are handed as their owners.
struct RunServices {
  ProgramEnv& env;
  MainControls& controls;
  ProgramEvents& events;
  /// The device and the camera: built by programInit.
  Hardware& hardware;
  const std::unique_ptr<Acquisition>& acquisition;
  const std::unique_ptr<TVideoRptSet>& recordSet;
  const std::unique_ptr<TVideoHeader>& recordHeader;
  const std::unique_ptr<TRGBdata>& rgbData;
  const std::unique_ptr<LiveSeries>& liveSeries;
  const std::unique_ptr<AoiCurveList>& aoiCurveList;
  const std::unique_ptr<PicturePipeline>& picture;
  const std::unique_ptr<TPictureThread>& pictureThread;
  const std::unique_ptr<TnextClock3>& nextClock;
  const std::unique_ptr<VeravoBinding>& veravo;
  TzoomRec& zoom;
  TDarovLight_Table& lightTable;
  WinRChart& yieldChart;
  WinRChart& etrChart;
  WinRChart& kineticsChart;
  FrameBox& screen;
  FrameBox& vscreen;
  FrameBox& colourBar;
};

/// The run's folders, how its start-up went and what it found: written by
/// the start-up and the shut-down, read by the parts.
struct RunState {
  /// `Prog_Path`: the program folder with a trailing separator.
  std::filesystem::path progPath;
  /// `Data_Path`: the head's data folder (set by formShow).
  std::filesystem::path dataPath;
  /// `IniName`: the settings file (set by formShow).
  std::filesystem::path iniName;
  /// The program configuration file ".cfg".
  std::filesystem::path cfgName;
  /// The folder of the run-time libraries and the outside programs.
  std::filesystem::path libraryFolder;
  /// The record file named on the command line (view mode), else empty.
  std::string viewFile;
  /// The hidden pages the program configuration switches on (".cfg",
  /// section "Pages", keys "Weed" and "3D"; off unless set to 1).
  bool weedPageOn = false, page3DOn = false;
  /// The caption base (the program's name and version, the controller
  /// identity) and the camera caption text (window caption, camera name,
  /// head suffix and the device's customer text).
  std::string captionBase, cameraCaption;
  RunMode runMode = RunMode::Demo;
  /// The start-up has not ended yet (formShow has not run to its end).
  bool starting = true;
  /// The start-up ended in termination (offline start declined).
  bool terminating = false;
  /// A controller line was found and is driven.
  bool lineFound = false;
  std::string identity = "unknown";
  TDarovTyp controllerType = noDarov;
  /// Why Measure was last disabled, in the words a refused switch names.
  std::string measureHeld;
  /// The program's windows show on no screen (the offscreen or the minimal
  /// platform): nobody can read or answer a box of the start-up.
  bool nobodyAtScreen = false;
  /// What the start-up waits for a client to answer now, and why (empty:
  /// nothing); the client's refused requests name it.
  std::string startQuestion;
};

/// GUI thread, except where a member says otherwise.
class ProgramContext {
 public:
  explicit ProgramContext(RunServices services);
  ~ProgramContext();
  ProgramContext(const ProgramContext&) = delete;
  ProgramContext& operator=(const ProgramContext&) = delete;

  // ---- The environment, the clock and the dialogs ----------------------------------
  const ProgramEnv& env() const { return s_.env; }
  Clock& clock() const { return *s_.env.clock; }
  Dialogs& dialogs() const { return *s_.env.dialogs; }
  /// While set, dialogs, prompts and warnings are skipped.
  bool NoDialog = false;
  /// An automation client holds the program.
  bool AutomationClient = false;
  /// Messages that respect NoDialog: skipped, they answer `defaultResult`.
  int timeMessage(const std::string& text, MsgType type, unsigned buttons, int closeMs, int defaultResult);
  int messageDlg(const std::string& text, MsgType type, unsigned buttons);
  /// A warning nobody has to answer: a notice of the program's messages in
  /// `category` (the standard error output), and the timed box where
  /// someone can read it (a screen, no NoDialog).
  void notice(LogCategory category, const std::string& text, MsgType type, int closeMs);

  // ---- Errors and notices --------------------------------------------------------------
  /// Any exception that reached the GUI thread's event loop. The
  /// communication errors of the instrument are answered with the timed
  /// "Communication Error! Reset Vovozuzi.", a disconnected device and
  /// Measure off and disabled; anything else goes to the standard exception
  /// display.
  /// `unattended` (nobody watches: a script run, the close of an unattended
  /// program): the standard display is replaced by a notice of the
  /// program's messages (platform/message_log.h) in the caller's category,
  /// so that no window waits for a user.
  void handleAppException(std::exception_ptr e, std::optional<LogCategory> unattended = std::nullopt);
  /// The instrument's communication errors: EcomError and EUSBPort exactly.
  static bool isCommunicationError(const std::exception_ptr& e);
  /// An exception of another thread: handed to handleAppException on the
  /// GUI thread. Any thread.
  void reportException(std::exception_ptr e);
  /// Lets work posted to the GUI thread see that the run has gone. Any thread.
  std::weak_ptr<bool> aliveToken() const { return alive_; }
  /// The run goes down: work posted to the GUI thread from now on is dropped.
  void goingDown() { alive_.reset(); }

  // ---- The shared controls and the common events ------------------------------------------
  /// The controls that several parts and the start-up share (state, not a part).
  MainControls& controls() const { return s_.controls; }
  ProgramEvents& events() const { return s_.events; }

  // ---- The instrument ------------------------------------------------------------------
  /// The device and the camera (null before programInit and when no
  /// hardware could be built).
  TVovozuzi* device() const;
  TDCAMCamera* camera() const;
  Hardware& hardware() const { return s_.hardware; }
  Acquisition& acquisition() const { return *s_.acquisition; }

  // ---- The record set and what the views draw on -----------------------------------------
  TVideoRptSet& recordSet() const { return *s_.recordSet; }
  TVideoHeader& recordHeader() const { return *s_.recordHeader; }
  TRGBdata& rgbData() const { return *s_.rgbData; }
  TzoomRec& zoom() const { return s_.zoom; }
  /// "Ft_", "Fts_", "Fms_", "Yield_", "ETR_Ch" per AOI number, "PAR".
  LiveSeries& liveSeries() const { return *s_.liveSeries; }
  TDarovLight_Table& lightTable() const { return s_.lightTable; }
  /// The charts the light-curve views and the kinetics chart draw on.
  WinRChart& yieldChart() const { return s_.yieldChart; }
  WinRChart& etrChart() const { return s_.etrChart; }
  WinRChart& kineticsChart() const { return s_.kineticsChart; }
  /// The main image box (`Fscreen`), its hidden 8-bit twin (`Vscreen`) and
  /// the colour bar (`FarbBox`, 255 x 1).
  FrameBox& screen() const { return s_.screen; }
  FrameBox& vscreen() const { return s_.vscreen; }
  FrameBox& colourBar() const { return s_.colourBar; }
  /// The AOI curve list of the AOI chooser (the record set keeps it in step).
  AoiCurveListModel& aoiCurveList() const;

  // ---- The live picture and the clock's countdown -------------------------------------------
  /// The capture tick, the refresh, its hooks and the capture timer.
  PicturePipeline& picture() const { return *s_.picture; }
  /// Redraws the picture (the refresh of the live picture).
  void updatePicture() const;
  /// The picture thread (null until formShow made it: Measure enabled).
  TPictureThread* pictureThread() const { return s_.pictureThread.get(); }
  /// The clock's countdown in the three "Next" labels (null before formShow).
  TnextClock3* nextClock() const { return s_.nextClock.get(); }

  // ---- Remote commands and the libraries ------------------------------------------------
  /// The remote-command object every remote channel addresses (a TTolmar
  /// with an EEPROM controller, else a TEbrin); null before the first show.
  TEbrin* remote() const { return remoteObject ? remoteObject() : nullptr; }
  /// The segmentation library (null unless the 3-D page bound it).
  VeravoBinding* veravo() const { return s_.veravo.get(); }

  // ---- The run's state --------------------------------------------------------------------
  const RunState& state() const { return state_; }
  /// The start-up and the shut-down write it.
  RunState& state() { return state_; }
  const std::filesystem::path& progPath() const { return state_.progPath; }
  const std::filesystem::path& dataPath() const { return state_.dataPath; }
  const std::filesystem::path& iniName() const { return state_.iniName; }
  const std::filesystem::path& cfgName() const { return state_.cfgName; }
  const std::filesystem::path& libraryFolder() const { return state_.libraryFolder; }
  const std::string& viewFile() const { return state_.viewFile; }
  const std::string& captionBase() const { return state_.captionBase; }
  const std::string& cameraCaption() const { return state_.cameraCaption; }
  RunMode runMode() const { return state_.runMode; }
  bool starting() const { return state_.starting; }

  /// The settings file asked for the battery calibration at the first show
  /// (its loading sets this; section "Battery", key "calibrate").
  bool calibrateBattery = false;

  // ---- Hooks the composition root fills ---------------------------------------------------
  /// The remote-command object of the remote handler (see remote()).
  std::function<TEbrin*()> remoteObject;
  /// The closing work without closing the window (Program::shutDownKeepingWindow).
  std::function<void()> shutDownKeepingWindow;

 private:
  RunServices s_;
  RunState state_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zovo
