// The record-making road: every record of the record set is made here, on the
// main thread, whatever asked for it (the buttons, the clock, the pulse
// series, the actinic-light timer, the curves, scripts, remote commands,
// automation runs, keys, the push button on the measuring head). A record is
// one run of a state machine on the program's clock: its waits (the special
// pulse routine's settling times, the pulse capture) are timer steps, so the
// window stays responsive and tests run on virtual time. One record is in
// progress at a time; requests that come meanwhile wait their turn.
//
// Also here: the start of a record set, "New Record", the settings summary,
// the extended-pulse evaluation and the external push button. The correction
// factors the records carry are the corrections' (corrections.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instrument/pulse_capture.h"
#include "main/controls.h"
#include "model/frames.h"
#include "model/video_record_set.h"

namespace zovo {

class AccumulatorCopy;
class Corrections;
class ProgramContext;
class TDCAMCamera;
struct MeasureControls;
class PulseFrameSum;

/// What a record request asks for.
enum class RecordKind : uint8_t {
  /// A saturation-pulse record (the pulse handler with any sender but the
  /// "Ft-Pulse" button): "SAT-Pulse", the clock, the series, "AL + Y", the
  /// curves' steps, Ctrl+Y, the push button, remote `satPulse`.
  Pulse,
  /// An Ft record without a pulse ("Ft only", remote "measureFt").
  FtOnly,
  /// "Fo, Fm": opens a record set (through "New Record" when it holds
  /// records, without the keep question) and takes the Fo, Fm pulse.
  FoFm,
};

/// How a request ended.
struct RecordOutcome {
  enum Status : uint8_t {
    Made,         ///< the record was appended
    MeasureOff,   ///< Measure is off: nothing was done
    SetFull,      ///< the record set is full: no pulse, the warning was shown
    PulseMissed,  ///< the pulse was not captured: no record
    Failed,       ///< an error ended the road (it went to the exception handler; to the log under NoDialog)
    Busy,         ///< too many requests wait already: this one was dropped
  };
  Status status = Failed;
  /// The record's number (Made).
  int recordNo = 0;
  /// Why no record was made: the error's message (Failed), the reason of a
  /// pulse missed (PulseMissed, always given: kPulseNotCapturedReason where
  /// its frames did not come), the warning the window showed where the road
  /// knows more than the status; empty otherwise.
  std::string why;
};
/// The reason of a pulse whose frames did not come (the peer reads it
/// before ": no record was made", the log after "No record was made: ").
inline constexpr const char* kPulseNotCapturedReason = "The saturation pulse was not captured";
using RecordDone = std::function<void(const RecordOutcome&)>;

/// Who is told why a request made no record.
enum class OutcomeReader : uint8_t {
  /// A curve's gap: the window's warning and the set's comment line, which
  /// the record file keeps.
  CurveGap,
  /// The remote peer, in its command's failure.
  Peer,
  /// The program's log, after "No record was made: ": the peer's reason.
  Log,
};
/// Why a request made no record, in the reader's words; empty where the
/// reader is told nothing more: a record made, and a full set for a curve
/// (its own warning said why) or a dropped request for the peer (it has a
/// status of its own).
std::string recordOutcomeReason(const RecordOutcome& outcome, OutcomeReader reader);

/// Who runs "New Record"; it changes the questions and the Ft curve box.
enum class NewRecordSender : uint8_t {
  Button,               ///< "New Record"
  FoFmButton,           ///< "Fo, Fm": no keep question
  LightCurveStart,      ///< the light curve's "Start": the Ft curve box off
  InductionCurveStart,  ///< the induction curve's "Start"
  Remote,               ///< remote `newRecord`: keepFoFm as the command set it
  /// Measure going on gives a loaded set way to a new one. Under NoDialog
  /// this and the curves' starts keep the unsaved records (the save
  /// question's answer without dialogs); the others drop them.
  MeasureOn,
};

/// The saturation-pulse capture as the road drives it: started with what
/// the record asks of the pulse, then polled until it ended. Main thread.
class PulseCapture {
 public:
  using Request = PulseRequest;
  virtual ~PulseCapture() = default;
  /// Starts a capture; its frames go to the request's slots (the road's
  /// pulse frame set).
  virtual void start(const Request& r) = 0;
  /// True once the capture has ended.
  virtual bool poll() = 0;
  /// What the pulse gave (valid once poll answered true).
  virtual PulseResult result() const = 0;
};

/// The views and parts of the program the road redraws or asks as it makes
/// records and starts sets: the charts, the record browser, the AOI
/// controls, the curves, the absorptivity measurement and the measurement's
/// caption and lights. Implemented once, where the program is wired
/// (Program). GUI thread.
class RecordViews {
 public:
  virtual ~RecordViews() = default;
  /// The kinetics chart redrawn; `title` given for a new set (rescaled).
  virtual void updateQuenchChart(const std::optional<std::string>& title, bool rescale) = 0;
  virtual void updateLightCharts() = 0;
  virtual void updateReportGrid() = 0;
  /// The kinetics chart's mouse action: the zoom window (true) or none.
  virtual void chartZoomMode(bool zoom) = 0;
  /// The kinetics chart's pause toggle released ("New Record").
  virtual void releaseChartPause() = 0;
  /// The kinetic chart's Ft box (`Fcheck`).
  virtual void ftCurveBox(bool enabled, bool checked) = 0;
  /// The record series and the PAR series start with the set's date and time.
  virtual void startRecordSeries(const std::string& date, const std::string& time) = 0;
  /// The three comment edits show the set's comment.
  virtual void showComment(const std::string& comment) = 0;
  /// The animation bar: maximum (the record count) and, when given, position.
  virtual void animationBar(int maximum, std::optional<int> position) = 0;
  /// The AOI group's "Add" and "Edit" buttons: locked after a record with
  /// the extended pulse's corrected Fm' (which belongs to the AOIs it was
  /// measured with), free again for a new set.
  virtual void aoiAddEdit(bool enabled) = 0;
  /// The brightness controls' visibility is refreshed.
  virtual void brightnessVisibility() = 0;
  /// The shown record is redrawn (Measure off).
  virtual void redrawShownRecord() = 0;
  /// A kinetic recording runs (the first AOI's live Ft series records).
  virtual bool kineticRecording() const = 0;
  /// The window caption refreshed.
  virtual void refreshCaption() = 0;
  /// The absorptivity measurement has the camera in its live video: a pulse
  /// waits until it is done.
  virtual bool absMeasurementRunning() const = 0;
  /// The high-sensitivity routine's pulse takes the measuring light's
  /// second width: the measurement's pulse bar shows it.
  virtual void mlPulseBar(int width) = 0;
  /// Light settings made while the camera (and the controller that talks
  /// through it) was away reach the controller before a record begins.
  virtual void applyOwedLights() = 0;
};

/// The main window's part in a record: "Save as vuv-file", the RGB head's
/// colour list of the saved records and the busy cursor. Implemented by the
/// main window. A program without a window has none of these: the road then
/// answers with RecordWindow::none(), which does nothing for each.
class RecordWindow {
 public:
  virtual ~RecordWindow() = default;
  /// "Save as vuv-file" follows the set (after a record and a new set; the
  /// curves call it as their recording starts and ends).
  virtual void saveButton() = 0;
  /// The RGB head: the colour item of the record with this index.
  virtual void storeRgbColour(int index) = 0;
  /// The hourglass while the road works.
  virtual void busyCursor(bool busy) = 0;
  /// The window of a program that shows none: no button follows the set, no
  /// colour list is kept (no file of the window saves one) and no cursor
  /// turns.
  static RecordWindow& none();
};

/// Brings a record set to the factors the records of the running
/// measurement carry (Fm' scaled by the Fm factor, F by the F factor, each
/// 1.0 when its box is off) and stores the settings text without reading
/// factors out of it: the stored factors then say what every record's frames
/// carry, whatever the text says. The factor of a checked box is applied
/// (as the summary asks); a set whose frames carry another factor than a
/// cleared box's 1.0 is scaled back to 1.0.
void storeSettingsText(TVideoRptSet& set, TVideoHeader& header, const std::string& text,
                       std::optional<double> fmFactor, std::optional<double> fFactor);

/// One press of the push button on the measuring head gives one pulse: the
/// button must be released before a press counts. GUI thread.
struct PushButtonLatch {
  bool armed = false;    ///< `ExtButtonArmed`
  bool pressed = false;  ///< `ExtButtonPressed`: a press waits for its pulse
  /// One look at the button (`extTaster`); true when a pulse is due.
  bool poll(bool down);
};

/// The record-making road of the program. Made by the measurement control,
/// over its controls, after the corrections, whose factors go into every
/// pulse and the settings summary; it installs the handlers of the record
/// buttons. GUI thread.
class RecordRoad {
 public:
  static constexpr const char* kCapacityWarning = "Storing capacity exceeded!";
  static constexpr const char* kSaturationWarning = "Possible Errors due to signal saturation";
  /// Why a pulse made no record whose frames reached the top of the
  /// camera's range in more than kClippedAoiShare of an AOI's pixels, or
  /// whose Fm' over an AOI lies beyond the AOI signal: saturatedRefusal
  /// names the AOIs.
  static constexpr const char* kSaturatedRefusal = "Pulse frames saturated: lower the measuring light or the gain";
  /// The share of an AOI's pixels whose clipping moves its Fm' beyond the
  /// instrument's resolution (one count of full scale), as measured on the
  /// simulated leaf: at most 2 % left every AOI within it, above 2 % some
  /// moved by more.
  static constexpr double kClippedAoiShare = 0.02;
  /// kSaturatedRefusal with the AOIs (ascending numbers from 1) put after
  /// "saturated": "Pulse frames saturated in AOI 2: ...", "... in AOIs 1-3,
  /// 7: ...".
  static std::string saturatedRefusal(const std::vector<int32_t>& aois);
  /// Why a pulse made no record whose Fm' is not above F over its AOIs:
  /// the frames the pulse gave are no pulse's.
  static constexpr const char* kFmNotAboveFRefusal = "Fm' of the saturation pulse not above F in the AOIs";
  /// Why a record that carries the F of now (an Ft record, the special
  /// routine's) is refused while the measuring light is off: no frame shows
  /// F, and the live image still holds the frames from before.
  static constexpr const char* kFWithoutMeasuringLight = "F not valid at the pulse: the measuring light is off";
  static constexpr const char* kKeepQuestion = "Do you want to keep previously determined Fo, Fm?";
  /// Requests that may wait while a record is in progress.
  static constexpr size_t kMaxWaiting = 16;

  RecordRoad(ProgramContext& run, MeasureControls& controls, Corrections& corrections, RecordViews& views);
  ~RecordRoad();
  RecordRoad(const RecordRoad&) = delete;
  RecordRoad& operator=(const RecordRoad&) = delete;

  // ---- The one entry ------------------------------------------------------------
  /// Asks for a record. Runs at once when the road is free, else after the
  /// records asked for before. `done` is called when the request ended, on
  /// the GUI thread (also when it was refused at once). `fmAboveF`: a pulse
  /// whose Fm' does not lie above F is refused (a leaf's always does; the
  /// fluorescence standard of the Fm normalization need not).
  void request(RecordKind kind, RecordDone done = {}, bool fmAboveF = true);
  /// A record is in progress (or waits to be).
  bool busy() const { return active_ || !waiting_.empty(); }
  /// The road's measurement state: the record in progress opens a set with
  /// Fo, Fm (`Fm_messen`); the set's header holds its settings
  /// (`RecordHeaderWritten`). False after start-up.
  bool Fm_messen = false, RecordHeaderWritten = false;

  // ---- Handlers of the window ---------------------------------------------------------
  /// "SAT-Pulse": a single pulse, or with "No" above 1 the start of a series
  /// (the first pulse at once, the others by the series timer).
  void beforeSP_ButtonClick();
  /// "New Record": answers false when the user cancelled the save question,
  /// or where the unsaved records that nobody is asked about could not be
  /// kept (the set stays).
  bool NewRecordButtonClick(NewRecordSender sender = NewRecordSender::Button);
  /// An empty record set dated now (with the kept Fo, Fm when asked).
  void startRecordSet();
  void newRecordSet(const std::string& date, const std::string& time, bool keep);
  /// The settings summary: builds the text, shows it on the Report page and
  /// stores it with the factors (storeSettingsText); marks the header written.
  std::string settingsSummary();
  /// The external push button (the live refresh and the idle handler poll it).
  void checkSPButton();
  /// A press of the push button waits to be handled.
  bool pushButtonLatched() const { return latch_.pressed; }

  // ---- State ------------------------------------------------------------------------------
  /// The views the road redraws (the program's).
  RecordViews& views() { return views_; }
  /// The window's part: the main window's while it is there, else
  /// RecordWindow::none().
  RecordWindow& window() { return *window_; }
  /// The main window puts itself in (null: none again).
  void setWindow(RecordWindow* window);
  /// The capture of the pulses (the acquisition's at start; tests put in
  /// their own; null: the acquisition's again).
  void setPulseCapture(std::unique_ptr<PulseCapture> capture);
  /// The timer of the road's steps (one shot; the window runs it, tests fire it).
  TimerState& stepTimer() { return stepTimer_; }

  /// `keepFoFm`: the next set keeps the Fo and Fm of this one.
  bool keepFoFm = false;
  /// `PulsNr`: the number of the last record; the next gets PulsNr + 1.
  int32_t PulsNr = 0;
  /// `SpNr`: the record count after the last record.
  int32_t SpNr = 0;
  /// When Measure was last switched on (monotonic ms): a pulse waits until
  /// the live image has settled, 500 ms after.
  int64_t measureOnAt = 0;

 private:
  enum class Step : uint8_t {
    Start, FFrame, SpecialWidth, Pulse, PulseWait, AverageAdd, PulseDone, SpecialEnd, AfterPulse, Record,
  };
  struct Pending {
    RecordKind kind;
    RecordDone done;
    bool fmAboveF = true;
  };

  void startNext();
  void schedule(Step next, int delayMs);
  void onStep();
  void runStep(Step step);
  void stepStart();
  /// One try of the F frame (until the difference image is current and
  /// valid; F taken by the pulse at its trigger, or by stepFNow), then the
  /// pulse.
  void stepFFrame();
  /// One try of the F of a record that carries the F of now (an Ft record,
  /// the special routine): the frames a pulse's trigger would keep, asked
  /// of the acquisition thread, stored as F where they give a valid one;
  /// the record is refused where none came valid within the tries.
  void stepFNow(TDCAMCamera& cam, bool framesCame);
  /// No record: the window and every reader of the outcome hear `why`.
  void refuseF(const std::string& why);
  /// No record: the acquisition brought no frame since the last try; the
  /// window warns that the pulse was not captured, the readers hear why.
  void refuseFramesMissing(const TDCAMCamera& cam);
  void stepAfterFFrame();
  /// The time of one camera frame.
  int frameMs() const;
  void stepPulse();
  /// Starts the capture of one pulse of the record (the first of the
  /// extended pulse's average takes F at the trigger where the record asks).
  void startCapture(bool use_eSP, int frames);
  /// The capture ended: the record goes on with the F the pulse says it
  /// carries, or ends with the refusal.
  void pulseCaptured(const PulseResult& pulse);
  void stepPulseDone();
  void stepAfterPulse();
  void stepRecord();
  void finish(RecordOutcome::Status status, int recordNo = 0, std::string why = {});
  /// Live capture and the picture thread as before the pulse (when Measure
  /// is still on).
  void resumeLive();
  /// Fm' above F over the AOIs (their means summed): what a pulse gives.
  bool pulseAboveF() const;
  bool specialRoutine() const;
  /// The special routine's gain and measuring light back to F's.
  void restoreSpecialLight();
  bool highSensHead() const;
  double fmKomp() const;
  void evaluateESP(V_Darray& corr);
  void warnFull();
  /// Measure is off: nothing is done. While the camera is away (its loss
  /// switches Measure off until it is back) the refusal names the camera.
  void refuseMeasureOff();
  /// Why a pulse's frames give no Fm' (the request's aoiRefusal): the
  /// AOIs where they clipped in more than kClippedAoiShare of the pixels or
  /// whose Fm' lies beyond the AOI signal; empty where there is none.
  std::string pulseRefusal(const Bildfeld& clipped, const Bildfeld& fs) const;
  /// The last pulse's frames reached the top of the camera's range in an
  /// AOI (no more than its values hold).
  bool pulseClippedInAoi() const;

  ProgramContext& run_;
  MeasureControls& c_;
  Corrections& corrections_;
  RecordViews& views_;
  RecordWindow* window_;
  std::unique_ptr<PulseCapture> capture_;
  std::unique_ptr<PulseFrameSum> sum_;
  TimerState stepTimer_{0};
  PushButtonLatch latch_;

  std::deque<Pending> waiting_;
  bool active_ = false;
  bool opened_ = false;  ///< the "Fo, Fm" request opened its set
  Pending current_{RecordKind::Pulse, {}};
  Step next_ = Step::Start;
  Step afterWait_ = Step::PulseDone;
  bool liveStopped_ = false;
  /// The special routine's gain and light for Fm' are set and not yet back.
  bool specialLight_ = false;
  int averaged_ = 0;
  int fTries_ = 0;
  // The record's pulse takes F at its trigger (the live image was judged
  // current and the gain stays as it is): the road stores no F for it.
  bool fAtTrigger_ = false;
  // The ask for the frames of now that awaits its answer (0: none), the
  // frames it gave, and why the last answer gave no F.
  uint64_t fNowAsk_ = 0;
  std::unique_ptr<AccumulatorCopy> fNow_;
  std::string fNowWhy_;
  // The pulse under way was asked to take F at its trigger.
  bool pulseTakesF_ = false;
  // The Fm' factor the last pulse's Fs carries, for the extended pulse's
  // correction made from its raw frames.
  double pulseFmKomp_ = 1.0;
  // When the request began to wait for frames in step (-1: it does not wait).
  int64_t inStepWaitFrom_ = -1;
  // When F began to wait for frames taken since the accumulators started
  // afresh (-1: it does not wait).
  int64_t fWaitFrom_ = -1;
  V_Darray corr_{};
  std::string recDate_, recTime_;
  int recPar_ = 0;
};

}  // namespace zovo
