// The absorptivity measurement on the simulated instrument: the button's
// road step by step on virtual time (lights, busy counter, battery timer,
// header frames, the picture on "Abs."), the remote commands that answer
// only after their measurement, the NIR image of the RGB head, and the
// absorptivity image of the simulated leaf against its known absorptivity.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/param_images.h"
#include "main/window_keys.h"
#include "main/abs_measurement.h"
#include "main/image_views.h"
#include "main/video_mode.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/file_dialogs_fixture.h"
#include "main/program_fixture.h"
#include "main/program_scripts.h"
#include "main/record_road.h"
#include "platform/atomic_file.h"
#include "platform/controller_protocol.h"
#include "script/script_fakes.h"
#include "main/settings_files.h"
#include "instrument/acquisition.h"
#include "model/frames.h"
#include "model/video_record_set.h"
#include "remote/ebrin.h"

namespace zovo {
namespace {

class AbsMeasurementTest : public test::ProgramFixture {
 protected:
  /// One remote command; the reply without its end mark.
  std::string send(const std::string& cmd) {
    TEbrin& r = *program_->remote();
    r.handleVexocmd(cmd);
    std::string a = r.Antwort;
    if (!a.empty() && a.back() == '\x13') a.pop_back();
    return a;
  }
  /// Steps the measurement until it ended: the earliest due of its timers
  /// first, as the window's timers would run them.
  void runToEnd(AbsMeasurement& abs) {
    for (int i = 0; i < 200 && abs.running(); ++i) {
      if (abs.form().timer.enabled())
        abs.form().timer.fire();
      else if (abs.stepTimer().enabled())
        abs.stepTimer().fire();
      else
        break;
    }
  }
  /// Work for the GUI thread's queue (the measurement processes it while it waits).
  void post(std::function<void()> fn) {
    std::lock_guard l(postedMutex_);
    posted_.push_back(std::move(fn));
  }
  bool irOn() const { return program_->device()->IR_aktiv; }
  bool redOn() const { return program_->device()->Red2_aktiv; }
};

TEST_F(AbsMeasurementTest, ButtonRoadStepByStep) {
  start();
  Program& p = *program_;
  AbsMeasurement& abs = p.absMeasurement();
  MeasureAbsForm& form = abs.form();
  TVovozuzi& dev = *p.device();
  TimerState& battery = p.measurement().controls().batteryTimer;
  TEbrin& remote = *p.remote();
  ASSERT_TRUE(p.controls().measure.checked());
  battery.setEnabled(true);
  abs.absIrIntens.setValue(21);
  abs.redIntens.setValue(33);
  EXPECT_EQ(abs.liveVideo().redBar.value(), 33) << "the red intensity moves the live video's red bar";
  p.videoMode().nirDurationClass = 0;

  bool done = false;
  ASSERT_TRUE(abs.AbsMeasureButtonClick([&done] { done = true; }));
  EXPECT_TRUE(abs.running());
  EXPECT_TRUE(remote.isBusy()) << "remote commands meanwhile are answered busy";
  EXPECT_EQ(send("i"), "busy");
  EXPECT_FALSE(battery.enabled());
  EXPECT_EQ(dev.IR_Int, 21);
  EXPECT_FALSE(dev.ML_aktiv) << "the live video shows the NIR picture";
  EXPECT_TRUE(form.window.visible());
  EXPECT_EQ(form.label.text(), MeasureAbsForm::kAbsLabel);
  EXPECT_EQ(form.timer.interval(), MeasureAbsForm::kNirLightDelayMs);
  EXPECT_FALSE(abs.AbsMeasureButtonClick()) << "one measurement at a time";
  // A pulse asked for meanwhile waits until the measurement is done.
  struct NoPulse final : PulseCapture {
    void start(const Request&) override {}
    bool poll() override { return true; }
    PulseResult result() const override { return PulseResult::refused(PulseResult::Refusal::NotCaptured, {}); }
  };
  RecordRoad& road = p.recordRoad();
  road.setPulseCapture(std::make_unique<NoPulse>());
  // The road's busy cursor goes on as a pulse begins.
  struct PulsesBegun final : RecordWindow {
    int count = 0;
    void saveButton() override {}
    void storeRgbColour(int) override {}
    void busyCursor(bool on) override { count += on ? 1 : 0; }
  } begun;
  road.setWindow(&begun);
  const struct WindowBack {
    RecordRoad& road;
    ~WindowBack() { road.setWindow(nullptr); }
  } windowBack{road};
  const int& pulses = begun.count;
  road.measureOnAt = 0;
  std::optional<RecordOutcome> pulse;
  road.request(RecordKind::Pulse, [&pulse](const RecordOutcome& o) { pulse = o; });
  road.stepTimer().fire();
  EXPECT_EQ(pulses, 0) << "the pulse waits";

  form.timer.fire();  // 100 ms: the NIR light
  EXPECT_TRUE(irOn());
  EXPECT_FALSE(redOn());
  EXPECT_EQ(form.timer.interval(), 2000) << "NIR duration class 0";
  form.timer.fire();  // the NIR exposure; the red light
  EXPECT_TRUE(redOn());
  EXPECT_FALSE(irOn());
  EXPECT_EQ(dev.Red2_Int, 33);
  form.timer.fire();  // the red exposure; the form closes
  EXPECT_FALSE(form.window.visible());
  EXPECT_FALSE(redOn());
  ASSERT_TRUE(abs.stepTimer().enabled());

  abs.stepTimer().fire();  // the images
  const TVideoHeader& h = p.recordHeader();
  EXPECT_NE(h.IRFrame.get(), nullptr);
  EXPECT_NE(h.RedFrame.get(), nullptr);
  EXPECT_EQ(p.controls().imageType.index(), kImageAbs);
  EXPECT_TRUE(p.picture().captureTimer().enabled()) << "back to fluorescence";
  EXPECT_FALSE(irOn());
  EXPECT_TRUE(battery.enabled()) << "the battery timer as it was";
  EXPECT_FALSE(remote.isBusy());
  EXPECT_FALSE(done) << "a wait of 500 ms follows";
  EXPECT_EQ(abs.stepTimer().interval(), AbsMeasurement::kAfterMs);
  abs.stepTimer().fire();
  EXPECT_TRUE(done);
  EXPECT_FALSE(abs.running());
  // Now the pulse; meanwhile no measurement starts.
  ASSERT_TRUE(road.busy());
  EXPECT_FALSE(abs.AbsMeasureButtonClick()) << "not during a record";
  for (int i = 0; i < 100 && road.stepTimer().enabled(); ++i) road.stepTimer().fire();
  EXPECT_GT(pulses, 0);
  ASSERT_TRUE(pulse.has_value());
  EXPECT_FALSE(road.busy());

  // Ctrl+B starts it too; a battery timer that was off stays off.
  battery.setEnabled(false);
  KeyModifiers ctrl;
  ctrl.ctrl = true;
  EXPECT_TRUE(p.windowKeys().FormKeyDown('B', ctrl));
  EXPECT_TRUE(abs.running());
  runToEnd(abs);
  EXPECT_FALSE(abs.running());
  EXPECT_FALSE(battery.enabled());
  EXPECT_EQ(remote.busy, 0);
}

TEST_F(AbsMeasurementTest, RemoteCommandsAnswerAfterTheMeasurement) {
  start();
  Program& p = *program_;
  AbsMeasurement& abs = p.absMeasurement();
  TEbrin& remote = *p.remote();
  // The longest interval the form ran with, per command.
  int longest = 0;
  const int id = abs.form().timer.addListener([&] { longest = std::max(longest, abs.form().timer.interval()); });
  ASSERT_EQ(send("HiVode"), "\xD6");

  // A command that arrives while the measurement processes messages is
  // answered "busy"; the measurement's own reply comes after it.
  std::string nested;
  post([&] { nested = send("i"); });
  EXPECT_EQ(send("c0001"), "c0001");
  EXPECT_EQ(nested, "busy");
  EXPECT_FALSE(abs.running());
  EXPECT_EQ(remote.busy, 0);
  EXPECT_NE(p.recordHeader().RedFrame.get(), nullptr);
  EXPECT_EQ(p.controls().imageType.index(), kImageAbs);
  EXPECT_EQ(longest, MeasureAbsForm::intervalMs(1)) << "the NIR duration class of the start";

  // "c1" + 2 characters + the duration class character: the NIR image and
  // its file. The class is the character's code ('3' is 51): the form's
  // own 4 s.
  longest = 0;
  EXPECT_EQ(send("C0Leaf"), "Leaf");
  EXPECT_EQ(send("c1003"), "c1003");
  EXPECT_FALSE(abs.running());
  EXPECT_EQ(longest, MeasureAbsForm::kDesignedMs);
  EXPECT_EQ(p.controls().imageType.index(), kImageNIR);
  EXPECT_TRUE(std::filesystem::is_regular_file(p.dataPath() / "Leaf0001.tif"));
  EXPECT_EQ(remote.busy, 0);

  // The automation run's class 3: 6 s.
  longest = 0;
  remote.host().measureNIR(3);
  EXPECT_EQ(longest, 6000);
  EXPECT_EQ(p.videoMode().nirDurationClass, 3);
  abs.form().timer.removeListener(id);

  // "_showLiveVideo": the NIR live video stays until a picture is chosen.
  abs.absIrIntens.setValue(17);
  EXPECT_EQ(send("_showLiveVideo"), "_showLiveVideo");
  EXPECT_TRUE(irOn());
  EXPECT_EQ(p.device()->IR_Int, 17);
  EXPECT_EQ(p.controls().videoMode.index(), 1);
  EXPECT_EQ(send("_showPicture_6"), "_showPicture_6");
  EXPECT_EQ(p.controls().videoMode.index(), 0);
  EXPECT_FALSE(irOn());
  EXPECT_TRUE(p.picture().captureTimer().enabled());
}

TEST_F(AbsMeasurementTest, TheScriptsNextLineComesAfterTheMeasurement) {
  // A save line bound to note what it finds when it runs.
  bool runningAtSave = true, redFrameAtSave = false;
  int saves = 0;
  makeProgram();
  test::FakeDialogs scriptDialogs;
  test::FakeRunControl view;
  auto scripts = std::make_unique<ProgramScripts>(program_->run(), program_->remoteHandler(), program_->aoiEditor(),
                                                  program_->absMeasurement(), scriptDialogs);
  program_->events().bindScriptCommands.add([&](ScriptCommandBindings& b) {
    b.SaveFromScript = [&](const std::string&) {
      ++saves;
      runningAtSave = program_->absMeasurement().running();
      redFrameAtSave = program_->recordHeader().RedFrame != nullptr;
    };
    b.getFilename = [] { return std::string("abs"); };
  });
  program_->programInit();
  program_->formShow();
  ASSERT_TRUE(program_->controls().measureAbs.enabled());
  scripts->openRunControl = [&view](const std::string&, std::function<void(RunAction)>) { return &view; };
  writeFileAtomic(program_->dataPath() / "abs.prg", std::string("-- Program Start -- |\r\nAbs|\r\nSave Vuv File = |abs\r\n"));
  program_->NoDialog = true;
  scripts->loadScript.click();
  ASSERT_TRUE(scripts->runScript.enabled());
  scripts->runScript.click();
  ASSERT_TRUE(runUntil([&] { return scripts->actions().run() && scripts->actions().run()->finished(); }));
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(runningAtSave);
  EXPECT_TRUE(redFrameAtSave);
  EXPECT_EQ(program_->controls().imageType.index(), kImageAbs);
  scripts.reset();
}

TEST_F(AbsMeasurementTest, RgbHeadMeasuresTheNirImage) {
  start();
  Program& p = *program_;
  p.device()->setHead(RGBhead);
  p.events().headControls();
  AbsMeasurement& abs = p.absMeasurement();
  EXPECT_EQ(abs.measureAbsCaption.text(), "Measure NIR");
  TimerState& battery = p.measurement().controls().batteryTimer;
  battery.setEnabled(true);
  ASSERT_TRUE(abs.AbsMeasureButtonClick());
  EXPECT_EQ(abs.form().label.text(), MeasureAbsForm::kNirLabel);
  EXPECT_FALSE(battery.enabled());
  abs.form().timer.fire();
  EXPECT_EQ(abs.form().timer.interval(), MeasureAbsForm::intervalMs(AbsMeasurement::kHeadNirClass));
  abs.form().timer.fire();
  EXPECT_FALSE(abs.form().shown()) << "no red exposure";
  runToEnd(abs);
  EXPECT_FALSE(abs.running());
  EXPECT_EQ(p.controls().imageType.index(), kImageNIR);
  EXPECT_TRUE(battery.enabled());
  EXPECT_EQ(p.remote()->busy, 0);
}

TEST_F(AbsMeasurementTest, IntensitiesInTheSettingsFile) {
  start();
  test::AnsweredFileDialogs dialogs;
  SettingsFiles settings(program_->run(), program_->measurement().controls(), program_->corrections(),
                         program_->aoiEditor(), program_->absMeasurement(), dialogs);
  AbsMeasurement& abs = program_->absMeasurement();
  const std::filesystem::path file = home_.path() / "abs.INI";
  std::ofstream(file, std::ios::binary) << "[Settings]\r\nNIR_Intens_Abs=22\r\nRed_Intens=31\r\nNIR_Intens=17\r\n";
  settings.loadSettingsIni(file);
  EXPECT_EQ(abs.absIrIntens.value(), 22);
  EXPECT_EQ(abs.redIntens.value(), 31);
  EXPECT_EQ(abs.liveVideo().redBar.value(), 31);
  EXPECT_EQ(abs.liveVideo().nirBar.value(), 17);
  EXPECT_EQ(program_->device()->IR_Int, 17) << "the live video's NIR bar handler ran";
  abs.absIrIntens.setValue(9);
  abs.redIntens.setValue(44);
  settings.saveSettingsIni(file);
  const std::string text = fileText(file);
  for (const char* line : {"\nNIR_Intens=17\r\n", "\nNIR_Intens_Abs=9\r\n", "\nRed_Intens=44\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

// Pixels of the simulated leaf where its image and the truth meet: the truth
// is mapped the way the program's image lies (mirrored in x, y or both).
struct Orientation {
  bool flipX = false, flipY = false;
  size_t map(uint32_t x, uint32_t y) const {
    return size_t(flipX ? kImageWidth - 1 - x : x) + size_t(flipY ? kImageHeight - 1 - y : y) * kImageWidth;
  }
};

TEST_F(AbsMeasurementTest, AbsorptivityImageOfTheLeafMatchesItsAbsorptivity) {
  // The camera delivers its frames on the virtual time; the measurement's steps
  // are fired by the test once enough frames have come.
  start();
  Program& p = *program_;
  AbsMeasurement& abs = p.absMeasurement();
  ASSERT_TRUE(runUntil([&] { return p.camera()->isrunning(); }));
  // The head comes adjusted: its default flashes (NIR 13, red 25) at the
  // one gain the program starts with for both read a white standard alike.
  ASSERT_EQ(abs.absIrIntens.value(), 13);
  ASSERT_EQ(abs.redIntens.value(), 25);
  p.controls().redGain.setValue(abs.liveVideo().redGainDefault());
  // Frames the bench made under the light, and as many handled by the
  // program's acquisition: a loaded machine may still be handling frames
  // exposed under the light before.
  auto waitFrames = [&](int n) {
    const int64_t until = bench_->frameCount() + n;
    const uint64_t handled = p.acquisition().state().framesTaken() + uint64_t(n);
    ASSERT_TRUE(runUntil([&] { return bench_->frameCount() >= until && p.acquisition().state().framesTaken() >= handled; }));
  };

  ASSERT_TRUE(abs.AbsMeasureButtonClick());
  abs.form().timer.fire();  // the NIR light
  waitFrames(30);
  abs.form().timer.fire();  // the red light
  waitFrames(30);
  abs.form().timer.fire();  // the form closes
  runToEnd(abs);
  ASSERT_FALSE(abs.running());
  EXPECT_FALSE(abs.form().nirOverload());
  EXPECT_FALSE(abs.form().redOverload());

  const TVideoHeader& h = p.recordHeader();
  FrameBuffer a = newFrame();
  calcAbsorptivityImage(h.RedFrame.get(), h.IRFrame.get(), a.get());
  // The camera's absorptivity image is the same one.
  FrameBuffer chl;
  p.camera()->currentFrame(Frametyp::Absorb, chl);
  ASSERT_TRUE(chl);
  EXPECT_EQ(std::memcmp(a->data(), chl->data(), kImagePixels * sizeof(uint16_t)), 0);

  const sim::BenchTruth t = bench_->truth();
  ASSERT_EQ(t.width, kImageWidth);
  ASSERT_EQ(t.height, kImageHeight);
  const double fs = fullScale();
  // The orientation that fits best.
  Orientation best;
  double bestError = 1e18;
  for (int k = 0; k < 4; ++k) {
    const Orientation o{(k & 1) != 0, (k & 2) != 0};
    double e = 0;
    for (uint32_t y = 0; y < kImageHeight; y += 4)
      for (uint32_t x = 0; x < kImageWidth; x += 4)
        e += std::abs((*a)[o.map(x, y)] / fs - t.absorptivity[size_t(x) + size_t(y) * t.width]);
    if (e < bestError) bestError = e, best = o;
  }
  // Inside the leaf (away from its edge) and on the background.
  auto inside = [&](uint32_t x, uint32_t y) {
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        if (!t.leaf[size_t(int(x) + dx) + size_t(int(y) + dy) * t.width]) return false;
    return true;
  };
  double leafError = 0, leafMeasured = 0, leafTrue = 0, background = 0;
  int leafN = 0, backgroundN = 0;
  for (uint32_t y = 4; y < kImageHeight - 4; ++y)
    for (uint32_t x = 4; x < kImageWidth - 4; ++x) {
      const size_t i = size_t(x) + size_t(y) * t.width;
      const double measured = (*a)[best.map(x, y)] / fs;
      if (inside(x, y)) {
        leafError += std::abs(measured - t.absorptivity[i]);
        leafMeasured += measured;
        leafTrue += t.absorptivity[i];
        ++leafN;
      } else if (!t.leaf[i]) {
        background += measured;
        ++backgroundN;
      }
    }
  ASSERT_GT(leafN, 1000);
  ASSERT_GT(backgroundN, 1000);
  EXPECT_NEAR(leafMeasured / leafN, leafTrue / leafN, 0.02) << "mean absorptivity of the leaf";
  EXPECT_LT(leafError / leafN, 0.05) << "per pixel";
  EXPECT_LT(background / backgroundN, 0.08) << "the background absorbs nothing";
  // The stressed patch absorbs less than the healthy leaf, in the image too.
  for (const bool stressed : {false, true}) {
    double m = 0, tr = 0;
    int n = 0;
    for (uint32_t y = 4; y < kImageHeight - 4; y += 2)
      for (uint32_t x = 4; x < kImageWidth - 4; x += 2) {
        const size_t i = size_t(x) + size_t(y) * t.width;
        if (!inside(x, y) || (t.absorptivity[i] < 0.81) != stressed) continue;
        m += (*a)[best.map(x, y)] / fs;
        tr += t.absorptivity[i];
        ++n;
      }
    ASSERT_GT(n, 100) << stressed;
    EXPECT_NEAR(m / n, tr / n, 0.02) << (stressed ? "stressed patch" : "healthy leaf");
  }
}

// "Live Video" while a peer holds the program ("HiVode": no dialogs, so no
// window): the NIR light at the form's intensity and the camera's exposure
// window to match from the start, and the picture shows the leaf.
TEST_F(AbsMeasurementTest, LiveVideoWithoutItsWindowShowsTheLeafInNir) {
  start();
  Program& p = *program_;
  ASSERT_TRUE(p.controls().measure.checked());
  ASSERT_NE(p.controls().mlIntens.value(), 13) << "the measuring light's width is no NIR intensity";
  p.NoDialog = true;
  LiveVideoForm& live = p.absMeasurement().liveVideo();
  ASSERT_EQ(live.nirBar.value(), 13);
  p.controls().videoMode.setIndex(1);
  pass(std::chrono::seconds(2));
  const sim::ControllerState s = bench_->controllerState();
  EXPECT_TRUE(s.ledMask & 8) << "the NIR light";
  EXPECT_EQ(s.registers[ctrl::reg::kMlWidth], 13) << "its intensity";
  // The centre of the image: the leaf's NIR remission (about 0.4 of full
  // scale at the form's intensity; the measuring light's width gives a
  // tenth of it).
  FrameSink& screen = p.videoMode().liveVideoScreen();
  double sum = 0;
  int n = 0;
  for (int y = 200; y < 280; y += 4)
    for (int x = 280; x < 360; x += 4, ++n) sum += screen.getPixel(x, y);
  EXPECT_GT(sum / n, 0.25 * 255) << "the NIR picture's centre, of 255";
  p.controls().videoMode.setIndex(0);
  EXPECT_FALSE(p.device()->IR_aktiv);
}

}  // namespace
}  // namespace zovo
