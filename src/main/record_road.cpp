// The record-making road.
#include "main/record_road.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/device.h"
#include "instrument/hardware_bootstrap.h"
#include "main/corrections.h"
#include "main/live_series.h"
#include "main/measure_controls.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/pulse_average.h"
#include "main/record_memory.h"
#include "main/settings_summary.h"
#include "model/date_hex.h"
#include "model/par_sensor.h"
#include "platform/message_log.h"
#include "platform/text_format.h"

namespace zovo {

namespace {

// The steps that only let the window catch up wait this long; the pulse is
// polled at this interval.
constexpr int kYieldMs = 0;
constexpr int kPollMs = 10;
// The live image settles this long after Measure went on.
constexpr int kSettleMs = 500;
// The special pulse routine's waits.
constexpr int kSpecialBeforeMs = 130;
constexpr int kSpecialAfterMs = 300;
// The tries of the F frame, one a frame; the frame time where the running
// acquisition has not measured its rate yet.
constexpr int kFFrameTries = 11;
constexpr int kDefaultFrameMs = 50;

// Why no frames come, where the camera says so: it is away, the system
// refused its acquisition's start a thread or memory, the controller's
// status records stopped; empty where it does not.
std::string framesMissingCause(const TDCAMCamera& cam) {
  if (cam.cameraLost()) return kCameraLostWarning;
  if (std::string refusal = cam.acquisitionRefusal(); !refusal.empty())
    return std::string(kAcquisitionRefused) + ": " + refusal;
  if (cam.statusRecordsMissing) return kStatusRecordsMissingWarning;
  return {};
}

// The capture of the acquisition module: the camera's running thread takes
// the pulse while snapSp waits for its frames. Without a camera no pulse
// comes.
class AcquisitionPulseCapture final : public PulseCapture {
 public:
  explicit AcquisitionPulseCapture(ProgramContext& run) : run_(run) {}
  void start(const Request& r) override {
    TDCAMCamera* cam = run_.camera();
    result_ = cam ? run_.acquisition().snapSp(*cam, r)
                  : PulseResult::refused(PulseResult::Refusal::NotCaptured, kPulseNotCapturedWarning);
  }
  bool poll() override { return true; }
  PulseResult result() const override { return result_; }

 private:
  ProgramContext& run_;
  PulseResult result_;
};

bool isHighSensHead(TDarovHeadTyp h) { return h == RODUD || h == RGBhead || h == Ruvik; }

// Drops the unscaled copies of the records' frames of one kind: the frames
// now carry the set's factor.
void commitFactor(TVideoRptSet& set, bool fm) {
  for (int32_t n = 1; n <= set.Anzahl(); ++n)
    if (TVideoFldat* r = set.record(n)) (fm ? r->data.savedFmStrFrame : r->data.savedFoStrFrame).reset();
}

}  // namespace

// ---------------------------------------------------------------- helpers

std::string recordOutcomeReason(const RecordOutcome& o, OutcomeReader reader) {
  const bool peer = reader == OutcomeReader::Peer;
  // The log says "No record was made: " and the peer's reason.
  const bool log = reader == OutcomeReader::Log;
  switch (o.status) {
    case RecordOutcome::Made: return {};
    case RecordOutcome::MeasureOff: return peer ? "Measure is off: no record was made" : "Measure is off";
    case RecordOutcome::SetFull:
      // Where memory stops the set, the reason names what limits it.
      if (!o.why.empty() && (peer || log)) return peer ? o.why + ": no record was made" : o.why;
      return peer ? "The record set is full: no record was made" : log ? "The record set is full" : "";
    case RecordOutcome::PulseMissed:
      // The reason the road gave. A curve's gap keeps its own words for a
      // pulse that was not captured, which the record files keep.
      if (!peer && !log) return o.why == kPulseNotCapturedReason ? std::string("Saturation pulse not captured") : o.why;
      return peer ? o.why + ": no record was made" : o.why;
    case RecordOutcome::Failed:
      if (!peer && !log) return o.why.empty() ? std::string("the record failed") : o.why;
      return o.why.empty() ? std::string("The record failed") : "The record failed: " + o.why;
    case RecordOutcome::Busy: return peer ? "" : "too many records waiting";
  }
  return peer ? "" : "no record";
}

void storeSettingsText(TVideoRptSet& set, TVideoHeader& header, const std::string& text,
                       std::optional<double> fmFactor, std::optional<double> fFactor) {
  // The factors the running measurement's frames carry: a cleared box's 1.0.
  const double fm = fmFactor.value_or(1.0), f = fFactor.value_or(1.0);
  if (fmFactor || set.applied_Fm_factor != fm) set.apply_Fs_Factor(fm);
  if (fFactor || set.applied_F_factor != f) set.apply_F_Factor(f);
  // The records now carry these factors, as the records still to come will:
  // they become the set's stored factors. The text is stored as it is; it is
  // not read for factors (a text written by hand or by an older summary
  // must not change what the frames are taken to carry).
  commitFactor(set, true);
  commitFactor(set, false);
  header.savedFm_Factor = fm;
  header.savedFo_Factor = f;
  set.applied_Fm_factor = fm;
  set.applied_F_factor = f;
  header.THeader::set_SettingString(text);
}

RecordWindow& RecordWindow::none() {
  struct None final : RecordWindow {
    void saveButton() override {}
    void storeRgbColour(int) override {}
    void busyCursor(bool) override {}
  };
  static None none;
  return none;
}

bool PushButtonLatch::poll(bool down) {
  if (!armed) {
    armed = !down;
    return false;
  }
  pressed = down;
  if (!pressed) return false;
  armed = false;
  return true;
}

// ---------------------------------------------------------------- road

RecordRoad::RecordRoad(ProgramContext& run, MeasureControls& controls, Corrections& corrections, RecordViews& views)
    : run_(run), c_(controls), corrections_(corrections), views_(views), window_(&RecordWindow::none()),
      capture_(std::make_unique<AcquisitionPulseCapture>(run)), sum_(std::make_unique<PulseFrameSum>()),
      fNow_(std::make_unique<AccumulatorCopy>()) {
  stepTimer_.onTimer = [this] { onStep(); };
  run_.recordSet().setMemoryProbe([] { return recordMemoryBudget(); });

  c_.satPulse.onClick = [this] { beforeSP_ButtonClick(); };
  c_.ftPulse.onClick = [this] { request(RecordKind::FtOnly); };
  c_.fmButton.onClick = [this] { request(RecordKind::FoFm); };
  c_.newRecord.onClick = [this] { NewRecordButtonClick(NewRecordSender::Button); };
}

RecordRoad::~RecordRoad() = default;

void RecordRoad::setWindow(RecordWindow* window) { window_ = window ? window : &RecordWindow::none(); }

void RecordRoad::setPulseCapture(std::unique_ptr<PulseCapture> capture) {
  capture_ = capture ? std::move(capture) : std::make_unique<AcquisitionPulseCapture>(run_);
}

void RecordRoad::request(RecordKind kind, RecordDone done, bool fmAboveF) {
  if (waiting_.size() >= kMaxWaiting) {
    const RecordOutcome busy{RecordOutcome::Busy, 0, {}};
    logNotice(LogCategory::Records, "No record was made: " + recordOutcomeReason(busy, OutcomeReader::Log));
    if (done) done(busy);
    return;
  }
  waiting_.push_back({kind, std::move(done), fmAboveF});
  if (!active_) startNext();
}

void RecordRoad::startNext() {
  if (active_ || waiting_.empty()) return;
  current_ = std::move(waiting_.front());
  waiting_.pop_front();
  active_ = true;
  opened_ = false;
  liveStopped_ = false;
  averaged_ = 0;
  fAtTrigger_ = false;
  fNowAsk_ = 0;
  fNowWhy_.clear();
  inStepWaitFrom_ = -1;
  fWaitFrom_ = -1;
  runStep(Step::Start);
}

void RecordRoad::schedule(Step next, int delayMs) {
  next_ = next;
  stepTimer_.setInterval(std::max(delayMs, 0));
  stepTimer_.setEnabled(true);
}

void RecordRoad::onStep() {
  stepTimer_.setEnabled(false);
  if (active_)
    runStep(next_);
  else
    startNext();
}

void RecordRoad::runStep(Step step) {
  try {
    switch (step) {
      case Step::Start: stepStart(); break;
      case Step::SpecialWidth:
        views_.mlPulseBar(run_.controls().highSens.mlIntensM2.value());
        schedule(Step::Pulse, kSpecialBeforeMs);
        break;
      case Step::FFrame: stepFFrame(); break;
      case Step::Pulse: stepPulse(); break;
      case Step::PulseWait:
        if (!capture_->poll())
          schedule(Step::PulseWait, kPollMs);
        else
          pulseCaptured(capture_->result());
        break;
      case Step::AverageAdd: {
        const TFrameFeld16 frames = run_.hardware().spFrames.feld(1);
        sum_->add(frames);
        const int n = run_.device() ? run_.device()->eSPAvNr() : 1;
        if (++averaged_ < n) {
          startCapture(true, averaged_ + 1 == n ? run_.controls().pulseWidth.value() : 0);
        } else {
          sum_->averageInto(frames, n);
          stepPulseDone();
        }
        break;
      }
      case Step::PulseDone: stepPulseDone(); break;
      case Step::SpecialEnd:
        if (TDCAMCamera* cam = run_.camera()) cam->setDamping(c_.damping.value());
        stepAfterPulse();
        break;
      case Step::AfterPulse: stepAfterPulse(); break;
      case Step::Record: stepRecord(); break;
    }
  } catch (...) {
    // The error ends this record; the road is free again and the error goes
    // where every error of the window goes.
    stepTimer_.setEnabled(false);
    try {
      resumeLive();
    } catch (...) {
    }
    // Memory or a thread the system refused is named as such.
    const std::exception_ptr e = std::current_exception();
    const RecordOutcome failed{RecordOutcome::Failed, 0, exceptionText(e, "")};
    finish(failed.status, 0, failed.why);
    // Where nobody is to be asked (a peer's command, a script's run waits
    // for the outcome) a box would keep the program waiting: the log says it.
    if (run_.NoDialog && !ProgramContext::isCommunicationError(e))
      logNotice(LogCategory::Records, recordOutcomeReason(failed, OutcomeReader::Peer));
    else
      run_.handleAppException(e);
  }
}

void RecordRoad::restoreSpecialLight() {
  specialLight_ = false;
  MainControls& mc = run_.controls();
  mc.gain.setValue(mc.highSens.gainLowM.value());
  if (mc.mlIntens.onChange) mc.mlIntens.onChange();
}

void RecordRoad::finish(RecordOutcome::Status status, int recordNo, std::string why) {
  // A pulse that ended before its Fm' leaves F's gain and light too.
  if (specialLight_) {
    try {
      restoreSpecialLight();
    } catch (...) {
      run_.handleAppException(std::current_exception());
    }
  }
  if (current_.kind == RecordKind::FoFm && opened_) {
    Fm_messen = false;
    // A Fo, Fm pulse that failed may be taken again.
    if (c_.onlinePanel.enabled() && status == RecordOutcome::Made) c_.fmButton.setEnabled(false);
    views_.brightnessVisibility();
  }
  // The kinetics chart's mouse zooms again however the road ended.
  views_.chartZoomMode(true);
  window_->busyCursor(false);
  latch_.pressed = false;
  stepTimer_.setEnabled(false);
  active_ = false;
  // Every refusal reaches the log, for a run nobody watches too, in the
  // words the peer reads.
  if (status != RecordOutcome::Made)
    logNotice(LogCategory::Records,
              "No record was made: " + recordOutcomeReason({status, recordNo, why}, OutcomeReader::Log));
  RecordDone done = std::move(current_.done);
  current_.done = nullptr;
  if (done) {
    try {
      done({status, recordNo, std::move(why)});
    } catch (...) {
      run_.handleAppException(std::current_exception());
    }
  }
  // The next request starts from the event loop, after this one has ended.
  if (!active_ && !waiting_.empty()) schedule(Step::Start, kYieldMs);
}

void RecordRoad::warnFull() {
  run_.timeMessage(kCapacityWarning, MsgType::Warning, mbOK, 10000, kResultOk);
}

void RecordRoad::refuseMeasureOff() {
  const TDCAMCamera* cam = run_.camera();
  if (!cam || !cam->cameraLost()) return finish(RecordOutcome::MeasureOff);
  run_.timeMessage(kCameraLostWarning, MsgType::Warning, mbOK, 10000, kResultOk);
  finish(RecordOutcome::PulseMissed, 0, kCameraLostWarning);
}

bool RecordRoad::highSensHead() const {
  const TVovozuzi* dev = run_.device();
  return dev && isHighSensHead(dev->getHead());
}

bool RecordRoad::specialRoutine() const { return highSensHead() && run_.controls().highSens.spMl20.checked(); }

double RecordRoad::fmKomp() const {
  double k = c_.fsKorrektur.checked() ? corrections_.fmFactor() : 1.0;
  if (specialRoutine()) k *= run_.controls().highSens.adjFactor;
  return k;
}

void RecordRoad::resumeLive() {
  if (!liveStopped_) return;
  liveStopped_ = false;
  if (!run_.controls().measure.checked()) return;
  run_.picture().captureTimer().setEnabled(true);
  if (TPictureThread* t = run_.pictureThread()) t->resume();
}

// ---- The pulse handler's steps --------------------------------------------------------------

void RecordRoad::stepStart() {
  MainControls& mc = run_.controls();
  if (current_.kind == RecordKind::FoFm && !opened_) {
    // "Fo, Fm" with Measure off would empty the set and take no pulse.
    if (!mc.measure.checked()) return refuseMeasureOff();
    window_->busyCursor(true);
    if (run_.recordSet().Anzahl() == 0)
      startRecordSet();
    else
      NewRecordButtonClick(NewRecordSender::FoFmButton);
    opened_ = true;
    Fm_messen = true;
  }
  // Measure off: nothing.
  if (!mc.measure.checked()) return refuseMeasureOff();
  // A full set: the warning, no pulse.
  if (run_.recordSet().full()) {
    warnFull();
    return finish(RecordOutcome::SetFull, 0, recordSetFullWhy(run_.recordSet().Anzahl()));
  }
  // The absorptivity measurement has the camera in its live video: the
  // pulse waits until it is done.
  if (views_.absMeasurementRunning()) return schedule(Step::Start, 100);
  // Right after Measure went on the live image has not settled.
  const int64_t settled = measureOnAt + kSettleMs - run_.clock().monotonicMs();
  if (measureOnAt != 0 && settled > 0) return schedule(Step::Start, int(settled));

  TDCAMCamera* cam = run_.camera();
  if (!cam) return finish(RecordOutcome::MeasureOff);
  // A camera that is away takes no pulse: the user hears so now, not after
  // the F frame's tries and the pulse's wait, and no record is begun. (The
  // capture refuses a camera that went later in the same way.)
  if (cam->cameraLost()) {
    run_.timeMessage(kCameraLostWarning, MsgType::Warning, mbOK, 10000, kResultOk);
    return finish(RecordOutcome::PulseMissed, 0, kCameraLostWarning);
  }
  // The record is taken at the light that was set, also while the camera
  // was away.
  views_.applyOwedLights();
  // A camera whose acquisition could not start, or that refused the
  // controller's trigger, brings no frame of the controller's moments: no
  // record is begun, and the user and the peer hear the refusal (where no
  // frames come, or come without status records, it is their cause).
  if (const std::string refusal = cam->acquisitionRefusal(); !refusal.empty()) {
    const std::string why = std::string(kAcquisitionRefused) + ": " + refusal;
    run_.timeMessage(why, MsgType::Warning, mbOK, 10000, kResultOk);
    return finish(RecordOutcome::PulseMissed, 0, why);
  }
  // Frames without the controller's status records can be neither sorted
  // nor told from a pulse's: no record is begun, and the user and the
  // peer hear why.
  if (cam->statusRecordsMissing) {
    run_.timeMessage(kStatusRecordsMissingWarning, MsgType::Warning, mbOK, 10000, kResultOk);
    return finish(RecordOutcome::PulseMissed, 0, kStatusRecordsMissingWarning);
  }
  // F and the pulse are taken from frames that alternate with the measuring
  // light: after the camera's return the request waits for them, a while,
  // and is refused with the reason when they do not come.
  if (run_.acquisition().state().settlingAfterLoss() && Acquisition::delivering(*cam)) {
    const int64_t now = run_.clock().monotonicMs();
    if (inStepWaitFrom_ < 0) inStepWaitFrom_ = now;
    if (now - inStepWaitFrom_ < kInStepWaitMs) return schedule(Step::Start, frameMs());
    run_.timeMessage(kFramesOutOfStepWarning, MsgType::Warning, mbOK, 10000, kResultOk);
    return finish(RecordOutcome::PulseMissed, 0, kFramesOutOfStepWarning);
  }
  // The record's PAR is the light as its pulse comes: the sensor is read
  // (or its PAR computed from the lights as they are set) now, as the live
  // picture's refresh reads it, also where the light changed since the
  // last refresh (while Measure was off, the camera away, or just before
  // the request).
  if (TPAR_Sensor* sensor = PARSensor()) {
    if (sensor->aktiv()) {
      sensor->messen();
    } else {
      const LightSettings light = lightSettingsOf(mc);
      sensor->calc(light.ML, light.AL, light.ML_aktiv);
    }
  }
  // The set's start.
  if (!Fm_messen && !RecordHeaderWritten) startRecordSet();
  // The charts leave their zoom mode; busy until the record is made.
  views_.chartZoomMode(false);
  window_->busyCursor(true);
  // The F frame.
  if (Fm_messen && highSensHead() && mc.highSens.foAveraging.checked()) {
    run_.acquisition().snapFoStrAv(*cam, mc.highSens.foAverNr.value() * 100);
    cam->storeFoStr();
    // The average is F, not the frames that follow it.
    fAtTrigger_ = false;
    return stepAfterFFrame();
  }
  fTries_ = 0;
  stepFFrame();
}

void RecordRoad::stepFFrame() {
  TDCAMCamera* cam = run_.camera();
  if (!cam) return finish(RecordOutcome::MeasureOff);
  // Up to 11 tries, one a frame: right after the live image started afresh
  // (Measure switched on again, as "New Record" does) the difference image
  // is invalid for a few frames, and tries without a wait would all see the
  // same one. A pulse record goes ahead after the last try (its pulse
  // judges F at its trigger); one that carries the F of now is refused.
  if (!run_.controls().measure.checked()) return refuseMeasureOff();
  // A camera that went meanwhile gives no F: said now, as before the tries.
  if (cam->cameraLost()) {
    run_.timeMessage(kCameraLostWarning, MsgType::Warning, mbOK, 10000, kResultOk);
    return finish(RecordOutcome::PulseMissed, 0, kCameraLostWarning);
  }
  // Every try first lets the frames captured until now through the
  // acquisition thread: F is taken from the frames just before the pulse,
  // also where that thread lags behind the camera (a loaded machine), and
  // tries paced on the clock alone would all judge the same stale
  // accumulators. Frames that do not come at all end the tries.
  const bool framesCame = run_.acquisition().awaitFramesAfterNow(*cam);
  // The accumulators keep what they held until the first frames after
  // their new start came in: the frames of the last pulse (whose first
  // frames after it are kept out), or those from before the camera's loss.
  // F waits for frames of now, a while; with the measuring light off no
  // frame comes to wait for.
  const TVovozuzi* dev = run_.device();
  if (dev && dev->ML_aktiv && !cam->diffFrameCurrent()) {
    const int64_t now = run_.clock().monotonicMs();
    if (fWaitFrom_ < 0) fWaitFrom_ = now;
    if (framesCame && now - fWaitFrom_ < kCurrentFWaitMs) return schedule(Step::FFrame, frameMs());
    // F would be the frames of before: no record is made of it.
    std::string why = framesMissingCause(*cam);
    if (why.empty()) why = kFramesLateWarning;
    run_.timeMessage(why == kCameraLostWarning ? kFramesLateWarning : why, MsgType::Warning, mbOK, 10000, kResultOk);
    return finish(RecordOutcome::PulseMissed, 0, why);
  }
  // One F a record, made once. A pulse takes it from the frames just
  // before its light, which come a few frames later, and refuses where
  // they give no valid F (the live image, judged here, may have gone on).
  // An Ft record, and the special routine, which changes the gain before
  // its pulse, take the same frames now.
  fAtTrigger_ = current_.kind != RecordKind::FtOnly && !specialRoutine();
  if (!fAtTrigger_) return stepFNow(*cam, framesCame);
  // Judged before the pulse: the accumulators only move on, so a
  // difference image valid now is valid at the trigger a few frames later.
  const bool valid = cam->validDiffFrame();
  if (!valid && framesCame && ++fTries_ < kFFrameTries) return schedule(Step::FFrame, frameMs());
  if (!valid && !framesCame) {
    // The acquisition delivered no frame since the last try: F would be
    // taken from the accumulators of a live image that never came (an
    // empty difference image: F 0, Fv/Fm 1.0). No record is made.
    return refuseFramesMissing(*cam);
  }
  stepAfterFFrame();
}

void RecordRoad::stepFNow(TDCAMCamera& cam, bool framesCame) {
  // The damped live image still holds frames of a pulse seconds before (the
  // leaf's F raised after it) and lags a leaf whose F moves: F is the plain
  // mean of the last frames with and without the measuring light that show
  // the leaf as it is now, as a pulse takes it at its trigger, and a record
  // whose frames give no valid F is refused for the reason a pulse gives.
  // Without the measuring light no frame shows F (the live image keeps the
  // frames from before it went off).
  const TVovozuzi* dev = run_.device();
  if (!dev || !dev->ML_aktiv) return refuseF(kFWithoutMeasuringLight);
  AcquisitionState& state = run_.acquisition().state();
  if (fNowAsk_ != 0 && state.framesOfNowAnswered(fNowAsk_)) {
    fNowAsk_ = 0;
    bool kept = false;
    {
      std::lock_guard lock(state.slotsMutex);
      kept = state.slots.preTrigger;
      if (kept) std::swap(*fNow_, state.preTrigger);
    }
    if (kept && cam.storeFoStr(*fNow_)) return stepAfterFFrame();
    fNowWhy_ = kept ? kFNotValidWarning : kFNotTakenWarning;
  }
  // The acquisition delivered no frame since the last try: no F of now.
  if (!framesCame) return refuseFramesMissing(cam);
  if (++fTries_ < kFFrameTries) {
    if (fNowAsk_ == 0) fNowAsk_ = state.askFramesOfNow();
    return schedule(Step::FFrame, frameMs());
  }
  // The last answer's reason; where the thread gave none, its frames are late.
  refuseF(fNowAsk_ != 0 || fNowWhy_.empty() ? std::string(kFramesLateWarning) : fNowWhy_);
}

void RecordRoad::refuseF(const std::string& why) {
  run_.timeMessage(why, MsgType::Warning, mbOK, 10000, kResultOk);
  finish(RecordOutcome::PulseMissed, 0, why);
}

void RecordRoad::refuseFramesMissing(const TDCAMCamera& cam) {
  run_.timeMessage(kPulseNotCapturedWarning, MsgType::Warning, mbOK, 10000, kResultOk);
  std::string why = framesMissingCause(cam);
  finish(RecordOutcome::PulseMissed, 0, why.empty() ? std::string(kPulseNotCapturedReason) : why);
}

int RecordRoad::frameMs() const {
  const double rate = run_.acquisition().state().frameRate();
  if (!(rate > 0)) return kDefaultFrameMs;
  return std::clamp(int(std::ceil(1000.0 / rate)), 1, kDefaultFrameMs * 4);
}

void RecordRoad::stepAfterFFrame() {
  TDCAMCamera* cam = run_.camera();
  if (!cam) return finish(RecordOutcome::MeasureOff);
  MainControls& mc = run_.controls();
  // No redraw and no tick while the pulse is taken.
  if (TPictureThread* t = run_.pictureThread()) t->suspend();
  run_.picture().captureTimer().setEnabled(false);
  liveStopped_ = true;
  // The Ft record takes its values from F, without a pulse.
  if (current_.kind == RecordKind::FtOnly) {
    cam->calcSPfromFt();
    corr_.fill(-1.0);
    return stepAfterPulse();
  }
  if (specialRoutine()) {
    specialLight_ = true;
    mc.gain.setValue(mc.highSens.gainHighM.value());
    return schedule(Step::SpecialWidth, kYieldMs);
  }
  stepPulse();
}

void RecordRoad::startCapture(bool use_eSP, int frames) {
  PulseRequest r;
  r.FoFm = Fm_messen;
  r.use_eSP = use_eSP;
  r.frames = frames;
  r.FmKomp = fmKomp();
  r.into = run_.hardware().spFrames.feld(1);
  // One pulse of the record takes F at its trigger: the first (the extended
  // pulse's average takes several).
  r.fAtTrigger = fAtTrigger_ && averaged_ == 0;
  pulseTakesF_ = r.fAtTrigger;
  r.aoiRefusal = [this](const Bildfeld& clipped, const Bildfeld& fs) { return pulseRefusal(clipped, fs); };
  capture_->start(r);
  schedule(Step::PulseWait, kYieldMs);
}

void RecordRoad::pulseCaptured(const PulseResult& pulse) {
  if (pulse.FmKomp) pulseFmKomp_ = *pulse.FmKomp;
  // The record carries the F the pulse says: the one taken at its trigger
  // where the road asked for it, else the one the road stored. A pulse that
  // answers otherwise took no F of this record (the camera holds an earlier
  // record's): it makes no record.
  using F = PulseResult::F;
  if (pulse.captured() && pulse.f == (pulseTakesF_ ? F::AtTrigger : F::Stored)) return runStep(afterWait_);
  // A pulse that did not come makes no record; the capture warned. A camera
  // that went meanwhile is the reason the peer hears too. Frames that did
  // not come say that the pulse was not captured (the window's warning text
  // would read "...captured.: no record was made" to a peer).
  resumeLive();
  // (The capture warned of its refusals; of an F it did not take the road does.)
  if (pulse.captured()) run_.timeMessage(kFNotTakenWarning, MsgType::Warning, mbOK, 10000, kResultOk);
  const TDCAMCamera* cam = run_.camera();
  std::string why = cam && cam->cameraLost()                              ? std::string(kCameraLostWarning)
                    : cam && cam->statusRecordsMissing                   ? std::string(kStatusRecordsMissingWarning)
                    : pulse.captured()                                   ? std::string(kFNotTakenWarning)
                    : pulse.refusal == PulseResult::Refusal::NotCaptured ? std::string(kPulseNotCapturedReason)
                                                                         : pulse.why;
  finish(RecordOutcome::PulseMissed, 0, std::move(why));
}

void RecordRoad::stepPulse() {
  const TFrameFeld16 set = run_.hardware().spFrames.feld(1);
  clearSpFrameBuffers(set);
  TVovozuzi* dev = run_.device();
  MainControls& mc = run_.controls();
  if (!dev || !dev->eSP() || Fm_messen) {
    afterWait_ = Step::PulseDone;
    return startCapture(false, Fm_messen ? c_.fmSpDauer.value() : mc.pulseWidth.value());
  }
  if (dev->eSPav()) {
    // Several extended pulses; only the last computes Fm'.
    sum_->clear();
    averaged_ = 0;
    afterWait_ = Step::AverageAdd;
    return startCapture(true, dev->eSPAvNr() == 1 ? mc.pulseWidth.value() : 0);
  }
  afterWait_ = Step::PulseDone;
  startCapture(true, mc.pulseWidth.value());
}

void RecordRoad::stepPulseDone() {
  // The corrected Fm' of the extended pulse.
  corr_.fill(-1.0);
  const TVovozuzi* dev = run_.device();
  if (dev && dev->eSP() && !Fm_messen) evaluateESP(corr_);
  // The special routine back to the settings of Fo and F.
  if (specialLight_) {
    if (TDCAMCamera* cam = run_.camera()) cam->setDamping(0);
    restoreSpecialLight();
    return schedule(Step::SpecialEnd, kSpecialAfterMs);
  }
  stepAfterPulse();
}

bool RecordRoad::pulseAboveF() const {
  TDCAMCamera* cam = run_.camera();
  const TVideoRptSet& set = run_.recordSet();
  if (!cam || set.Rangecount() == 0) return true;
  FrameBuffer f, fs;
  cam->currentFrame(Frametyp::FoStr, f);
  cam->currentFrame(Frametyp::Fs, fs);
  double sumF = 0, sumFs = 0;
  for (int32_t i = 0; i < set.Rangecount(); ++i) {
    // Over the AOI's whole area: a mask on it is the one a record already
    // evaluated left there (the last one shown, a loaded file's), made of
    // other frames than this pulse's, and may hold no pixel of it.
    std::unique_ptr<TBereich> area;
    set.Bereich(i).copyLines(area);
    sumF += area->getBildfeldMean(f.get());
    sumFs += area->getBildfeldMean(fs.get());
  }
  return sumFs > sumF;
}

void RecordRoad::stepAfterPulse() {
  // Fm' that is not above F is no pulse's: no record is made of it (an Fo,
  // Fm pulse leaves the header's frames as they were). (Frames clipped in
  // an AOI were refused by the capture already; a correction factor that is
  // no number fails the record with its own message.)
  if (current_.kind != RecordKind::FtOnly && current_.fmAboveF && std::isfinite(fmKomp()) && !pulseAboveF()) {
    resumeLive();
    run_.timeMessage(kFmNotAboveFRefusal, MsgType::Warning, mbOK, 10000, kResultOk);
    return finish(RecordOutcome::PulseMissed, 0, kFmNotAboveFRefusal);
  }
  // The live picture shows the new Fm' and ticks again.
  run_.picture().new_Fs = true;
  if (run_.controls().measure.checked()) run_.picture().captureTimer().setEnabled(true);
  // The record's date and time; the Fo, Fm pulse gives the header its frames.
  recDate_ = get_DateStr(run_.clock());
  recTime_ = get_TimeStr(run_.clock());
  TVideoHeader& header = run_.recordHeader();
  if (Fm_messen) {
    header.set_time(recTime_);
    if (TDCAMCamera* cam = run_.camera()) {
      if (!header.FoFrame) header.FoFrame = newFrame();
      if (!header.FmFrame) header.FmFrame = newFrame();
      cam->currentFrame(Frametyp::Fo, header.FoFrame);
      cam->currentFrame(Frametyp::Fm, header.FmFrame);
    }
  }
  // The PAR field.
  recPar_ = PARSensor() ? PARSensor()->lastIntens() : 0;
  run_.controls().parField.setText(std::to_string(recPar_));
  run_.events().recordPar(recPar_);
  // The set's first record writes the settings summary into the header.
  if (!RecordHeaderWritten) settingsSummary();
  // The window catches up before the record is made.
  schedule(Step::Record, kYieldMs);
}

void RecordRoad::stepRecord() {
  TVideoRptSet& set = run_.recordSet();
  TDCAMCamera* cam = run_.camera();
  // The record: its number, date, time, PAR and corrected Fm'.
  ++PulsNr;
  auto rec = std::make_unique<TVideoFldat>();
  rec->Date = recDate_;
  rec->Time = recTime_;
  rec->data.No = PulsNr;
  rec->data.PAR = recPar_;
  rec->data.FmStr_corr = corr_;
  // Its F and Fm' frames; a full set takes none.
  const int before = set.Anzahl();
  if (!set.full() && cam) {
    FrameBuffer f, fs;
    cam->currentFrame(Frametyp::FoStr, f);
    cam->currentFrame(Frametyp::Fs, fs);
    rec->data.FoStrFrame = workingCopy(f.get());
    rec->data.FmStrFrame = workingCopy(fs.get());
    set.append(std::move(rec));
    // Evaluated over masks, the record has the masks of its own frames, as
    // the first of a set has them and the live picture gives them to the
    // record it shows: the AOIs held another record's, a loaded file's
    // among them, which may leave no pixel of this leaf.
    if (!set.homogenAOIs() && set.Anzahl() > 1) set.recalcMaskedRangeSet(set.Anzahl(), currentRangeMask());
  }
  const bool appended = set.Anzahl() > before;
  if (appended) run_.events().recordAppended(set.Anzahl());
  // The record count, and the RGB head's colour of the record.
  SpNr = set.Anzahl();
  c_.recordCount.setValue(set.Anzahl());
  const TVovozuzi* dev = run_.device();
  if (dev && dev->getHead() == RGBhead) window_->storeRgbColour(set.Anzahl() - 1);
  // The first record gives the header its Fo and Fm per AOI and the
  // kinetics chart its title; later ones are drawn onto it.
  TVideoHeader& header = run_.recordHeader();
  if (set.Anzahl() == 1) {
    const std::string title = header.get_AlphaDate() + "   " + header.get_time();
    for (int32_t i = 0; i < set.Rangecount(); ++i) {
      header.calc_Fo(i, set.Bereich(i));
      header.calc_Fm(i, set.Bereich(i));
    }
    views_.updateQuenchChart(title, true);
  } else {
    views_.updateQuenchChart(std::nullopt, false);
  }
  // The record that fills the set stops the clock.
  if (set.full()) {
    c_.uTimerAktiv.setChecked(false);
    warnFull();
  }
  // Saturation: the camera's look at Fm', and the pulse's own frames inside
  // the AOIs (a clipped pulse frame lowers Fm' instead of raising it; the
  // AOIs' values hold where it is made, their pixels' in the images not).
  const bool saturated = cam && (cam->SatWarning || (current_.kind != RecordKind::FtOnly && pulseClippedInAoi()));
  if (saturated && !run_.NoDialog)
    run_.timeMessage(kSaturationWarning, MsgType::Warning, mbOK, 10000, kResultOk);
  // The light-curve charts; "New Record" and saving once no curve records.
  views_.updateLightCharts();
  if (!views_.kineticRecording()) {
    if (c_.onlinePanel.enabled()) c_.newRecord.setEnabled(true);
    window_->saveButton();
  }
  // The animation bar, the live picture, the F factor's availability; a set
  // with corrected Fm' takes no new AOIs.
  views_.animationBar(set.Anzahl(), std::nullopt);
  resumeLive();
  corrections_.teste_F_Faktorfreigabe();
  if (set.Anzahl() > 0 && set.has_eSP()) views_.aoiAddEdit(false);
  // The request ends (finish clears the push button's press).
  if (appended)
    finish(RecordOutcome::Made, PulsNr);
  else
    finish(RecordOutcome::SetFull, 0, recordSetFullWhy(set.Anzahl()));
}

bool RecordRoad::pulseClippedInAoi() const {
  const TDCAMCamera* cam = run_.camera();
  if (!cam || cam->SpSatCount == 0 || !cam->SpSatFrame) return false;
  const TVideoRptSet& set = run_.recordSet();
  for (int32_t q = 0; q < set.Rangecount(); ++q)
    if (set.Bereich(q).getBildfeldMean(cam->SpSatFrame.get()) > 0) return true;
  return false;
}

std::string RecordRoad::pulseRefusal(const Bildfeld& clipped, const Bildfeld& fs) const {
  const TVideoRptSet& set = run_.recordSet();
  std::vector<int32_t> aois;
  for (int32_t q = 0; q < set.Rangecount(); ++q) {
    // The marks are 0 or 1: their mean is the share of clipped pixels.
    const TBereich& aoi = set.Bereich(q);
    if (aoi.getBildfeldMean(&clipped) > kClippedAoiShare || !signalHolds(aoi.getBildfeldMean(&fs)))
      aois.push_back(q + 1);
  }
  return aois.empty() ? std::string() : saturatedRefusal(aois);
}

std::string RecordRoad::saturatedRefusal(const std::vector<int32_t>& aois) {
  // Ascending numbers in short: "1-3, 7".
  std::string where = aois.size() == 1 ? " in AOI " : " in AOIs ";
  for (size_t i = 0; i < aois.size();) {
    size_t j = i;
    while (j + 1 < aois.size() && aois[j + 1] == aois[j] + 1) ++j;
    where += (i ? ", " : "") + std::to_string(aois[i]);
    if (j > i) where += "-" + std::to_string(aois[j]);
    i = j + 1;
  }
  std::string text = kSaturatedRefusal;
  const std::string_view word = "saturated";
  return text.insert(text.find(word) + word.size(), where);
}

// ---- The extended pulse -----------------------------------------------------------------------

void RecordRoad::evaluateESP(V_Darray& corr) {
  TVovozuzi* dev = run_.device();
  TVideoRptSet& set = run_.recordSet();
  if (!dev || !dev->MTSatcurveList || set.Rangecount() == 0) return;
  TSatCurveList& list = *dev->MTSatcurveList;
  if (list.Count() == 0) return;
  while (list.Count() < set.Rangecount()) list.AddSC(list.Items(0)->Klone());
  const TFrameFeld16 frames = run_.hardware().spFrames.feld(1);
  const double fs = fullScale();
  const TDCAMCamera* cam = run_.camera();
  const Bildfeld* korr = cam ? cam->KorrFrame.get() : nullptr;
  const double fmKomp = pulseFmKomp_;
  for (int32_t q = 0; q < set.Rangecount(); ++q) {
    TSatCurve& curve = *list.Items(q);
    const TBereich& aoi = set.Bereich(q);
    auto mean = [&](int i) { return i >= 0 && i < kSpFrameCount ? aoi.getBildfeldMean(frames[size_t(i)]) : 0.0; };
    curve.eSPInt = c_.eSpIntens.value();
    for (int i = 0; i < curve.Count(); ++i)
      if (TSatCurvePoint* p = curve.GetPoint(i)) p->SetMTIntensity();
    const double ft = (mean(0) - mean(1)) / fs;
    const int m = curve.AnzMTPoints(), st = curve.AnzSTPoints(), nft = curve.AnzFtPoints();
    for (int k = 0; k < m; ++k) {
      if (TSatCurvePoint* p = curve.GetMTPoint(k)) {
        p->Ft = ft;
        p->Fm = (mean(2 * k + 2) - mean(2 * k + 3)) / fs;
      }
      if (curve.Sequence == 2) {
        if (TSatCurvePoint* p = curve.GetPoint(st + nft + m + k)) {
          p->Ft = ft;
          p->Fm = (mean(2 * k + 2 * m + 2) - mean(2 * k + 2 * m + 3)) / fs;
        }
      }
    }
    for (int i = st; i < st + nft; ++i)
      if (TSatCurvePoint* p = curve.GetPoint(i)) p->Ft = p->Fm = ft;
    curve.HyperbolicFit(dev->eSP_PAR());
    if (auto* darov = dynamic_cast<TDarovSatCurve*>(&curve); darov && curve.HypSatFitObj())
      darov->HypFnull = curve.HypSatFitObj()->Fnull;
    // The correction is made from the raw pulse frames; the AOI's Fm' it
    // corrects carries the Fm' factor and the image correction, and so must
    // the correction.
    const double carried = korr ? fmKomp * (1 + aoi.getBildfeldMean(korr) / 64) : fmKomp;
    corr[size_t(q)] = meanToSignal(curve.HypRes.FmsCorr * fs * carried);
    if (q == 1) {
      c_.eSpFmsCorr.setText(formatC("%4.3f", curve.HypRes.FmsCorr));
      c_.eSpMTSat.setText(std::to_string(curve.HypRes.MTSatPerc));
    }
  }
}

// ---- "SAT-Pulse", record sets, "New Record" ----------------------------------------------------

void RecordRoad::beforeSP_ButtonClick() {
  if (!run_.controls().measure.checked()) return;
  if (Fm_messen || c_.nrPulses.value() == 1) return request(RecordKind::Pulse);
  // A series: the first pulse now, the others by the series timer.
  c_.satPulse.setEnabled(false);
  c_.fastTimerMW.setInterval(c_.deltaPulses.value() * 1000);
  c_.fastTimerMW.setEnabled(true);
  request(RecordKind::Pulse);
  c_.nrPulsLeft.setText(std::to_string(c_.nrPulses.value() - 1));
}

void RecordRoad::startRecordSet() {
  newRecordSet(get_DateStr(run_.clock()), get_TimeStr(run_.clock()), keepFoFm);
  PulsNr = run_.recordSet().Anzahl();
  if (keepFoFm) settingsSummary();
}

void RecordRoad::newRecordSet(const std::string& date, const std::string& time, bool keep) {
  TVideoHeader& header = run_.recordHeader();
  header.set_Date(date);
  header.set_time(time);
  header.set_Comment("");
  header.set_Fname("", "");
  TDCAMCamera* cam = run_.camera();
  auto take = [cam](Frametyp ft, FrameBuffer& into) {
    if (!cam) return;
    if (!into) into = newFrame();
    cam->currentFrame(ft, into);
  };
  if (keep) {
    take(Frametyp::Fo, header.FoFrame);
    take(Frametyp::Fm, header.FmFrame);
  }
  take(Frametyp::IR, header.IRFrame);
  take(Frametyp::Red, header.RedFrame);
  run_.recordSet().newSet(&header, TsetTyp::OnlineSet, keep);
  c_.recordCount.setValue(run_.recordSet().Anzahl());
  views_.startRecordSeries(header.get_NumDate(), header.get_time());
  run_.events().recordSetStarted(header.get_NumDate(), header.get_time());
  corrections_.teste_F_Faktorfreigabe();
}

bool RecordRoad::NewRecordButtonClick(NewRecordSender sender) {
  MainControls& mc = run_.controls();
  TVideoRptSet& set = run_.recordSet();
  // A set to be saved stops Measure for the question.
  const bool wasOn = mc.measure.checked();
  if (set.needsStoring()) mc.measure.setChecked(false);
  // "Save previous Record?" Without dialogs nobody is asked: a peer's new
  // set or "Fo, Fm" drops what it chose not to save, but where the program
  // leaves the set on its own (a loaded set as Measure goes on, a curve's
  // start) the unsaved records go to a file of their own first; where they
  // cannot, the set stays as a cancelled question leaves it.
  const bool keptUnasked = sender == NewRecordSender::MeasureOn || sender == NewRecordSender::InductionCurveStart ||
                           sender == NewRecordSender::LightCurveStart;
  int answer = kResultIgnore;
  if (RecordSetFiles* files = run_.events().recordFiles; (!run_.NoDialog || keptUnasked) && set.needsStoring() && files)
    answer = files->askSaveRecordSet();
  // The kinetic chart's Ft box follows what starts: off for a light curve,
  // on for the rest.
  const auto ftBox = [&] {
    const bool lc = sender == NewRecordSender::LightCurveStart;
    views_.ftCurveBox(!lc, !lc);
  };
  // Cancel keeps the set, and Measure as it was; an induction curve runs
  // into it and records the AOIs' Ft, which its box shows.
  if (answer == kResultCancel) {
    if (sender == NewRecordSender::InductionCurveStart) ftBox();
    if (wasOn) mc.measure.setChecked(true);
    return false;
  }
  // The new set: the chart runs again, the header is to be written, the live
  // series of the AOIs empty; the camera's valid Fm may be kept (asked).
  views_.releaseChartPause();
  RecordHeaderWritten = false;
  c_.newRecord.setEnabled(false);
  ftBox();
  for (int32_t i = 1; i <= std::min(set.Rangecount(), int32_t(LiveSeries::kAoiNumbers)); ++i)
    run_.liveSeries().Ft(i).clearData();
  if (sender != NewRecordSender::Remote) keepFoFm = false;
  TDCAMCamera* cam = run_.camera();
  if (!run_.NoDialog && cam && cam->validFm() && sender != NewRecordSender::FoFmButton)
    keepFoFm = run_.messageDlg(kKeepQuestion, MsgType::Confirmation, mbYes | mbNo) == kResultYes;
  // "Fo, Fm" only when a new one is needed.
  c_.fmButton.setEnabled(c_.onlinePanel.enabled() && !keepFoFm);
  views_.refreshCaption();
  // The pulse frames, the header and the set start anew, and every view
  // follows.
  if (cam) cam->clearSpFrames(keepFoFm);
  run_.recordHeader().reset(keepFoFm);
  newRecordSet(get_DateStr(run_.clock()), get_TimeStr(run_.clock()), keepFoFm);
  PulsNr = set.Anzahl();
  // The new set's records hold no AOI yet: they can be added and moved again.
  views_.aoiAddEdit(true);
  window_->saveButton();
  views_.animationBar(set.Anzahl(), 1);
  views_.updateQuenchChart(std::nullopt, true);
  views_.updateLightCharts();
  views_.updateReportGrid();
  views_.showComment(run_.recordHeader().get_Comment());
  if (keepFoFm) settingsSummary();
  // Measure as it was.
  if (wasOn && !mc.measure.checked()) mc.measure.setChecked(true);
  return true;
}

std::string RecordRoad::settingsSummary() {
  MainControls& mc = run_.controls();
  SummaryInputs in;
  in.mlIntens = mc.mlIntens.value();
  in.frequency = mc.frequency.text();
  in.alIntens = mc.alIntens.value();
  in.alDauer = c_.alDauer.value();
  in.imageCorr = c_.imageCorrGroup.index();
  in.gain = mc.gain.value();
  in.damping = c_.damping.value();
  in.spIntens = c_.spIntens.value();
  in.spDauer = mc.pulseWidth.value();
  in.booster = mc.booster.checked();
  in.redGain = mc.redGain.value();
  in.fmFactorOn = c_.fsKorrektur.checked();
  in.fmFactor = corrections_.fmFactor();
  in.fFactorOn = c_.fKorrektur.checked();
  in.fFactor = corrections_.fFactor();
  in.parFile = run_.events().parTable ? run_.events().parTable->parTableFile() : std::string();
  in.specialRoutine = specialRoutine();
  const MainControls::HighSens& hs = mc.highSens;
  in.adjFactor = hs.adjFactor;
  in.mlIntensM = hs.mlIntensM.value();
  in.gainLowM = hs.gainLowM.value();
  in.mlIntensM2 = hs.mlIntensM2.value();
  in.gainHighM = hs.gainHighM.value();
  in.foAverNr = hs.foAverNr.value();
  const std::string text = zovo::settingsSummary(in);
  c_.settingsLabel.setText(text);
  storeSettingsText(run_.recordSet(), run_.recordHeader(), text,
                    in.fmFactorOn ? std::optional<double>(corrections_.fmFactor()) : std::nullopt,
                    in.fFactorOn ? std::optional<double>(corrections_.fFactor()) : std::nullopt);
  RecordHeaderWritten = true;
  return text;
}

// ---- The push button on the measuring head ------------------------------------------------------

void RecordRoad::checkSPButton() {
  const TDCAMCamera* cam = run_.camera();
  if (!cam) return;
  if (latch_.poll(cam->extTaster())) request(RecordKind::Pulse);
}

}  // namespace zovo
