// Light tables: the intensity and duration of each step of a light curve,
// the measuring head's default table, and the light-curve parameter files
// (".lcp") and settings section that carry a table.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zovo {

class IniFile;

/// The measuring-head type of the VEDA head, whose default curve differs.
inline constexpr uint8_t kVedaHeadType = 4;

/// A light curve's steps: for each step an intensity (above 0 the actinic
/// light step 1..20; 0 or below the actinic light is off and a measuring-
/// light setting is chosen: -7 "MF1" .. -1 "MF64", 0 "MF128") and a duration
/// in units of 10 s (0 ends the curve before that step). Steps are counted
/// from 0; steps 0 .. lastStep() are in use, at most 21. Main thread.
class TLight_Table {
 public:
  static constexpr int32_t kMaxSteps = 21;

  /// initTable: no name, default table.
  TLight_Table();
  virtual ~TLight_Table() = default;

  /// Steps 0..19 in use, each 20 s, with the intensities of the head; the
  /// curve ends at step 12 (the VEDA head: step 11).
  virtual void defaultTable();
  /// "Light Curve Edit" without a name; else the file name, with "*" when modified.
  virtual std::string tableCaption() const;
  /// When named: modified := whether a step 0..lastStep read from the file
  /// tablePath / tableName (as loadLightCurveFile reads it, defaults
  /// included) differs from the table. Nothing when not named.
  virtual void compareWithFile();

  /// clearName, then defaultTable.
  void initTable();

  /// The intensity of step i; 0 for a step not in use.
  int32_t getIntens(int32_t i) const;
  /// The duration of step i in 10 s; 1 for a step not in use.
  int32_t getLength(int32_t i) const;
  /// Store v for a step in use; other steps are ignored.
  void setIntens(int32_t i, int32_t v);
  void setLength(int32_t i, int32_t v);

  int32_t lastStep() const { return lastStep_; }
  /// ERangeError unless -1 <= n < kMaxSteps (the table holds 21 steps).
  void setLastStep(int32_t n);

  /// tableName := s, named, not modified.
  void setName(const std::string& s);
  /// No name, not modified.
  void clearName();
  bool named() const { return named_; }
  bool modified() const { return modified_; }
  void setModified(bool on) { modified_ = on; }
  const std::string& tableName() const { return tableName_; }

  /// The data folder of light-curve files.
  std::filesystem::path tablePath;

 protected:
  /// Fills steps 0..19 from a 20-entry list, 20 s each, and ends the curve
  /// at `endStep`.
  void fillDefault(const std::array<int32_t, 20>& intens, int32_t endStep);

 private:
  int32_t lastStep_ = -1;
  bool modified_ = false;
  bool named_ = false;
  std::string tableName_;
  std::array<int32_t, kMaxSteps> stepIntens_{};
  std::array<int32_t, kMaxSteps> stepDuration_{};
};

/// The program's light table: the default table depends on the measuring
/// head type (TDarovHeadTyp's value; 0 after construction).
class TDarovLight_Table : public TLight_Table {
 public:
  TDarovLight_Table();

  void defaultTable() override;
  /// headType := h, then defaultTable.
  void setHeadType(uint8_t h);
  uint8_t headType() const { return headType_; }

 private:
  uint8_t headType_ = 0;
};

/// The program's one light table, kept in the program state and made on
/// first use. Main thread.
TDarovLight_Table& LightTable();

// ---- Light-curve files and the settings section --------------------------
// Section "LightCurve"; for n = step + 1 the keys "Intens_Step_<n>" and
// "Length_Step_<n>" with decimal integers.

/// Reads steps 0 .. lastStep of the section. A value that is not a whole
/// number gives its leading digits ("12x" 12, none 0). A missing key gives
/// n for the intensity of step n - 1 and 1 for its duration, or, with
/// `keepMissing`, leaves the step as it is (the settings file's reading).
void readLightCurveSection(const IniFile& ini, TLight_Table& table, bool keepMissing);
/// Writes every step 0 .. lastStep of the table into the section.
void writeLightCurveSection(IniFile& ini, const TLight_Table& table);

/// Loads a light-curve file into the table and names the table after the
/// file (no folder). Throws std::runtime_error when the file does not exist;
/// the table is then unchanged.
void loadLightCurveFile(const std::filesystem::path& file, TLight_Table& table);
/// Writes the table to the file (crash-safe) and names the table after it.
/// Throws EIniFileException; the table's name is then unchanged.
void saveLightCurveFile(const std::filesystem::path& file, TLight_Table& table);
/// The file a save to `chosen` writes: the chosen path with its file name's
/// extension replaced by ".lcp" (curve.txt gives curve.lcp; a dotted folder
/// name stays whole).
std::filesystem::path lightCurveSavePath(const std::filesystem::path& chosen);

}  // namespace zovo
