// The actinic-light PAR table and its files.
#include "main/par_table.h"

#include <cmath>
#include <vector>

#include "instrument/device.h"
#include "main/light_calibration.h"
#include "main/measurement_control.h"
#include "main/program_context.h"
#include "main/record_files.h"
#include "main/script_command_bindings.h"
#include "main/settings_files.h"
#include "model/par_sensor.h"
#include "platform/message_log.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

constexpr int kColWidth = 64;

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

/// A cell that reads as a whole number (blanks around it allowed).
std::optional<int32_t> cellNumber(const std::string& s) {
  const auto v = parseInteger(trimBlanks(s));
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return int32_t(*v);
}

/// The grid's headings, whatever a file left there: "AL", "Current", "PAR"
/// and the steps 0 .. 20 in rows 1 .. 21.
void labelGrid(StringGrid& grid) {
  grid.setCell(0, 0, "AL");
  grid.setCell(1, 0, "Current");
  grid.setCell(2, 0, "PAR");
  for (int r = 1; r < ParTableForm::kRows; ++r) grid.setCell(0, r, std::to_string(r - 1));
}

/// Whether the grid holds a current or a PAR of a step.
bool hasTableData(const StringGrid& grid) {
  for (int r = 1; r < ParTableForm::kRows; ++r)
    if (!trimBlanks(grid.cell(1, r)).empty() || !trimBlanks(grid.cell(2, r)).empty()) return true;
  return false;
}

/// The AL steps 1 .. 20 whose PAR cell holds no whole number of 0 or more,
/// as "8-10, 12"; empty when every step has its PAR.
std::string stepsWithoutPar(const StringGrid& grid) {
  std::string text;
  int first = 0;
  const auto close = [&](int last) {
    if (first == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(first) + (last > first ? "-" + std::to_string(last) : std::string());
    first = 0;
  };
  for (int step = 1; step <= 20; ++step) {
    const auto v = cellNumber(grid.cell(2, step + 1));
    if (!v || *v < 0) {
      if (first == 0) first = step;
    } else {
      close(step - 1);
    }
  }
  close(20);
  return text;
}

/// Why a table read from `file` cannot be the table in use; empty when it
/// can. A table file holds the PAR of every AL step (the program writes
/// them all): a file without a current or a PAR is no table, one without
/// the PAR of some steps would leave the PAR of another table in use for
/// them. (The currents a file does not give are the controller's: a table
/// saved without a controller has none. The measuring light's PAR may be
/// missing too: the head's own tables leave it to the program.)
std::string tableRefusal(const StringGrid& grid, const std::filesystem::path& file) {
  if (!hasTableData(grid)) return parFileWarning(file);
  const std::string missing = stepsWithoutPar(grid);
  if (missing.empty()) return {};
  return "No PAR for AL step" + std::string(missing.find_first_of(",-") != std::string::npos ? "s " : " ") +
         missing + " in " + file.string() + ": the table in use stays";
}

/// Reads a table file into a grid of the form's size (its widths from
/// `widths`); EParFileError when the file cannot be read or cannot be the
/// table in use.
StringGrid readTable(const std::filesystem::path& file, const StringGrid& widths) {
  StringGrid read(ParTableForm::kCols, ParTableForm::kRows);
  for (int c = 0; c < ParTableForm::kCols; ++c) read.setColWidth(c, widths.colWidth(c));
  readParFile(read, file);
  if (std::string why = tableRefusal(read, file); !why.empty()) throw EParFileError(why);
  return read;
}

/// Copies the cells and widths of a table read into the form's grid.
void takeTable(StringGrid& grid, const StringGrid& read) {
  for (int c = 0; c < ParTableForm::kCols; ++c) {
    grid.setColWidth(c, read.colWidth(c));
    for (int row = 0; row < ParTableForm::kRows; ++row) grid.setCell(c, row, read.cell(c, row));
  }
  labelGrid(grid);
}

}  // namespace

ParTableForm::ParTableForm(ProgramContext& run, MeasurementControl& measurement, FileDialogs& dialogs)
    : run_(run), measurement_(measurement), dialogs_(dialogs) {
  caption.setText(kTitle);
  for (int c = 0; c < kCols; ++c) grid_.setColWidth(c, kColWidth);
  labelGrid(grid_);

  ProgramEvents& ev = run_.events();
  ev.parTable = this;
  // The hooks stay with the program; they do nothing once the form is gone.
  ev.openParTable.add([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) PARTable1Click();
  });
  run_.controls().ledCurrents.onClick = [this] { PARTable1Click(); };
  // After a calibration the measured table is saved as a PAR file.
  measurement_.calibration().saveParTable = [this] {
    calcGrid();
    SaveParButtonClick();
    applied_ = file_;  // the file holds the table the calibration applied
  };
  ev.bindScriptCommands.add([this, alive = std::weak_ptr<bool>(alive_)](ScriptCommandBindings& b) {
    if (!alive.lock()) return;
    b.LoadParfileFromScript = [this, alive](const std::string& name) {
      if (alive.lock()) loadFromScript(name);
    };
  });
}

ParTableForm::~ParTableForm() {
  ProgramEvents& ev = run_.events();
  if (ev.parTable == this) ev.parTable = nullptr;
  run_.controls().ledCurrents.onClick = nullptr;
  measurement_.calibration().saveParTable = nullptr;
}

std::filesystem::path ParTableForm::dataPath() const { return dataPath_.empty() ? run_.dataPath() : dataPath_; }

void ParTableForm::nameFile(const std::filesystem::path& file) {
  file_ = file;
  caption.setText(file.filename().string());
}

void ParTableForm::loadPARfile(const std::string& name) {
  const std::filesystem::path file = dataPath() / name;
  takeTable(grid_, readTable(file, grid_));
  nameFile(file);
}

void ParTableForm::calcGrid() {
  const TVovozuzi* dev = run_.device();
  const bool controller = dev && dev->Typ() != noDarov;
  TPAR_Sensor* sensor = PARSensor();
  labelGrid(grid_);
  grid_.setCell(1, 1, "0");
  for (int step = 1; step <= 20; ++step)
    grid_.setCell(1, step + 1, controller ? std::to_string(dev->getALstrom(step)) : std::string());
  grid_.setCell(2, 1, sensor ? std::to_string(int64_t(std::nearbyint(sensor->getMLIntens(0) / 3.0 * ML_Stufe)))
                             : std::string());
  for (int step = 1; step <= 20; ++step)
    grid_.setCell(2, step + 1, sensor ? std::to_string(sensor->getALIntens(1, step)) : std::string());
  changed_ = false;
}

void ParTableForm::setALconfig() {
  applied_ = file_;
  TVovozuzi* dev = run_.device();
  if (dev && dev->Typ() != noDarov) {
    for (int step = 1; step <= 20; ++step)
      if (const auto v = cellNumber(grid_.cell(1, step + 1))) dev->setALstrom(step, *v);
  }
  TPAR_Sensor* sensor = PARSensor();
  if (sensor) {
    if (const auto ml = cellNumber(grid_.cell(2, 1)))
      sensor->setMLIntens(0, std::nearbyint(*ml / double(ML_Stufe) * 3));
    for (int step = 1; step <= 20; ++step)
      if (const auto v = cellNumber(grid_.cell(2, step + 1))) sensor->setALIntens(1, step, *v);
  }
  // The table shown is the table in use: a cell that gave nothing (a
  // current the file does not name, an entry that is no number) shows what
  // stays in use for it.
  const bool changed = changed_;
  calcGrid();
  changed_ = changed;
}

void ParTableForm::cellLeft(int col, int row) {
  if (col != 2 || row < 1 || row >= kRows) return;
  TPAR_Sensor* sensor = PARSensor();
  if (!sensor) return;
  const std::string& text = grid_.cell(col, row);
  if (row == 1) {
    // The measuring light's PAR is taken with the others on OK; a bad entry
    // shows it again.
    if (!allDigits(text))
      grid_.setCell(col, row, std::to_string(int64_t(std::nearbyint(sensor->getMLIntens(0) / 3.0 * ML_Stufe))));
    return;
  }
  if (allDigits(text)) {
    if (const auto v = cellNumber(text)) sensor->setALIntens(1, row - 1, *v);
  } else {
    grid_.setCell(col, row, std::to_string(sensor->getALIntens(1, row - 1)));
  }
}

void ParTableForm::cellEdited(int col, int row) {
  if (!canSelect(col, row)) return;
  const std::string text = std::string(trimBlanks(grid_.cell(col, row)));
  if (!allDigits(text)) {
    grid_.setCell(col, row, "error");
    return;
  }
  changed_ = true;
  // A long run of digits is above any current as well.
  if (col == 1 && (text.size() > 6 || std::stoi(text) > kMaxCurrent)) grid_.setCell(col, row, std::to_string(kMaxCurrent));
}

void ParTableForm::OkClick() {
  setALconfig();
  if (!changed_) return;
  SaveParButtonClick();
  applied_ = file_;
}

void ParTableForm::SaveParButtonClick() {
  FileDialogRequest r;
  r.title = "Save as PAR-file";
  r.filter = kFilter;
  r.defaultExt = "par";
  r.initialFolder = dataPath();
  r.fileName = PARfilename();
  r.overwritePrompt = true;
  const auto choice = dialogs_.saveFile(r);
  if (!choice) return;
  std::filesystem::path file = choice->file;
  if (!file.has_extension()) file.replace_extension(".par");
  writeParFile(grid_, file);
  changed_ = false;
  nameFile(file);
  CommentButtonClick();
}

void ParTableForm::OpenParButtonClick() {
  FileDialogRequest r;
  r.title = "Open PAR-file";
  r.filter = kFilter;
  r.defaultExt = "par";
  r.initialFolder = dataPath();
  const auto choice = dialogs_.openFile(r);
  std::error_code ec;
  if (!choice || !std::filesystem::is_regular_file(choice->file, ec)) return;
  // A file that cannot be read, that gives no current and no PAR, or that
  // lacks the PAR of a step, is said and leaves the table as it was.
  try {
    takeTable(grid_, readTable(choice->file, grid_));
  } catch (const EParFileError& e) {
    run_.messageDlg(e.what(), MsgType::Warning, mbOK);
    return;
  }
  nameFile(choice->file);
}

void ParTableForm::CommentButtonClick() {
  if (file_.empty()) return;
  editCommentFile(dialogs_, file_.parent_path(), file_.stem().string());
}

void ParTableForm::PARTable1Click() {
  // The form shows the table in use, by its name.
  ML_Stufe = 3;
  file_ = applied_;
  caption.setText(applied_.empty() ? std::string(kTitle) : applied_.filename().string());
  calcGrid();
  if (!showModal || !showModal()) return;
  measurement_.refreshMeasureCaption();
}

void ParTableForm::bindSettings(SettingsFiles& settings) {
  settings.bind(
      "ALInt", "PARfile", [this] { return SettingsFiles::Value{0.0, PARfilename()}; },
      [this](const SettingsFiles::Value& v) {
        settingsRefusal_.clear();
        try {
          loadPARfile(v.text);
          setALconfig();
        } catch (const EParFileError& e) {
          settingsRefusal_ = e.what();
          run_.notice(LogCategory::Settings, settingsRefusal_, MsgType::Warning, 10000);
        }
      });
}

bool ParTableForm::loadFromScript(const std::string& name) {
  const std::string file = name + ".par";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dataPath() / file, ec)) return false;
  loadPARfile(file);
  setALconfig();
  measurement_.refreshMeasureCaption();
  return true;
}

}  // namespace zovo
