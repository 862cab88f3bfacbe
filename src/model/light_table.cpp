// Light tables and light-curve files.
#include "model/light_table.h"

#include <stdexcept>

#include "platform/ini_file.h"
#include "platform/numerics.h"
#include "platform/program_state.h"

namespace zovo {

namespace {

constexpr const char* kSection = "LightCurve";

// Keys count from 1: step 0 uses "Intens_Step_1" and "Length_Step_1".
std::string intensKey(int32_t step) { return "Intens_Step_" + std::to_string(step + 1); }
std::string lengthKey(int32_t step) { return "Length_Step_" + std::to_string(step + 1); }

}  // namespace

TLight_Table::TLight_Table() { initTable(); }

void TLight_Table::fillDefault(const std::array<int32_t, 20>& intens, int32_t endStep) {
  // lastStep must be 19 first, because the setters and getters ignore steps that are not in use.
  setLastStep(19);
  for (int32_t i = 0; i <= 19; ++i) {
    stepIntens_[size_t(i)] = intens[size_t(i)];
    stepDuration_[size_t(i)] = 2;
  }
  // A zero duration ends the curve there. Step 20 keeps its old values, but it is out of use.
  stepDuration_[size_t(endStep)] = 0;
}

void TLight_Table::defaultTable() {
  // Duration 0 at index 12 (intensity 16) ends the curve after 12 steps of 20 s each.
  fillDefault({0, 2, 4, 6, 8, 10, 11, 12, 13, 14, 15, 16, 15, 14, 13, 12, 11, 10, 8, 6}, 12);
}

std::string TLight_Table::tableCaption() const {
  if (!named_) return "Light Curve Edit";
  return modified_ ? tableName_ + "*" : tableName_;
}

void TLight_Table::compareWithFile() {
  if (!named_) return;
  // The defaults (n for the intensity, 1 for the duration) match readLightCurveSection without
  // keepMissing, so a missing key counts as equal only when the table holds that default.
  const IniFile ini(tablePath / tableName_);
  modified_ = false;
  for (int32_t i = 0; i <= lastStep_; ++i) {
    if (ini.readProfileInt(kSection, intensKey(i), i + 1) != getIntens(i) ||
        ini.readProfileInt(kSection, lengthKey(i), 1) != getLength(i))
      modified_ = true;
  }
}

void TLight_Table::initTable() {
  clearName();
  defaultTable();
}

int32_t TLight_Table::getIntens(int32_t i) const {
  // Out-of-range steps read as 0 and 1 instead of touching the arrays, so callers may ask for any
  // index.
  return i >= 0 && i <= lastStep_ ? stepIntens_[size_t(i)] : 0;
}

int32_t TLight_Table::getLength(int32_t i) const {
  return i >= 0 && i <= lastStep_ ? stepDuration_[size_t(i)] : 1;
}

void TLight_Table::setIntens(int32_t i, int32_t v) {
  if (i >= 0 && i <= lastStep_) stepIntens_[size_t(i)] = v;
}

void TLight_Table::setLength(int32_t i, int32_t v) {
  if (i >= 0 && i <= lastStep_) stepDuration_[size_t(i)] = v;
}

// -1 means no step is in use. Anything outside -1 .. 20 throws.
void TLight_Table::setLastStep(int32_t n) { lastStep_ = rangeChecked<int32_t>(n, -1, kMaxSteps - 1); }

void TLight_Table::setName(const std::string& s) {
  tableName_ = s;
  named_ = true;
  modified_ = false;
}

void TLight_Table::clearName() {
  named_ = false;
  tableName_.clear();
  modified_ = false;
}

TDarovLight_Table::TDarovLight_Table() {
  // The base constructor ran its own defaultTable; the head's is this one.
  initTable();
}

void TDarovLight_Table::defaultTable() {
  if (headType_ == kVedaHeadType)
    fillDefault({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}, 11);
  else
    TLight_Table::defaultTable();
}

void TDarovLight_Table::setHeadType(uint8_t h) {
  // Changing the head type replaces the steps with defaults but keeps the name and the modified
  // flag.
  headType_ = h;
  defaultTable();
}

TDarovLight_Table& LightTable() { return programPart<TDarovLight_Table>(); }

void readLightCurveSection(const IniFile& ini, TLight_Table& table, bool keepMissing) {
  for (int32_t i = 0; i <= table.lastStep(); ++i) {
    // With keepMissing, the current value is the default, so a missing key leaves the step as it
    // was.
    table.setIntens(i, ini.readProfileInt(kSection, intensKey(i), keepMissing ? table.getIntens(i) : i + 1));
    table.setLength(i, ini.readProfileInt(kSection, lengthKey(i), keepMissing ? table.getLength(i) : 1));
  }
}

void writeLightCurveSection(IniFile& ini, const TLight_Table& table) {
  for (int32_t i = 0; i <= table.lastStep(); ++i) {
    ini.writeInteger(kSection, intensKey(i), table.getIntens(i));
    ini.writeInteger(kSection, lengthKey(i), table.getLength(i));
  }
}

void loadLightCurveFile(const std::filesystem::path& file, TLight_Table& table) {
  std::error_code ec;
  // The error_code overload makes a filesystem error count as "not found" rather than throwing
  // filesystem_error.
  if (!std::filesystem::is_regular_file(file, ec))
    throw std::runtime_error("Light curve file " + file.string() + " not found.");
  readLightCurveSection(IniFile(file), table, false);
  // The name is set only after reading succeeded.
  table.setName(file.filename().string());
}

void saveLightCurveFile(const std::filesystem::path& file, TLight_Table& table) {
  IniFile ini(file, false);
  writeLightCurveSection(ini, table);
  ini.updateFile();
  // The name changes only after updateFile returned, so a failed write keeps the old name.
  table.setName(file.filename().string());
}

std::filesystem::path lightCurveSavePath(const std::filesystem::path& chosen) {
  std::filesystem::path p = chosen;
  // replace_extension acts on the last path element only: "a.b/curve" gives "a.b/curve.lcp".
  return p.replace_extension(".lcp");
}

}  // namespace zovo
