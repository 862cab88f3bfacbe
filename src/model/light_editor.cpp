// The light-curve editor's grid and rules.
#include "model/light_editor.h"

#include <limits>

#include "model/date_hex.h"
#include "model/frames.h"
#include "model/par_sensor.h"
#include "platform/numerics.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

// Only the first character is tested, in either case, so "m8" and "Mxyz" both count as
// measuring-light texts and the texts object decides what they mean.
bool beginsWithM(const std::string& s) { return !s.empty() && (s[0] == 'M' || s[0] == 'm'); }

/// The integer reading of a cell: decimal (or "$" / "0x" hex) in 32 bits.
std::optional<int32_t> cellInteger(const std::string& s) {
  // A value that parses but lies outside int32_t is refused rather than wrapped: "3000000000"
  // gives nullopt, and the callers then treat the cell as not an integer.
  const std::optional<int64_t> v = parseInteger(s);
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return int32_t(*v);
}

}  // namespace

LightEditor::LightEditor(TLight_Table& table, const MeasuringLightTexts& texts) : table_(table), texts_(texts) {
  // Row 0 holds the titles, so grid row r always shows table step r - 1.
  cells_[0] = {"Step", "PAR", "Intens.", "Time/10s"};
}

void LightEditor::setCell(int col, int row, std::string text) {
  at(col, row) = std::move(text);
  // totalTime may also rewrite time cells (a non-integer becomes "0", a value above kMaxTime is
  // capped), so typing into a time cell can change other rows' text.
  if (col == kTimeCol) totalTime();
}

std::string LightEditor::parText(int32_t intensity) {
  TPAR_Sensor* sensor = PARSensor();
  if (!sensor) return {};
  try {
    return std::to_string(sensor->calc(sensor->MLnorm(), intensity, true));
  } catch (const ERangeError&) {
    // A step beyond the sensor's table (a file may carry one): no PAR to show.
    return {};
  }
}

std::string LightEditor::intensText(int32_t intensity) const {
  // Intensities below 0 are measuring-light settings and are shown as the device's text; 0 and
  // above are shown as plain numbers.
  return intensity < 0 ? texts_.MLIndextoMLstr(intensity) : std::to_string(intensity);
}

void LightEditor::formShow() {
  // Only rows 1 .. lastStep + 1 are refilled; rows below keep whatever text they held.
  for (int r = 1; r <= table_.lastStep() + 1; ++r) {
    const int32_t intensity = table_.getIntens(r - 1);
    at(kStepCol, r) = std::to_string(r);
    at(kIntensCol, r) = intensText(intensity);
    at(kParCol, r) = parText(intensity);
    at(kTimeCol, r) = std::to_string(table_.getLength(r - 1));
  }
  cursorCol_ = kIntensCol;
  cursorRow_ = 1;
  totalTime();
}

int32_t LightEditor::totalTime() {
  int32_t sum = 0;
  for (int r = 1; r <= table_.lastStep() + 1; ++r) {
    std::string& text = at(kTimeCol, r);
    int32_t v = 0;
    if (!text.empty()) {
      if (const std::optional<int32_t> n = cellInteger(text)) {
        v = *n;
      } else {
        text = "0";
      }
    }
    // The cap comes before the stop test, so an oversized cell is rewritten even where the sum
    // goes on.
    if (v > kMaxTime) {
      v = kMaxTime;
      text = std::to_string(kMaxTime);
    }
    // The first cell at or below 0 ends the sum. Durations 2, 2, 0, 5 give 4, so 40 s. At most 20
    // rows × 100000 × 10 fits in int32_t.
    if (v <= 0) break;
    sum += v;
  }
  totalText_ = "Total Time= " + std::to_string(10 * sum) + " s";
  return 10 * sum;
}

void LightEditor::checkIntensCell(int row) {
  std::string& text = at(kIntensCol, row);
  int32_t value = 0;
  if (!text.empty() && isAllDigits(text)) {
    int64_t n = 0;  // saturating, so that no number of digits overflows
    // Capping at 2^40 keeps n * 10 inside int64_t for any length of digit string. With ALmax 20,
    // "25" gives value 20 and the text "20".
    for (char c : text) n = std::min<int64_t>(n * 10 + (c - '0'), int64_t(1) << 40);
    value = int32_t(std::min<int64_t>(n, ALmax));
    if (n > ALmax) text = std::to_string(ALmax);
  } else if (beginsWithM(text)) {
    // Round-tripping through the index turns the typed text into the device's own spelling of that
    // setting.
    value = texts_.MLstrtoMLIndex(text);
    text = texts_.MLIndextoMLstr(value);
  } else {
    // Empty cells, signed numbers such as "-3" and any other text fall back to the stored step
    // intensity.
    value = table_.getIntens(row - 1);
    text = intensText(value);
  }
  at(kParCol, row) = parText(value);
}

bool LightEditor::leaveCell(int col, int row, int toCol) {
  // Row 0 and rows outside the grid are not checked, but the answer still depends only on toCol.
  if (row >= 1 && row < kRows) {
    if (col == kIntensCol) {
      checkIntensCell(row);
    } else if (col == kTimeCol) {
      // Leaving towards PAR throws away the typed duration and restores the table's value.
      if (toCol == kParCol) {
        at(kTimeCol, row) = std::to_string(table_.getLength(row - 1));
      } else if (uniformTime) {
        const std::string text = at(kTimeCol, row);
        // Uniform time copies the text into all 20 data rows, including rows past lastStep + 1.
        for (int r = 1; r < kRows; ++r) at(kTimeCol, r) = text;
      }
      totalTime();
    }
  }
  return toCol != kParCol;
}

bool LightEditor::selectCell(int col, int row) {
  // leaveCell runs even when the move is refused, so the cell under the cursor is still checked
  // and rewritten.
  if (!leaveCell(cursorCol_, cursorRow_, col)) return false;
  cursorCol_ = col;
  cursorRow_ = row;
  return true;
}

int32_t LightEditor::cellValue(int col, int row) const {
  const std::string& text = cell(col, row);
  // In the intensity column an "M" text never throws; every other cell must be an int32 integer.
  if (col == kIntensCol && beginsWithM(text)) return texts_.MLstrtoMLIndex(text);
  const std::optional<int32_t> v = cellInteger(text);
  if (!v) throw EConvertError("'" + text + "' is not a valid integer value (row " + std::to_string(row) + ")");
  return *v;
}

void LightEditor::applyOK() {
  const int rows = table_.lastStep() + 1;
  // Every cell is parsed into these arrays (slot 0 unused) before anything is stored, so a throw
  // from cellValue leaves the table untouched.
  std::array<int32_t, kRows> intens{}, time{};
  for (int r = 1; r <= rows; ++r) {
    intens[size_t(r)] = cellValue(kIntensCol, r);
    time[size_t(r)] = cellValue(kTimeCol, r);
  }
  for (int r = 1; r <= rows; ++r) {
    table_.setIntens(r - 1, intens[size_t(r)]);
    table_.setLength(r - 1, time[size_t(r)]);
  }
}

void LightEditor::defaultTable() {
  table_.initTable();
  formShow();
}

void LightEditor::load(const std::filesystem::path& file) {
  // If loading throws, formShow is skipped and the grid keeps its old text.
  loadLightCurveFile(file, table_);
  formShow();
}

std::filesystem::path LightEditor::save(const std::filesystem::path& chosen) {
  // A bad cell throws here, before any file is written.
  applyOK();
  const std::filesystem::path file = lightCurveSavePath(chosen);
  saveLightCurveFile(file, table_);
  return file;
}

}  // namespace zovo
