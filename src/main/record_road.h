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

#include "main/controls.h"
#include "main/hook_check.h"
#include "model/frames.h"
#include "model/video_record_set.h"

namespace zovo {

class Corrections;
class ProgramContext;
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
  /// Why no record was made: the error's message (Failed), the warning
  /// the window showed where the road knows more than the status; empty
  /// otherwise.
  std::string why;
};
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
};

/// The saturation-pulse capture as the road drives it: started, then polled
/// until it ended. Main thread.
class PulseCapture {
 public:
  struct Request {
    bool FoFm = false;   ///< the Fo, Fm pulse of a dark-adapted sample
    bool use_eSP = false;
    int frames = 8;      ///< Anz_SPframes (0: frames without Fm')
    double FmKomp = 1.0;
  };
  virtual ~PulseCapture() = default;
  /// Starts a capture into the road's pulse frame set.
  virtual void start(const Request& r, const TFrameFeld16& frames) = 0;
  /// True once the capture has ended.
  virtual bool poll() = 0;
  /// The pulse was captured (valid once poll answered true).
  virtual bool captured() const = 0;
  /// Why it was not, as the capture warned; empty when it does not say.
  virtual std::string why() const { return {}; }
};

/// The parts of the window and the program the road redraws or asks; each
/// empty hook does nothing (or answers the default given).
struct RecordRoadHooks {
  /// The kinetics chart redrawn; `title` given for a new set (rescaled).
  std::function<void(const std::optional<std::string>& title, bool rescale)> updateQuenchChart;
  std::function<void()> updateLightCharts;
  std::function<void()> updateReportGrid;
  /// The kinetics chart's mouse action: the zoom window (true) or none.
  std::function<void(bool zoom)> chartZoomMode;
  /// The kinetics chart's pause toggle released ("New Record").
  std::function<void()> releaseChartPause;
  /// The kinetic chart's Ft box (`Fcheck`).
  std::function<void(bool enabled, bool checked)> ftCurveBox;
  /// The record series and the PAR series start with the set's date and time.
  std::function<void(const std::string& date, const std::string& time)> startRecordSeries;
  /// The three comment edits show the set's comment.
  std::function<void(const std::string& comment)> showComment;
  /// The animation bar: maximum (the record count) and, when given, position.
  std::function<void(int maximum, std::optional<int> position)> animationBar;
  /// The AOI group's "Add" and "Edit" buttons: locked after a record with
  /// the extended pulse's corrected Fm' (which belongs to the AOIs it was
  /// measured with), free again for a new set.
  std::function<void(bool enabled)> aoiAddEdit;
  /// "Save as vuv-file" follows the set (after a record and a new set; the
  /// curves call it as their recording starts and ends).
  std::function<void()> saveButton;
  /// The brightness controls' visibility is refreshed.
  std::function<void()> brightnessVisibility;
  /// The shown record is redrawn (Measure off).
  std::function<void()> redrawShownRecord;
  /// A kinetic recording runs (the first AOI's live Ft series records).
  std::function<bool()> kineticRecording;
  /// The RGB head: the colour item of the record with this index.
  std::function<void(int index)> storeRgbColour;
  /// The hourglass while the road works.
  std::function<void(bool busy)> busyCursor;
  /// The window caption refreshed.
  std::function<void()> refreshCaption;
  /// The absorptivity measurement has the camera in its live video: a pulse
  /// waits until it is done.
  std::function<bool()> absMeasurementRunning;
  /// The high-sensitivity routine's pulse takes the measuring light's
  /// second width: the measurement's pulse bar shows it.
  std::function<void(int width)> mlPulseBar;
  /// Light settings made while the camera (and the controller that talks
  /// through it) was away reach the controller before a record begins.
  std::function<void()> applyOwedLights;
  /// The hooks nothing bound (those optional by design aside).
  std::vector<std::string> unbound() const {
    static_assert(holdsHooks<RecordRoadHooks>(20), "every hook is listed here");
    return unboundHooks({
        {"updateQuenchChart", bool(updateQuenchChart)},
        {"updateLightCharts", bool(updateLightCharts)},
        {"updateReportGrid", bool(updateReportGrid)},
        {"chartZoomMode", bool(chartZoomMode)},
        {"releaseChartPause", bool(releaseChartPause)},
        {"ftCurveBox", bool(ftCurveBox)},
        {"startRecordSeries", bool(startRecordSeries)},
        {"showComment", bool(showComment)},
        {"animationBar", bool(animationBar)},
        {"aoiAddEdit", bool(aoiAddEdit)},
        {"saveButton", bool(saveButton)},
        {"brightnessVisibility", bool(brightnessVisibility)},
        {"redrawShownRecord", bool(redrawShownRecord)},
        {"kineticRecording", bool(kineticRecording)},
        {"storeRgbColour", bool(storeRgbColour)},
        {"busyCursor", bool(busyCursor)},
        {"refreshCaption", bool(refreshCaption)},
        {"absMeasurementRunning", bool(absMeasurementRunning)},
        {"mlPulseBar", bool(mlPulseBar)},
        {"applyOwedLights", bool(applyOwedLights)},
    });
  }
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
  static constexpr const char* kKeepQuestion = "Do you want to keep previously determined Fo, Fm?";
  /// Requests that may wait while a record is in progress.
  static constexpr size_t kMaxWaiting = 16;

  RecordRoad(ProgramContext& run, MeasureControls& controls, Corrections& corrections);
  ~RecordRoad();
  RecordRoad(const RecordRoad&) = delete;
  RecordRoad& operator=(const RecordRoad&) = delete;

  // ---- The one entry ------------------------------------------------------------
  /// Asks for a record. Runs at once when the road is free, else after the
  /// records asked for before. `done` is called when the request ended, on
  /// the GUI thread (also when it was refused at once).
  void request(RecordKind kind, RecordDone done = {});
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
  /// "New Record": answers false when the user cancelled the save question.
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
  RecordRoadHooks& hooks() { return hooks_; }
  /// The capture of the pulses (the acquisition's at start; tests put in
  /// their own).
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
  };

  void startNext();
  void schedule(Step next, int delayMs);
  void onStep();
  void runStep(Step step);
  void stepStart();
  /// One try of the F frame (`storeFoStr` until the difference image is
  /// valid), then the pulse.
  void stepFFrame();
  void stepAfterFFrame();
  /// The time of one camera frame.
  int frameMs() const;
  void stepPulse();
  void startCapture(bool use_eSP, int frames);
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
  /// Why a pulse's frames give no Fm' (the capture's pulseRefusal): the
  /// AOIs where they clipped in more than kClippedAoiShare of the pixels or
  /// whose Fm' lies beyond the AOI signal; empty where there is none.
  std::string pulseRefusal(const Bildfeld& clipped, const Bildfeld& fs) const;
  /// The last pulse's frames reached the top of the camera's range in an
  /// AOI (no more than its values hold).
  bool pulseClippedInAoi() const;

  ProgramContext& run_;
  MeasureControls& c_;
  Corrections& corrections_;
  RecordRoadHooks hooks_;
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
