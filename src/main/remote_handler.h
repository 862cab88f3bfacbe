// The program's side of the remote commands (`MyVexmoHandler`): the result
// texts, the record requests, the lights, the images and the files, over the
// program; and the one remote-command object of the run, made at the first
// show (a TTolmar when the controller has an EEPROM, else a TEbrin), which
// every channel addresses. Qt-free; GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "main/controls.h"
#include "model/frames.h"
#include "remote/ebrin.h"

namespace zovo {

class AbsMeasurement;
class ProgramContext;
class RecordRoad;
class ScriptRunControls;
class TVideoFldat;
class TVideoRptSet;
struct MeasureControls;

/// The record result of "r": Fo and Fm of AOI 1 from the header, "000000",
/// the record number (2 digits, 3 from record 100 on), its time (hhnnss), F
/// and Fm' of AOI 1 of the record; each value as value / full scale in 3
/// decimals without "0.". 26 characters, 27 from record 100 on. `record`
/// null: the 32-character zero text.
std::string recordResultText(const TVideoRptSet& set, const TVideoFldat* record, int recordNo);
/// The live result of "g": the live mean of AOI 1 / full scale in 4 decimals
/// without "0." ("----" for a NaN: no live picture), then (with a record) Fo, Fm, Abs, "i", the record number
/// (3 digits), F and Fm' in 4 decimals without "0.", else 30 zeros.
std::string liveResultText(double liveMean, const TVideoRptSet& set, const TVideoFldat* record, int recordNo);
/// A time text "hh:nn:ss" as hhnnss (its 3rd, then its new 5th character removed).
std::string compactTime(std::string time);

class MyVexmoHandler : public VexmoHost {
 public:
  /// Registers on the run's events (the first show makes the
  /// remote-command object; the script bindings of the image writers).
  /// `measure`: the measurement control's light and pulse settings the
  /// commands set; `road`: where the records are asked for; `abs`: the
  /// absorptivity and NIR measurements.
  MyVexmoHandler(ProgramContext& run, MeasureControls& measure, RecordRoad& road, AbsMeasurement& abs);
  ~MyVexmoHandler() override;
  MyVexmoHandler(const MyVexmoHandler&) = delete;
  MyVexmoHandler& operator=(const MyVexmoHandler&) = delete;

  /// The remote-command object; null before the first show.
  TEbrin* object() const { return object_.get(); }
  /// Makes it: a TTolmar when the device reports an EEPROM, else a TEbrin.
  void create();

  // ---- What the window's parts do for the commands ----
  /// The file name under NoDialog for the record files and the export: the
  /// remote-command object's, put through the remote path policy when a
  /// remote peer gave it (a full path below the data folder then). Throws
  /// RemotePathError for a name the policy refuses.
  std::string remoteFileName();
  /// The script part: "Load Script" and "Run Script" with their state.
  void bindScripts(ScriptRunControls* scripts) { scripts_ = scripts; }
  /// One script command for a remote caller (the automation service's
  /// scriptCmd), when it is remote-capable, without dialogs. A file name it
  /// carries holds to the remote path policy (RemotePathError otherwise).
  /// Throws what the command throws.
  void runScriptCommand(const std::string& cmd, const std::string& param);
  /// NoDialog as the link (or the program) set it, without what a remote
  /// command under way adds.
  bool noDialogSetting() const;
  /// Sets NoDialog; inside a remote command it takes effect when the
  /// command ends (a command asks nothing meanwhile).
  void setNoDialogSetting(bool on);

  /// `VodeEdit`: the file name after each reply. `vexmoLink`: the menu item
  /// "Vexmo" (Options menu, shown for the ZUZE heads), checked while a
  /// partner is connected; a click flips it (`VexmoClick`).
  TextField VodeEdit;
  Toggle vexmoLink;
  /// The link's two panels ("Vode_Paneloben", "Vode_Panelunten"): shown
  /// exactly while "Vexmo" is checked.
  ControlState vodePanels;
  /// "Vode" on the lower panel, a push button: once checked, `VodeEdit`
  /// shows the time, three blanks and the record result text, and the box
  /// unchecks itself.
  Toggle Vode;

  // VexmoHost
  std::string getRecordResult() override;
  std::string getLiveResult() override;
  std::string getTimeString() override;
  void measureFoFm(RecordEnded done) override;
  void satPulse(RecordEnded done) override;
  void measureFt(RecordEnded done) override;
  void newRecord(bool keepFoFm) override;
  void saveRecord(const std::string& file) override;
  void measureAbs() override;
  void measureNIR(int durationClass) override;
  void setActinicLight(int value) override;
  void setPAR(int value) override;
  void enablePARsensor(bool vodeSensor) override;
  void disableDialog(bool noDialog) override;
  void switchML(bool on) override;
  void setMLIntens(int value) override;
  void setMLFrequencyItem(int item) override;
  void switchAL(bool on) override;
  void setALIntens(int value) override;
  void setALWidth(int value) override;
  void setSPIntens(int value) override;
  void setSPCount(int value) override;
  void setSPInterval(int value) override;
  void currentFrame(RemoteImage kind, Bildfeld& frame) override;
  void showPicture(int type) override;
  void showLiveVideo() override;
  void savePicture(const Bildfeld& frame, const std::string& fileWithoutExtension) override;
  bool loadScript() override;
  void runScript() override;
  bool scriptRunning() override;
  std::string scriptRunError() override;
  int scriptRunsStarted() override;
  void shutdown() override;
  std::string dataFolder() override;
  const Bildfeld* headerIRFrame() override;
  void reportError(std::exception_ptr e) override;
  void answerSent(const std::string& reply, bool connected) override;
  void beginCommand() override;
  void endCommand() override;

 private:
  /// The record the result texts describe: the last while Measure is on,
  /// else the one the record bar shows; null without AOI or record.
  const TVideoFldat* resultRecord(int& recordNo) const;
  void request(int kind, RecordEnded done);
  /// The file a remote script command's file name stands for, as the
  /// command is to get it. Throws RemotePathError.
  std::string remoteScriptFileName(const std::string& keyword, const std::string& name);
  /// For the commands that load a file: throws RemoteCommandError naming
  /// the files tried when `file` (without extension) has none to load.
  static void requireLoadableFile(const std::string& keyword, const std::string& file);
  /// Throws RemoteCommandError while a script run lasts: no script `what`
  /// ("loads", "starts") over it.
  void refuseDuringRun(const char* what) const;
  /// The record commands of a script run (ScriptCommandBindings::
  /// recordForScript): the record of the button asked for, `ended` with why
  /// none was made; false for a button that is not the road's.
  bool recordForScript(const Action* button, std::function<void(const std::string&)> ended);
  /// The image writers of the script commands.
  void saveTiffFromScript(const std::string& par);
  void saveJpegFromScript(const std::string& par);
  void saveNirFromScript(const std::string& par);

  ProgramContext& run_;
  MeasureControls& measure_;
  RecordRoad& road_;
  AbsMeasurement& abs_;
  std::unique_ptr<TEbrin> object_;
  ScriptRunControls* scripts_ = nullptr;
  FrameBuffer live_;
  /// Commands under way (a command's waits may let a nested one in), and
  /// NoDialog as it is to be after the outermost one.
  int commandDepth_ = 0;
  bool noDialogAfter_ = false;
};

}  // namespace zovo
