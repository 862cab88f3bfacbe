// The record set's files in the program: "Save as vuv-file" and "Open
// vuv-file" with their progress, "Transfer FoFm" and "Transfer AOIs", the
// save prompt, the comment file beside the record file and the RGB
// companion of the RGB head. The file format itself is the model's
// (model/record_set_file.h, model/rgb_file.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main/controls.h"
#include "main/file_dialogs.h"
#include "main/program_events.h"
#include "model/frames.h"
#include "model/record_file.h"

namespace zovo {

class ProgramContext;

/// The comment file of a record file or PAR table: <folder><name>.txt.
std::filesystem::path commentFileOf(const std::filesystem::path& folder, const std::string& name);
/// Its lines (none when it cannot be read); CR LF, CR or LF end a line.
std::vector<std::string> readCommentFile(const std::filesystem::path& file);
/// Writes the lines with CR LF, Windows-1252, crash-safe. Throws EFileWriteError.
void writeCommentFile(const std::filesystem::path& file, const std::vector<std::string>& lines);
/// Shows the comment file in the comment dialog captioned "<name>.txt" and
/// writes it back when the user changed it.
void editCommentFile(FileDialogs& dialogs, const std::filesystem::path& folder, const std::string& name);

/// Where an unattended program keeps the unsaved records of a set it
/// leaves (at its exit, before a script's load): nobody is asked, and
/// nothing is lost.
struct KeptRecords {
  std::filesystem::path file;  ///< the record file written (".xzvk"); empty when none was
  std::string why;             ///< why none was written; empty when it was
};
/// Saves the record set without dialogs, through the record files the
/// window registered, into a record file of its own in the data folder:
/// "Unsaved_<yyyymmdd>_<hhmmss>", numbered when a file of that name is
/// there. Measure is switched as the save switches it (off while it
/// writes, on again after a save that succeeded); after one that failed it
/// is on again where it was on before. GUI thread.
KeptRecords keepUnsavedRecords(ProgramContext& run);

/// Why the record set cannot be saved now; empty when it can. The one rule
/// of "Save as vuv-file": the window's button is enabled by it, and the
/// remote save and the script's "Save Vuv File = " are refused with its
/// reason: a set without a record (a new set, whose file would replace a
/// saved one with nothing), and a set an induction curve still records into
/// (saved once the curve has ended). GUI thread.
std::string recordSetSaveRefusal(ProgramContext& run);

/// Why no record file may replace the record set now; empty when one may.
/// Every load keeps to it (the window's, a script's, a peer's and a bus
/// client's, before their save question): a curve that records into the
/// set ("An induction curve is running", "A light curve is running"), whose
/// records would go on into the file's set. GUI thread.
std::string recordSetLoadRefusal(ProgramContext& run);

/// GUI thread. Registers the save prompt and the view-mode load on the
/// run's events; the run context must outlive it.
class RecordFiles final : public RecordSetFiles {
 public:
  /// Who asked for a load.
  enum class LoadSender { LoadButton, TransferFoFm, TransferAOIs };
  /// What a load asks for: who asked and, for "Transfer FoFm", the images
  /// the loaded set takes as its Fo and Fm (null: the header's own).
  struct LoadRequest {
    LoadRequest(LoadSender s = LoadSender::LoadButton) : sender(s) {}  // a sender alone asks for no images
    LoadSender sender;
    FrameBuffer fo, fm;
  };

  static constexpr const char* kSaveFilter = "Ruvuz Image (*.xzvk)|*.xzvk";
  static constexpr const char* kOpenFilter = "Ruvuz Image (*.xzvk, *.vuv)|*.xzvk;*.vuv";

  RecordFiles(ProgramContext& run, FileDialogs& dialogs);
  /// The save prompt of the window's close goes with it.
  ~RecordFiles();
  RecordFiles(const RecordFiles&) = delete;
  RecordFiles& operator=(const RecordFiles&) = delete;

  // ---- Controls ----
  Action saveButton;    ///< "Save as vuv-file"
  Action loadButton;    ///< "Open vuv-file"
  Action transferFoFm;  ///< menu "Transfer FoFm"
  Action transferAOIs;  ///< menu "Transfer AOIs"
  Action commentFile;   ///< "Show comment file" and a double click on a comment edit

  /// Saves the record set: with the save dialog, or with NoDialog set under
  /// the remote-command object's file name. Measure is switched off for the
  /// time of the save and on again when the save succeeded. Answers whether
  /// the file was written.
  bool SaveButtonClick();
  /// Saves under `fname` without dialogs (scripts, remote commands): the
  /// folder is pathFromName(fname), the name its file-name part.
  bool saveAs(const std::string& fname);
  // RecordSetFiles, registered while the record files live.
  int askSaveRecordSet() override { return askSaveRecord(); }
  bool saveRecordAs(const std::string& file) override { return saveAs(file); }
  void openCommentFile() override { commentFile.click(); }
  /// Loads a record file: askSaveRecord first, then the open dialog or, with
  /// NoDialog, the remote-command object's file name. Answers whether a file
  /// was read. Every load is refused, before its question, where
  /// recordSetLoadRefusal says why.
  bool LoadButtonClick(LoadRequest request = {});
  /// Loads without dialogs: data folder + fname + ".vuv" when that exists,
  /// else + ".xzvk" when that exists, else nothing; a full path as it is.
  bool loadFrom(const std::string& fname, LoadRequest request = {});
  /// Loads that file (dialogs as NoDialog says). AOIs whose records lack
  /// values are told with the reason (tellAoisWithoutValue).
  bool loadFile(const std::filesystem::path& file, LoadRequest request);
  /// The menu items; only while the load button is enabled. "Transfer
  /// FoFm" shows the record the browser stands at as "F" and as "Fm'" and
  /// gives those images to the loaded set as its Fo and Fm; the set shown
  /// keeps its own until a file was read.
  void transferFoFmClick();
  void transferAOIsClick();
  /// The save prompt: 5 without asking (no record in the set, or nothing to
  /// store), else the answer to "Save previous Record?" (6 Yes after saving,
  /// 7 No, 2 Cancel). Under NoDialog nobody is asked and nothing is lost:
  /// the unsaved records are kept first (keepUnsavedRecords, named in the
  /// log and by keptBeforeLoad()) and the answer is 5; where they cannot be
  /// kept it is 2, the set and Measure stay as they were, and the load that
  /// asked loads nothing and says why (a new set that asked is not made).
  int askSaveRecord();
  /// The record file the last load's question kept the unsaved records in;
  /// empty when it kept none.
  const std::filesystem::path& keptBeforeLoad() const { return keptBeforeLoad_; }
  /// The folder part of fname when that folder exists, else the data folder.
  std::filesystem::path pathFromName(const std::string& fname) const;
  /// The comment-file editor of the record file (when the set has a name).
  void RptCommentDblClick();
  /// "Save as vuv-file" follows the set: enabled exactly while it can be
  /// saved (recordSetSaveRefusal).
  void enableButtons();

  /// The file name of the remote-command object (NoDialog mode).
  std::function<std::string()> remoteFileName;
  /// The instrument texts of the file head (the serial-number and
  /// running-time labels); empty: the texts of the main window's labels.
  std::function<RecordFileDeviceTexts()> deviceTexts;
  /// The RGB flag of every record (the RGB head); a save pads it with 3.
  std::vector<int32_t> rgbFlags;
  /// A load brought the RGB head's colour images (the RGB-Fit page fits and
  /// shows them); empty: the fit is computed with pixel average 1.
  std::function<void()> rgbLoaded;
  /// Whether so many more bytes fit the memory budget (the system's
  /// estimate; tests set their own).
  std::function<bool(uint64_t)> memoryAllows;
  /// After a load (also a failed one): charts, grid and images follow the set.
  HookList<const std::filesystem::path&> afterLoad;
  /// After a successful save.
  HookList<const std::filesystem::path&> afterSave;

 private:
  bool save(const std::filesystem::path& folder, const std::string& chosenName, bool dialogMode);
  /// The save prompt before the set is left for a load (`forLoad`: its
  /// texts name the load, and keptBeforeLoad() the file) or a new set.
  int askBeforeLeaving(bool forLoad);
  /// A load refused by recordSetLoadRefusal: said, and why notLoaded_.
  bool refusedWhileRecording();
  void saveRgb(const std::filesystem::path& file);
  void loadRgb(const std::filesystem::path& file);
  void finishLoad(const std::filesystem::path& file);
  bool fileFitsMemory(const std::filesystem::path& file);

  ProgramContext& run_;
  FileDialogs& dialogs_;
  /// Why the last loadFrom loaded nothing: what its message says (a script
  /// under NoDialog gets it as its error).
  std::string notLoaded_;
  std::filesystem::path keptBeforeLoad_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zovo
