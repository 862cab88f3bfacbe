// The actinic-light PAR table ("Actinic Light", menu "LED currents / PAR
// values"): the controller's LED current and the PAR of each actinic step,
// the measuring light's PAR, and the *.par files that keep them. The light
// calibration saves its result through it; the settings file names the
// table that is loaded at the first show.
//
// The *.par files' format is par_table_file.h.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "main/controls.h"
#include "main/file_dialogs.h"
#include "main/par_table_file.h"
#include "main/program_events.h"
#include "model/string_grid.h"

namespace zovo {

class MeasurementControl;
class ProgramContext;
class SettingsFiles;

/// The form's logic. GUI thread; the run and the measurement control must
/// outlive it.
class ParTableForm final : public ParTableChoice {
 public:
  static constexpr int kCols = 3;
  static constexpr int kRows = 22;
  static constexpr const char* kFilter = "PAR List (*.par)|*.par";
  static constexpr const char* kTitle = "Actinic Light";
  /// The highest LED current a step takes.
  static constexpr int kMaxCurrent = 511;

  /// `measurement`: the light calibration whose result it saves, and the
  /// Measure caption it refreshes.
  ParTableForm(ProgramContext& run, MeasurementControl& measurement, FileDialogs& dialogs);
  ~ParTableForm();
  ParTableForm(const ParTableForm&) = delete;
  ParTableForm& operator=(const ParTableForm&) = delete;

  /// "AL", "Current", "PAR"; the steps 0 .. 20 in rows 1 .. 21.
  StringGrid& grid() { return grid_; }
  /// The form's caption: "Actinic Light", then the name of the file.
  TextField caption;
  /// The measuring-light step the ML's PAR is shown for.
  int ML_Stufe = 3;
  bool changed() const { return changed_; }

  /// The folder of the file dialogs, the PAR files and their comment files
  /// (the data folder until set).
  void setDataPath(const std::filesystem::path& folder) { dataPath_ = folder; }
  std::filesystem::path dataPath() const;
  /// Loads <folder><name> into the grid (not applied) and names the form.
  /// EParFileError, grid and name unchanged, for a file that cannot be read,
  /// gives no current and no PAR, or lacks the PAR of an AL step 1 .. 20
  /// (the reason names the steps): a table in use is a whole table.
  void loadPARfile(const std::string& name);
  /// The name of the table in use, the one applied last (empty: none chosen
  /// yet). A file opened or saved in the form names the form only.
  /// ParTableChoice: registered while the form lives.
  std::string parTableFile() const override { return PARfilename(); }
  std::string PARfilename() const { return applied_.empty() ? std::string() : applied_.filename().string(); }
  std::string settingsRefusal() const override { return settingsRefusal_; }
  /// Applies the grid: the LED currents to the controller, the PARs to the
  /// PAR sensor; the file the form names is the table in use. The grid then
  /// shows what is in use (calcGrid), also for a cell that gave nothing (a
  /// current the file does not name); the changed flag stays.
  void setALconfig();
  /// Fills the current and PAR columns from the controller and the sensor,
  /// under the headings and step numbers (which a file read may have left
  /// empty); the grid counts as unchanged.
  void calcGrid();

  /// Only the current and PAR columns take the cursor.
  static bool canSelect(int col, int row) { return (col == 1 || col == 2) && row >= 1 && row < kRows; }
  /// The cursor leaves a cell: a PAR entry is taken at once, anything else
  /// shows the stored value again.
  void cellLeft(int col, int row);
  /// The user edited a cell: digits mark the table changed (a current is
  /// held to 511); any other text shows "error".
  void cellEdited(int col, int row);

  /// "OK": the grid applied, then saved when it changed (the file saved is
  /// the table in use). "Cancel" applies nothing: the table in use keeps its
  /// name.
  void OkClick();
  /// "Save as PAR-file" (the comment editor follows); "Open PAR-file";
  /// "Show comment file".
  void SaveParButtonClick();
  void OpenParButtonClick();
  void CommentButtonClick();
  /// The menu "LED currents / PAR values": the form shown modally; after OK
  /// the Measure caption follows.
  void PARTable1Click();
  /// Binds "[ALInt] PARfile" of the settings file: the current table's name
  /// is written; the table named is loaded and applied when it is there (one
  /// that cannot be the table in use is warned about, in the log and where
  /// someone can read it in a box, and kept as settingsRefusal(); the other
  /// settings are still read).
  void bindSettings(SettingsFiles& settings);
  /// Loads <data folder><name>.par and applies it when it is there ("Load
  /// Par File" of scripts and clients). Answers whether it was there.
  bool loadFromScript(const std::string& name) override;

  /// The window: shows the form modally; true when closed with OK (whose
  /// handler the window runs). Empty: no form can be shown.
  std::function<bool()> showModal;

  /// "Help": the help page of the table.
  static constexpr int kHelpContext = 1012;
  void HelpButtonClick() {
    if (openHelp) openHelp(kHelpContext);
  }
  /// The window opens the help page of a context.
  std::function<void(int context)> openHelp;

 private:
  void nameFile(const std::filesystem::path& file);
  void refreshCaption();

  ProgramContext& run_;
  MeasurementControl& measurement_;
  FileDialogs& dialogs_;
  StringGrid grid_{kCols, kRows};
  std::filesystem::path dataPath_;
  /// The file the form shows (its caption) and the table in use.
  std::filesystem::path file_, applied_;
  std::string settingsRefusal_;
  bool changed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zovo
