// The record set's files in the program: saving with Measure switched off
// and on, the save prompt, loading with its messages, the RGB companion and
// the comment file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

#include "instrument/device.h"
#include "main/file_dialogs_fixture.h"
#include "main/leaf_discs.h"
#include "main/main_charts.h"
#include "main/measurement_control.h"
#include "main/program_fixture.h"
#include "main/record_browser.h"
#include "main/record_files.h"
#include "main/record_road.h"
#include "main/record_memory.h"
#include "model/aoi.h"
#include "model/record_file_head.h"
#include "model/record_set_file.h"
#include "model/rgb_file.h"
#include "model/zlib_stream.h"
#include "platform/atomic_file.h"
#include "support/frame_fixtures.h"
#include "support/temp_dir.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;
using test::AnsweredFileDialogs;

class RecordFilesTest : public test::ProgramFixture {
 protected:
  /// The program measuring on the simulated instrument.
  void startMeasuring() {
    start();
    files_ = std::make_unique<RecordFiles>(program_->run(), fileDialogs_);
    program_->controls().measure.onClick = [this] { measureLog_.push_back(program_->controls().measure.checked()); };
  }
  /// The files' part unhooks itself from the program, so it goes first.
  void TearDown() override {
    files_.reset();
    ProgramFixture::TearDown();
  }
  /// n records with uniform frames (F 100 + i, Fm' 400 + i) and one AOI.
  void addRecords(int n) {
    TVideoRptSet& set = program_->recordSet();
    if (set.Rangecount() == 0) {
      auto a = createAoi("TBRec");
      a->addPoint(100, 100);
      a->addPoint(140, 130);
      ASSERT_TRUE(set.addRange(a));
    }
    for (int i = 1; i <= n; ++i) {
      auto r = std::make_unique<TVideoFldat_eSP>();
      r->Date = "24.12.21";
      r->Time = "10:00:0" + std::to_string(i % 10);
      r->data.PAR = 10 * i;
      r->data.FoStrFrame = test::uniformWorkingFrame(100 + i);
      r->data.FmStrFrame = test::uniformWorkingFrame(400 + i);
      set.append(std::move(r));
    }
  }
  FileChoice chosen(const fs::path& p) { return FileChoice{p, 1}; }

  AnsweredFileDialogs fileDialogs_;
  std::unique_ptr<RecordFiles> files_;
  std::vector<bool> measureLog_;
};

TEST_F(RecordFilesTest, SaveSwitchesMeasureOffAndOnCleansTheNameAndWritesTheCommentFirst) {
  startMeasuring();
  ASSERT_TRUE(program_->controls().measure.checked());
  addRecords(3);
  const fs::path dir = home_.path() / "export";
  fs::create_directories(dir);
  fileDialogs_.choices.push_back(chosen(dir / "my data.old.xzvk"));
  // The comment editor runs before anything is written.
  fileDialogs_.editAnswer = std::vector<std::string>{"leaf 4", "Kammer ä"};
  ASSERT_TRUE(files_->SaveButtonClick());

  EXPECT_EQ(measureLog_, (std::vector<bool>{false, true}));
  EXPECT_TRUE(fs::exists(dir / "my_data.xzvk"));
  EXPECT_EQ(fileDialogs_.requests.at(0).filter, "Ruvuz Image (*.xzvk)|*.xzvk");
  EXPECT_EQ(fileDialogs_.requests.at(0).defaultExt, "xzvk");
  EXPECT_EQ(fileDialogs_.editCaptions, (std::vector<std::string>{"my_data.txt"}));
  EXPECT_EQ(fileText(dir / "my_data.txt"), "leaf 4\r\nKammer \xE4\r\n");
  EXPECT_EQ(fileDialogs_.progressMax, 3);
  EXPECT_EQ(fileDialogs_.progressValues, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(fileDialogs_.progressEnds, 1);
  EXPECT_FALSE(fileDialogs_.busy);
  EXPECT_FALSE(program_->recordSet().needsStoring());
  EXPECT_EQ(program_->recordHeader().get_Fname(), "my_data");
  EXPECT_NE(program_->controls().caption.text().find("    File: my_data  "), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "my_data.rgb")) << "only the RGB head has a companion";

  // The comment file is shown again, with what it holds.
  fileDialogs_.editAnswer.reset();
  files_->RptCommentDblClick();
  EXPECT_EQ(fileDialogs_.shownLines, (std::vector<std::string>{"leaf 4", "Kammer ä"}));

  // Cancel in the dialog writes nothing and switches Measure on again.
  measureLog_.clear();
  EXPECT_FALSE(files_->SaveButtonClick());
  EXPECT_EQ(measureLog_, (std::vector<bool>{false, true}));
}

// The controller's serial number and running time: shown after the start
// (a controller with EEPROM), refreshed when the Settings page comes up while
// measuring, and carried in the head of every record file.
TEST_F(RecordFilesTest, TheControllersSerialNumberAndRunningTimeGoIntoTheFileHead) {
  startMeasuring();
  MainControls& c = program_->controls();
  EXPECT_TRUE(c.serialLabel.visible());
  EXPECT_EQ(c.serialLabel.text(), "GE3B00417 3021");
  ASSERT_TRUE(c.runtimeLabel.visible());
  c.runtimeLabel.setText("stale");
  c.screenPage.setIndex(int(ScreenPage::Settings));
  const std::string runtime = c.runtimeLabel.text();
  EXPECT_EQ(runtime, program_->device()->getRuntime());
  EXPECT_NE(runtime.find(':'), std::string::npos);

  addRecords(1);
  const fs::path dir = home_.path() / "export";
  fs::create_directories(dir);
  fileDialogs_.choices.push_back(chosen(dir / "unit.xzvk"));
  fileDialogs_.editAnswer = std::vector<std::string>{};
  ASSERT_TRUE(files_->SaveButtonClick());
  std::string head(4096, '\0');
  {
    FileSource raw(dir / "unit.xzvk");
    InflateSource in(raw);
    head.resize(in.read(head.data(), head.size()));
  }
  EXPECT_NE(head.find("GE3B00417 3021"), std::string::npos);
  EXPECT_NE(head.find(runtime), std::string::npos);
  EXPECT_EQ(head.find("XXXXNNNNX"), std::string::npos);
}

// A save that fails keeps the old file and the set unsaved, and leaves
// Measure off; the error reaches the caller (the exception handler).
TEST_F(RecordFilesTest, FailedSaveKeepsTheSetUnsavedAndTheOldFile) {
  startMeasuring();
  addRecords(2);
  const fs::path dir = home_.path() / "out";
  fs::create_directories(dir / "leaf.xzvk");  // a folder where the file should go: the rename fails
  fileDialogs_.choices.push_back(chosen(dir / "leaf.xzvk"));
  EXPECT_THROW(files_->SaveButtonClick(), EFileWriteError);
  EXPECT_TRUE(program_->recordSet().needsStoring());
  EXPECT_TRUE(fs::is_directory(dir / "leaf.xzvk"));
  EXPECT_FALSE(program_->controls().measure.checked());
  EXPECT_EQ(fileDialogs_.progressEnds, 1) << "the progress closes";
  EXPECT_FALSE(fileDialogs_.busy);
}

TEST_F(RecordFilesTest, SavePromptAnswers) {
  startMeasuring();
  const fs::path dir = home_.path() / "p";
  fs::create_directories(dir);
  ASSERT_EQ(program_->recordSet().Anzahl(), 0);
  ASSERT_TRUE(program_->recordSet().needsStoring()) << "the start's AOI changed the set";
  EXPECT_EQ(files_->askSaveRecord(), 5) << "a set without records is not asked for";
  EXPECT_TRUE(dialogs_.shown.empty());
  program_->recordSet().isStored();
  EXPECT_EQ(files_->askSaveRecord(), 5) << "nothing to store";
  addRecords(1);
  program_->NoDialog = true;
  EXPECT_EQ(files_->askSaveRecord(), 5) << "no dialogs";
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_TRUE(fs::exists(program_->dataPath() / files_->keptBeforeLoad().filename())) << "the records are kept";
  EXPECT_FALSE(program_->recordSet().needsStoring());
  program_->NoDialog = false;
  addRecords(1);
  for (const int answer : {kResultNo, kResultCancel, kResultYes}) {
    dialogs_.answer = [answer](const test::AnsweredDialogs::Shown&) { return answer; };
    fileDialogs_.choices.push_back(chosen(dir / "prompted.xzvk"));
    EXPECT_EQ(files_->askSaveRecord(), answer);
    EXPECT_EQ(fs::exists(dir / "prompted.xzvk"), answer == kResultYes);
    EXPECT_EQ(program_->recordSet().needsStoring(), answer != kResultYes);
  }
  EXPECT_EQ(dialogs_.shown.back().text, "Save previous Record?");
  EXPECT_EQ(dialogs_.shown.back().type, MsgType::Confirmation);
  dialogs_.answer = nullptr;
  // The window's close asks the same question.
  addRecords(1);
  dialogs_.answer = [](const test::AnsweredDialogs::Shown&) { return int(kResultCancel); };
  EXPECT_FALSE(program_->formClose());
  dialogs_.answer = nullptr;
}

// Without dialogs the name comes from the remote-command object: its folder
// when that exists (a dot in the folder name stays), else the data folder.
TEST_F(RecordFilesTest, RemoteNamesCutOnlyTheFileNamePart) {
  startMeasuring();
  addRecords(1);
  const fs::path dotted = home_.path() / "run.2024";
  fs::create_directories(dotted);
  program_->NoDialog = true;
  std::string remote = (dotted / "plant 7.tif").string();
  files_->remoteFileName = [&remote] { return remote; };
  ASSERT_TRUE(files_->SaveButtonClick());
  EXPECT_TRUE(fs::exists(dotted / "plant_7.xzvk"));
  EXPECT_TRUE(fileDialogs_.editCaptions.empty()) << "no comment editor without dialogs";
  remote = (home_.path() / "missing.dir" / "leaf").string();
  ASSERT_TRUE(files_->SaveButtonClick());
  EXPECT_TRUE(fs::exists(program_->dataPath() / "leaf.xzvk"));
  EXPECT_TRUE(fileDialogs_.requests.empty());
  remote = "";
  EXPECT_THROW(files_->SaveButtonClick(), EFileWriteError);
}

TEST_F(RecordFilesTest, LoadBringsBackTheSetAndNamesItInTheCaption) {
  startMeasuring();
  addRecords(4);
  program_->recordSet().newMarker(2.5, "dark");
  program_->liveSeries().Ft(1).appendRaw(3000);
  const fs::path dir = home_.path() / "sets";
  fs::create_directories(dir);
  fileDialogs_.choices.push_back(chosen(dir / "leaf.xzvk"));
  ASSERT_TRUE(files_->SaveButtonClick());

  // A fresh set; the open dialog chooses the file.
  program_->recordSet().clearRanges();
  program_->recordSet().newSet(&program_->recordHeader(), TsetTyp::OnlineSet, false);
  int loads = 0;
  files_->afterLoad.add([&loads](const fs::path&) { ++loads; });
  fileDialogs_.choices.push_back(chosen(dir / "leaf.xzvk"));
  dialogs_.shown.clear();
  ASSERT_TRUE(files_->LoadButtonClick());
  const TVideoRptSet& set = program_->recordSet();
  EXPECT_EQ(set.Anzahl(), 4);
  EXPECT_EQ(set.Rangecount(), 1);
  EXPECT_EQ(set.MarkCount(), 1);
  EXPECT_EQ(set.record(3)->data.PAR, 30);
  EXPECT_FALSE(set.needsStoring());
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(fileDialogs_.requests.back().filter, "Ruvuz Image (*.xzvk, *.vuv)|*.xzvk;*.vuv");
  EXPECT_EQ(fileDialogs_.progressValues.back(), 1000) << "the progress reaches its end";
  const std::string& caption = program_->controls().caption.text();
  EXPECT_NE(caption.find("    File: leaf.xzvk  "), std::string::npos) << caption;
  EXPECT_NE(caption.find(" (v2.56va)"), std::string::npos) << caption;
  EXPECT_EQ(program_->controls().imageType.index(), kImageF);
  EXPECT_TRUE(dialogs_.shown.empty()) << "a sound file loads without a message";

  // Without dialogs: the data folder and the name, ".vuv" before ".xzvk".
  fs::copy_file(dir / "leaf.xzvk", program_->dataPath() / "again.xzvk");
  program_->NoDialog = true;
  EXPECT_TRUE(files_->loadFrom("again"));
  EXPECT_EQ(program_->recordHeader().get_Fname(), "again");
  EXPECT_FALSE(files_->loadFrom("nothing")) << "a name without file ends silently";
  program_->NoDialog = false;
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(RecordFilesTest, LoadErrorsLeaveTheSetAsItWas) {
  startMeasuring();
  addRecords(2);
  const fs::path dir = home_.path() / "bad";
  fs::create_directories(dir);
  {
    std::string bytes;
    StringSink s(bytes);
    DeflateSink z(s);
    const std::string junk = "\x06\x08NotAFile";
    z.write(junk.data(), junk.size());
    z.finish();
    std::ofstream(dir / "other.xzvk", std::ios::binary) << bytes;
  }
  program_->NoDialog = true;  // no save prompt
  EXPECT_FALSE(files_->loadFile(dir / "none.xzvk", RecordFiles::LoadSender::LoadButton));
  program_->NoDialog = false;
  EXPECT_FALSE(files_->loadFile(dir / "none.xzvk", RecordFiles::LoadSender::LoadButton));
  ASSERT_NE(dialogs_.find("Sorry, this file cannot be found."), nullptr);
  EXPECT_EQ(dialogs_.find("Sorry, this file cannot be found.")->closeMs, 10000);
  const std::string caption = program_->controls().caption.text();
  EXPECT_THROW(files_->loadFile(dir / "other.xzvk", RecordFiles::LoadSender::LoadButton), EwrongFileTyp);
  EXPECT_EQ(program_->recordSet().Anzahl(), 2);
  EXPECT_EQ(program_->controls().caption.text(), caption);
  EXPECT_TRUE(program_->recordSet().needsStoring());
  EXPECT_EQ(fileDialogs_.progressEnds, 1);
}

TEST_F(RecordFilesTest, LoadThatTheMemoryCannotHoldIsRefusedBeforeItBegins) {
  startMeasuring();
  addRecords(5);
  const fs::path file = home_.path() / "five.xzvk";
  ASSERT_TRUE(files_->saveAs(file.string()));
  program_->recordSet().newSet(&program_->recordHeader(), TsetTyp::OnlineSet, false);
  addRecords(2);
  // The load asks for every record it reads: the set's own go only once the
  // file was read.
  std::vector<uint64_t> asked;
  files_->memoryAllows = [&asked](uint64_t bytes) {
    asked.push_back(bytes);
    return false;
  };
  EXPECT_FALSE(files_->loadFile(file, RecordFiles::LoadSender::LoadButton));
  EXPECT_EQ(asked, std::vector<uint64_t>{recordsMemory(5)});
  ASSERT_NE(dialogs_.find(kStoringCapacityExceeded), nullptr);
  EXPECT_EQ(dialogs_.find(kStoringCapacityExceeded)->closeMs, 10000);
  EXPECT_EQ(program_->recordSet().Anzahl(), 2) << "the set stays as it was";
  EXPECT_TRUE(fileDialogs_.progressLabels.empty() || fileDialogs_.progressLabels.back().rfind("Saving", 0) == 0)
      << "the load did not begin";
  // With room for them the file loads.
  files_->memoryAllows = [](uint64_t) { return true; };
  EXPECT_TRUE(files_->loadFile(file, RecordFiles::LoadSender::LoadButton));
  EXPECT_EQ(program_->recordSet().Anzahl(), 5);
}

// One rule for every kind of damage: "Vuv file damaged", and the set opened
// before stays as it was (records, caption, report, live series, name);
// nothing of the damaged file is shown as loaded, so nothing of it can be
// saved over it later as if it were whole.
TEST_F(RecordFilesTest, EveryDamageWarnsAndKeepsThePreviousSet) {
  startMeasuring();
  program_->controls().measure.setChecked(false);  // files open with Measure off
  addRecords(3);
  program_->liveSeries().Ft(1).start("24.12.21", "10:00:00");
  for (int v = 0; v < 25; ++v) program_->liveSeries().Ft(1).appendRaw(3000);
  const fs::path dir = home_.path() / "damage";
  fs::create_directories(dir);
  ASSERT_TRUE(files_->saveAs((dir / "whole").string()));
  const auto read = [](const fs::path& file) {
    std::string bytes;
    EXPECT_TRUE(readWholeFile(file, bytes));
    return bytes;
  };
  const auto contentsOf = [](const std::string& compressed) {
    std::string contents;
    MemorySource src(compressed);
    InflateSource in(src);
    char buf[65536];
    for (size_t n; (n = in.read(buf, sizeof buf)) > 0;) contents.append(buf, n);
    return contents;
  };
  const auto compress = [](const std::string& contents) {
    std::string bytes;
    StringSink s(bytes);
    DeflateSink z(s);
    z.write(contents.data(), contents.size());
    z.finish();
    return bytes;
  };
  const std::string whole = read(dir / "whole.xzvk");
  const std::string plain = contentsOf(whole);
  // Files with a spoilt value, written by the program itself.
  const auto spoilt = [&](const char* name, double value) {
    const double was = std::exchange(program_->recordSet().record(3)->data.FmStr_corr[0], value);
    EXPECT_TRUE(files_->saveAs((dir / name).string()));
    program_->recordSet().record(3)->data.FmStr_corr[0] = was;
    return read(dir / (std::string(name) + ".xzvk"));
  };
  const auto flipped = [&](size_t at) {
    std::string b = whole;
    b[at] = char(b[at] ^ 0x10);
    return b;
  };
  std::string badSum = whole;
  for (size_t k = badSum.size() - 4; k < badSum.size(); ++k) badSum[k] = char(~badSum[k]);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a record cut short", compress(plain.substr(0, plain.size() - 32000 - 614402 - 100))},
      {"the compressed stream cut", whole.substr(0, whole.size() / 2)},
      {"corrected Fm' far below", spoilt("huge", -2.5e300)},
      {"corrected Fm' not a number", spoilt("nan", std::nan(""))},
      {"corrected Fm' infinite", spoilt("inf", INFINITY)},
      {"a wrong checksum", badSum},
      {"a flipped byte among the records", flipped(whole.size() / 2)},
      {"the contents cut inside the header", compress(plain.substr(0, 300))},
  };
  // The set the user sees before: the whole file, with its live trace.
  program_->recordSet().record(3)->data.FmStr_corr[0] = -1;
  ASSERT_TRUE(files_->loadFile(dir / "whole.xzvk", RecordFiles::LoadSender::LoadButton));
  runPosted();
  const std::string caption = program_->controls().caption.text();
  const int gridRows = program_->charts().reportGrid().rowCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "damaged.xzvk", std::ios::binary | std::ios::trunc) << c.bytes;
    dialogs_.shown.clear();
    bool loaded = true;
    ASSERT_NO_THROW(loaded = files_->loadFile(dir / "damaged.xzvk", RecordFiles::LoadSender::LoadButton));
    runPosted();
    EXPECT_FALSE(loaded);
    ASSERT_NE(dialogs_.find("Vuv file damaged"), nullptr) << testing::PrintToString(dialogs_.texts());
    EXPECT_EQ(dialogs_.find("Vuv file damaged")->type, MsgType::Warning);
    EXPECT_EQ(dialogs_.shown.size(), 1u) << testing::PrintToString(dialogs_.texts());
    EXPECT_EQ(program_->recordSet().Anzahl(), 3);
    EXPECT_EQ(program_->controls().caption.text(), caption);
    EXPECT_EQ(program_->charts().reportGrid().rowCount(), gridRows);
    EXPECT_EQ(program_->recordHeader().get_Fname(), "whole");
    EXPECT_EQ(program_->liveSeries().Ft(1).lastIndex(), 25);
  }
}

// A set opened after one with a live trace keeps no trace of the first: the
// next save writes none.
TEST_F(RecordFilesTest, ALoadedSetKeepsNoOldSeries) {
  startMeasuring();
  program_->controls().measure.setChecked(false);  // files open with Measure off
  addRecords(3);
  program_->liveSeries().Ft(1).start("24.12.21", "10:00:00");
  for (int v = 0; v < 25; ++v) program_->liveSeries().Ft(1).appendRaw(3000);
  const fs::path dir = home_.path() / "values";
  fs::create_directories(dir);
  ASSERT_TRUE(files_->saveAs((dir / "traced").string()));
  program_->liveSeries().Ft(1).clearData();
  ASSERT_TRUE(files_->saveAs((dir / "plain").string()));

  ASSERT_TRUE(files_->loadFile(dir / "traced.xzvk", RecordFiles::LoadSender::LoadButton));
  ASSERT_EQ(program_->liveSeries().Ft(1).lastIndex(), 25);
  ASSERT_TRUE(files_->loadFile(dir / "plain.xzvk", RecordFiles::LoadSender::LoadButton));
  runPosted();
  EXPECT_EQ(program_->recordSet().Anzahl(), 3);
  EXPECT_NE(program_->controls().caption.text().find("    File: plain.xzvk  "), std::string::npos);
  EXPECT_TRUE(files_->saveButton.enabled());
  for (int k = 1; k <= 101; ++k) EXPECT_EQ(program_->liveSeries().Ft(k).lastIndex(), 0) << k;

  ASSERT_TRUE(files_->saveAs((dir / "resaved").string()));
  std::string contents;
  {
    FileSource raw(dir / "resaved.xzvk");
    InflateSource in(raw);
    char buf[65536];
    for (size_t n; (n = in.read(buf, sizeof buf)) > 0;) contents.append(buf, n);
  }
  EXPECT_EQ(contents.find("Kinetic"), std::string::npos) << "no series of the set opened before";
}

// "Transfer AOIs" keeps the current AOIs; a disabled load button offers
// neither transfer.
TEST_F(RecordFilesTest, TransferAoisKeepsTheCurrentAois) {
  startMeasuring();
  addRecords(2);
  const fs::path dir = home_.path() / "t";
  fs::create_directories(dir);
  program_->NoDialog = true;
  files_->remoteFileName = [&dir] { return (dir / "src").string(); };
  ASSERT_TRUE(files_->SaveButtonClick());
  program_->NoDialog = false;

  auto mine = createAoi("TBCir");
  mine->addPoint(300, 300);
  program_->recordSet().clearRanges();
  ASSERT_TRUE(program_->recordSet().addRange(mine));
  fileDialogs_.choices.push_back(chosen(dir / "src.xzvk"));
  files_->transferAOIsClick();
  ASSERT_EQ(program_->recordSet().Anzahl(), 2);
  ASSERT_EQ(program_->recordSet().Rangecount(), 1);
  EXPECT_EQ(program_->recordSet().Bereich(0).className(), "TBCir");

  files_->loadButton.setEnabled(false);
  const size_t asked = fileDialogs_.requests.size();
  files_->transferAOIsClick();
  files_->transferFoFmClick();
  EXPECT_EQ(fileDialogs_.requests.size(), asked) << "a disabled load button offers no transfer";
}

// "Transfer FoFm" on the simulated leaf: Fo, Fm of the dark leaf, then a
// pulse under actinic light; with the first record shown in the record
// browser, a transfer of the saved set gives it that record's F and Fm' as
// its Fo and Fm, which are the leaf's own, so that the second record's NPQ
// is the leaf's. A transfer the user cancels leaves the set shown as it was.
TEST_F(RecordFilesTest, TransferFoFmGivesTheLoadedSetTheShownRecordsFAndFmPrime) {
  sim::BenchConfig config;
  config.leaf.npqOnSeconds = 0.6;  // NPQ settles within seconds
  config.leaf.npqOffSeconds = 0.6;
  start(config);
  files_ = std::make_unique<RecordFiles>(program_->run(), fileDialogs_);
  Program& p = *program_;
  ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
  p.controls().mlIntens.setValue(1);  // the lit frames stay below the camera's range
  pass(std::chrono::milliseconds(1500));
  const sim::BenchTruth dark = bench_->truth();
  const auto disc = test::LeafDiscs::pureDisc(dark, 0.795, 0.805);
  ASSERT_GE(disc.first, 0);
  const size_t c = test::LeafDiscs::orientation(p, dark).map(uint32_t(disc.first), uint32_t(disc.second));
  TVideoRptSet& set = p.recordSet();
  set.clearRanges();
  test::LeafDiscs::addCircle(p, int(c % kImageWidth), int(c / kImageWidth));
  RecordRoad& road = p.recordRoad();
  auto make = [&](RecordKind kind) {
    std::optional<RecordOutcome> out;
    road.measureOnAt = 0;
    road.request(kind, [&](const RecordOutcome& o) { out = o; });
    EXPECT_TRUE(driveTimer(road.stepTimer())) << "the road did not end";
    return out.value_or(RecordOutcome{});
  };
  ASSERT_EQ(make(RecordKind::FoFm).status, RecordOutcome::Made);
  p.controls().alIntens.setValue(12);
  p.controls().alButton.setChecked(true);
  pass(std::chrono::seconds(3));
  const sim::BenchTruth lit = bench_->truth();
  ASSERT_EQ(make(RecordKind::Pulse).status, RecordOutcome::Made);
  p.controls().alButton.setChecked(false);
  const double trueFvFm = (dark.healthyYields.fm - dark.healthyYields.fo) / dark.healthyYields.fm;
  const double trueNpq = lit.healthy.npq;
  ASSERT_GT(trueNpq, 0.3) << "the pulse under light shows quenching";
  ASSERT_NEAR(set.record(2)->data.NPQ[0] * 4, trueNpq, 0.02);

  p.controls().measure.setChecked(false);
  const fs::path dir = home_.path() / "sets";
  fs::create_directories(dir);
  ASSERT_TRUE(files_->saveAs((dir / "set2").string()));
  // Record 1's frames, as the file gives them back.
  const WorkingFrame& f1 = *set.record(1)->data.FoStrFrame;
  const WorkingFrame& fm1 = *set.record(1)->data.FmStrFrame;
  const std::vector<uint16_t> fo(f1.begin(), f1.begin() + kImagePixels), fm(fm1.begin(), fm1.begin() + kImagePixels);
  const auto headerHolds = [](const FrameBuffer& frame, const std::vector<uint16_t>& pixels) {
    return frame && std::equal(pixels.begin(), pixels.end(), frame->begin());
  };

  // The user shows record 2 and cancels the transfer: nothing changes.
  RecordBrowser& browser = p.recordBrowser();
  browser.animateBar.setValue(2);
  files_->transferFoFm.click();
  ASSERT_EQ(fileDialogs_.requests.size(), 1u) << "the open dialog";
  EXPECT_TRUE(headerHolds(p.recordHeader().FoFrame, fo)) << "the set shown keeps its Fo";
  EXPECT_TRUE(headerHolds(p.recordHeader().FmFrame, fm)) << "and its Fm";
  EXPECT_NEAR(p.recordHeader().get_FvFm(0), trueFvFm, 0.02);

  // Record 1 shown: its F and Fm' become the loaded set's Fo and Fm.
  browser.animateBar.setValue(1);
  fileDialogs_.choices.push_back(chosen(dir / "set2.xzvk"));
  files_->transferFoFm.click();
  ASSERT_EQ(set.Anzahl(), 2);
  EXPECT_TRUE(headerHolds(p.recordHeader().FoFrame, fo)) << "the shown record's F is the set's Fo";
  EXPECT_TRUE(headerHolds(p.recordHeader().FmFrame, fm)) << "the shown record's Fm' is the set's Fm";
  EXPECT_NEAR(p.recordHeader().get_FvFm(0), trueFvFm, 0.02);
  EXPECT_NEAR(set.record(2)->data.NPQ[0] * 4, trueNpq, 0.02) << "record 2 against the leaf's Fm";
}

// The RGB head's companion lies beside the record file, not in the current
// folder, and comes back with the set.
TEST_F(RecordFilesTest, RgbCompanionBesideTheRecordFile) {
  startMeasuring();
  program_->device()->setHead(RGBhead);
  addRecords(2);
  Bildfeld red;
  red.fill(0);
  red[5] = 321;
  program_->rgbData().setRGB(1, &red);
  files_->rgbFlags = {1};
  const fs::path dir = home_.path() / "rgb";
  fs::create_directories(dir);
  program_->NoDialog = true;
  files_->remoteFileName = [&dir] { return (dir / "colour").string(); };
  ASSERT_TRUE(files_->SaveButtonClick());
  ASSERT_TRUE(fs::exists(dir / "colour.rgb"));
  const auto rgb = loadRgbFile(dir / "colour.rgb", 2);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->flags, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(rgb->red[5], 321);

  program_->rgbData().reset();
  files_->rgbFlags.clear();
  ASSERT_TRUE(files_->loadFile(dir / "colour.xzvk", RecordFiles::LoadSender::LoadButton));
  EXPECT_EQ(files_->rgbFlags, (std::vector<int32_t>{1, 3}));
  Bildfeld back;
  back.fill(0);
  program_->rgbData().getRGB(1, &back);
  EXPECT_EQ(back[5], 321);
}

// A save killed in the middle leaves the previous file as it was.
TEST(RecordFileCrash, KilledSaveLeavesThePreviousFileReadable) {
  test::TempDir dir;
  const fs::path file = dir / "leaf.xzvk";
  TVideoHeader header;
  TVideoRptSet set(nullptr);
  set.setNotice([](const std::string&) {});
  set.newSet(&header, TsetTyp::OnlineSet, false);
  for (int i = 0; i < 3; ++i) {
    auto r = std::make_unique<TVideoFldat_eSP>();
    r->data.FoStrFrame = test::uniformWorkingFrame(100);
    r->data.FmStrFrame = test::uniformWorkingFrame(400);
    set.append(std::move(r));
  }
  const LiveSeriesLookup none = [](int32_t) -> RingMess* { return nullptr; };
  saveRecordSet(file, set, none);
  const std::string before = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Writes without end; the parent kills it mid-way.
    try {
      writeCompressedFile(file, [](ByteSink& out) {
        std::vector<char> block(1 << 20, 'x');
        for (;;) out.write(block.data(), block.size());
      });
    } catch (...) {
    }
    _exit(0);
  }
  // Wait until the temporary file has grown (or the child ended: it never
  // does while it writes), then kill.
  bool writing = false, ended = false;
  int status = 0;
  while (!writing && !ended) {
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path() != file && e.is_regular_file() && e.file_size() > 0) writing = true;
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!writing && !ended) usleep(1000);  // the next look
  }
  kill(child, SIGKILL);
  if (!ended) waitpid(child, &status, 0);
  EXPECT_TRUE(writing);
  EXPECT_TRUE(WIFSIGNALED(status));
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  TVideoHeader header2;
  TVideoRptSet set2(nullptr);
  set2.setNotice([](const std::string&) {});
  EXPECT_EQ(loadRecordSet(file, set2, header2, none).report.recordsRead, 3);
}

}  // namespace
}  // namespace zovo
