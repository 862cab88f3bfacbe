// Record files end to end on the simulated instrument: a measuring script
// saves its records with its own command and the file holds them; a user
// saves a set, quits, starts the program again, loads the set and exports
// the table and the multi-page TIFF, which libtiff reads back.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <chrono>
#include <cmath>

#include "instrument/camera.h"
#include "main/record_browser.h"
#include "main/aoi_editor.h"
#include "main/export_files.h"
#include "main/file_dialogs_fixture.h"
#include "main/image_views.h"
#include "main/measurement_control.h"
#include "main/program_fixture.h"
#include "main/program_scripts.h"
#include "main/record_files.h"
#include "main/record_road.h"
#include "model/aoi.h"
#include "model/video_record_set.h"
#include "script/script_fakes.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// What a record of the set showed, to compare with what a file gives back.
struct Seen {
  int32_t no, par;
  double yield;
  uint16_t fPixel, fmPixel;
  /// The yield is computed anew from the file's frames.
  bool operator==(const Seen& o) const {
    return no == o.no && par == o.par && std::abs(yield - o.yield) < 0.01 && fPixel == o.fPixel &&
           fmPixel == o.fmPixel;
  }
};
void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{No " << s.no << ", PAR " << s.par << ", Y " << s.yield << ", F " << s.fPixel << ", Fm' " << s.fmPixel
      << "}";
}

constexpr size_t kProbe = 320 + 240 * 640;

std::vector<Seen> seen(const TVideoRptSet& set) {
  std::vector<Seen> v;
  for (int32_t i = 1; i <= set.Anzahl(); ++i) {
    const VideoDataRec& d = set.record(i)->data;
    v.push_back({d.No, d.PAR, d.Yield[0], d.FoStrFrame ? (*d.FoStrFrame)[kProbe] : uint16_t(0),
                 d.FmStrFrame ? (*d.FmStrFrame)[kProbe] : uint16_t(0)});
  }
  return v;
}

class FilesEndToEnd : public test::ProgramFixture {
 protected:
  void TearDown() override {
    stop();
    ProgramFixture::TearDown();
  }
  /// The program on the simulator with its file parts (and the scripts)
  /// made before its first show, measuring.
  void startProgram() {
    makeProgram();
    files_ = std::make_unique<RecordFiles>(program_->run(), fileDialogs_);
    exports_ = std::make_unique<ExportFiles>(program_->run(), program_->charts(), fileDialogs_);
    exports_->pathFromName = [this](const std::string& f) { return files_->pathFromName(f); };
    scripts_ = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                                program_->absMeasurement(), scriptDialogs_);
    program_->events().bindScriptCommands.add([](ScriptCommandBindings& b) {
      b.getFilename = [] { return std::string("measure"); };
    });
    program_->programInit();
    program_->formShow();
    scripts_->openRunControl = [this](const std::string&, std::function<void(RunAction)>) { return &runView_; };
    ASSERT_TRUE(program_->controls().measure.checked());
    ASSERT_TRUE(runUntil([this] { return program_->camera()->isrunning(); }));
    program_->controls().mlIntens.setValue(1);
    pass(1s);  // the live image settles
    TVideoRptSet& set = program_->recordSet();
    set.clearRanges();
    std::unique_ptr<TBereich> a = std::make_unique<TBRec>();
    a->addPoint(280, 200);
    a->addPoint(360, 280);
    ASSERT_TRUE(set.addRange(a));
  }
  /// The program goes as a user quits it.
  void quit() {
    ASSERT_TRUE(program_->formClose());
    stop();
    program_.reset();
    runPosted();
  }
  void stop() {
    scripts_.reset();
    exports_.reset();
    files_.reset();
  }
  /// The record road's steps to their end, as the window's timer runs them.
  void driveRoad() {
    RecordRoad& road = program_->recordRoad();
    road.measureOnAt = 0;
    EXPECT_TRUE(driveTimer(road.stepTimer())) << "the road did not end";
  }
  RecordOutcome make(RecordKind kind) {
    std::optional<RecordOutcome> out;
    program_->recordRoad().request(kind, [&](const RecordOutcome& o) { out = o; });
    driveRoad();
    return out.value_or(RecordOutcome{});
  }
  /// The GUI thread: what the script thread hands it, one call at a time,
  /// each followed by the record it asked for.
  bool runGuiUntil(const std::function<bool()>& done, int seconds = 120) {
    const Clock::Duration end = clock().monotonic() + std::chrono::seconds(seconds);
    while (!done()) {
      if (clock().monotonic() > end) return false;
      std::function<void()> fn;
      {
        std::lock_guard l(postedMutex_);
        if (!posted_.empty()) {
          fn = std::move(posted_.front());
          posted_.pop_front();
        }
      }
      if (fn) fn();
      driveRoad();
      if (!fn) clock().sleepFor(1ms);
    }
    return true;
  }

  test::AnsweredFileDialogs fileDialogs_;
  test::FakeDialogs scriptDialogs_;
  test::FakeRunControl runView_;
  std::unique_ptr<RecordFiles> files_;
  std::unique_ptr<ExportFiles> exports_;
  std::unique_ptr<ProgramScripts> scripts_;
};

TEST_F(FilesEndToEnd, AMeasuringScriptSavesItsRecordsWithItsOwnCommand) {
  startProgram();
  const std::string script =
      "-- Program Start -- |\r\nFvFm|\r\nSet Act. Light = |5,0,20,8,=,0\r\nYield|\r\nYield|\r\nYield|\r\n"
      "Save Vuv File = |leaf_run\r\n";
  std::ofstream(program_->dataPath() / "measure.prg", std::ios::binary) << script;
  program_->NoDialog = true;
  scripts_->loadScript.click();
  ASSERT_TRUE(scripts_->runScript.enabled()) << ::testing::PrintToString(scriptDialogs_.shown);
  scripts_->runScript.click();
  ASSERT_TRUE(runGuiUntil([this] { return scripts_->actions().run() && scripts_->actions().run()->finished(); }));

  const TVideoRptSet& set = program_->recordSet();
  ASSERT_EQ(set.Anzahl(), 4) << ::testing::PrintToString(dialogs_.texts());
  const std::vector<Seen> made = seen(set);
  EXPECT_GT(made[0].fmPixel, made[0].fPixel) << "Fo/Fm: Fm above Fo";
  EXPECT_EQ(program_->controls().alIntens.value(), 8) << "the pulses under actinic light";
  const fs::path file = program_->dataPath() / "leaf_run.xzvk";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(set.needsStoring());

  // The file read back into a fresh set holds the same records.
  program_->recordSet().newSet(&program_->recordHeader(), TsetTyp::OnlineSet, false);
  ASSERT_EQ(program_->recordSet().Anzahl(), 0);
  ASSERT_TRUE(files_->loadFile(file, RecordFiles::LoadSender::LoadButton));
  EXPECT_EQ(seen(program_->recordSet()), made);
  EXPECT_EQ(program_->recordSet().Rangecount(), 1);
}

/// The pages of a TIFF file: size, depth and one pixel each.
struct TiffPage {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0;
  uint16_t probe = 0;
};
std::vector<TiffPage> readTiff(const fs::path& file) {
  std::vector<TiffPage> pages;
  TIFF* t = TIFFOpen(file.c_str(), "r");
  if (!t) return pages;
  do {
    TiffPage p;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &p.bits);
    std::vector<uint16_t> row(size_t(TIFFScanlineSize(t)) / 2 + 1);
    if (TIFFReadScanline(t, row.data(), kProbe / 640) == 1) p.probe = row[kProbe % 640];
    pages.push_back(p);
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return pages;
}

TEST_F(FilesEndToEnd, SavedSetComesBackAfterARestartAndExportsTableAndTiff) {
  startProgram();
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  for (int n = 0; n < 2; ++n) ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  const std::vector<Seen> made = seen(program_->recordSet());
  ASSERT_EQ(made.size(), 3u);
  const fs::path dir = home_.path() / "my sets";
  fs::create_directories(dir);
  fileDialogs_.choices.push_back(FileChoice{dir / "my leaf.xzvk", 1});
  ASSERT_TRUE(files_->SaveButtonClick());
  quit();
  EXPECT_TRUE(fs::exists(dir / "my_leaf.xzvk"));

  // A new start: the set comes back through the open dialog.
  startProgram();
  fileDialogs_.choices.push_back(FileChoice{dir / "my_leaf.xzvk", 1});
  // The fresh start's AOI need not be kept.
  dialogs_.answer = [](const test::AnsweredDialogs::Shown& s) {
    return s.text == "Save previous Record?" ? kResultNo : kResultOk;
  };
  ASSERT_TRUE(files_->LoadButtonClick()) << ::testing::PrintToString(dialogs_.texts());
  const TVideoRptSet& set = program_->recordSet();
  EXPECT_EQ(seen(set), made);

  // The table: the report page's grid, one row per record.
  runPosted();  // the report grid follows the loaded set's AOI list
  fileDialogs_.choices.push_back(FileChoice{dir / "my_leaf.csv", 1});
  exports_->ExportRptButtonClick();
  const std::string csv = fileText(dir / "my_leaf.csv");
  EXPECT_EQ(csv.rfind("Date;Time;No.;PAR;", 0), 0u) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << csv;
  EXPECT_EQ(csv.substr(csv.size() - 3), ";\r\n");

  // The images: one 16-bit TIFF page per frame, header frames first.
  fileDialogs_.choices.push_back(FileChoice{dir / "my_leaf.tif", 3});
  exports_->ExportButtonClick();
  const std::vector<TiffPage> pages = readTiff(dir / "my_leaf.tif");
  ASSERT_EQ(pages.size(), 4u + 2 * 3);
  for (const TiffPage& p : pages) {
    EXPECT_EQ(p.width, 640u);
    EXPECT_EQ(p.height, 480u);
    EXPECT_EQ(p.bits, 16);
  }
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pages[4 + 2 * i].probe, made[i].fPixel) << i;
    EXPECT_EQ(pages[5 + 2 * i].probe, made[i].fmPixel) << i;
  }
}


// Measure switches the window between live work and browsing the records:
// files, export, the animation, "Scale", the AOI buttons and the script's
// "Run" button follow it, each time it changes.
TEST_F(FilesEndToEnd, MeasureSwitchesBetweenLiveControlsAndTheRecordBrowser) {
  startProgram();
  program_->NoDialog = true;
  std::ofstream(program_->dataPath() / "measure.prg", std::ios::binary) << "-- Program Start -- |\r\nYield|\r\n";
  scripts_->loadScript.click();
  ASSERT_TRUE(scripts_->runScript.enabled());
  program_->NoDialog = false;
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  ImageViews& iv = program_->imageViews();
  RecordBrowser& browser = program_->recordBrowser();
  AoiEditor& aoi = program_->aoiEditor();
  MeasureControls& mc = program_->measurement().controls();

  struct Control {
    const char* name;
    const ControlState& state;
    bool measuring, browsing;  // enabled with Measure on / off
  };
  const Control controls[] = {
      {"Open vuv-file", files_->loadButton, false, true},
      {"Export Images", exports_->exportImages, false, true},
      {"Transfer FoFm", files_->transferFoFm, false, true},
      {"Transfer AOIs", files_->transferAOIs, false, true},
      {"Go", browser.go, false, true},
      {"animation bar", browser.animateBar, false, true},
      {"Scale", iv.scaleItem, false, true},
      {"SAT-Pulse", mc.satPulse, true, false},
      {"Run button", scripts_->runButton, true, false},
      {"Run Script menu", scripts_->runScript, true, true},
  };
  for (const bool on : {false, true, false, true}) {
    SCOPED_TRACE(on ? "Measure on" : "Measure off");
    // What the other side left: a running animation on a later record, a
    // stale date, AOI buttons held by a curve.
    browser.animateBar.setValue(2);
    browser.dateField.setText("2 - stale");
    if (on) browser.go.setChecked(true);
    if (!on)
      for (Action* a : {&aoi.addButton, &aoi.editButton, &aoi.deleteButton}) a->setEnabled(false);

    program_->controls().measure.setChecked(on);
    runPosted();
    for (const Control& c : controls) EXPECT_EQ(c.state.enabled(), on ? c.measuring : c.browsing) << c.name;
    EXPECT_EQ(browser.animateBar.value(), 1) << "the first record";
    if (on) {
      EXPECT_FALSE(browser.go.checked()) << "the animation stopped";
      EXPECT_EQ(browser.dateField.text(), "");
    } else {
      EXPECT_TRUE(files_->saveButton.enabled()) << "the set holds records";
      EXPECT_EQ(browser.animateBar.maximum(), 2) << "one position a record";
      for (Action* a : {&aoi.addButton, &aoi.editButton, &aoi.deleteButton}) EXPECT_TRUE(a->enabled());
    }
  }
}

// A start that leaves Measure off (no camera, or a silent controller) sets
// the window as Measure off does: files open and export, the animation and
// "Scale" work, and "Save" waits for a record.
TEST_F(FilesEndToEnd, AStartWithoutMeasureSetsTheControlsOfMeasureOff) {
  struct Start {
    const char* name;
    void (*configure)(sim::BenchConfig&);
    RunMode mode;
  };
  const Start starts[] = {
      {"demo", [](sim::BenchConfig& b) { b.cameras.clear(); }, RunMode::Demo},
      {"offline", [](sim::BenchConfig& b) { b.controller.present = false; }, RunMode::Offline},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.name);
    sim::BenchConfig config;
    s.configure(config);
    makeProgram(config);
    files_ = std::make_unique<RecordFiles>(program_->run(), fileDialogs_);
    exports_ = std::make_unique<ExportFiles>(program_->run(), program_->charts(), fileDialogs_);
    program_->programInit();
    program_->formShow();
    ASSERT_EQ(program_->runMode(), s.mode);
    ASSERT_FALSE(program_->controls().measure.checked());
    const ImageViews& iv = program_->imageViews();
    const RecordBrowser& browser = program_->recordBrowser();
    EXPECT_FALSE(files_->saveButton.enabled()) << "an empty set";
    EXPECT_TRUE(files_->loadButton.enabled());
    EXPECT_TRUE(exports_->exportImages.enabled());
    EXPECT_FALSE(browser.go.enabled()) << "no second record to animate";
    EXPECT_TRUE(browser.animateBar.enabled());
    EXPECT_EQ(browser.animateBar.value(), 1);
    EXPECT_EQ(browser.animateBar.maximum(), 1);
    EXPECT_TRUE(iv.scaleItem.enabled());
    EXPECT_FALSE(program_->measurement().controls().batteryPanel.visible());
    quit();
  }
}

}  // namespace
}  // namespace zovo
