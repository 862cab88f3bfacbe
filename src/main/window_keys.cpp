// The keys, the help key and hints and the page change of the main window.
#include "main/window_keys.h"

#include "instrument/device.h"
#include "main/aoi_editor.h"
#include "main/image_views.h"
#include "main/main_charts.h"
#include "main/measurement_control.h"
#include "main/program_context.h"
#include "main/record_browser.h"
#include "main/record_road.h"
#include "main/settings_summary.h"
#include "model/parameter_kinds.h"
#include "model/video_record_set.h"

namespace zovo {

namespace {

// The heads on which Ctrl+F switches between the two high-sensitivity settings; with any other
// head, including noHead when no device is connected, FormKeyDown leaves F unconsumed.
bool highSensHead(TDarovHeadTyp h) { return h == RODUD || h == RGBhead || h == Ruvik; }

}  // namespace

// Answered by a linear search of the fixed table, so "Help3" gives 1007 and a name such as
// "Help12" that is not in it gives 0.
int helpContext(const std::string& button, bool absButtonReadsMeasureAbs) {
  static const std::pair<const char*, int> kContexts[] = {
      {"Help1", 1009}, {"Help2", 1002}, {"Help3", 1007}, {"Help4", 1010}, {"Help5", 1008},
      {"Help6", 1011}, {"Help7", 1014}, {"Help8", 1015}, {"Help9", 1016}, {"Help11", 1019},
      {"AnalysisHelp", 1017},
  };
  // Help10 and AbsHelp are checked before the table because their context depends on the caller's
  // flag: 1013 when the absorptivity button reads the measuring caption, 1018 otherwise.
  if (button == "Help10" || button == "AbsHelp") return absButtonReadsMeasureAbs ? 1013 : 1018;
  for (const auto& [name, ctx] : kContexts)
    if (button == name) return ctx;
  return 0;
}

// The checks run in order. "EasyVarAnz" is returned even for an unnamed control. A named control
// "Gain" with keyword "X" gives "GainX". An unnamed control inside "QC_X_scal" gives "QC_X_scal".
// An unnamed control anywhere else gives an empty key.
std::string helpKeyOf(const std::string& hint, const std::string& controlName, const std::string& helpKeyword,
                      const std::string& ownerName) {
  if (hint.empty()) return {};
  if (helpKeyword == "EasyVarAnz") return helpKeyword;
  std::string key = controlName.empty() ? std::string() : controlName + helpKeyword;
  if (key.empty()) {
    for (const char* owner : {"QC_X_scal", "LC_X_scal", "ReportDBAdvNavigator", "RGNavigatorX1"})
      if (ownerName == owner) return ownerName;
  }
  return key;
}

// ---------------------------------------------------------------- WindowKeys

WindowKeys::WindowKeys(ProgramContext& run, MeasurementControl& measurement, RecordRoad& road, MainCharts& charts,
                       AoiEditor& editor, RecordBrowser& browser, ImageViews& views)
    : run_(run),
      measurement_(measurement),
      road_(road),
      charts_(charts),
      editor_(editor),
      browser_(browser),
      views_(views) {
  // From here on every page change runs ScreenPageChange; the handler holds this object's address.
  run_.controls().screenPage.onChange = [this] { ScreenPageChange(); };
}

bool WindowKeys::measuring() const { return run_.controls().measure.checked(); }

// ---------------------------------------------------------------- page change

void WindowKeys::ScreenPageChange() {
  MainControls& c = run_.controls();
  const TVideoHeader& h = run_.recordHeader();
  // The page index is cast straight to ScreenPage; pages without a case of their own only reach
  // the notification and the comment step below.
  switch (ScreenPage(c.screenPage.index())) {
    case ScreenPage::Image: browser_.FrameselectClick(); break;
    case ScreenPage::Report:
      charts_.updateReportGrid(false);
      reportSettingsLabel.setText(reportSettingsText(h.get_Settings()));
      break;
    case ScreenPage::Settings:
      // The battery and runtime are refreshed only while Measure is checked; the runtime label is
      // also skipped when it is hidden or no device is connected.
      if (measuring()) {
        measurement_.updateBattery();
        if (c.runtimeLabel.visible() && run_.device()) c.runtimeLabel.setText(run_.device()->getRuntime());
      }
      break;
    default: break;
  }
  // The other parts hear of the change after this page's own updates and before the comment field
  // is synchronised.
  run_.events().pageChanged(c.screenPage.index());
  // The comment edits of the Kinetics, Light Curve and Report pages show one
  // text, which follows the header's comment.
  TextField& comment = charts_.rptComment;
  // The text is written only when it differs, so an unchanged comment leaves the field untouched.
  if (comment.text() != h.get_Comment()) comment.setText(h.get_Comment());
}

// ---------------------------------------------------------------- context help

void WindowKeys::ApplicationEvents1ShowHint(const std::string& hint, const std::string& controlName,
                                            const std::string& helpKeyword, const std::string& ownerName) {
  lastHint_ = hint;
  helpKey_ = helpKeyOf(hint, controlName, helpKeyword, ownerName);
}

void WindowKeys::ApplicationEvents1ModalBegin() {
  // The tag covers only one modal window: any modal opened without it clears the help key, and the
  // tag is reset to 0 in both cases.
  if (helpDialogTag == 0) helpKey_.clear();
  helpDialogTag = 0;
}

// ---------------------------------------------------------------- keys

bool WindowKeys::helpAllowed() const {
  const TVovozuzi* d = run_.device();
  // With no device, help is always allowed; with a device, it is allowed only while SP_aktiv is
  // false.
  return !(d && d->SP_aktiv);
}

bool WindowKeys::FormKeyDown(int key, KeyModifiers mods) {
  MainControls& c = run_.controls();
  // 1. A zoomed image moves with D, L, R and U, whatever else is held.
  if (run_.zoom().zoomed) {
    switch (key) {
      case 'D': return views_.moveZoom(0, kZoomStep);
      case 'L': return views_.moveZoom(-kZoomStep, 0);
      case 'R': return views_.moveZoom(kZoomStep, 0);
      case 'U': return views_.moveZoom(0, -kZoomStep);
      default: break;
    }
  }
  // Everything below needs Ctrl without Alt; Shift is ignored.
  if (!mods.ctrl || mods.alt) return false;
  // 2. Image kinds, pages and the yield filter.
  const int digitKind = key >= '0' && key <= '9' ? imageChoiceOfDigit(key - '0') : -1;
  if (digitKind >= 0) {
    c.imageType.setIndex(digitKind);
    return true;
  }
  const auto page = [&](ScreenPage p) {
    c.screenPage.setIndex(int(p));
    return true;
  };
  switch (key) {
    case 'I': return page(ScreenPage::Image);
    case 'K': return page(ScreenPage::Kinetics);
    case 'L': return page(ScreenPage::LightCurve);
    case 'R': return page(ScreenPage::Report);
    case 'S': return page(ScreenPage::Settings);
    case 'W': browser_.yieldFilter.setChecked(!browser_.yieldFilter.checked()); return true;
    default: break;
  }
  // 3. Measuring actions, only while measuring.
  if (!measuring()) return false;
  MeasureControls& m = measurement_.controls();
  const TVovozuzi* dev = run_.device();
  const TDarovHeadTyp head = dev ? dev->getHead() : noHead;
  switch (key) {
    case 'C':
    case 'G':
      // C and G work only on the VOROZ_RIZOV head. C sets gain 4 and ML intensity 3; G sets gain
      // 10 and intensity 20.
      if (head != VOROZ_RIZOV) return false;
      c.gain.setValue(key == 'C' ? 4 : 10);
      c.mlIntens.setValue(key == 'C' ? 3 : 20);
      return true;
    case 'A': c.alButton.setChecked(!c.alButton.checked()); return true;
    case 'B':
    case 'N': c.measureAbs.click(); return true;
    case 'D':
      // Damping 3 and 1 swap; any other value is left as it is, but the key is still consumed.
      if (m.damping.value() == 3)
        m.damping.setValue(1);
      else if (m.damping.value() == 1)
        m.damping.setValue(3);
      return true;
    case 'F': {
      MainControls::HighSens& hs = c.highSens;
      if (!highSensHead(head) || !hs.spMl20.checked()) return false;
      // The comparison with the service pulse picks the direction. For example, with mlIntensM2 =
      // 20 and a pulse of 20, the low set is applied (gainLowM, mlIntensM, damping 5); otherwise
      // the high set is applied (gainHighM, mlIntensM2, damping 4).
      if (hs.mlIntensM2.value() == c.service.pulse.value()) {
        c.gain.setValue(hs.gainLowM.value());
        measurement_.setMlPulseBar(hs.mlIntensM.value());
        m.damping.setValue(5);
      } else {
        c.gain.setValue(hs.gainHighM.value());
        measurement_.setMlPulseBar(hs.mlIntensM2.value());
        m.damping.setValue(4);
      }
      return true;
    }
    case 'M': road_.request(RecordKind::FoFm); return true;
    // A frequency that reads "8" selects index 3; any other text selects index 0.
    case 'Q': c.frequency.setIndex(c.frequency.text() == "8" ? 3 : 0); return true;
    case 'V': c.videoMode.setIndex(1); return true;
    case 'Y': road_.request(RecordKind::Pulse); return true;
    default: return false;
  }
}

bool WindowKeys::FormKeyPress(char key) {
  if (key != '+' && key != '-') return false;
  AoiEditor& editor = editor_;
  // "+" and "-" are consumed only while an AOI is still being drawn and it is a circle; "+" grows
  // it and "-" shrinks it.
  if (editor.AOIdone || !dynamic_cast<TBCir*>(editor.CurrentAOI)) return false;
  editor.circleSize(key == '+');
  return true;
}

}  // namespace zovo
