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
#include "platform/atomic_file.h"
#include "platform/encoding.h"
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

/// The file's text as UTF-8, whatever it was stored in.
std::string decodeText(std::string_view bytes) {
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    std::u16string u;
    u.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      u.push_back(char16_t(uint8_t(bytes[i]) | uint16_t(uint8_t(bytes[i + 1])) << 8));
    return utf16ToUtf8(u);
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  return isValidUtf8(bytes) ? std::string(bytes) : cp1252ToUtf8(bytes);
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i > start || (i < text.size() && text[i] == '\r')) lines.push_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  return lines;
}

/// "<a>,<b>" with both whole numbers; the rest after a second "," in `rest`.
bool twoNumbers(std::string_view s, int64_t& a, int64_t& b, std::string_view* rest) {
  const size_t c1 = s.find(',');
  if (c1 == std::string_view::npos) return false;
  const size_t c2 = rest ? s.find(',', c1 + 1) : std::string_view::npos;
  if (rest && c2 == std::string_view::npos) return false;
  const auto x = parseInteger(trimBlanks(s.substr(0, c1)));
  const auto y = parseInteger(trimBlanks(s.substr(c1 + 1, rest ? c2 - c1 - 1 : std::string_view::npos)));
  if (!x || !y) return false;
  a = *x;
  b = *y;
  if (rest) *rest = s.substr(c2 + 1);
  return true;
}

/// The grid's headings, whatever a file left there: "AL", "Current", "PAR"
/// and the steps 0 .. 20 in rows 1 .. 21.
void labelGrid(StringGrid& grid) {
  grid.setCell(0, 0, "AL");
  grid.setCell(1, 0, "Current");
  grid.setCell(2, 0, "PAR");
  for (int r = 1; r < ParTableForm::kRows; ++r) grid.setCell(0, r, std::to_string(r - 1));
}

}  // namespace

std::string parFileText(const StringGrid& grid) {
  std::string text = std::to_string(grid.colCount()) + "," + std::to_string(grid.rowCount()) + "\r\n";
  for (int c = 0; c < grid.colCount(); ++c)
    text += "cw " + std::to_string(c) + "," + std::to_string(grid.colWidth(c)) + "\r\n";
  for (int r = 0; r < grid.rowCount(); ++r)
    for (int c = 0; c < grid.colCount(); ++c)
      if (!grid.cell(c, r).empty())
        text += std::to_string(c) + "," + std::to_string(r) + "," + grid.cell(c, r) + "\r\n";
  const std::u16string u = utf8ToUtf16(text);
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + 2 * u.size());
  for (char16_t ch : u) {
    bytes += char(ch & 0xFF);
    bytes += char(ch >> 8);
  }
  return bytes;
}

void readParText(StringGrid& grid, std::string_view bytes, const std::string& name) {
  const std::string text = decodeText(bytes);
  const std::vector<std::string_view> lines = splitLines(text);
  int64_t cols = 0, rows = 0;
  if (lines.empty() || !twoNumbers(lines[0], cols, rows, nullptr) || cols <= 0 || rows <= 0)
    throw EParFileError(parFileWarning(name));
  struct Cell {
    int col, row;
    std::string text;
  };
  std::vector<Cell> cells;
  std::vector<std::pair<int, int>> widths;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    int64_t a = 0, b = 0;
    if (line.substr(0, 3) == "cw ") {
      if (twoNumbers(line.substr(3), a, b, nullptr) && a >= 0 && a < std::min<int64_t>(cols, grid.colCount()) &&
          b > 0 && b < 10000)
        widths.emplace_back(int(a), int(b));
      continue;
    }
    std::string_view cellText;
    // Lines that are neither are skipped, as are cells outside the grid.
    if (!twoNumbers(line, a, b, &cellText)) continue;
    if (a < 0 || b < 0 || a >= std::min<int64_t>(cols, grid.colCount()) ||
        b >= std::min<int64_t>(rows, grid.rowCount()))
      continue;
    cells.push_back({int(a), int(b), std::string(cellText)});
  }
  for (int r = 0; r < grid.rowCount(); ++r)
    for (int c = 0; c < grid.colCount(); ++c) grid.setCell(c, r, std::string());
  for (const auto& [c, w] : widths) grid.setColWidth(c, w);
  for (Cell& cell : cells) grid.setCell(cell.col, cell.row, std::move(cell.text));
}


void readParFile(StringGrid& grid, const std::filesystem::path& file) {
  std::string bytes;
  if (!readWholeFile(file, bytes)) throw EParFileError(parFileWarning(file));
  readParText(grid, bytes, file.string());
}

void writeParFile(const StringGrid& grid, const std::filesystem::path& file) {
  writeFileAtomic(file, parFileText(grid));
}

ParTableForm::ParTableForm(ProgramContext& run, MeasurementControl& measurement, FileDialogs& dialogs)
    : run_(run), measurement_(measurement), dialogs_(dialogs) {
  caption.setText(kTitle);
  for (int c = 0; c < kCols; ++c) grid_.setColWidth(c, kColWidth);
  labelGrid(grid_);

  ProgramEvents& ev = run_.events();
  ev.parTableFile = [this] { return PARfilename(); };
  // The hooks stay with the program; they do nothing once the form is gone.
  ev.openParTable.add([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) PARTable1Click();
  });
  run_.controls().ledCurrents.onClick = [this] { PARTable1Click(); };
  // After a calibration the measured table is saved as a PAR file.
  measurement_.calibration().saveParTable = [this] {
    calcGrid();
    SaveParButtonClick();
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
  ev.parTableFile = nullptr;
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
  readParFile(grid_, file);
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
  TVovozuzi* dev = run_.device();
  if (dev && dev->Typ() != noDarov) {
    for (int step = 1; step <= 20; ++step)
      if (const auto v = cellNumber(grid_.cell(1, step + 1))) dev->setALstrom(step, *v);
  }
  TPAR_Sensor* sensor = PARSensor();
  if (!sensor) return;
  if (const auto ml = cellNumber(grid_.cell(2, 1))) sensor->setMLIntens(0, std::nearbyint(*ml / double(ML_Stufe) * 3));
  for (int step = 1; step <= 20; ++step)
    if (const auto v = cellNumber(grid_.cell(2, step + 1))) sensor->setALIntens(1, step, *v);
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
  if (changed_) SaveParButtonClick();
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
  readParFile(grid_, choice->file);
  nameFile(choice->file);
}

void ParTableForm::CommentButtonClick() {
  if (file_.empty()) return;
  editCommentFile(dialogs_, file_.parent_path(), file_.stem().string());
}

void ParTableForm::PARTable1Click() {
  ML_Stufe = 3;
  calcGrid();
  if (!showModal || !showModal()) return;
  measurement_.refreshMeasureCaption();
}

void ParTableForm::bindSettings(SettingsFiles& settings) {
  settings.bind(
      "ALInt", "PARfile", [this] { return SettingsFiles::Value{0.0, PARfilename()}; },
      [this](const SettingsFiles::Value& v) {
        try {
          loadPARfile(v.text);
          setALconfig();
        } catch (const EParFileError& e) {
          run_.timeMessage(e.what(), MsgType::Warning, mbOK, 10000, kResultOk);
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
