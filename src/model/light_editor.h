// What the light-curve editor shows and does, without the widgets: the grid
// of steps with their PAR, intensity and time cells, the rules for leaving
// a cell, the total time, and OK, Default, Load and Save.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "model/light_table.h"
#include "model/measuring_light.h"

namespace zovo {

/// The editor's grid: columns "Step", "PAR", "Intens.", "Time/10s", the
/// title row 0 and rows 1..20 for steps 0..19. It edits a light table and
/// shows PAR from the program's PAR sensor. Main thread.
class LightEditor {
 public:
  enum Column { kStepCol = 0, kParCol = 1, kIntensCol = 2, kTimeCol = 3 };
  static constexpr int kColumns = 4;
  static constexpr int kRows = 21;  ///< with the title row
  static constexpr int32_t kMaxTime = 100000;
  /// Column widths in pixels.
  static constexpr std::array<int, kColumns> kColumnWidths = {40, 54, 40, 58};

  LightEditor(TLight_Table& table, const MeasuringLightTexts& texts);

  TLight_Table& table() const { return table_; }
  const std::string& cell(int col, int row) const { return cells_.at(size_t(row)).at(size_t(col)); }
  /// The user typed into a cell; the total time follows a time cell.
  void setCell(int col, int row, std::string text);

  /// Fills rows 1 .. lastStep + 1 from the table (intensities below 0 as
  /// their measuring-light texts, PAR for each), puts the cursor on the
  /// first intensity and computes the total time.
  void formShow();
  int cursorCol() const { return cursorCol_; }
  int cursorRow() const { return cursorRow_; }

  /// The selection moves from cell (col, row) towards column `toCol` (-1:
  /// the editor is closing). An intensity cell is checked and rewritten: a
  /// number is capped at ALmax, a text beginning with "M" or "m" becomes
  /// the device's form of that setting, anything else (also an empty cell)
  /// returns to the stored intensity; its PAR follows. A time cell left
  /// towards the PAR column returns to the stored duration; otherwise with
  /// uniform time on its text goes into every row. Answers false when the
  /// selection is refused (the PAR column is never entered); the cursor
  /// then stays.
  bool leaveCell(int col, int row, int toCol);
  /// Selects a cell: leaveCell from the cursor, and the cursor moves when allowed.
  bool selectCell(int col, int row);

  /// Adds the durations of rows 1 .. lastStep + 1 from the top until one is
  /// not above 0 (an empty cell is 0, a cell that is no integer becomes
  /// "0", one above 100000 becomes "100000"); answers 10 x the sum.
  int32_t totalTime();
  /// "Total Time= <seconds> s", as computed last.
  const std::string& totalTimeText() const { return totalText_; }

  /// OK: checks every intensity and time cell of the steps in use and only
  /// then stores them all (a cell beginning with "M" as its measuring-light
  /// setting). Throws EConvertError naming the first bad cell; the table is
  /// then unchanged.
  void applyOK();
  /// Default: the table's initTable, then formShow.
  void defaultTable();
  /// Load: reads the light-curve file into the table, names it, formShow.
  /// Throws as loadLightCurveFile.
  void load(const std::filesystem::path& file);
  /// Save: applyOK, then writes the table to lightCurveSavePath(chosen) and
  /// names it. Answers the file written. Throws as applyOK and saveLightCurveFile.
  std::filesystem::path save(const std::filesystem::path& chosen);
  /// The form's caption: the table's caption.
  std::string caption() const { return table_.tableCaption(); }

  /// The PAR text of an intensity: calc(MLnorm, intensity, true) of the
  /// program's PAR sensor; empty without a sensor or for an intensity the
  /// sensor has no step for.
  static std::string parText(int32_t intensity);

  /// Highest actinic-light step accepted in a cell.
  int32_t ALmax = 20;
  /// "Uniform time": a time cell that is left goes into every row.
  bool uniformTime = false;

 private:
  std::string intensText(int32_t intensity) const;
  void checkIntensCell(int row);
  int32_t cellValue(int col, int row) const;
  std::string& at(int col, int row) { return cells_.at(size_t(row)).at(size_t(col)); }

  TLight_Table& table_;
  const MeasuringLightTexts& texts_;
  std::array<std::array<std::string, kColumns>, kRows> cells_{};
  int cursorCol_ = kIntensCol;
  int cursorRow_ = 1;
  std::string totalText_;
};

}  // namespace zovo
