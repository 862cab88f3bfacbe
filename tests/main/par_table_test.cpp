// The actinic-light PAR table: its *.par files, the form's cells, OK, the
// settings file and scripts that load a table, and the light calibration
// that saves through it.
#include <gtest/gtest.h>

#include <QPushButton>

#include <algorithm>
#include <fstream>
#include <random>
#include <utility>
#include <sys/stat.h>

#include "instrument/device.h"
#include "main/file_dialogs_fixture.h"
#include "main/light_calibration.h"
#include "main/measurement_control.h"
#include "main/par_table.h"
#include "main/program_fixture.h"
#include "main/program_scripts.h"
#include "main/settings_files.h"
#include "main/ui/par_table_dialog.h"
#include "model/par_sensor.h"
#include "platform/encoding.h"
#include "platform/ini_file.h"
#include "support/qt_app.h"
#include "widgets/string_grid_widget.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

std::string utf16File(const std::string& utf8) {
  std::string bytes = "\xFF\xFE";
  for (char16_t ch : utf8ToUtf16(utf8)) {
    bytes += char(ch & 0xFF);
    bytes += char(ch >> 8);
  }
  return bytes;
}

StringGrid parGrid() {
  StringGrid g(ParTableForm::kCols, ParTableForm::kRows);
  return g;
}

TEST(ParFile, Utf16WithByteOrderMarkSizeWidthsThenTheCellsRowByRow) {
  StringGrid g = parGrid();
  g.setColWidth(1, 80);
  g.setCell(0, 0, "AL");
  g.setCell(2, 0, "PAR µmol");
  g.setCell(1, 2, "12");
  const std::string bytes = parFileText(g);
  EXPECT_EQ(bytes, utf16File("3,22\r\ncw 0,64\r\ncw 1,80\r\ncw 2,64\r\n0,0,AL\r\n2,0,PAR µmol\r\n1,2,12\r\n"));
}

TEST(ParFile, LinesInAnyOrderRoundTripAndCellsOutsideTheGridAreSkipped) {
  StringGrid g = parGrid();
  for (int r = 0; r < g.rowCount(); ++r)
    for (int c = 0; c < g.colCount(); ++c) g.setCell(c, r, std::to_string(c * 100 + r));
  g.setCell(1, 5, "");  // an empty cell is not written, and reads back empty
  std::string text = utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(parFileText(g).data() + 2),
                                                     (parFileText(g).size() - 2) / 2));
  // Shuffle every line after the size line, add a cell outside the grid and
  // one outside the size the file gives.
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = text.find("\r\n", at)) != std::string::npos; at = nl + 2)
    lines.push_back(text.substr(at, nl - at));
  std::mt19937 rng(7);
  std::shuffle(lines.begin() + 1, lines.end(), rng);
  lines.push_back("3,4,outside");
  lines.push_back("0,40,outside");
  std::string shuffled;
  for (const std::string& l : lines) shuffled += l + "\r\n";

  StringGrid back = parGrid();
  back.setCell(1, 5, "stale");
  readParText(back, utf16File(shuffled), "x.par");
  for (int r = 0; r < g.rowCount(); ++r)
    for (int c = 0; c < g.colCount(); ++c) EXPECT_EQ(back.cell(c, r), g.cell(c, r)) << c << "," << r;
  // 8-bit text without a byte-order mark is read as well.
  StringGrid eight = parGrid();
  readParText(eight, "3,22\r\n2,3,45\r\n", "y.par");
  EXPECT_EQ(eight.cell(2, 3), "45");
}

// The grid holds UTF-8 whatever the file was stored in, also when a UTF-8
// mark stands before bytes that are no UTF-8 (read as Windows-1252, as
// without the mark), and such a grid is written and read back unchanged.
TEST(ParFile, TheCellsAreUtf8WhateverTheFileClaims) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF" "3,22\r\n0,0,St\xC3\xA4rke\r\n", "St\xC3\xA4rke"},
      {"\xEF\xBB\xBF" "3,22\r\n0,0,St\xEB\xEBrke\r\n", "St\xC3\xAB\xC3\xABrke"},
      {"3,22\r\n0,0,St\xE4rke\r\n", "St\xC3\xA4rke"},
      {utf16File("3,22\r\n0,0,St\xC3\xA4rke\r\n"), "St\xC3\xA4rke"},
  };
  for (const auto& [file, cell] : cases) {
    StringGrid g = parGrid();
    readParText(g, file, "x.par");
    EXPECT_EQ(g.cell(0, 0), cell);
    StringGrid back = parGrid();
    readParText(back, parFileText(g), "y.par");
    EXPECT_EQ(back.cell(0, 0), cell);
  }
}

TEST(ParFile, NoSizeLineIsAnErrorThatLeavesTheGrid) {
  for (const std::string& bad : {std::string(), utf16File(""), utf16File("0,0,AL\r\n3,22\r\n"),
                                 utf16File("cw 0,64\r\n"), utf16File("3;22\r\n"), utf16File("0,22\r\n")}) {
    StringGrid g = parGrid();
    g.setCell(1, 1, "keep");
    try {
      readParText(g, bad, "/data/blue.par");
      ADD_FAILURE() << "read: " << bad;
    } catch (const EParFileError& e) {
      EXPECT_STREQ(e.what(), "File contains no data or corrupt file /data/blue.par");
    }
    EXPECT_EQ(g.cell(1, 1), "keep");
  }
  StringGrid g = parGrid();
  EXPECT_THROW(readParFile(g, "/nonexistent/none.par"), EParFileError);
}

class ParTableTest : public test::ProgramFixture {
 protected:
  void begin(sim::BenchConfig config = {}) {
    start(std::move(config));
    form_ = std::make_unique<ParTableForm>(program_->run(), program_->measurement(), files_);
    form_->setDataPath(home_.path());
  }
  void TearDown() override {
    form_.reset();
    ProgramFixture::TearDown();
  }
  TPAR_Sensor& sensor() { return *PARSensor(); }
  test::AnsweredFileDialogs files_;
  std::unique_ptr<ParTableForm> form_;
};

TEST_F(ParTableTest, GridShowsCurrentsAndPARsAndCellsAreChecked) {
  begin();
  sensor().setMLIntens(0, 17);
  for (int s = 1; s <= 20; ++s) sensor().setALIntens(1, s, 30 * s);
  form_->calcGrid();
  StringGrid& g = form_->grid();
  EXPECT_EQ(g.cell(0, 0), "AL");
  EXPECT_EQ(g.cell(1, 0), "Current");
  EXPECT_EQ(g.cell(2, 0), "PAR");
  EXPECT_EQ(g.cell(0, 1), "0");
  EXPECT_EQ(g.cell(0, 21), "20");
  EXPECT_EQ(g.cell(1, 1), "0");
  EXPECT_EQ(g.cell(1, 11), std::to_string(program_->device()->getALstrom(10)));
  EXPECT_EQ(g.cell(2, 1), "17");
  EXPECT_EQ(g.cell(2, 21), "600");
  EXPECT_FALSE(form_->changed());

  // Edits: digits mark the table changed, a current is held to 511, any
  // other text shows "error".
  struct Case {
    int col, row;
    std::string typed, shown;
    bool changed;
  } cases[] = {{1, 4, "600", "511", true},  {1, 4, "511", "511", true}, {1, 4, "12a", "error", false},
               {2, 4, "1e3", "error", false}, {2, 4, "", "error", false}, {2, 4, "900", "900", true}};
  for (const Case& k : cases) {
    form_->calcGrid();
    g.setCell(k.col, k.row, k.typed);
    form_->cellEdited(k.col, k.row);
    EXPECT_EQ(g.cell(k.col, k.row), k.shown) << k.typed;
    EXPECT_EQ(form_->changed(), k.changed) << k.typed;
  }
  // Leaving a PAR cell takes it at once; a bad one shows the stored PAR.
  g.setCell(2, 6, "444");
  form_->cellLeft(2, 6);
  EXPECT_EQ(sensor().getALIntens(1, 5), 444);
  g.setCell(2, 7, "error");
  form_->cellLeft(2, 7);
  EXPECT_EQ(g.cell(2, 7), "180");
  g.setCell(2, 1, "x");
  form_->cellLeft(2, 1);
  EXPECT_EQ(g.cell(2, 1), "17") << "the ML's cell shows the ML's PAR again";
  EXPECT_FALSE(ParTableForm::canSelect(0, 5));
  EXPECT_TRUE(ParTableForm::canSelect(2, 5));
}

TEST_F(ParTableTest, TheWindowsHelpButtonOpensTheTablesHelpPage) {
  begin();
  test::qtApp();
  std::vector<int> contexts;
  form_->openHelp = [&](int context) { contexts.push_back(context); };
  ParTableDialog d(*form_, nullptr);
  auto* help = d.findChild<QPushButton*>("HelpButton");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->text(), "Help");
  help->click();
  EXPECT_EQ(contexts, std::vector<int>{1012});
}

// "Open PAR-file" in the window: a table file that names its cells only
// shows under the table's headings and step numbers; a file that gives no
// current and no PAR is said and leaves the table as it was.
TEST_F(ParTableTest, OpenShowsATableUnderItsHeadingsOrSaysThatTheFileHoldsNone) {
  begin();
  test::qtApp();
  form_->calcGrid();
  ParTableDialog d(*form_, nullptr);
  auto* grid = d.findChild<StringGridWidget*>("PARgrid");
  auto* open = d.findChild<QPushButton*>("OpenButton");
  ASSERT_TRUE(grid && open);
  const auto shown = [grid](int col, int row) {
    grid->refresh();
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text().toStdString() : std::string();
  };
  const std::string pulsePar = shown(2, 2);
  ASSERT_FALSE(pulsePar.empty());
  // The PAR of every AL step, the first one's `first`.
  const auto pars = [](int first) {
    std::string t = "2,2," + std::to_string(first) + "\r\n";
    for (int s = 2; s <= 20; ++s) t += "2," + std::to_string(s + 1) + "," + std::to_string(50 * s) + "\r\n";
    return t;
  };
  struct Case {
    const char* name;
    std::string text;
    bool taken;
  } cases[] = {
      {"cells.par", "3,22\r\n1,2,7\r\n" + pars(15), true},
      {"cells16.par", utf16File("3,22\r\n" + pars(16)), true},
      {"empty.par", "3,22\r\n", false},
      {"outside.par", "3,22\r\n5,2,7\r\n1,40,7\r\n", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    form_->calcGrid();
    std::ofstream(home_.path() / k.name, std::ios::binary) << k.text;
    files_.choices.push_back(FileChoice{home_.path() / k.name, 1});
    dialogs_.shown.clear();
    open->click();
    EXPECT_EQ(shown(0, 0), "AL");
    EXPECT_EQ(shown(1, 0), "Current");
    EXPECT_EQ(shown(2, 0), "PAR");
    EXPECT_EQ(shown(0, 1), "0");
    EXPECT_EQ(shown(0, 21), "20");
    if (k.taken) {
      EXPECT_TRUE(dialogs_.shown.empty());
      EXPECT_NE(shown(2, 2), pulsePar);
      EXPECT_EQ(d.windowTitle().toStdString(), k.name);
    } else {
      ASSERT_EQ(dialogs_.shown.size(), 1u);
      EXPECT_EQ(dialogs_.shown[0].text, parFileWarning(home_.path() / k.name));
      EXPECT_EQ(shown(2, 2), pulsePar) << "the table stays";
      EXPECT_NE(d.windowTitle().toStdString(), k.name);
    }
  }
}

TEST_F(ParTableTest, OkAppliesAndAChangedTableIsSavedWithItsComment) {
  begin();
  form_->calcGrid();
  StringGrid& g = form_->grid();
  g.setCell(2, 1, "40");
  g.setCell(2, 11, "333");
  g.setCell(1, 11, "250");
  form_->cellEdited(1, 11);
  g.setCell(1, 12, "error");  // not a number: the current stays
  const int32_t current11 = program_->device()->getALstrom(11);
  files_.choices.push_back(FileChoice{home_.path() / "mine", 1});
  files_.editAnswer = std::vector<std::string>{"leaf 3"};
  form_->OkClick();
  EXPECT_EQ(sensor().getMLIntens(0), 40);
  EXPECT_EQ(sensor().getALIntens(1, 10), 333);
  EXPECT_EQ(program_->device()->getALstrom(11), current11);
  ASSERT_EQ(files_.requests.size(), 1u);
  EXPECT_EQ(files_.requests[0].filter, "PAR List (*.par)|*.par");
  EXPECT_TRUE(files_.requests[0].overwritePrompt);
  EXPECT_TRUE(fs::exists(home_.path() / "mine.par"));
  EXPECT_EQ(form_->PARfilename(), "mine.par");
  EXPECT_EQ(form_->caption.text(), "mine.par");
  EXPECT_EQ(files_.editCaptions, std::vector<std::string>{"mine.txt"});
  EXPECT_EQ(fileText(home_.path() / "mine.txt"), "leaf 3\r\n");
  // Unchanged: OK applies and asks nothing.
  form_->calcGrid();
  form_->OkClick();
  EXPECT_EQ(files_.requests.size(), 1u);

  // The file is what the form reads back.
  StringGrid back(3, 22);
  readParFile(back, home_.path() / "mine.par");
  EXPECT_EQ(back.cell(2, 11), "333");
  EXPECT_EQ(back.cell(2, 1), "40");
}

TEST_F(ParTableTest, SettingsFileAndScriptsLoadAndApplyATable) {
  begin();
  StringGrid g(3, 22);
  g.setCell(2, 1, "21");
  for (int s = 1; s <= 20; ++s) g.setCell(2, s + 1, std::to_string(7 * s));
  writeParFile(g, program_->dataPath() / "bright.par");
  form_->setDataPath({});

  // "Load Par File = bright": the data folder's bright.par, applied; the
  // caption names it.
  ScriptCommandBindings b;
  program_->events().bindScriptCommands(b);
  ASSERT_TRUE(b.LoadParfileFromScript);
  b.LoadParfileFromScript("bright");
  EXPECT_EQ(sensor().getALIntens(1, 20), 140);
  EXPECT_EQ(sensor().getMLIntens(0), 21);
  EXPECT_EQ(program_->events().parTable->parTableFile(), "bright.par");
  EXPECT_NE(program_->controls().caption.text().find("AL-List: bright.par"), std::string::npos);
  // A table that is not there changes nothing.
  EXPECT_FALSE(form_->loadFromScript("missing"));
  EXPECT_EQ(form_->PARfilename(), "bright.par");

  // The settings file: the name written, the table loaded and applied on
  // reading.
  SettingsFiles settings(program_->run(), program_->measurement().controls(), program_->corrections(),
                         program_->aoiEditor(), program_->absMeasurement(), files_);
  form_->bindSettings(settings);
  const fs::path ini = home_.path() / "t.INI";
  settings.saveSettingsIni(ini);
  EXPECT_NE(fileText(ini).find("PARfile=bright.par\r\n"), std::string::npos);
  sensor().setALIntens(1, 20, 1);
  settings.loadSettingsIni(ini);
  EXPECT_EQ(sensor().getALIntens(1, 20), 140);
  // A damaged table is told; the settings after it are still read.
  std::ofstream(program_->dataPath() / "bright.par", std::ios::binary) << "garbage";
  IniFile edit(ini);
  edit.writeInteger("Settings", "ML_Intens", 6);
  edit.updateFile();
  settings.loadSettingsIni(ini);
  EXPECT_NE(dialogs_.find("File contains no data or corrupt file " + (program_->dataPath() / "bright.par").string()),
            nullptr);
  EXPECT_EQ(program_->controls().mlIntens.value(), 6);
}

// The table shown is the table in use. A file without the PAR of some AL
// steps is refused with the steps it lacks, by every way a table is loaded
// (the window's Open, a script, the settings file), and the table in use
// stays, shown whole; a file without currents (saved without a controller)
// is taken, and the form shows the controller's currents that stay in use.
TEST_F(ParTableTest, APartialTableIsRefusedAndTheTableShownIsTheTableInUse) {
  begin();
  form_->setDataPath({});
  const fs::path data = program_->dataPath();
  StringGrid whole(3, 22);
  for (int s = 1; s <= 20; ++s) whole.setCell(2, s + 1, std::to_string(10 * s));
  writeParFile(whole, data / "whole.par");
  StringGrid partial(3, 22);
  for (int s = 1; s <= 20; ++s) partial.setCell(1, s + 1, std::to_string(s));
  for (int s : {1, 2, 3, 4, 5, 6, 7, 9, 12, 13, 14, 15, 16, 17, 18, 19, 20})
    partial.setCell(2, s + 1, std::to_string(7 * s));
  partial.setCell(2, 12, "n/a");  // step 11: no number
  writeParFile(partial, data / "partial.par");
  const std::string why = "No PAR for AL steps 8, 10-11 in " + (data / "partial.par").string() +
                          ": the table in use stays";
  const auto shownIsUsed = [&] {
    const StringGrid& g = form_->grid();
    for (int s = 1; s <= 20; ++s) {
      EXPECT_EQ(g.cell(2, s + 1), std::to_string(sensor().getALIntens(1, s))) << "PAR of step " << s;
      EXPECT_EQ(g.cell(1, s + 1), std::to_string(program_->device()->getALstrom(s))) << "current of step " << s;
    }
  };

  // A script's "Load Par File": the whole table is taken, the partial one
  // ends the run with its reason.
  ScriptCommandBindings b;
  program_->events().bindScriptCommands(b);
  b.LoadParfileFromScript("whole");
  EXPECT_EQ(sensor().getALIntens(1, 8), 80);
  shownIsUsed();
  try {
    b.LoadParfileFromScript("partial");
    ADD_FAILURE() << "a table without the PAR of AL 8 was taken";
  } catch (const EParFileError& e) {
    EXPECT_EQ(e.what(), why);
  }
  EXPECT_EQ(sensor().getALIntens(1, 8), 80);
  EXPECT_EQ(sensor().getALIntens(1, 7), 70) << "nothing of the refused table is in use";
  EXPECT_EQ(form_->PARfilename(), "whole.par");
  shownIsUsed();

  // "Open PAR-file": said, and the table shown stays.
  files_.choices.push_back(FileChoice{data / "partial.par", 1});
  form_->OpenParButtonClick();
  ASSERT_NE(dialogs_.find(why), nullptr);
  EXPECT_EQ(dialogs_.find(why)->type, MsgType::Warning);
  EXPECT_EQ(form_->caption.text(), "whole.par");
  shownIsUsed();

  // The settings file's table: told, the table in use stays.
  SettingsFiles settings(program_->run(), program_->measurement().controls(), program_->corrections(),
                         program_->aoiEditor(), program_->absMeasurement(), files_);
  form_->bindSettings(settings);
  const fs::path ini = home_.path() / "t.INI";
  std::ofstream(ini, std::ios::binary) << "[ALInt]\r\nPARfile=partial.par\r\n";
  dialogs_.shown.clear();
  settings.loadSettingsIni(ini);
  ASSERT_NE(dialogs_.find(why), nullptr);
  EXPECT_EQ(sensor().getALIntens(1, 8), 80);
  shownIsUsed();

  // A table of PARs alone (no controller wrote its currents) is taken; the
  // form shows the currents that stay in use.
  StringGrid pars(3, 22);
  for (int s = 1; s <= 20; ++s) pars.setCell(2, s + 1, std::to_string(9 * s));
  writeParFile(pars, data / "pars.par");
  b.LoadParfileFromScript("pars");
  EXPECT_EQ(sensor().getALIntens(1, 8), 72);
  shownIsUsed();
}

// What "[ALInt] PARfile" may name where the table belongs: no name (a first
// session closed "Actinic Light" without a table), a folder, a file that is
// gone, a pipe. Each gives the head's table when there is one; a name that
// names no table is warned about once, as a table that cannot be read, and
// the name written back is the head's table the program uses, so the next
// start says nothing. A key whose part fails is told and the keys after it
// are read.
TEST_F(ParTableTest, ASettingsNameThatNamesNoTableGivesTheHeadsTable) {
  begin();
  StringGrid g(3, 22);
  for (int s = 1; s <= 20; ++s) g.setCell(2, s + 1, std::to_string(5 * s));
  writeParFile(g, program_->dataPath() / "default.par");
  fs::create_directory(program_->dataPath() / "tables");
  ASSERT_EQ(::mkfifo((program_->dataPath() / "pipe.par").c_str(), 0600), 0);
  form_->setDataPath({});
  SettingsFiles settings(program_->run(), program_->measurement().controls(), program_->corrections(),
                         program_->aoiEditor(), program_->absMeasurement(), files_);
  form_->bindSettings(settings);
  const fs::path ini = home_.path() / "t.INI";
  for (const char* name : {"", "tables", "tables/", "gone.par", "pipe.par", "."}) {
    std::ofstream(ini, std::ios::binary) << "[ALInt]\r\nPARfile=" << name << "\r\n[Settings]\r\nML_Intens=7\r\n";
    sensor().setALIntens(1, 20, 1);
    dialogs_.shown.clear();
    EXPECT_NO_THROW(settings.loadSettingsIni(ini)) << name;
    EXPECT_EQ(form_->PARfilename(), "default.par") << name;
    EXPECT_EQ(sensor().getALIntens(1, 20), 100) << name;
    if (*name == '\0') {
      EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.size();
    } else {
      ASSERT_EQ(dialogs_.shown.size(), 1u) << name;
      EXPECT_EQ(dialogs_.shown[0].text,
                "File contains no data or corrupt file " + (program_->dataPath() / name).string());
      EXPECT_EQ(dialogs_.shown[0].kind, "timed");
      EXPECT_EQ(dialogs_.shown[0].type, MsgType::Warning);
    }
    EXPECT_EQ(program_->controls().mlIntens.value(), 7) << name;
    // Exit writes the table in use; read again, it is taken without a word.
    settings.saveSettingsIni(ini);
    EXPECT_NE(fileText(ini).find("PARfile=default.par\r\n"), std::string::npos) << name;
    dialogs_.shown.clear();
    settings.loadSettingsIni(ini);
    EXPECT_TRUE(dialogs_.shown.empty()) << name;
  }
  // Without the head's table nothing is loaded, and nothing is said.
  fs::remove(program_->dataPath() / "default.par");
  std::ofstream(ini, std::ios::binary) << "[ALInt]\r\nPARfile=\r\n";
  settings.loadSettingsIni(ini);
  EXPECT_TRUE(dialogs_.shown.empty());
  settings.saveSettingsIni(ini);
  EXPECT_NE(fileText(ini).find("PARfile=default.par\r\n"), std::string::npos);

  // A part that cannot take its value: told as any error, the rest is read.
  settings.bind("ALInt", "PARfile", [] { return SettingsFiles::Value{}; },
                [](const SettingsFiles::Value&) { throw std::runtime_error("the table cannot be applied"); });
  writeParFile(g, program_->dataPath() / "default.par");
  std::ofstream(ini, std::ios::binary) << "[ALInt]\r\nPARfile=default.par\r\n[Settings]\r\nML_Intens=5\r\n";
  EXPECT_NO_THROW(settings.loadSettingsIni(ini));
  ASSERT_NE(dialogs_.find("the table cannot be applied"), nullptr);
  EXPECT_EQ(dialogs_.find("the table cannot be applied")->kind, "exception");
  EXPECT_EQ(program_->controls().mlIntens.value(), 5);
}

TEST_F(ParTableTest, LightCalibrationSavesTheMeasuredTableAsAParFile) {
  sim::BenchConfig config;
  config.lightMeter.present = false;  // no PAR source: the user confirms
  begin(config);
  LightCalibration& cal = program_->measurement().calibration();
  int shown = 0;
  form_->showModal = [&shown] {
    ++shown;
    return false;
  };
  for (int s = 0; s <= 20; ++s) sensor().setALIntens(1, s, 5 * s);
  files_.choices.push_back(FileChoice{home_.path() / "calibrated.par", 1});
  cal.begin();
  cal.start();
  for (int i = 0; i < 10000 && cal.stepTimer().enabled(); ++i) cal.stepTimer().fire();
  ASSERT_FALSE(cal.running());
  ASSERT_EQ(files_.requests.size(), 1u);
  EXPECT_EQ(files_.requests[0].title, "Save as PAR-file");
  ASSERT_TRUE(fs::exists(home_.path() / "calibrated.par"));
  EXPECT_EQ(shown, 1) << "the table is shown after the save";
  StringGrid back(3, 22);
  readParFile(back, home_.path() / "calibrated.par");
  // Without a source every reading is 0: that is what was confirmed.
  for (int s = 1; s <= 20; ++s) EXPECT_EQ(back.cell(2, s + 1), "0") << s;
  EXPECT_EQ(back.cell(1, 21), std::to_string(program_->device()->getALstrom(20)));
}

}  // namespace
}  // namespace zovo
