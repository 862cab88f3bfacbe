// The record set's files in the program.
#include "main/record_files.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <utility>

#include "fit/rgb_fit.h"
#include "instrument/device.h"
#include "main/curve_controls.h"
#include "main/live_series.h"
#include "main/main_charts.h"
#include "main/main_controls.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/record_memory.h"
#include "main/script_command_bindings.h"
#include "model/byte_stream.h"
#include "model/date_hex.h"
#include "model/record_blocks.h"
#include "model/record_file_head.h"
#include "model/record_set_file.h"
#include "model/rgb_file.h"
#include "model/video_record_set.h"
#include "model/working_frame.h"
#include "model/zlib_stream.h"
#include "platform/atomic_file.h"
#include "platform/encoding.h"
#include "platform/message_log.h"
#include "platform/numerics.h"
#include "script/run_cmd.h"

namespace zovo {

namespace {

constexpr const char* kSaveQuestion = "Save previous Record?";
constexpr const char* kNotFound = "Sorry, this file cannot be found.";
constexpr const char* kDamaged = "Vuv file damaged";
/// Steps of the load's progress (the compressed bytes read, in thousandths).
constexpr int kLoadSteps = 1000;

/// A folder as the header keeps it: with its separator, so that folder +
/// name + extension names the file.
std::string folderText(const std::filesystem::path& folder) {
  std::string s = folder.string();
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

/// Passes a source's bytes on and tells how far it got.
class ProgressSource final : public ByteSource {
 public:
  ProgressSource(ByteSource& in, uint64_t size, std::function<void(int)> told)
      : in_(in), size_(std::max<uint64_t>(size, 1)), told_(std::move(told)) {}
  bool atEnd() override { return in_.atEnd(); }

 protected:
  size_t readSome(void* data, size_t n) override {
    const size_t got = in_.read(data, n);
    done_ += got;
    const int step = int(std::min<uint64_t>(done_ * kLoadSteps / size_, kLoadSteps));
    if (step != last_) {
      last_ = step;
      told_(step);
    }
    return got;
  }

 private:
  ByteSource& in_;
  uint64_t size_;
  uint64_t done_ = 0;
  int last_ = -1;
  std::function<void(int)> told_;
};

bool isRgbHead(const ProgramContext& p) { return p.device() && p.device()->getHead() == RGBhead; }

// A name of its own in `folder` for the records an unattended program
// keeps: "Unsaved_<date>_<time>", numbered when a record file of that name
// is there.
std::string unsavedRecordsName(const std::filesystem::path& folder, Clock::WallTime now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  const std::string base = std::string("Unsaved_") + stamp;
  std::error_code ec;
  auto taken = [&](const std::string& name) {
    for (const char* ext : {".xzvk", ".vuv", ".txt"})
      if (std::filesystem::exists(folder / (name + ext), ec)) return true;
    return false;
  };
  std::string name = base;
  for (int n = 2; taken(name); ++n) name = base + "_" + std::to_string(n);
  return name;
}

}  // namespace

KeptRecords keepUnsavedRecords(ProgramContext& run) {
  KeptRecords kept;
  RecordSetFiles* files = run.events().recordFiles;
  if (!files) {
    kept.why = "the program has no record files";
    return kept;
  }
  const std::filesystem::path name = run.dataPath() / unsavedRecordsName(run.dataPath(), run.clock().wallNow());
  Toggle& measure = run.controls().measure;
  const bool measuring = measure.checked();
  try {
    // The save answers true once the file is written and the set counts as
    // stored. The set is not asked again: Measure going on after the save
    // gives a loaded set way to a new one, which counts as unsaved.
    if (files->saveRecordAs(name.string()))
      kept.file = std::filesystem::path(name.string() + ".xzvk");
    else
      kept.why = "the record file was not written";
  } catch (...) {
    kept.why = exceptionText(std::current_exception(), "unknown error");
  }
  // A save that failed left Measure off, and nobody is there to switch it
  // on again: the program goes on as it was.
  if (!kept.why.empty() && measuring && !measure.checked()) {
    try {
      measure.setChecked(true);
    } catch (...) {
      logNotice(LogCategory::Records, "Measure stays off after the save that failed: " +
                                          exceptionText(std::current_exception(), "unknown error"));
      measure.setChecked(false);
    }
  }
  return kept;
}

std::filesystem::path commentFileOf(const std::filesystem::path& folder, const std::string& name) {
  return folder / (name + ".txt");
}

std::vector<std::string> readCommentFile(const std::filesystem::path& file) {
  std::string bytes;
  std::vector<std::string> lines;
  if (!readWholeFile(file, bytes)) return lines;
  const std::string text = isValidUtf8(bytes) ? bytes : cp1252ToUtf8(bytes);
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += ch;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void writeCommentFile(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += utf8ToCp1252(l) + "\r\n";
  writeFileAtomic(file, text);
}

void editCommentFile(FileDialogs& dialogs, const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path file = commentFileOf(folder, name);
  if (auto edited = dialogs.editText(name + ".txt", readCommentFile(file))) writeCommentFile(file, *edited);
}

RecordFiles::RecordFiles(ProgramContext& run, FileDialogs& dialogs) : run_(run), dialogs_(dialogs) {
  memoryAllows = [](uint64_t bytes) { return zovo::memoryAllows(bytes); };
  saveButton.onClick = [this] { SaveButtonClick(); };
  loadButton.onClick = [this] { LoadButtonClick(LoadSender::LoadButton); };
  transferFoFm.onClick = [this] { transferFoFmClick(); };
  transferAOIs.onClick = [this] { transferAOIsClick(); };
  commentFile.onClick = [this] { RptCommentDblClick(); };
  enableButtons();
  ProgramEvents& ev = run_.events();
  ev.recordFiles = this;
  ev.openViewFile.add([this, alive = std::weak_ptr<bool>(alive_)](const std::string& f) {
    if (alive.lock()) loadFile(std::filesystem::path(f), LoadSender::LoadButton);
  });
  // A file's Fo, Fm or AOIs are taken over only while nothing is measured.
  ev.measureChanged.add([this, alive = std::weak_ptr<bool>(alive_)](bool on) {
    if (!alive.lock()) return;
    transferFoFm.setEnabled(!on);
    transferAOIs.setEnabled(!on);
    // No file is opened over a running measurement; saving stays possible
    // (it pauses Measure itself).
    if (on) loadButton.setEnabled(false);
  });
  // Measure off, and a start without it: files open, and saving needs a record.
  ev.offlineControls.add([this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock()) return;
    loadButton.setEnabled(true);
    enableButtons();
  });
  // "Load Vuv File" and "Save Vuv File" of scripts: the file name is the
  // command's.
  ev.bindScriptCommands.add([this, alive = std::weak_ptr<bool>(alive_)](ScriptCommandBindings& b) {
    if (!alive.lock()) return;
    b.LoadFromScript = [this, alive, tell = b.tellLine](const std::string& name) {
      if (!alive.lock()) return;
      // A curve that records into the set refuses the line, as it refuses
      // a curve's start (the run goes on, and may stop the curve).
      if (std::string why = recordSetLoadRefusal(run_); !why.empty()) throw ELineRefused(why);
      const bool loaded = loadFrom(name);
      // The records the load's question kept are the run's to hear, also
      // where the file then did not load.
      if (!keptBeforeLoad_.empty() && tell)
        tell("The unsaved records were saved as " + keptBeforeLoad_.string() + " before the load");
      // A load that loads nothing ends the script's run with the reason.
      if (!loaded) throw EScriptError(notLoaded_);
    };
    b.SaveFromScript = [this, alive](const std::string& name) {
      if (!alive.lock()) return;
      // The button's rule: a save it would refuse is the line's refusal (the
      // run goes on).
      if (std::string why = recordSetSaveRefusal(run_); !why.empty()) throw ELineRefused(why);
      saveAs(name);
    };
  });
}

RecordFiles::~RecordFiles() {
  if (run_.events().recordFiles == this) run_.events().recordFiles = nullptr;
}

std::filesystem::path RecordFiles::pathFromName(const std::string& fname) const {
  const std::filesystem::path folder = std::filesystem::path(fname).parent_path();
  std::error_code ec;
  if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return folder;
  return run_.dataPath();
}

bool RecordFiles::SaveButtonClick() {
  if (run_.NoDialog) return saveAs(remoteFileName ? remoteFileName() : std::string());
  Toggle& measure = run_.controls().measure;
  const bool wasMeasuring = measure.checked();
  measure.setChecked(false);
  FileDialogRequest r;
  r.title = "Save as vuv-file";
  r.filter = kSaveFilter;
  r.defaultExt = "xzvk";
  r.initialFolder = run_.dataPath();
  r.fileName = run_.recordHeader().get_Fname();
  const auto choice = dialogs_.saveFile(r);
  bool saved = false;
  if (choice) saved = save(choice->file.parent_path(), choice->file.filename().string(), true);
  // A failed save leaves Measure off (the exception reaches the handler).
  if (wasMeasuring) measure.setChecked(true);
  return saved;
}

bool RecordFiles::saveAs(const std::string& fname) {
  Toggle& measure = run_.controls().measure;
  const bool wasMeasuring = measure.checked();
  measure.setChecked(false);
  // Only the file-name part is cut at its first ".": a dot in a folder name
  // stays where it is.
  const bool saved = save(pathFromName(fname), std::filesystem::path(fname).filename().string(), false);
  if (wasMeasuring) {
    try {
      measure.setChecked(true);
    } catch (...) {
      // The set is saved: a Measure that cannot start again (no thread to
      // be had) is said, stays off, and is not the save's failure.
      logNotice(LogCategory::Records,
                "Measure stays off after the save: " + exceptionText(std::current_exception(), "unknown error"));
      measure.setChecked(false);
    }
  }
  return saved;
}

bool RecordFiles::save(const std::filesystem::path& folder, const std::string& chosenName, bool dialogMode) {
  const std::string name = recordSetFileName(chosenName);
  if (name.empty()) throw EFileWriteError("No file name to save the record set under");
  TVideoHeader& header = run_.recordHeader();
  TVideoRptSet& set = run_.recordSet();
  // The set keeps the name of its file until another file was written.
  struct NameOnFailure {
    TVideoHeader& header;
    std::string path, name;
    bool written = false;
    ~NameOnFailure() {
      if (!written) header.set_Fname(path, name);
    }
  } before{header, header.get_Fpath(), header.get_Fname()};
  header.set_Fname(folderText(folder), name);
  if (dialogMode) editCommentFile(dialogs_, folder, name);

  const std::filesystem::path file = folder / (name + ".xzvk");
  {
    FileWorkDisplay show(dialogs_, "Saving " + file.filename().string(), std::max(set.Anzahl(), 1));
    // The progress lets the window's events in while the set is written: a
    // peer's command among them waits ("busy") until the set is written.
    struct Writing {
      ProgramEvents& events;
      explicit Writing(ProgramEvents& e) : events(e) { events.recordSetWriting(true); }
      ~Writing() { events.recordSetWriting(false); }
    } writing(run_.events());
    LiveSeries& live = run_.liveSeries();
    const LiveSeriesLookup lookup = [&live](int32_t k) -> RingMess* {
      return k >= 0 && k < 101 ? &live.Ft(k + 1) : nullptr;
    };
    const MainControls& labels = run_.controls();
    const RecordFileDeviceTexts texts = deviceTexts ? deviceTexts()
                                                    : RecordFileDeviceTexts{labels.serialLabel.text(), labels.runtimeLabel.text()};
    // The set counts as stored only once the file replaced the old one.
    saveRecordSet(file, set, lookup, texts, [&show](int32_t written, int32_t) { show.set(written); });
    // The companion lies beside the record file, whatever the current folder.
    if (isRgbHead(run_)) saveRgb(file);
  }
  before.written = true;
  run_.controls().caption.setText(run_.captionBase() + "    File: " + name + "  " + header.get_NumDate() +
                                      "  " + header.get_time());
  enableButtons();
  afterSave(file);
  return true;
}

void RecordFiles::saveRgb(const std::filesystem::path& file) {
  std::vector<int32_t> flags = rgbFlags;
  flags.resize(size_t(std::max(run_.recordSet().Anzahl(), 0)), 3);
  std::array<FrameBuffer, 3> f;
  for (int32_t n = 0; n < 3; ++n) {
    f[size_t(n)] = newFrame();
    f[size_t(n)]->fill(0);
    run_.rgbData().getRGB(n + 1, f[size_t(n)].get());
  }
  saveRgbFile(rgbCompanionPath(file), flags, f[0]->data(), f[1]->data(), f[2]->data());
}

int RecordFiles::askSaveRecord() { return askBeforeLeaving(false); }

int RecordFiles::askBeforeLeaving(bool forLoad) {
  keptBeforeLoad_.clear();
  // A set without records has nothing to save (its AOIs alone are no record).
  const TVideoRptSet& set = run_.recordSet();
  if (set.Anzahl() == 0 || !set.needsStoring()) return kResultIgnore;
  if (run_.NoDialog) {
    // Nobody is asked, and nothing is lost: the records go to a file of
    // their own before the set is left. Where that cannot be written the
    // set stays, and so does what was to replace it.
    const KeptRecords kept = keepUnsavedRecords(run_);
    if (!kept.why.empty()) {
      const std::string notKept = "The unsaved records could not be saved (" + kept.why + ")";
      if (forLoad) {
        notLoaded_ = notKept + ": nothing was loaded; save them, or start a new record set, and load again";
        logNotice(LogCategory::Records, notLoaded_);
      } else {
        logNotice(LogCategory::Records, notKept + ": the record set stays as it is");
      }
      return kResultCancel;
    }
    if (forLoad) {
      keptBeforeLoad_ = kept.file;
      logNotice(LogCategory::Records, "The unsaved records were saved before the load as " + kept.file.string());
    } else {
      logNotice(LogCategory::Records,
                "The unsaved records were saved before a new record set as " + kept.file.string());
    }
    return kResultIgnore;
  }
  const int answer = run_.dialogs().messageDlg(kSaveQuestion, MsgType::Confirmation, mbYes | mbNo | mbCancel);
  if (answer == kResultYes) SaveButtonClick();
  return answer;
}

bool RecordFiles::refusedWhileRecording() {
  const std::string why = recordSetLoadRefusal(run_);
  if (why.empty()) return false;
  notLoaded_ = why;
  run_.notice(LogCategory::Records, why, MsgType::Warning, 10000);
  return true;
}

bool RecordFiles::LoadButtonClick(LoadRequest request) {
  if (refusedWhileRecording()) return false;
  if (run_.NoDialog) return loadFrom(remoteFileName ? remoteFileName() : std::string(), std::move(request));
  if (askBeforeLeaving(true) == kResultCancel) return false;
  FileDialogRequest r;
  r.title = "Open vuv-file";
  r.filter = kOpenFilter;
  r.defaultExt = "xzvk";
  r.initialFolder = run_.dataPath();
  const auto choice = dialogs_.openFile(r);
  if (!choice) return false;
  return loadFile(choice->file, std::move(request));
}

bool RecordFiles::loadFrom(const std::string& fname, LoadRequest request) {
  keptBeforeLoad_.clear();
  if (refusedWhileRecording()) return false;
  notLoaded_ = "No record file \"" + cp1252ToUtf8(fname) + "\" to load";
  if (fname.empty()) return false;
  // The question comes once there is a file to load: a name that finds
  // none leaves the set as it is.
  const std::filesystem::path base = run_.dataPath() / fname;
  std::error_code ec;
  for (const char* ext : {".vuv", ".xzvk"}) {
    std::filesystem::path f = base;
    f += ext;
    if (!std::filesystem::is_regular_file(f, ec)) continue;
    if (askBeforeLeaving(true) == kResultCancel) return false;
    return loadFile(f, std::move(request));
  }
  return false;
}

void RecordFiles::transferFoFmClick() {
  if (!loadButton.enabled()) return;
  MainControls& c = run_.controls();
  // The image selector goes to "F" and then to "Fm'", and the record the
  // browser stands at is shown as each: those images are what the loaded
  // set takes as its Fo and Fm. Without a record nothing is shown, and the
  // set takes the header's own Fo and Fm.
  const auto shownAs = [&](int kind) {
    if (c.imageType.index() == kind) {
      if (c.imageType.onChange) c.imageType.onChange();
    } else {
      c.imageType.setIndex(kind);
    }
    FrameBuffer f = newFrame();
    copyFrame(&run_.picture().shownImage(), f.get());
    return f;
  };
  LoadRequest request(LoadSender::TransferFoFm);
  if (run_.recordSet().Anzahl() > 0) {
    request.fo = shownAs(kImageF);
    request.fm = shownAs(kImageFmStrich);
  }
  LoadButtonClick(std::move(request));
}

void RecordFiles::transferAOIsClick() {
  if (!loadButton.enabled()) return;
  LoadButtonClick(LoadSender::TransferAOIs);
}

bool RecordFiles::loadFile(const std::filesystem::path& file, LoadRequest request) {
  if (refusedWhileRecording()) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    run_.timeMessage(kNotFound, MsgType::Warning, mbOK, 10000, kResultOk);
    return false;
  }
  // A file whose records the memory cannot hold beside the set's is not
  // begun: the set stays as it is.
  if (!fileFitsMemory(file)) {
    notLoaded_ = "\"" + cp1252ToUtf8(file.filename().string()) + "\": " + kStoringCapacityExceeded;
    run_.timeMessage(kStoringCapacityExceeded, MsgType::Warning, mbOK, 10000, kResultOk);
    return false;
  }
  MainControls& c = run_.controls();
  TVideoHeader& header = run_.recordHeader();
  LiveSeries& live = run_.liveSeries();
  RecordSetLoadResult result;
  // One rule for every kind of damage, in the head and header as in a
  // record, a value or an entry after the records: the set, its caption and
  // the live series stay as they were, and the user is told. Nothing of a
  // damaged file is shown as if loaded, and so nothing of it can be saved
  // over the file later as if it were whole. A file of another kind keeps
  // its own message (the exception).
  bool damaged = false;
  {
    FileWorkDisplay show(dialogs_, "Loading " + file.filename().string(), kLoadSteps);
    const LiveSeriesLookup lookup = [&live](int32_t k) -> RingMess* {
      return k >= 0 && k < 101 ? &live.Ft(k + 1) : nullptr;
    };
    RecordSetLoadOptions options;
    options.transferFoFm = request.sender == LoadSender::TransferFoFm;
    options.transferAOIs = request.sender == LoadSender::TransferAOIs;
    options.wholeFileOnly = true;
    // The set takes the file over once it was read whole: a file that is no
    // record file or that cannot be read for want of memory throws and
    // leaves the set, its caption and the live series as they were.
    FileSource raw(file);
    ProgressSource progress(raw, std::filesystem::file_size(file, ec), [&show](int step) { show.set(step); });
    InflateSource in(progress);
    // "Transfer FoFm": the read takes the shown images as the header's Fo
    // and Fm. The set shown keeps its own unless the file is taken (a
    // cancelled or failed transfer changes nothing).
    struct HeldFoFm {
      TVideoHeader& header;
      FrameBuffer fo, fm;
      bool held = false;
      ~HeldFoFm() {
        if (!held) return;
        header.FoFrame = std::move(fo);
        header.FmFrame = std::move(fm);
      }
    } heldFoFm{header, nullptr, nullptr};
    if (options.transferFoFm && request.fo && request.fm) {
      heldFoFm.fo = std::exchange(header.FoFrame, std::move(request.fo));
      heldFoFm.fm = std::exchange(header.FmFrame, std::move(request.fm));
      heldFoFm.held = true;
    }
    try {
      result = readRecordSet(in, hasXzvkExtension(file), run_.recordSet(), header, lookup, options);
      damaged = !result.taken;
      // Taken: the header is the file's, with the shown Fo and Fm.
      heldFoFm.held = !result.taken;
    } catch (const EReadError&) {
      damaged = true;  // a damaged head or header, or a stream cut there
    } catch (const ERangeError&) {
      damaged = true;  // a malformed version text
    } catch (const EConvertError&) {
      damaged = true;
    }
    if (!damaged) {
      header.set_Fname(folderText(file.parent_path()), file.stem().string());
      run_.recordSet().isStored();
      if (isRgbHead(run_)) loadRgb(file);
    }
  }
  if (damaged) {
    notLoaded_ = "\"" + cp1252ToUtf8(file.filename().string()) + "\": " + kDamaged;
    run_.messageDlg(kDamaged, MsgType::Warning, mbOK);
    return false;
  }
  c.caption.setText(run_.captionBase() + "    File: " + file.filename().string() + "  " + header.get_NumDate() +
                    "  " + header.get_time() + " (v" + result.report.head.version + ")");
  run_.dialogs().beep();
  if (result.weed) run_.events().weedRecordLoaded(*result.weed);
  finishLoad(file);
  return true;
}

bool RecordFiles::fileFitsMemory(const std::filesystem::path& file) {
  if (!memoryAllows) return true;
  int32_t records = 0;
  try {
    // The record count stands in the header, a few hundred bytes in.
    FileSource raw(file);
    InflateSource in(raw);
    readRecordFileHead(in, hasXzvkExtension(file));
    records = std::clamp<int32_t>(readHeaderBlock(in).Anz, 0, TVideoRptSet::kMaxRecords);
  } catch (const std::exception&) {
    // The load itself tells what is wrong with the file.
    return true;
  }
  // The set's records are freed only once the file was read.
  return memoryAllows(recordsMemory(records));
}

void RecordFiles::loadRgb(const std::filesystem::path& file) {
  TRGBdata& rgb = run_.rgbData();
  const int32_t n = std::max(run_.recordSet().Anzahl(), 0);
  rgb.reset();
  rgbFlags.assign(size_t(n), 3);
  const auto data = loadRgbFile(rgbCompanionPath(file), n);
  if (!data) return;
  rgbFlags = data->flags;
  Bildfeld frame;
  const std::vector<uint16_t>* colours[3] = {&data->red, &data->green, &data->blue};
  for (int32_t k = 0; k < 3; ++k) {
    const std::vector<uint16_t>& src = *colours[k];
    frame.fill(0);
    std::copy_n(src.begin(), std::min(src.size(), frame.size()), frame.begin());
    rgb.setRGB(k + 1, &frame);
  }
  if (rgbLoaded)
    rgbLoaded();
  else
    rgb.calcFitFrames(1);
  if (!data->complete) run_.dialogs().beep();
}

void RecordFiles::finishLoad(const std::filesystem::path& file) {
  MainControls& c = run_.controls();
  TVideoRptSet& set = run_.recordSet();
  if (!c.meanOverAoi.checked()) set.sethomogenAOIs(false);
  // Every view of the set follows it: the record list and count, and the
  // kinetics chart's title (the set's start, as a measured set gets it).
  run_.events().recordSetLoaded();
  const TVideoHeader& header = run_.recordHeader();
  run_.kineticsChart().SetTitle(header.get_AlphaDate() + "   " + header.get_time());
  c.screenPage.setIndex(int(ScreenPage::Image));
  enableButtons();
  // The image selector shows F, and its handler runs even when it did.
  if (c.imageType.index() == kImageF) {
    if (c.imageType.onChange) c.imageType.onChange();
  } else {
    c.imageType.setIndex(kImageF);
  }
  run_.events().aoiListChanged();
  // AOIs of the file whose records lack values, and why.
  tellAoisWithoutValue(run_, set.gapNotice(1, set.Anzahl()));
  afterLoad(file);
}

std::string recordSetLoadRefusal(ProgramContext& run) {
  // A curve holds Measure while it records; where something else came to
  // hold it since (a camera that went away), an induction curve's series
  // still run.
  if (run.controls().measure.enabled()) return {};
  const std::string& held = run.state().measureHeld;
  if (held == kInductionCurveRunning || held == kLightCurveRunning) return held + ": nothing was loaded";
  if (run.liveSeries().Ft(1).isRunning()) return std::string(kInductionCurveRunning) + ": nothing was loaded";
  return {};
}

std::string recordSetSaveRefusal(ProgramContext& run) {
  if (run.recordSet().Anzahl() <= 0) return "The record set holds no record: nothing was saved";
  if (run.liveSeries().Ft(1).isRunning())
    return "An induction curve still records into the record set: it can be saved once the curve has ended";
  return {};
}

void RecordFiles::enableButtons() { saveButton.setEnabled(recordSetSaveRefusal(run_).empty()); }

void RecordFiles::RptCommentDblClick() {
  const TVideoHeader& h = run_.recordHeader();
  if (h.get_Fname().empty()) return;
  editCommentFile(dialogs_, std::filesystem::path(h.get_Fpath()), h.get_Fname());
}

}  // namespace zovo
