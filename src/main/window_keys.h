// The keys, the help key and hints and the page change of the main window:
// they act on many parts (the record browser, the zoom, the measurement, the
// record road, the charts, the AOI being drawn), so they stand beside the
// window's composition, above the parts. Qt-free: the window hands in the
// keys, the hints and the modal windows.
#pragma once

#include <string>

#include "main/controls.h"

namespace zovo {

class AoiEditor;
class ImageViews;
class MainCharts;
class MeasurementControl;
class ProgramContext;
class RecordBrowser;
class RecordRoad;

/// The help context of a help button ("Help1" .. "Help11", "AnalysisHelp",
/// "AbsHelp"); 0 for a name that has none. Help10 and the absorptivity
/// group's help depend on the caption of the absorptivity button.
int helpContext(const std::string& button, bool absButtonReadsMeasureAbs);

/// The help key of a hint: empty for an empty hint; else the control's name
/// and its help keyword ("EasyVarAnz" alone for that keyword); an unnamed
/// control takes the name of the component it belongs to, but only for the
/// components that have help texts of their own.
std::string helpKeyOf(const std::string& hint, const std::string& controlName, const std::string& helpKeyword,
                      const std::string& ownerName);

/// Keys as the main window hands them in: the key's letter ('A' .. 'Z') or
/// digit ('0' .. '9'), or one of the codes below.
enum ViewKey : int { kKeyUp = 0x1000, kKeyDown, kKeyF1 };
struct KeyModifiers {
  bool ctrl = false, alt = false, shift = false;
};

/// GUI thread. The run context and the parts it takes must outlive it.
class WindowKeys {
 public:
  /// A zoomed image moves this far per key.
  static constexpr int kZoomStep = 4;

  /// `measurement`: its controls (the damping), the battery display;
  /// `road`: the records the keys ask for; `charts`: the report grid and
  /// the pages' comment; `editor`: the AOI being drawn; `browser`: the
  /// shown record and the yield filter; `views`: the zoom.
  WindowKeys(ProgramContext& run, MeasurementControl& measurement, RecordRoad& road, MainCharts& charts,
             AoiEditor& editor, RecordBrowser& browser, ImageViews& views);
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;

  // ---- Page change --------------------------------------------------------------------
  /// The main page changed: the Image page shows the chosen record, the
  /// Report page rebuilds its grid and shows the header's settings, the
  /// Settings page (measuring) the battery; then the other parts follow
  /// (ProgramEvents::pageChanged: the Weed page's GPS display, the
  /// absorptivity's adjust dialog); the comment fields take the header's
  /// comment.
  void ScreenPageChange();
  /// "Settings: " and the record header's settings text (Report page).
  TextField reportSettingsLabel;

  // ---- Context help key -------------------------------------------------------------
  /// The key under which the context help looks up its text, and the last
  /// hint text; kept current by the hint event.
  const std::string& helpKey() const { return helpKey_; }
  const std::string& lastHint() const { return lastHint_; }
  /// 1 while the main window itself opens the context help dialog.
  int helpDialogTag = 0;
  /// A hint is shown: the hinted control's name, its help keyword and the
  /// name of the component it belongs to.
  void ApplicationEvents1ShowHint(const std::string& hint, const std::string& controlName,
                                  const std::string& helpKeyword, const std::string& ownerName);
  /// A modal window opens: unless the main window opens the help dialog, the
  /// help key of the control hinted before it is forgotten.
  void ApplicationEvents1ModalBegin();

  // ---- Keys ---------------------------------------------------------------------------
  /// `FormKeyDown`: true when the key was consumed.
  bool FormKeyDown(int key, KeyModifiers mods);
  /// `FormKeyPress`: "+" / "-" on a circle AOI being drawn.
  bool FormKeyPress(char key);
  /// F1 may open the context help now (no saturation pulse runs).
  bool helpAllowed() const;

 private:
  bool measuring() const;

  ProgramContext& run_;
  MeasurementControl& measurement_;
  RecordRoad& road_;
  MainCharts& charts_;
  AoiEditor& editor_;
  RecordBrowser& browser_;
  ImageViews& views_;
  std::string helpKey_, lastHint_;
};

}  // namespace zovo
