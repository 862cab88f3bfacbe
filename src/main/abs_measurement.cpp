// The absorptivity measurement and the NIR image.
#include "main/abs_measurement.h"

#include <algorithm>
#include <array>
#include <climits>
#include <stdexcept>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/param_images.h"
#include "main/measure_controls.h"
#include "main/program_context.h"
#include "main/video_mode.h"
#include "model/video_record_set.h"
#include "platform/message_log.h"
#include "platform/named_sync.h"
#include "remote/ebrin.h"
#include "script/run_cmd.h"

namespace zovo {

namespace {

/// A wait in which nothing is left to step cannot end by itself: it gives up
/// after this much time on the program's clock.
constexpr int64_t kStuckMs = 60000;

bool nirHead(const TVovozuzi* dev) {
  const TDarovHeadTyp h = dev ? dev->getHead() : noHead;
  return h == RGBhead || h == Ruvik;
}

}  // namespace

AbsMeasurement::AbsMeasurement(ProgramContext& run, MeasureControls& measure, VideoMode& video)
    : run_(run), measure_(measure), video_(video), live_(run), form_(run, live_) {
  stepTimer_.onTimer = [this] { onStep(); };
  // An error in an exposure ends the measurement too.
  form_.timer.onTimer = [this, tick = form_.timer.onTimer] {
    try {
      tick();
    } catch (...) {
      if (!running()) throw;
      failed(std::current_exception());
    }
  };
  // The red intensity is the red bar of the live-video form; the
  // measurement's red exposure takes it from there.
  redIntens.onChange = [this] { live_.redBar.setValue(redIntens.value()); };
  live_.redBar.setValue(redIntens.value());
  ProgramEvents& ev = run_.events();
  ev.headControls.add([this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.lock()) return;
    // A working camera: the intensities reach up to 100.
    absIrIntens.setLimits(absIrIntens.minimum(), 100);
    redIntens.setLimits(redIntens.minimum(), 100);
    live_.nirBar.setLimits(live_.nirBar.minimum(), 100);
    live_.redBar.setLimits(live_.redBar.minimum(), 100);
    const TVovozuzi* dev = run_.device();
    const TDarovHeadTyp h = dev ? dev->getHead() : noHead;
    measureAbsCaption.setText(h == RGBhead || h == Ruvik ? "Measure NIR" : "Measure Abs.");
    group.setVisible(h != VEDA);
    // These heads measure the NIR image only.
    redIntens.setEnabled(h != RGBhead && h != Ruvik);
  });
  // The page change onto the Settings page while measuring closes the
  // adjust dialog.
  ev.pageChanged.add([this, alive = std::weak_ptr<bool>(alive_)](int page) {
    if (!alive.lock()) return;
    if (page == int(ScreenPage::Settings) && run_.controls().measure.checked() && closeAdjustDialog)
      closeAdjustDialog();
  });
  // The NIR live video starts the camera with the "Live Video" form's red gain.
  video_.liveVideoRedGain = [this] { return live_.redGainDefault(); };
  // Without its window the live video lights the NIR as the window's first
  // tick would.
  video_.lightLiveVideoNir = [this] { live_.NIRScroll(live_.nirBar.value()); };
  run_.controls().measureAbs.onClick = [this] { AbsMeasureButtonClick(); };
}

AbsMeasurement::~AbsMeasurement() {
  *alive_ = false;
  video_.liveVideoRedGain = nullptr;
  video_.lightLiveVideoNir = nullptr;
  if (run_.controls().measureAbs.onClick) run_.controls().measureAbs.onClick = nullptr;
  form_.onClosed = nullptr;
  stepTimer_.setEnabled(false);
}

// ---- Starting ------------------------------------------------------------------------

void AbsMeasurement::begin(Mode mode, std::function<void()> done) {
  mode_ = mode;
  done_ = std::move(done);
  next_ = Step::None;
  absByNir_ = false;
  looks_ = 0;
  // Remote commands that come meanwhile are answered "busy".
  busyHeld_ = false;
  if (TEbrin* r = run_.remote()) {
    r->setBusy(true);
    busyHeld_ = true;
  }
}

bool AbsMeasurement::recordInProgress() const { return run_.events().activity.recordInProgress(); }

void AbsMeasurement::waitForRecord() {
  // A record asked for just before (a script's "Fo, Fm" line) ends first.
  Clock& clock = run_.clock();
  const ProcessMessages& process = run_.env().processMessages;
  const int64_t until = clock.monotonicMs() + kStuckMs;
  while (recordInProgress()) {
    if (clock.monotonicMs() > until) throw std::runtime_error("A record is being made");
    if (process) process();
    clock.sleepMs(10);
  }
}

std::string AbsMeasurement::cameraAwayWhy(Mode mode) const {
  const TDCAMCamera* cam = run_.camera();
  if (!cam || !cam->cameraLost()) return {};
  const bool nir = mode == Mode::Nir || nirHead(run_.device());
  return std::string(kCameraLostWarning) + (nir ? kNoNirImage : kNoAbsImage);
}

void AbsMeasurement::tellRefusal(const std::string& why, bool box) {
  if (box)
    run_.notice(LogCategory::Camera, why, MsgType::Warning, 10000);
  else
    logNotice(LogCategory::Camera, why);
}

bool AbsMeasurement::AbsMeasureButtonClick(std::function<void()> done) {
  // One measurement at a time: not during a record (its pulse needs the
  // fluorescence capture) nor during another measurement.
  if (running() || recordInProgress() || !run_.camera() || !run_.device()) return false;
  // A camera that is away takes no image: the measurement would store and
  // show black frames as the leaf's.
  if (std::string why = cameraAwayWhy(Mode::Abs); !why.empty()) {
    tellRefusal(why, true);
    return false;
  }
  begin(Mode::Abs, std::move(done));
  TimerState& battery = measure_.batteryTimer;
  batteryWas_ = battery.enabled();
  battery.setEnabled(false);
  try {
    if (nirHead(run_.device())) {
      absByNir_ = true;
      startNir(kHeadNirClass);
    } else {
      lightUpNir();
      startExposures(video_.nirDurationClass, false);
    }
  } catch (...) {
    abandon();
    throw;
  }
  return true;
}

void AbsMeasurement::measureAbsAndWait() {
  if (running()) throw std::runtime_error("The absorptivity measurement is under way");
  waitForRecord();
  if (std::string why = cameraAwayWhy(Mode::Abs); !why.empty()) {
    tellRefusal(why, false);
    throw ELineRefused(why);
  }
  if (!AbsMeasureButtonClick()) throw std::runtime_error("The absorptivity measurement needs the camera and the controller");
  waitUntilIdle();
}

void AbsMeasurement::measureNIR(int durationClass) {
  if (running()) throw std::runtime_error("The absorptivity measurement is under way");
  waitForRecord();
  if (!run_.camera() || !run_.device()) throw std::runtime_error("The NIR image needs the camera and the controller");
  if (std::string why = cameraAwayWhy(Mode::Nir); !why.empty()) {
    tellRefusal(why, false);
    throw ELineRefused(why);
  }
  begin(Mode::Nir, {});
  try {
    startNir(durationClass);
  } catch (...) {
    abandon();
    throw;
  }
  waitUntilIdle();
}

void AbsMeasurement::showLiveVideo() {
  if (running()) throw std::runtime_error("The absorptivity measurement is under way");
  waitForRecord();
  lightUpNir();
  video_.nirDurationClass = 1;
  video_.IR_VideoClick();
  live_.NIRClick();
  // The choice shows it; choosing "Fluorescence" (or a picture) ends it.
  run_.controls().videoMode.setIndexQuietly(1);
}

void AbsMeasurement::WMAdjustChanged(int nirIntensity, int redIntensity, int redGain) {
  absIrIntens.setValue(nirIntensity);
  redIntens.setValue(redIntensity);
  run_.controls().redGain.setValue(redGain);
}

void AbsMeasurement::lightUpNir() {
  const int v = absIrIntens.value();
  if (TVovozuzi* dev = run_.device()) dev->setIR(v);
  if (TDCAMCamera* cam = run_.camera()) cam->setPulseWidth(cam->calcWindowWidth(v));
}

void AbsMeasurement::startNir(int durationClass) {
  lightUpNir();
  video_.nirDurationClass = durationClass;
  startExposures(durationClass, true);
}

void AbsMeasurement::startExposures(int intervalIndex, bool nirOnly) {
  video_.IR_VideoClick();
  form_.intervalIndex = intervalIndex;
  form_.nirOnly = nirOnly;
  form_.label.setText(nirOnly ? MeasureAbsForm::kNirLabel : MeasureAbsForm::kAbsLabel);
  // The images are taken as a step of their own once the form has closed.
  form_.onClosed = [this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock() && running()) schedule(Step::After, 0);
  };
  form_.show();
}

// ---- Steps ------------------------------------------------------------------------------

void AbsMeasurement::schedule(Step step, int delayMs) {
  next_ = step;
  stepTimer_.setEnabled(false);
  stepTimer_.setInterval(std::max(delayMs, 0));
  stepTimer_.setEnabled(true);
}

void AbsMeasurement::onStep() {
  // The window's timer and a waiting caller may both tick: one step each.
  if (!stepTimer_.enabled() || !running()) return;
  stepTimer_.setEnabled(false);
  try {
    switch (next_) {
      case Step::After:
        // The camera went away during the exposures: its images are none
        // of the leaf's.
        if (std::string why = cameraAwayWhy(mode_); !why.empty()) {
          const bool box = !waiting_;
          abandon();
          tellRefusal(why, box);
          if (waiting_) error_ = std::make_exception_ptr(ELineRefused(why));
          return;
        }
        if (mode_ == Mode::Abs && !absByNir_) {
          absImages();
          endMeasurement();
        } else {
          nirImage();
          looks_ = 0;
          lookForNewFrame();
        }
        break;
      case Step::NewFrame: lookForNewFrame(); break;
      case Step::Done: finish(); break;
      case Step::None: break;
    }
  } catch (...) {
    failed(std::current_exception());
  }
}

void AbsMeasurement::failed(std::exception_ptr e) {
  abandon();
  if (waiting_)
    error_ = e;
  else
    run_.handleAppException(e);
}

void AbsMeasurement::absImages() {
  // Back to fluorescence first: the camera hands out its stored images
  // only while it is not showing the live video.
  video_.F_VideoClick();
  TVideoHeader& h = run_.recordHeader();
  TVideoRptSet& set = run_.recordSet();
  if (TDCAMCamera* cam = run_.camera()) {
    cam->currentFrame(Frametyp::IR, h.IRFrame);
    cam->currentFrame(Frametyp::Red, h.RedFrame);
    // The absorptivity image, and the ETR image of the last record from its
    // PAR, the Y(II) image and the absorptivity.
    cam->updateChl();
    const TVideoFldat* last = set.Anzahl() > 0 ? set.record(set.Anzahl()) : nullptr;
    const double par = last ? double(last->data.PAR) : 0.0;
    calcETRImage(par, cam->YieldFrame.get(), cam->ChlFrame.get(), cam->PSFrame.get(),
                 double(measure_.psLimit.value()));
  }
  run_.updatePicture();
  set.recalcRangesData();
  run_.controls().imageType.setIndex(kImageAbs);
}

void AbsMeasurement::nirImage() {
  video_.F_VideoClick();
  if (TDCAMCamera* cam = run_.camera()) cam->currentFrame(Frametyp::IR, run_.recordHeader().IRFrame);
  run_.controls().imageType.setIndex(kImageNIR);
}

void AbsMeasurement::lookForNewFrame() {
  // The next live refresh shows the NIR image; the caller's next command
  // (a file of it, a result) comes after it.
  const bool refreshed = namedEvent("newFrame", true, true)->isSet();
  if (!refreshed && ++looks_ < kNewFrameLooks) return schedule(Step::NewFrame, kNewFrameWaitMs);
  if (absByNir_)
    endMeasurement();
  else
    finish();
}

void AbsMeasurement::endMeasurement() {
  measure_.batteryTimer.setEnabled(batteryWas_);
  releaseBusy();
  schedule(Step::Done, kAfterMs);
}

void AbsMeasurement::releaseBusy() {
  if (!busyHeld_) return;
  busyHeld_ = false;
  if (TEbrin* r = run_.remote()) r->setBusy(false);
}

void AbsMeasurement::finish() {
  releaseBusy();
  stepTimer_.setEnabled(false);
  mode_ = Mode::Idle;
  next_ = Step::None;
  form_.onClosed = nullptr;
  std::function<void()> done = std::move(done_);
  done_ = nullptr;
  if (done) done();
}

void AbsMeasurement::abandon() {
  // An error ended it: the form closes, the live video returns to
  // fluorescence as far as that still works, the busy mark goes.
  form_.onClosed = nullptr;
  if (form_.shown()) form_.close();
  if (mode_ == Mode::Abs) measure_.batteryTimer.setEnabled(batteryWas_);
  try {
    if (run_.controls().videoMode.index() != 1) video_.F_VideoClick();
  } catch (...) {
    // The first error is the one reported.
  }
  finish();
}

// ---- Waiting ------------------------------------------------------------------------------

void AbsMeasurement::waitUntilIdle() {
  // The steps run as their timers come due on the program's clock; the
  // window's own timers may run them first while messages are processed.
  Clock& clock = run_.clock();
  struct Pumped {
    TimerState* timer;
    int64_t due = 0;
    int listener = 0;
  };
  std::array<Pumped, 2> pumped{{{&stepTimer_}, {&form_.timer}}};
  for (Pumped& p : pumped) {
    auto arm = [&p, &clock] {
      if (p.timer->enabled()) p.due = clock.monotonicMs() + p.timer->interval();
    };
    arm();
    p.listener = p.timer->addListener(arm);
  }
  struct Unlisten {
    std::array<Pumped, 2>& p;
    ~Unlisten() {
      for (Pumped& q : p) q.timer->removeListener(q.listener);
    }
  } unlisten{pumped};
  const ProcessMessages& process = run_.env().processMessages;
  int64_t idleSince = clock.monotonicMs();
  waiting_ = true;
  error_ = nullptr;
  struct NotWaiting {
    bool& w;
    ~NotWaiting() { w = false; }
  } notWaiting{waiting_};
  while (running()) {
    if (process) process();
    if (!running()) break;
    Pumped* next = nullptr;
    for (Pumped& p : pumped)
      if (p.timer->enabled() && (!next || p.due < next->due)) next = &p;
    const int64_t now = clock.monotonicMs();
    if (!next) {
      if (now - idleSince > kStuckMs) {
        abandon();
        throw std::runtime_error("The absorptivity measurement stopped");
      }
      clock.sleepMs(10);
      continue;
    }
    idleSince = now;
    if (now < next->due) {
      clock.sleepMs(std::min<int64_t>(next->due - now, 10));
      continue;
    }
    const int64_t due = next->due;
    next->timer->fire();
    // A periodic timer keeps running: its next tick one interval on.
    if (next->timer->enabled() && next->due == due) next->due = now + std::max(next->timer->interval(), 1);
  }
  if (error_) {
    std::exception_ptr e = error_;
    error_ = nullptr;
    std::rethrow_exception(e);
  }
}

}  // namespace zovo
