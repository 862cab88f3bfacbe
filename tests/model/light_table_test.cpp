// Light tables, light-curve files and the light-curve editor's rules.
#include <gtest/gtest.h>

#include <fstream>

#include "model/date_hex.h"
#include "model/light_editor.h"
#include "model/light_table.h"
#include "model/measuring_light.h"
#include "model/par_sensor.h"
#include "platform/ini_file.h"
#include "platform/numerics.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

// Binary mode keeps the CRLF line ends exactly as written.
void writeText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The default table has last step 19, so steps 0..19 make 20 steps. Outside that range, an
// intensity reads 0 and a duration reads 1.
TEST(LightTable, DefaultTablesPerHead) {
  TDarovLight_Table t;
  EXPECT_EQ(t.headType(), 0);
  EXPECT_EQ(t.lastStep(), 19);
  EXPECT_EQ(t.getIntens(0), 0);
  EXPECT_EQ(t.getIntens(11), 16);
  EXPECT_EQ(t.getIntens(19), 6);
  EXPECT_EQ(t.getLength(11), 2);
  EXPECT_EQ(t.getLength(12), 0);
  EXPECT_EQ(t.getLength(20), 1);  // beyond the last step
  EXPECT_EQ(t.getIntens(20), 0);
  EXPECT_EQ(t.getIntens(-1), 0);

  // Switching to the Veda head type loads that head's own defaults, with the zero duration one
  // step earlier (step 11).
  t.setHeadType(kVedaHeadType);
  EXPECT_EQ(t.getIntens(0), 1);
  EXPECT_EQ(t.getIntens(10), 11);
  EXPECT_EQ(t.getLength(10), 2);
  EXPECT_EQ(t.getLength(11), 0);
  EXPECT_EQ(t.getLength(12), 2);
}

// Setters for a step beyond the last step do nothing until setLastStep admits it. Twenty-one or
// more throws and leaves the last step at 20.
TEST(LightTable, StepsOutsideTheTableAreIgnoredAndTheSizeIsBounded) {
  TDarovLight_Table t;
  t.setIntens(20, 7);
  t.setLength(-1, 7);
  EXPECT_EQ(t.getIntens(20), 0);
  t.setLastStep(20);
  t.setIntens(20, 7);
  EXPECT_EQ(t.getIntens(20), 7);
  EXPECT_THROW(t.setLastStep(21), ERangeError);
  EXPECT_THROW(t.setLastStep(256), ERangeError);
  EXPECT_EQ(t.lastStep(), 20);
}

// The caption is the file name once the table is saved or loaded, gains a "*" when compareWithFile
// finds a difference, and falls back to the default after initTable.
TEST(LightTable, CaptionFollowsNameAndComparison) {
  test::TempDir dir;
  TDarovLight_Table t;
  EXPECT_EQ(t.tableCaption(), "Light Curve Edit");
  t.tablePath = dir.path();
  saveLightCurveFile(dir / "a.lcp", t);
  EXPECT_EQ(t.tableCaption(), "a.lcp");
  t.compareWithFile();
  EXPECT_FALSE(t.modified());

  t.setLength(3, 9);
  t.compareWithFile();
  EXPECT_TRUE(t.modified());
  EXPECT_EQ(t.tableCaption(), "a.lcp*");
  t.initTable();
  EXPECT_EQ(t.tableCaption(), "Light Curve Edit");
}

// Keys are 1-based, so Intens_Step_1 fills step 0. The cases show that key case and surrounding
// spaces don't matter and that "12x" reads 12. They also show that a missing intensity becomes
// step + 1, a missing duration becomes 1, and an unreadable duration "abc" becomes 0.
TEST(LightCurveFile, ReadsTheKeysWithTheirDefaults) {
  test::TempDir dir;
  // What the system wrote before, and files with missing or damaged values.
  writeText(dir / "old.lcp",
            "[LightCurve]\r\nIntens_Step_1=-4\r\nLength_Step_1=3\r\nIntens_Step_2=12x\r\n"
            "Length_Step_2=abc\r\nintens_step_3= 7 \r\n");
  TDarovLight_Table t;
  loadLightCurveFile(dir / "old.lcp", t);
  EXPECT_EQ(t.tableName(), "old.lcp");
  EXPECT_TRUE(t.named());
  EXPECT_FALSE(t.modified());
  struct Step {
    int step, intens, length;
  } expected[] = {{0, -4, 3}, {1, 12, 0}, {2, 7, 1}, {3, 4, 1}, {19, 20, 1}};
  for (const auto& e : expected) {
    EXPECT_EQ(t.getIntens(e.step), e.intens) << e.step;
    EXPECT_EQ(t.getLength(e.step), e.length) << e.step;
  }

  // A file without keys: intensities 1, 2, 3, ... and every duration 1.
  writeText(dir / "empty.lcp", "[LightCurve]\r\n");
  loadLightCurveFile(dir / "empty.lcp", t);
  for (int i = 0; i <= 19; ++i) {
    EXPECT_EQ(t.getIntens(i), i + 1);
    EXPECT_EQ(t.getLength(i), 1);
  }

  TDarovLight_Table before;
  // A missing file throws and leaves the table unnamed, with its defaults.
  EXPECT_THROW(loadLightCurveFile(dir / "missing.lcp", before), std::runtime_error);
  EXPECT_FALSE(before.named());
  EXPECT_EQ(before.getIntens(11), 16);
}

// Every step is written as two keys, 20 x 2 = 40, with plain decimal values, including a negative
// intensity and a duration of 100000.
TEST(LightCurveFile, WritesEveryStepAndReadsBackTheSame) {
  test::TempDir dir;
  TDarovLight_Table t;
  t.setIntens(0, -7);
  t.setLength(19, 100000);
  saveLightCurveFile(dir / "curve.lcp", t);
  IniFile ini(dir / "curve.lcp");
  EXPECT_EQ(ini.readSection("LightCurve").size(), 40u);
  EXPECT_EQ(ini.readString("LightCurve", "Intens_Step_1", ""), "-7");
  EXPECT_EQ(ini.readString("LightCurve", "Length_Step_20", ""), "100000");

  TDarovLight_Table back;
  loadLightCurveFile(dir / "curve.lcp", back);
  for (int i = 0; i <= 19; ++i) {
    EXPECT_EQ(back.getIntens(i), t.getIntens(i));
    EXPECT_EQ(back.getLength(i), t.getLength(i));
  }
}

TEST(LightCurveFile, SettingsSectionLeavesMissingStepsAlone) {
  // The settings object is built on a path that doesn't exist, so only the one key written here is
  // present.
  IniFile ini("/nonexistent/zovo.cfg", false);
  ini.writeInteger("LightCurve", "Intens_Step_2", 9);
  TDarovLight_Table t;
  // With the last argument true, only the steps that have keys change; step 0 keeps intensity 0
  // and step 11 keeps duration 0.
  readLightCurveSection(ini, t, true);
  EXPECT_EQ(t.getIntens(0), 0);
  EXPECT_EQ(t.getIntens(1), 9);
  EXPECT_EQ(t.getLength(12), 0);
}

TEST(LightCurveFile, SaveReplacesOnlyTheExtension) {
  struct Case {
    const char* chosen;
    const char* written;
  } cases[] = {
      {"/data/curve.txt", "/data/curve.lcp"},
      {"/data/curve", "/data/curve.lcp"},
      {"/data/curve.lcp", "/data/curve.lcp"},
      {"/data/run.2/curve.txt", "/data/run.2/curve.lcp"},  // a dotted folder stays whole
      {"/data/curve.v2.txt", "/data/curve.v2.lcp"},
  };
  // Only the file name's last extension is replaced or added, so a dot in a folder name or an
  // earlier dot in the file name is kept.
  for (const auto& c : cases) EXPECT_EQ(lightCurveSavePath(c.chosen), std::filesystem::path(c.written)) << c.chosen;
}

class LightEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { createDefaultPARSensor(); }  // PAR = 25 x step, measuring light 64
  /// Types into a cell and leaves it towards the step column.
  void type(int col, int row, const std::string& text) {
    editor_.setCell(col, row, text);
    editor_.leaveCell(col, row, LightEditor::kStepCol);
  }

  // texts_ and table_ are declared before editor_ because editor_ is built from references to
  // them, and members are initialised in declaration order.
  StandardMeasuringLightTexts texts_;
  TDarovLight_Table table_;
  LightEditor editor_{table_, texts_};
};

TEST_F(LightEditorTest, ShowsStepsWithTheirPar) {
  table_.setIntens(1, -4);
  // Row 0 holds the headings, and row r shows step r - 1. Row 12 (step 11, intensity 16) shows PAR
  // 16 x 25 + 64 = 464, and step 12 has duration 0.
  editor_.formShow();
  EXPECT_EQ(editor_.cell(0, 0), "Step");
  EXPECT_EQ(editor_.cell(3, 0), "Time/10s");
  EXPECT_EQ(editor_.cell(LightEditor::kStepCol, 20), "20");
  EXPECT_EQ(editor_.cell(LightEditor::kIntensCol, 1), "0");  // MF128 shows as the number 0
  EXPECT_EQ(editor_.cell(LightEditor::kParCol, 1), "64");
  EXPECT_EQ(editor_.cell(LightEditor::kIntensCol, 2), "MF8");
  EXPECT_EQ(editor_.cell(LightEditor::kParCol, 2), "4");
  EXPECT_EQ(editor_.cell(LightEditor::kParCol, 12), "464");
  EXPECT_EQ(editor_.cell(LightEditor::kTimeCol, 13), "0");
  EXPECT_EQ(editor_.cursorCol(), LightEditor::kIntensCol);
  EXPECT_EQ(editor_.cursorRow(), 1);
}

// Durations are in tens of seconds and the sum stops at the first zero duration. The default has
// 12 rows of 2 before step 12's 0, so 24 x 10 = 240 s; Veda has 11 rows of 2, so 220 s.
TEST_F(LightEditorTest, DefaultTotalTimes) {
  editor_.formShow();
  EXPECT_EQ(editor_.totalTime(), 240);
  EXPECT_EQ(editor_.totalTimeText(), "Total Time= 240 s");
  table_.setHeadType(kVedaHeadType);
  editor_.formShow();
  EXPECT_EQ(editor_.totalTimeText(), "Total Time= 220 s");
}

// Row 2 is changed and row 1 keeps 2. A cell that is empty, not an integer, or not above 0 ends
// the sum after row 1 (20 s); text that isn't an integer is rewritten to "0", and a duration above
// 100000 is rewritten to 100000.
TEST_F(LightEditorTest, TotalTimeRewritesBadCells) {
  editor_.formShow();
  struct Case {
    const char* cell2;
    int total;
    const char* shown;
  } cases[] = {
      {"5", 10 * (2 + 5 + 10 * 2), "5"},
      {"", 20, ""},            // empty counts as 0 and ends the sum
      {"x1", 20, "0"},         // not an integer
      {"-3", 20, "-3"},        // not above 0
      {"250000", 10 * (2 + 100000 + 10 * 2), "100000"},
  };
  for (const auto& c : cases) {
    editor_.setCell(LightEditor::kTimeCol, 2, c.cell2);
    EXPECT_EQ(editor_.totalTime(), c.total) << c.cell2;
    EXPECT_EQ(editor_.cell(LightEditor::kTimeCol, 2), c.shown) << c.cell2;
  }
}

// Row 3 is step 2, with stored intensity 4 and PAR 4 x 25 + 64 = 164. A number above 20 clamps to
// 20 (PAR 564), an MF name is shown in capitals, and an MF value that isn't listed becomes MF2.
// Anything else, including "-2", reverts to the stored 4.
TEST_F(LightEditorTest, IntensityCellRules) {
  editor_.formShow();
  struct Case {
    const char* typed;
    const char* left;
    const char* par;
  } cases[] = {
      {"25", "20", "564"},
      {"7", "7", "239"},
      {"99999999999999999999", "20", "564"},
      {"mf8", "MF8", "4"},
      {"M", "MF2", "1"},      // no number: the device's fallback setting
      {"MF3", "MF2", "1"},
      {"abc", "4", "164"},    // back to step 2's stored intensity
      {"", "4", "164"},
      {"-2", "4", "164"},
  };
  for (const auto& c : cases) {
    type(LightEditor::kIntensCol, 3, c.typed);
    EXPECT_EQ(editor_.cell(LightEditor::kIntensCol, 3), c.left) << c.typed;
    EXPECT_EQ(editor_.cell(LightEditor::kParCol, 3), c.par) << c.typed;
  }
  // Leaving a cell only rewrites its text, so the table keeps step 2's intensity of 4.
  EXPECT_EQ(table_.getIntens(2), 4);  // leaving a cell stores nothing
}

// Selecting the PAR column is refused and the cursor stays where it was.
TEST_F(LightEditorTest, ParColumnIsNeverEntered) {
  editor_.formShow();
  EXPECT_FALSE(editor_.selectCell(LightEditor::kParCol, 1));
  EXPECT_EQ(editor_.cursorCol(), LightEditor::kIntensCol);
  EXPECT_TRUE(editor_.selectCell(LightEditor::kTimeCol, 4));

  // A time cell left towards the PAR column returns to its stored duration.
  editor_.setCell(LightEditor::kTimeCol, 4, "9");
  EXPECT_FALSE(editor_.selectCell(LightEditor::kParCol, 4));
  EXPECT_EQ(editor_.cell(LightEditor::kTimeCol, 4), "2");
  EXPECT_EQ(editor_.cursorCol(), LightEditor::kTimeCol);
}

// With uniformTime on, a typed duration is copied to all 20 rows: 20 x 3 x 10 = 600 s.
TEST_F(LightEditorTest, UniformTimeFillsTheColumn) {
  editor_.formShow();
  editor_.uniformTime = true;
  type(LightEditor::kTimeCol, 5, "3");
  for (int r = 1; r <= 20; ++r) EXPECT_EQ(editor_.cell(LightEditor::kTimeCol, r), "3") << r;
  EXPECT_EQ(editor_.totalTimeText(), "Total Time= 600 s");
}

// applyOK converts every row's text, so row 20's "MF1" is stored as -7 even though that cell was
// never left.
TEST_F(LightEditorTest, OkStoresEveryStep) {
  editor_.formShow();
  type(LightEditor::kIntensCol, 1, "mf16");
  editor_.setCell(LightEditor::kTimeCol, 1, "7");
  editor_.setCell(LightEditor::kIntensCol, 20, "MF1");
  editor_.applyOK();
  EXPECT_EQ(table_.getIntens(0), -3);
  EXPECT_EQ(table_.getLength(0), 7);
  EXPECT_EQ(table_.getIntens(19), -7);
  EXPECT_EQ(table_.getIntens(5), 10);
}

// Each bad cell must make applyOK throw before any step is stored, so row 1's valid "9" must not
// reach step 0 either. Row 16 lies past row 13's zero duration, so totalTime never rewrites its
// oversized value.
TEST_F(LightEditorTest, BadCellAtOkLeavesTheTableAsItWas) {
  struct Case {
    int col, row;
    const char* text;
  } cases[] = {{LightEditor::kTimeCol, 20, "2.5"},
               {LightEditor::kIntensCol, 20, ""},
               {LightEditor::kIntensCol, 15, "x"},
               // below the curve's end, where the total time leaves the cell alone
               {LightEditor::kTimeCol, 16, "99999999999"}};
  for (const auto& c : cases) {
    table_.initTable();
    editor_.formShow();
    editor_.setCell(LightEditor::kIntensCol, 1, "9");  // a good change above the bad cell
    editor_.setCell(c.col, c.row, c.text);
    EXPECT_THROW(editor_.applyOK(), EConvertError) << c.text;
    EXPECT_EQ(table_.getIntens(0), 0) << c.text;
    EXPECT_EQ(table_.getLength(19), 2) << c.text;
  }
}

// save stores the grid in the table first, writes under the .lcp name, and names the table after
// that file. defaultTable then resets both the grid and the caption.
TEST_F(LightEditorTest, SaveAppliesTheGridAndNamesTheTable) {
  test::TempDir dir;
  editor_.formShow();
  editor_.setCell(LightEditor::kTimeCol, 1, "4");
  const auto written = editor_.save(dir / "curve.txt");
  EXPECT_EQ(written, dir / "curve.lcp");
  EXPECT_TRUE(std::filesystem::exists(dir / "curve.lcp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "curve.txt"));
  EXPECT_EQ(editor_.caption(), "curve.lcp");
  EXPECT_EQ(table_.getLength(0), 4);

  editor_.defaultTable();
  EXPECT_EQ(editor_.caption(), "Light Curve Edit");
  EXPECT_EQ(editor_.cell(LightEditor::kTimeCol, 1), "2");
  editor_.load(dir / "curve.lcp");
  EXPECT_EQ(editor_.cell(LightEditor::kTimeCol, 1), "4");
  EXPECT_EQ(editor_.caption(), "curve.lcp");
}

}  // namespace
}  // namespace zovo
