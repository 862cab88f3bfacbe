// The program's side of the remote commands.
#include "main/remote_handler.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/image_display.h"
#include "main/abs_measurement.h"
#include "main/measure_controls.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/record_files.h"
#include "main/record_road.h"
#include "main/script_command_bindings.h"
#include "model/date_hex.h"
#include "model/frames.h"
#include "model/par_sensor.h"
#include "model/video_record_set.h"
#include "platform/encoding.h"
#include "platform/text_format.h"
#include "remote/image_writers.h"
#include "remote/remote_paths.h"
#include "script/action_cmds.h"
#include "script/cmd_list.h"
#include "script/run_context.h"
#include "script/script_actions.h"
#include "script/script_system.h"
#include "script/user_script.h"

namespace zovo {

namespace {

/// A value field: the value in `decimals` decimals in a field of `width`,
/// its first two characters removed ("0.123" gives "123"); a value that is
/// not there (an AOI without usable pixels) fills its field with "-".
std::string field(double v, int width, int decimals) {
  if (std::isnan(v)) return std::string(size_t(std::max(width - 2, 0)), '-');
  std::string s = formatC("%*.*f", width, decimals, v);
  return s.size() > 2 ? s.substr(2) : std::string();
}

/// A signal of the record set as a fraction of full scale.
double scaled(double signal) { return signalToMean(signal) / double(fullScale()); }

/// The header's Fo or Fm of AOI 1: none (NaN) where the set has no Fo, Fm
/// record (its first record was a pulse's, its Fo and Fm pulse was refused).
double headerValue(const FrameBuffer& frame, double value) {
  return isEmptyFrame(frame.get()) ? std::nan("") : scaled(value);
}

[[noreturn]] void notAvailable(const char* what) {
  throw RemoteCommandError(std::string(what) + " is not available");
}

}  // namespace

std::string compactTime(std::string time) {
  if (time.size() >= 3) time.erase(2, 1);
  if (time.size() >= 5) time.erase(4, 1);
  return time;
}

std::string recordResultText(const TVideoRptSet& set, const TVideoFldat* record, int recordNo) {
  if (!record || set.Rangecount() == 0 || !set.videoHeader()) return "000000000000i0000000000000000000";
  const TVideoHeader& h = *set.videoHeader();
  std::string no = formatC("%2d", recordNo);
  if (no[0] == ' ') no[0] = '0';
  return field(headerValue(h.FoFrame, h.get_Fo(0)), 5, 3) + field(headerValue(h.FmFrame, h.get_Fm(0)), 5, 3) +
         "000000" + no +
         compactTime(record->Time) + field(scaled(record->data.FoStr[0]), 5, 3) +
         field(scaled(record->data.FmStr[0]), 5, 3);
}

std::string liveResultText(double liveMean, const TVideoRptSet& set, const TVideoFldat* record, int recordNo) {
  std::string s = field(liveMean / double(fullScale()), 6, 4);
  if (!record || set.Rangecount() == 0 || !set.videoHeader()) return s + std::string(30, '0');
  const TVideoHeader& h = *set.videoHeader();
  std::string no = formatC("%3d", recordNo);
  for (size_t i = 0; i < 2; ++i)
    if (no[i] == ' ') no[i] = '0';
  return s + field(headerValue(h.FoFrame, h.get_Fo(0)), 6, 4) + field(headerValue(h.FmFrame, h.get_Fm(0)), 6, 4) +
         field(record->data.Abs[0], 6, 4) +
         "i" + no + field(scaled(record->data.FoStr[0]), 6, 4) + field(scaled(record->data.FmStr[0]), 6, 4);
}

MyVexmoHandler::MyVexmoHandler(ProgramContext& run, MeasureControls& measure, RecordRoad& road, AbsMeasurement& abs)
    : run_(run), measure_(measure), road_(road), abs_(abs) {
  // "Vexmo" appears for the heads that work with the partner instrument.
  vexmoLink.setVisible(false);
  vodePanels.setVisible(false);
  vexmoLink.onClick = [this] { vodePanels.setVisible(vexmoLink.checked()); };
  Vode.onClick = [this] {
    if (!Vode.checked()) return;
    VodeEdit.setText(cp1252ToUtf8(getTimeString() + "   " + getRecordResult()));
    Vode.setChecked(false);
  };
  run_.events().headControls.add([this] {
    const TVovozuzi* dev = run_.device();
    const TDarovHeadTyp head = dev ? dev->getHead() : noHead;
    if (head == FENNred || head == FENNblue || head == FENNkuehl) vexmoLink.setVisible(true);
  });
  run_.events().afterFormShow.add([this] { create(); });
  // While the set is written nothing a peer asks may change it: every
  // command is answered "busy" meanwhile.
  run_.events().recordSetWriting.add([this](bool writing) {
    if (object_) object_->setBusy(writing);
  });
  run_.events().bindScriptCommands.add([this](ScriptCommandBindings& b) {
    b.getFilename = [this] { return object_ ? object_->getFilename() : std::string(); };
    b.SaveNIRfromScript = [this](const std::string& p) { saveNirFromScript(p); };
    b.SaveTiffFromScript = [this](const std::string& p) { saveTiffFromScript(p); };
    b.SaveJpegFromScript = [this](const std::string& p) { saveJpegFromScript(p); };
    b.recordForScript = [this](const Action* button, std::function<void(const std::string&)> ended) {
      return recordForScript(button, std::move(ended));
    };
  });
}

MyVexmoHandler::~MyVexmoHandler() = default;

void MyVexmoHandler::create() {
  if (object_) return;
  const TVovozuzi* dev = run_.device();
  if (dev && dev->hasEEPROM())
    object_ = std::make_unique<TTolmar>(*this);
  else
    object_ = std::make_unique<TEbrin>(*this);
}

std::string MyVexmoHandler::remoteFileName() {
  if (!object_) return {};
  const std::string name = object_->getFilename();
  if (!object_->nameFromRemote) return name;
  return resolveRemoteName(run_.dataPath(), name).string();
}

// ---- Results -------------------------------------------------------------------------------

const TVideoFldat* MyVexmoHandler::resultRecord(int& recordNo) const {
  TVideoRptSet& set = run_.recordSet();
  recordNo = 0;
  if (set.Rangecount() == 0 || set.Anzahl() == 0) return nullptr;
  int i = set.Anzahl();
  if (!run_.controls().measure.checked()) i = std::clamp(run_.picture().views().shownRecord(), 1, set.Anzahl());
  recordNo = i;
  return set.record(i);
}

std::string MyVexmoHandler::getRecordResult() {
  int no = 0;
  const TVideoFldat* r = resultRecord(no);
  return recordResultText(run_.recordSet(), r, no);
}

std::string MyVexmoHandler::getLiveResult() {
  double mean = 0.0;
  TDCAMCamera* cam = run_.camera();
  if (cam) cam->currentFrame(Frametyp::diff, live_);
  TVideoRptSet& set = run_.recordSet();
  if (set.Rangecount() > 0 && live_) mean = set.Bereich(0).getBildfeldMean(live_.get());
  // Without a live picture there is no live mean: where the system refused
  // the acquisition's start, no acquisition brought frames yet, or the
  // camera is away (its last picture is from before), the field says so
  // instead of a number that looks measured.
  if (set.Rangecount() > 0 && cam &&
      (!cam->acquisitionRefusal().empty() || cam->cameraLost() ||
       (!Acquisition::delivering(*cam) && !cam->diffFrameCurrent())))
    mean = std::nan("");
  int no = 0;
  const TVideoFldat* r = resultRecord(no);
  return liveResultText(mean, set, r, no);
}

std::string MyVexmoHandler::getTimeString() { return compactTime(get_TimeStr(run_.clock())); }

// ---- Records -----------------------------------------------------------------------------------

void MyVexmoHandler::request(int kind, RecordEnded done) {
  road_.request(RecordKind(kind), [done = std::move(done)](const RecordOutcome& o) {
    RecordEnd end;
    if (o.status == RecordOutcome::Made)
      end.status = RecordEnd::Made;
    else if (o.status == RecordOutcome::Busy)
      end.status = RecordEnd::Busy;
    else
      end.why = recordOutcomeReason(o, OutcomeReader::Peer);
    done(end);
  });
}

bool MyVexmoHandler::recordForScript(const Action* button, std::function<void(const std::string&)> ended) {
  RecordKind kind = RecordKind::FtOnly;
  if (button == &measure_.fmButton) {
    kind = RecordKind::FoFm;
  } else if (button == &measure_.satPulse) {
    kind = RecordKind::Pulse;
    // A series of pulses ("No. of pulses" above 1) goes on by its timer as
    // the button's does; nothing waits for its records.
    if (measure_.nrPulses.value() > 1) return false;
  } else if (button) {
    return false;
  }
  road_.request(kind, [ended = std::move(ended)](const RecordOutcome& o) {
    if (o.status == RecordOutcome::Made) return ended({});
    std::string why = recordOutcomeReason(o, OutcomeReader::Peer);
    if (why.empty())
      why = o.status == RecordOutcome::Busy ? "Too many records wait already: no record was made"
                                            : "No record was made";
    ended(why);
  });
  return true;
}

void MyVexmoHandler::measureFoFm(RecordEnded done) { request(int(RecordKind::FoFm), std::move(done)); }
void MyVexmoHandler::satPulse(RecordEnded done) { request(int(RecordKind::Pulse), std::move(done)); }
void MyVexmoHandler::measureFt(RecordEnded done) { request(int(RecordKind::FtOnly), std::move(done)); }

void MyVexmoHandler::newRecord(bool keepFoFm) {
  road_.keepFoFm = keepFoFm;
  road_.NewRecordButtonClick(NewRecordSender::Remote);
}

void MyVexmoHandler::saveRecord(const std::string& file) {
  RecordSetFiles* files = run_.events().recordFiles;
  if (!files) notAvailable("Saving the record set");
  // The window's rule for its Save: nothing saved is replaced by a set
  // without a record.
  if (std::string why = recordSetSaveRefusal(run_); !why.empty()) throw RemoteCommandError(why);
  // Under NoDialog nothing is asked while the set is written.
  const bool noDialog = run_.NoDialog;
  run_.NoDialog = true;
  bool saved = false;
  try {
    saved = files->saveRecordAs(file);
  } catch (...) {
    run_.NoDialog = noDialog;
    throw;
  }
  run_.NoDialog = noDialog;
  if (!saved) throw RemoteCommandError("The record set was not saved");
}

void MyVexmoHandler::measureAbs() {
  // The reply comes after the measurement.
  abs_.measureAbsAndWait();
}

void MyVexmoHandler::measureNIR(int durationClass) { abs_.measureNIR(durationClass); }

// ---- Lights and PAR ---------------------------------------------------------------------------

void MyVexmoHandler::setActinicLight(int value) {
  MainControls& c = run_.controls();
  measure_.alDauer.setValue(0);
  if (value < 0) {
    if (-value >= int(c.frequency.items().size())) throw RemoteCommandError("No measuring-light frequency item " + std::to_string(-value));
    c.frequency.setIndex(-value);
  }
  if (value > 0) c.alIntens.setValue(value);
  c.alButton.setChecked(value > 0);
}

void MyVexmoHandler::setPAR(int value) {
  if (auto* s = dynamic_cast<TPlinkPAR_Sensor*>(PARSensor())) s->setPAR(value);
}

void MyVexmoHandler::enablePARsensor(bool vodeSensor) {
  if (auto* s = dynamic_cast<TPlinkPAR_Sensor*>(PARSensor())) s->setVode_Sensor(vodeSensor);
}

void MyVexmoHandler::disableDialog(bool noDialog) {
  // Inside a command and a run NoDialog stays set; the link's value holds
  // after them.
  noDialogAfter_ = noDialog;
  if (scripts_) scripts_->actions().setNoDialogAfterRun(noDialog);
  run_.NoDialog = noDialog || commandDepth_ > 0 || scriptRunning();
}

bool MyVexmoHandler::noDialogSetting() const { return commandDepth_ > 0 ? noDialogAfter_ : run_.NoDialog; }

void MyVexmoHandler::setNoDialogSetting(bool on) {
  if (commandDepth_ > 0)
    noDialogAfter_ = on;
  else
    run_.NoDialog = on;
}

void MyVexmoHandler::beginCommand() {
  if (commandDepth_++ == 0) noDialogAfter_ = run_.NoDialog;
  run_.NoDialog = true;
}

void MyVexmoHandler::endCommand() {
  // A script the command started runs without dialogs, as every run does.
  if (commandDepth_ > 0 && --commandDepth_ == 0) run_.NoDialog = noDialogAfter_ || scriptRunning();
}

void MyVexmoHandler::switchML(bool on) { run_.controls().mlButton.setChecked(on); }
void MyVexmoHandler::setMLIntens(int value) { run_.controls().mlIntens.setValue(value); }
void MyVexmoHandler::setMLFrequencyItem(int item) { run_.controls().frequency.setIndex(item); }
void MyVexmoHandler::switchAL(bool on) { run_.controls().alButton.setChecked(on); }
void MyVexmoHandler::setALIntens(int value) { run_.controls().alIntens.setValue(value); }
void MyVexmoHandler::setALWidth(int value) { measure_.alDauer.setValue(value); }
void MyVexmoHandler::setSPIntens(int value) { measure_.spIntens.setValue(value); }
void MyVexmoHandler::setSPCount(int value) { measure_.nrPulses.setValue(value); }
void MyVexmoHandler::setSPInterval(int value) { measure_.deltaPulses.setValue(value); }

// ---- Images ---------------------------------------------------------------------------------------

void MyVexmoHandler::currentFrame(RemoteImage kind, Bildfeld& frame) {
  Frametyp ft = Frametyp::FoStr;
  switch (kind) {
    case RemoteImage::F: ft = Frametyp::FoStr; break;
    case RemoteImage::FmStrich: ft = Frametyp::Fs; break;
    case RemoteImage::FvFm: ft = Frametyp::FYield; break;
    case RemoteImage::IR: ft = Frametyp::IR; break;
  }
  FrameBuffer taken;
  if (TDCAMCamera* cam = run_.camera()) cam->currentFrame(ft, taken);
  copyFrame(taken.get(), &frame);
}

void MyVexmoHandler::showPicture(int type) {
  MainControls& c = run_.controls();
  if (type < 0 || type >= int(c.imageType.items().size())) throw RemoteCommandError("No image type " + std::to_string(type));
  if (c.videoMode.index() != 0) c.videoMode.setIndex(0);
  c.imageType.setIndex(type);
}

void MyVexmoHandler::showLiveVideo() { abs_.showLiveVideo(); }

void MyVexmoHandler::savePicture(const Bildfeld& frame, const std::string& fileWithoutExtension) {
  FrameBox& box = run_.screen();
  box.drawFrame(&frame);
  saveJPEG(box, fileWithoutExtension);
}

// ---- Scripts and shut-down ---------------------------------------------------------------------------

void MyVexmoHandler::refuseDuringRun(const char* what) const {
  const ScriptActions& a = scripts_->actions();
  if (!a.running()) return;
  // Stopping a run is the local user's: a peer's load or start does not.
  throw RemoteCommandError("Script \"" + cp1252ToUtf8(scripts_->system().mainScript().Fname) + "\" is running: no script " +
                           what + " until it has ended");
}

bool MyVexmoHandler::loadScript() {
  if (!scripts_) notAvailable("Load Script");
  refuseDuringRun("loads");
  // The loader takes <file name>.prg from the script folder (a plain file
  // name only) and asks nothing.
  const bool noDialog = run_.NoDialog;
  run_.NoDialog = true;
  try {
    scripts_->loadScript.click();
  } catch (...) {
    run_.NoDialog = noDialog;
    throw;
  }
  run_.NoDialog = noDialog;
  // A script not loaded whole (no such file, a line that does not read or
  // is not known, a sub-program refused, nothing to run) is no success: the
  // reply tells why, and nothing is left loaded to run.
  if (const std::string& why = scripts_->actions().loadError(); !why.empty()) throw RemoteCommandError(why);
  return true;
}

void MyVexmoHandler::runScript() {
  if (!scripts_) notAvailable("Run Script");
  refuseDuringRun("starts");
  ScriptActions& actions = scripts_->actions();
  // A start refused is how the peer's last run ended: "_scriptError" and
  // the log tell it as the reply does.
  const auto refuse = [&actions](const std::string& why) {
    actions.startRefused(why);
    throw RemoteCommandError(why);
  };
  if (!scripts_->runScript.enabled()) {
    const std::string& loadError = actions.loadError();
    refuse(loadError.empty() ? std::string("No script is loaded to run") : "No script is loaded to run: " + loadError);
  }
  // A script may switch Measure on (a peer's way back after a save that
  // failed left it off), but not where nothing can switch it on.
  const Toggle& measure = run_.controls().measure;
  if (!measure.checked() && !measure.enabled()) {
    // A camera that is away switched Measure off until it is back.
    const TDCAMCamera* cam = run_.camera();
    refuse(std::string(cam && cam->cameraLost() ? kCameraLostWarning : "Measure is off") +
           ": the script does not run");
  }
  scripts_->runScript.click();
  if (!scripts_->runScriptCheck.checked()) {
    const std::string& why = actions.startError();
    refuse(why.empty() ? std::string("The script did not start") : "The script did not start: " + why);
  }
}

// The one state of a run for every reader: "_status", "_scriptError", BUSY
// and the refusals of "_loadScript" and "_runScript" all end it together,
// when the run's end procedure has run.
bool MyVexmoHandler::scriptRunning() { return scripts_ && scripts_->actions().running(); }

std::string MyVexmoHandler::scriptRunError() { return scripts_ ? scripts_->actions().runError() : std::string(); }

int MyVexmoHandler::scriptRunsStarted() { return scripts_ ? scripts_->actions().runsStarted() : 0; }

void MyVexmoHandler::shutdown() { run_.shutDownKeepingWindow(); }

// ---- Files ---------------------------------------------------------------------------------------

std::string MyVexmoHandler::dataFolder() { return run_.dataPath().string(); }

const Bildfeld* MyVexmoHandler::headerIRFrame() { return run_.recordHeader().IRFrame.get(); }

void MyVexmoHandler::reportError(std::exception_ptr e) { run_.handleAppException(e); }

void MyVexmoHandler::answerSent(const std::string&, bool connected) {
  if (object_) VodeEdit.setText(cp1252ToUtf8(object_->getFilename()));
  if (vexmoLink.checked() != connected) vexmoLink.setChecked(connected);
}

// ---- Script commands --------------------------------------------------------------------------

void MyVexmoHandler::runScriptCommand(const std::string& cmd, const std::string& param) {
  if (!scripts_) notAvailable("Script commands");
  ScriptSystem& sys = scripts_->system();
  RunContext ctx(sys, scripts_->dispatcher());
  std::unique_ptr<TRunCmd> c = sys.CommandTable().findCmd(cmd).Klone();
  c->loadFromExternal(param);
  if (!c->remoteable()) return;
  // A remote command asks nothing, whatever the link says.
  beginCommand();
  struct End {
    MyVexmoHandler& h;
    ~End() { h.endCommand(); }
  } end{*this};
  auto* file = dynamic_cast<TactionProcParstr*>(c.get());
  if (!file) {
    c->doit(ctx);
    return;
  }
  // The commands with a file name: the name holds to the remote path policy
  // and is handed on as the file below the data folder it resolved to (the
  // loop counters of "$" already filled in: the command gets it as it is).
  const std::string name = remoteScriptFileName(file->text, file->parstr(ctx.loopInfo()));
  requireLoadableFile(file->text, name);
  ctx.onMain([&] {
    ctx.scheduleNext(file->duration);
    if (file->Action) file->Action(name);
  });
}

void MyVexmoHandler::requireLoadableFile(const std::string& keyword, const std::string& file) {
  if (std::string why = nothingToLoad(keyword, file); !why.empty()) throw RemoteCommandError(why);
}

std::string MyVexmoHandler::remoteScriptFileName(const std::string& keyword, const std::string& name) {
  const std::filesystem::path data = run_.dataPath();
  const std::filesystem::path file = resolveRemoteName(data, name);
  // "Save NIR File" numbers the name below the data folder itself.
  if (keyword == "Save NIR File = ") return name;
  // The commands take a folder that does not exist as the data folder.
  std::error_code ec;
  if (std::filesystem::is_directory(file.parent_path(), ec)) return file.string();
  const size_t cut = name.find_last_of("/\\");
  return resolveRemoteName(data, cut == std::string::npos ? name : name.substr(cut + 1)).string();
}

namespace {

/// The folder of a script's file name when it exists, else the data folder,
/// and the name's file part.
std::filesystem::path scriptTarget(const std::filesystem::path& dataPath, const std::string& par) {
  const std::filesystem::path p(par);
  std::error_code ec;
  const std::filesystem::path folder =
      !p.parent_path().empty() && std::filesystem::is_directory(p.parent_path(), ec) ? p.parent_path()
                                                                                     : dataPath;
  return folder / p.filename();
}

}  // namespace

void MyVexmoHandler::saveTiffFromScript(const std::string& par) {
  saveTiff(run_.picture().shownImageBuffer().get(), scriptTarget(run_.dataPath(), par).string(), displayShift());
}

void MyVexmoHandler::saveJpegFromScript(const std::string& par) {
  saveJPEG(run_.screen(), scriptTarget(run_.dataPath(), par).string());
}

void MyVexmoHandler::saveNirFromScript(const std::string& par) {
  if (!object_) notAvailable("Save NIR File");
  Toggle& al = run_.controls().alButton;
  const bool alOn = al.checked();
  try {
    object_->host().measureNIR(4);
    object_->setFilename(par);
    object_->saveNIR();
  } catch (...) {
    if (al.checked() != alOn) al.setChecked(alOn);
    throw;
  }
  if (al.checked() != alOn) al.setChecked(alOn);
}

}  // namespace zovo
