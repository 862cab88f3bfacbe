// The remote commands on the program: the result texts against golden
// texts, and the commands end to end on the simulated instrument (records,
// lights, images, the record file, "_shutdown").
#include "main/remote_handler.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/curves.h"
#include "main/curve_controls.h"
#include "main/jump_clock.h"
#include "main/light_curve.h"
#include "main/measurement_control.h"
#include "main/asking_record_files.h"
#include "main/program_fixture.h"
#include "main/file_dialogs_fixture.h"
#include "main/picture_pipeline.h"
#include "main/program_scripts.h"
#include "main/record_browser.h"
#include "main/record_files.h"
#include "main/record_road.h"
#include "model/aoi.h"
#include "model/light_table.h"
#include "model/par_sensor.h"
#include "model/record_set_file.h"
#include "model/video_record_set.h"
#include "platform/atomic_file.h"
#include "remote/remote_paths.h"
#include "script/script_fakes.h"
#include "support/frame_fixtures.h"
#include "support/qt_app.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;
const std::string E = "\x13";

std::unique_ptr<TVideoFldat> record(int f, int fmp, std::string time) {
  auto r = std::make_unique<TVideoFldat>();
  r->Date = "05.06.21";
  r->Time = std::move(time);
  r->data.FoStrFrame = test::uniformWorkingFrame(f);
  r->data.FmStrFrame = test::uniformWorkingFrame(fmp);
  return r;
}

TEST(RemoteResultTexts, MatchTheGoldenTexts) {
  TVideoHeader header;
  TVideoRptSet set(nullptr);
  set.setMemoryProbe([] { return std::optional<uint64_t>(uint64_t(1) << 34); });
  set.newSet(&header, TsetTyp::OnlineSet, false);
  EXPECT_EQ(recordResultText(set, nullptr, 0), "000000000000i0000000000000000000");
  EXPECT_EQ(liveResultText(256, set, nullptr, 0), "2502000000000000000000000000000000");

  header.FoFrame = test::uniformFrame(100);
  header.FmFrame = test::uniformFrame(500);
  auto aoi = std::make_unique<TBRec>();
  aoi->addPoint(100, 100);
  aoi->addPoint(120, 130);
  std::unique_ptr<TBereich> a = std::move(aoi);
  ASSERT_TRUE(set.addRange(a));
  set.append(record(100, 500, "10:00:00"));
  set.append(record(100, 400, "10:01:07"));
  // Fo 100, Fm 500, F 100, Fm' 400 of full scale 1023; record 2 at 10:01:07.
  EXPECT_EQ(recordResultText(set, set.record(2), 2), "09848900000002100107098391");
  EXPECT_EQ(liveResultText(256, set, set.record(2), 2), "2502097848880000i00209783910");
  EXPECT_EQ(recordResultText(set, set.record(2), 2).size(), 26u);
  // From record 100 on the number takes 3 digits: 27 characters, the time,
  // F and Fm' still the last 12.
  EXPECT_EQ(recordResultText(set, set.record(2), 100), "098489000000100100107098391");
  EXPECT_EQ(liveResultText(256, set, set.record(2), 100), "2502097848880000i10009783910");
  EXPECT_EQ(liveResultText(256, set, set.record(2), 2).size(), 28u);
  EXPECT_EQ(compactTime("13:45:01"), "134501");
  EXPECT_EQ(compactTime("1"), "1");
}

class RemoteOnProgram : public test::ProgramFixture {
 protected:
  /// `scripts`: with the program's scripts, which a peer loads and runs.
  void startMeasuring(bool scripts = false) {
    makeProgram();
    if (scripts) {
      scripts_ = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                                  program_->absMeasurement(), scriptDialogs_);
      scripts_->openRunControl = [this](const std::string&, std::function<void(RunAction)>) { return &runView_; };
    }
    program_->programInit();
    program_->formShow();
    ASSERT_TRUE(program_->controls().measure.checked());
    ASSERT_NE(program_->remote(), nullptr);
    ASSERT_TRUE(runUntil([&] { return program_->camera()->isrunning(); }));
    // The narrowest measuring light keeps the pulse frames within what the
    // camera and the AOIs' values hold (brighter ones are refused).
    program_->controls().mlIntens.setValue(1);
    program_->controls().mlIntens.onChange();
    pass(std::chrono::milliseconds(1000));  // the live image settles
    files_ = std::make_unique<RecordFiles>(program_->run(), fileDialogs_);
  }
  // The record files unhook themselves from the program: they go first.
  void TearDown() override {
    scripts_.reset();
    files_.reset();
    ProgramFixture::TearDown();
  }
  /// One command; the reply without its end mark.
  std::string send(const std::string& cmd) {
    TEbrin& r = *program_->remote();
    r.handleVexocmd(cmd);
    std::string a = r.Antwort;
    if (!a.empty() && a.back() == '\x13') a.pop_back();
    return a;
  }
  /// Runs the record road until the records asked for are made.
  void finishRecords() {
    RecordRoad& road = program_->recordRoad();
    road.measureOnAt = 0;
    EXPECT_TRUE(driveTimer(road.stepTimer())) << "the road did not end";
  }

  test::AnsweredFileDialogs fileDialogs_;
  std::unique_ptr<RecordFiles> files_;
  test::FakeDialogs scriptDialogs_;
  test::FakeRunControl runView_;
  std::unique_ptr<ProgramScripts> scripts_;
  /// The program's clock where a test lets it jump ahead.
  test::JumpClock programTime_{clock_};
};

TEST_F(RemoteOnProgram, DrivesRecordsLightsAndFiles) {
  startMeasuring();
  Program& p = *program_;
  TEbrin& r = *p.remote();
  EXPECT_NE(dynamic_cast<TTolmar*>(&r), nullptr) << "the simulated controller has an EEPROM";

  EXPECT_EQ(send("HiVode"), "\xD6");
  EXPECT_TRUE(p.NoDialog);
  EXPECT_TRUE(p.remoteHandler().vexmoLink.checked());
  EXPECT_EQ(send("i"), "2.56va");

  // Lights.
  EXPECT_EQ(send("b00-2"), "b00-2");
  EXPECT_EQ(p.controls().frequency.index(), 2);
  EXPECT_FALSE(p.controls().alButton.checked());
  send("b0005");
  EXPECT_EQ(p.controls().alIntens.value(), 5);
  EXPECT_TRUE(p.controls().alButton.checked());
  send("b0000");
  EXPECT_FALSE(p.controls().alButton.checked());
  send("_setML_4");
  EXPECT_EQ(p.controls().mlIntens.value(), 4);
  send("_setMLfreq_4");
  EXPECT_EQ(p.controls().frequency.index(), 1);
  send("_setSPno_3");
  EXPECT_EQ(p.measurement().controls().nrPulses.value(), 3);
  EXPECT_THROW(send("_showPicture_40"), RemoteCommandError);

  // Fo, Fm opens the set; the pulse holds the link busy until its record is
  // made (at the narrowest light, which keeps the frames in range).
  send("_setML_1");
  pass(std::chrono::milliseconds(1000));
  EXPECT_EQ(send("C1Leaf7"), "Leaf7");
  send("f0");
  EXPECT_TRUE(r.isBusy());
  EXPECT_EQ(send("r"), "busy");
  finishRecords();
  EXPECT_FALSE(r.isBusy());
  ASSERT_EQ(p.recordSet().Anzahl(), 1);
  pass(std::chrono::milliseconds(1500));  // the centres the pulse closed reopen
  send("a3064");
  auto* sensor = dynamic_cast<TPlinkPAR_Sensor*>(PARSensor());
  ASSERT_NE(sensor, nullptr);
  EXPECT_TRUE(sensor->Vode_Sensor());
  finishRecords();
  ASSERT_EQ(p.recordSet().Anzahl(), 2);
  const std::string rec = send("r");
  EXPECT_EQ(rec.size(), 26u) << rec;
  EXPECT_EQ(rec.substr(6, 8), "00000002");
  EXPECT_EQ(send("g0064").size(), 28u);
  EXPECT_EQ(send("u").size(), 6u);

  // Images of the remote frame buffer below the data folder.
  send("_getFvFm");
  send("_saveTiff_leafYII");
  const fs::path tif = p.dataPath() / "leafYII.tif";
  {
    TIFF* t = TIFFOpen(tif.c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint32_t w = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    EXPECT_EQ(w, 640u);
    TIFFClose(t);
  }
  send("_savePicture_leafShown");
  EXPECT_TRUE(fs::exists(p.dataPath() / "leafShown.jpg"));
  EXPECT_THROW(send("_saveTiff_../escape"), RemoteCommandError);
  EXPECT_FALSE(fs::exists(p.dataPath().parent_path() / "escape.tif"));

  // The record file, read back.
  EXPECT_EQ(send("_saveVuv_Plant3"), "_saveVuv_Plant3");
  ASSERT_TRUE(fs::exists(p.dataPath() / "Plant3.xzvk"));
  EXPECT_EQ(r.getFilename(), "Plant3");
  TVideoRptSet& set = p.recordSet();
  p.NoDialog = true;
  ASSERT_TRUE(files_->loadFile(p.dataPath() / "Plant3.xzvk", RecordFiles::LoadSender::LoadButton));
  EXPECT_EQ(set.Anzahl(), 2);

  EXPECT_EQ(send("ByVode"), "\xDF");
  EXPECT_FALSE(p.NoDialog);
  EXPECT_FALSE(sensor->Vode_Sensor());
  EXPECT_FALSE(p.remoteHandler().vexmoLink.checked());
}

// "r" answers the last record while Measure is on, else the record the
// record browser's bar stands at; when Measure goes off the bar stands at
// the first record, and the window shows that record (its number, date and
// image), not the newest one it showed while measuring.
TEST_F(RemoteOnProgram, TheRecordResultIsTheRecordTheWindowShows) {
  startMeasuring();
  Program& p = *program_;
  send("HiVode");
  send("f0");
  finishRecords();
  pass(std::chrono::milliseconds(1500));
  send("a0000");
  finishRecords();
  TVideoRptSet& set = p.recordSet();
  ASSERT_EQ(set.Anzahl(), 2);
  const auto recordNo = [&] { return send("r").substr(12, 2); };
  EXPECT_EQ(recordNo(), "02") << "measuring: the last record";
  // While measuring the user looks at the live F, which is the last pulse's.
  p.controls().imageType.setIndex(kImageF);
  p.controls().measure.setChecked(false);
  RecordBrowser& browser = p.recordBrowser();
  EXPECT_EQ(browser.animateBar.value(), 1);
  EXPECT_EQ(recordNo(), "01");
  EXPECT_EQ(browser.recordNoField.text(), "1");
  EXPECT_EQ(browser.dateField.text(), " 1 - " + set.record(1)->Date + " " + set.record(1)->Time);
  const WorkingFrame& f1 = *set.record(1)->data.FoStrFrame;
  EXPECT_TRUE(std::equal(f1.begin(), f1.begin() + kImagePixels, p.picture().shownImage().begin()))
      << "the picture is record 1's F";
  browser.animateBar.setValue(2);
  EXPECT_EQ(recordNo(), "02");
  EXPECT_EQ(browser.recordNoField.text(), "2");
}

TEST_F(RemoteOnProgram, CommandsAskNothingAndTheLinkKeepsNoDialogAfterThem) {
  start();
  Program& p = *program_;
  ASSERT_NE(p.remote(), nullptr);
  std::vector<bool> during;
  auto handler = p.controls().mlIntens.onChange;
  p.controls().mlIntens.onChange = [&] {
    during.push_back(p.NoDialog);
    if (handler) handler();
  };
  ASSERT_FALSE(p.NoDialog);
  send("_setML_5");  // no link: dialogs shut only for the command
  EXPECT_FALSE(p.NoDialog);
  send("HiVode");
  send("_setML_6");
  EXPECT_TRUE(p.NoDialog);
  send("ByVode");
  EXPECT_FALSE(p.NoDialog);
  EXPECT_THROW(send("_setML_x"), RemoteCommandError);
  EXPECT_FALSE(p.NoDialog);
  EXPECT_EQ(during, (std::vector<bool>{true, true}));
}

TEST_F(RemoteOnProgram, ARemoteFileNameHoldsToThePathPolicyWhenTheSetIsSavedLocally) {
  start();
  Program& p = *program_;
  MyVexmoHandler& h = p.remoteHandler();
  send("HiVode");
  send("C1../../escape");
  EXPECT_THROW(h.remoteFileName(), RemotePathError);
  send("C1Leaf");
  EXPECT_EQ(h.remoteFileName(), (fs::canonical(p.dataPath()) / "Leaf").string());
  p.remote()->setFilename("../local");  // a script's own name keeps its freedom
  EXPECT_EQ(h.remoteFileName(), "../local");
  EXPECT_THROW(send("_saveVuv_.."), RemoteCommandError);  // the name stays the script's
  EXPECT_EQ(h.remoteFileName(), "../local");
}

TEST_F(RemoteOnProgram, SaveAfterThePulseWritesTheRecordFile) {
  startMeasuring();
  send("HiVode");
  send("C0Run1");
  send("f1");  // saves after the Fo, Fm record
  finishRecords();
  EXPECT_TRUE(fs::exists(program_->dataPath() / "Run1.xzvk"));
  EXPECT_FALSE(program_->remote()->isBusy());
}

// An "a" says whose PAR its record carries: the peer's, which came with it
// (bit 1), else the program's own, the light its leaf had, also right after
// "g" handed in a PAR of the peer's (which "a0000" no longer stands on).
TEST_F(RemoteOnProgram, ARecordCarriesThePeersParOnlyWhenItCameWithIt) {
  startMeasuring();
  Program& p = *program_;
  // The live picture's ticks, which show the PAR, run as the window runs them.
  const auto tick = [&](int seconds) {
    runTimersUntil([] { return false; }, {&p.picture().captureTimer()}, seconds);
    pass(std::chrono::milliseconds(300));  // the picture the last tick asked for is shown
  };
  send("HiVode");
  send("_setML_1");
  send("f0");
  finishRecords();
  ASSERT_EQ(p.recordSet().Anzahl(), 1);
  send("_setAL_15");
  const auto lastPar = [&] { return p.recordSet().record(p.recordSet().Anzahl())->data.PAR; };
  send("_switchAL_off");
  tick(1);
  send("g0000");
  send("_switchAL_on");
  tick(2);
  const double leafPar = bench_->truth().light.actinicPar;
  ASSERT_GT(leafPar, 100) << "the actinic light is on";
  // The measuring light adds a third of its PAR per step (a few units at ML 1).
  send("a0000");
  finishRecords();
  EXPECT_NEAR(lastPar(), leafPar, 3) << "the first record after the peer's PAR";
  tick(1);
  send("a0000");
  finishRecords();
  EXPECT_NEAR(lastPar(), leafPar, 3);
  // The peer's PAR given with the record is the record's; the next one
  // without it is the program's again.
  send("a2123");
  finishRecords();
  EXPECT_EQ(lastPar(), 0x123);
  send("a0000");
  finishRecords();
  EXPECT_NEAR(lastPar(), bench_->truth().light.actinicPar, 3);
}

// The peer's PAR sensor: once "g" hands in its PAR, every record carries it
// (the peer's "f", a script's, a light curve's), whatever light the leaf
// has, until an "a" without PAR or "ByVode" gives PAR back to the program,
// whose records then carry the leaf's light.
TEST_F(RemoteOnProgram, AfterGEveryRecordCarriesThePeersParUntilAnAWithoutItOrByVode) {
  programClock_ = &programTime_;  // the curve's seconds pass at once
  startMeasuring(true);
  Program& p = *program_;
  TVideoRptSet& set = p.recordSet();
  // Each record's PAR, and the leaf's light when it was made.
  struct Made {
    int32_t par;
    double leaf;
  };
  std::vector<Made> made;
  p.events().recordAppended.add(
      [&](int32_t n) { made.push_back({set.record(n)->data.PAR, bench_->truth().light.actinicPar}); });
  std::vector<TimerState*> timers = measurementTimers();
  timers.push_back(&p.picture().captureTimer());
  const auto runFor = [&](int seconds) { runTimersUntil([] { return false; }, timers, seconds); };

  send("HiVode");
  send("_setML_1");
  constexpr int kPeers = 0x1F4;
  EXPECT_EQ(send("g01F4").substr(4), std::string(30, '0')) << "no record yet";
  // "f" in the dark.
  send("f0");
  finishRecords();
  // A script's record under actinic light.
  send("_setAL_12");
  send("_switchAL_on");
  runFor(1);
  writeFileAtomic(p.dataPath() / "y.prg", "-- Program Start -- |\r\nYield|\r\n");
  EXPECT_EQ(send("_loadScript_y"), "_loadScript_y");
  EXPECT_EQ(send("_runScript"), "_runScript");
  ASSERT_TRUE(runTimersUntil([&] { return scripts_->actions().run() && scripts_->actions().run()->finished(); },
                             timers, 60));
  // A light curve's records: its set's Fo, Fm, then one step of another light.
  TDarovLight_Table& table = p.lightTable();
  table.setIntens(0, 18);
  table.setLength(0, 1);
  table.setLength(1, 0);
  CurveControls& cc = p.curves().controls();
  cc.lcStart.click();
  ASSERT_TRUE(cc.lcWait.enabled());
  programTime_.jump(std::chrono::milliseconds(cc.lcWait.interval()));
  cc.lcWait.fire();
  finishRecords();
  ASSERT_TRUE(cc.LcurveTimer.enabled());
  runFor(1);  // the step's light reaches the leaf
  programTime_.jump(std::chrono::seconds(10));
  cc.LcurveTimer.fire();
  finishRecords();
  EXPECT_FALSE(p.curves().light().running());
  ASSERT_EQ(made.size(), 4u);
  for (size_t k = 0; k < made.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(made[k].par, kPeers);
    EXPECT_GT(std::abs(made[k].leaf - kPeers), 100) << "the leaf had another light";
  }
  EXPECT_LT(made[0].leaf, 1) << "dark";
  EXPECT_GT(made[3].leaf, made[1].leaf + 100) << "the curve's step";

  // "a" without PAR: the program's PAR.
  p.controls().measure.setChecked(true);
  runFor(2);
  send("a0000");
  finishRecords();
  ASSERT_EQ(made.size(), 5u);
  EXPECT_NEAR(made[4].par, made[4].leaf, 3);
  // "ByVode" after the peer's PAR: the window's record is the program's.
  send("g01F4");
  send("ByVode");
  runFor(1);
  p.measurement().controls().satPulse.click();
  finishRecords();
  ASSERT_EQ(made.size(), 6u);
  EXPECT_NEAR(made[5].par, made[5].leaf, 3);
}

// The window's progress of a save lets its events in while the set is
// written, a peer's command among them: every command is answered "busy"
// until the set is written, and nothing of the set changes under the writer
// (a new record set asked for meanwhile emptied it before: the program
// crashed or wrote a damaged file).
TEST_F(RemoteOnProgram, CommandsThatComeWhileTheSetIsWrittenAreAnsweredBusy) {
  startMeasuring();
  test::qtApp();
  Program& p = *program_;
  // The window's progress of a save once it shows: each step handles the
  // window's events (as the modal progress dialog does).
  struct EventsOnProgress final : FileDialogs {
    std::optional<FileChoice> saveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<FileChoice> openFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::vector<std::string>> editText(const std::string&, const std::vector<std::string>&) override {
      return std::nullopt;
    }
    void progressBegin(const std::string&, int) override {}
    void progressSet(int) override { QCoreApplication::processEvents(); }
    void progressEnd() override {}
    void busyCursor(bool) override {}
  } progress;
  files_.reset();
  files_ = std::make_unique<RecordFiles>(p.run(), progress);
  send("HiVode");
  send("f0");
  finishRecords();
  for (int i = 0; i < 3; ++i) {
    pass(std::chrono::milliseconds(1000));
    send("a0000");
    finishRecords();
  }
  ASSERT_EQ(p.recordSet().Anzahl(), 4);
  // Another peer's lines, delivered by the window's event loop.
  std::vector<std::pair<std::string, std::string>> meanwhile;
  for (const char* line : {"C0fresh", "a0000", "_setAL_7", "r"})
    QTimer::singleShot(0, [&, line] {
      p.remote()->handleVexocmd(line, [&, line](const VexmoAnswer& a) { meanwhile.emplace_back(line, a.text); });
    });
  EXPECT_EQ(send("_saveVuv_whole"), "_saveVuv_whole");
  QCoreApplication::processEvents();
  ASSERT_EQ(meanwhile.size(), 4u) << "the lines came in during the save: " << testing::PrintToString(meanwhile);
  for (const auto& [line, reply] : meanwhile) EXPECT_EQ(reply, "busy\x13") << line;
  EXPECT_EQ(p.recordSet().Anzahl(), 4);
  EXPECT_NE(p.controls().alIntens.value(), 7);
  TVideoHeader header;
  TVideoRptSet back(nullptr);
  back.setNotice([](const std::string&) {});
  const RecordSetLoadResult r =
      loadRecordSet(p.dataPath() / "whole.xzvk", back, header, [](int32_t) -> RingMess* { return nullptr; });
  EXPECT_FALSE(r.damaged()) << r.report.damage;
  ASSERT_EQ(back.Anzahl(), 4);
  for (int n = 1; n <= 4; ++n)
    EXPECT_DOUBLE_EQ(back.record(n)->data.FmStr[0], p.recordSet().record(n)->data.FmStr[0]) << n;
  // Afterwards the commands are served again.
  send("a0000");
  finishRecords();
  EXPECT_EQ(p.recordSet().Anzahl(), 5);
  files_.reset();
}

// A record the road cannot make (a correction factor that is no number)
// fails its command with the error's message.
TEST_F(RemoteOnProgram, ARecordThatCannotBeMadeSaysWhy) {
  startMeasuring();
  Program& p = *program_;
  send("HiVode");
  p.measurement().controls().fsKorrektur.setChecked(true);
  p.corrections().setFmFactor(std::nan(""));
  std::optional<VexmoAnswer> answer;
  p.remote()->handleVexocmd("f0", [&answer](const VexmoAnswer& a) { answer = a; });
  finishRecords();
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->text, "The record failed: Invalid correction factor");
  EXPECT_FALSE(p.remote()->isBusy());
}

TEST_F(RemoteOnProgram, ShutdownLeavesTheProgramOfflineAndTheCloseAsksOnlyToSave) {
  startMeasuring();
  Program& p = *program_;
  int asked = 0, settings = 0, closing = 0;
  test::AskingRecordFiles files(p.events(), [&] {
    ++asked;
    return p.NoDialog ? 5 : int(kResultNo);
  });
  p.events().writeSettings.add([&] { ++settings; });
  p.events().closing.add([&] { ++closing; });
  EXPECT_EQ(send("_shutdown"), "_shutdown");
  EXPECT_FALSE(p.NoDialog) << "NoDialog as before";
  EXPECT_FALSE(p.controls().measure.checked());
  EXPECT_FALSE(p.controls().measure.enabled());
  EXPECT_FALSE(p.measurement().controls().satPulse.enabled());
  EXPECT_EQ(p.camera()->thread(), nullptr);
  EXPECT_EQ(settings, 1);
  // The window's close: no second shut-down, only the save question (the
  // shut-down itself left the record set alone).
  EXPECT_TRUE(p.formClose());
  EXPECT_TRUE(p.formClose());
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(closing, 1);
  EXPECT_EQ(asked, 1);
  // A record asked for now is refused, and the command with it: Measure is off.
  send("HiVode");
  try {
    send("a0000");
    ADD_FAILURE() << "answered as a success";
  } catch (const RemoteCommandError& e) {
    EXPECT_STREQ(e.what(), "Measure is off: no record was made");
  }
  EXPECT_FALSE(p.remote()->isBusy());
  // So is a script run.
  EXPECT_THROW(send("_runScript"), RemoteCommandError);
}

// Why a request made no record, as a curve's gap, as the peer reads it and
// as the log says it: the curve keeps its own words (the record file keeps
// them), the peer matches its own, and the log says the peer's reason.
TEST(RecordOutcomeReason, EachReaderHasItsOwnWords) {
  struct Case {
    RecordOutcome::Status status;
    std::string why;
    std::string curve, peer, log;
  };
  const std::vector<Case> cases = {
      {RecordOutcome::Made, "", "", "", ""},
      {RecordOutcome::MeasureOff, "", "Measure is off", "Measure is off: no record was made", "Measure is off"},
      {RecordOutcome::SetFull, "", "", "The record set is full: no record was made", "The record set is full"},
      {RecordOutcome::PulseMissed, kPulseNotCapturedReason, "Saturation pulse not captured",
       "The saturation pulse was not captured: no record was made", "The saturation pulse was not captured"},
      {RecordOutcome::PulseMissed, "Camera connection lost", "Camera connection lost",
       "Camera connection lost: no record was made", "Camera connection lost"},
      {RecordOutcome::Failed, "", "the record failed", "The record failed", "The record failed"},
      {RecordOutcome::Failed, "disk full", "disk full", "The record failed: disk full", "The record failed: disk full"},
      {RecordOutcome::Busy, "", "too many records waiting", "", "too many records waiting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.status));
    RecordOutcome o;
    o.status = c.status;
    o.why = c.why;
    EXPECT_EQ(recordOutcomeReason(o, OutcomeReader::CurveGap), c.curve);
    EXPECT_EQ(recordOutcomeReason(o, OutcomeReader::Peer), c.peer);
    EXPECT_EQ(recordOutcomeReason(o, OutcomeReader::Log), c.log);
  }
}

}  // namespace
}  // namespace zovo
