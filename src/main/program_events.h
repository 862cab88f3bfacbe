// The points at which other parts of the program join the start-up, the
// shut-down and the window's common notices. Each part registers its
// handlers once, where it is created (see src/main/README.md); the program
// calls them in registration order. GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zovo {

struct ScriptCommandBindings;
class TWeed;

/// What the program answers of the records it makes (the measurement
/// control's record road and light calibration). The program implements it
/// where it wires its parts.
class RecordActivity {
 public:
  /// The external push button on the measuring head: a press is pending /
  /// poll it now.
  virtual bool pushButtonPending() = 0;
  virtual void pollPushButton() = 0;
  /// A record (or the light calibration) is in progress: the idle handler
  /// leaves the picture paused, nothing else starts on the camera.
  virtual bool recordInProgress() = 0;

 protected:
  ~RecordActivity() = default;
};

/// The PAR table form as the caption, the record header and the start-up
/// read it. It registers itself (ProgramEvents::parTable) while it lives; a
/// program without it names no table and asks for none.
class ParTableChoice {
 public:
  /// The start-up's question when Measure is on and no table is in use.
  static constexpr const char* kAskForTable =
      "Please select the appropriate AL-List for your application. For information see Help-text on AL-List window";

  /// The file name of the table in use; empty when none was chosen (the
  /// start-up, Measure on, asks the user to choose one).
  virtual std::string parTableFile() const = 0;
  /// Why the table the settings file named was not taken at its last read
  /// (empty: it was, or there was none to take).
  virtual std::string settingsRefusal() const = 0;
  /// "Load Par File": loads <name>.par (below the data folder, or a full
  /// path without its extension) and makes it the table in use; false where
  /// there is no such file. Throws with the reason for a table that cannot
  /// be the table in use, which then stays.
  virtual bool loadFromScript(const std::string& name) = 0;

 protected:
  ~ParTableChoice() = default;
};

/// The record set's files as the window's record files keep them: the
/// question before a set is left, the save without dialogs of the remote
/// commands and of the unattended exit, the comment file's editor. They
/// register themselves (ProgramEvents::recordFiles) while they live; a
/// program without them (no window) asks nothing and saves nothing, and says
/// so where a save was wanted.
class RecordSetFiles {
 public:
  /// "Save previous Record?" of an unsaved set (the close, "New Record"):
  /// kResultYes once the save was tried (the set tells whether it was
  /// written), kResultNo, or kResultCancel to keep the set and the window.
  virtual int askSaveRecordSet() = 0;
  /// Saves the record set without dialogs as `file` (a full name without
  /// extension); answers whether it was written.
  virtual bool saveRecordAs(const std::string& file) = 0;
  /// The comment file of the record set in its editor (a double click on a
  /// comment edit of the pages).
  virtual void openCommentFile() = 0;

 protected:
  ~RecordSetFiles() = default;
};

/// An ordered list of handlers.
template <typename... Args>
class HookList {
 public:
  using Handler = std::function<void(Args...)>;
  void add(Handler h) { handlers_.push_back(std::move(h)); }
  void operator()(Args... args) const {
    for (const auto& h : handlers_) h(args...);
  }
  bool empty() const { return handlers_.empty(); }

 private:
  std::vector<Handler> handlers_;
};

struct ProgramEvents {
  /// `activity`: the program's own answers, which outlive the events.
  explicit ProgramEvents(RecordActivity& activity) : activity(activity) {}
  ProgramEvents(const ProgramEvents&) = delete;
  ProgramEvents& operator=(const ProgramEvents&) = delete;

  /// The push button and the record in progress (see RecordActivity).
  RecordActivity& activity;
  /// programInit has built the hardware and the series (the end of the
  /// start-up's own work): pages make their objects on them.
  HookList<> afterProgramInit;
  /// formShow, when the camera works: the settings file, "Head.cfg" and the
  /// caption (the settings part); called after the head's own settings.
  HookList<> loadSettings;
  /// formShow, when the camera works: apply the light and camera settings by
  /// running their change handlers (the measurement control).
  HookList<> applyLightSettings;
  /// formShow's last steps are done (the picture thread exists, Measure is
  /// on when it is enabled).
  HookList<> afterFormShow;
  /// formShow in view mode: open this record file without dialogs.
  HookList<const std::string&> openViewFile;
  /// The Measure box changed (after the live capture followed it).
  HookList<bool> measureChanged;
  /// The window's controls for Measure off (the measurement control's
  /// enterOfflineMode): Measure off, the first show when Measure stays off
  /// (offline, demo and view runs), the instrument gone offline. Each part
  /// sets its own (files, export, the animation, "Scale"); their Measure-on
  /// states follow measureChanged.
  HookList<> offlineControls;
  /// The AOI list changed (the curve list's click).
  HookList<> aoiListChanged;
  /// The AOI editor redrew the picture (an AOI drawn, moved or reset, the
  /// zoom, the profile): the RGB page redraws its own.
  HookList<> aoiPictureRedrawn;
  /// The record road started a record set (its date and time), took the
  /// PAR of a record (the PAR field's new value), and appended a record to
  /// the set (its index, from 1).
  HookList<const std::string&, const std::string&> recordSetStarted;
  HookList<int32_t> recordPar;
  HookList<int32_t> recordAppended;
  /// A record file was taken over as the record set: the views of the set
  /// follow it (the record count and list).
  HookList<> recordSetLoaded;
  /// The records' values changed as a whole: the set recalculated them (AOIs
  /// that came, went or moved, the evaluation and its masks, the factors,
  /// the yield filter), its AOIs were cleared or the last removed, a record
  /// file was taken over. Run at the end of the change; every view of
  /// per-AOI values (the record list, the report grid, the charts, the AOI
  /// values on the picture) shows them again from here. A record appended
  /// and a new set are told by the record road (recordAppended, its redraws).
  HookList<> recordValuesChanged;
  /// A record file taken over carried a herbicide-test record (its last):
  /// the Weed page's record takes it.
  HookList<const TWeed&> weedRecordLoaded;
  /// The record set is being written to a file (true) and no longer (false):
  /// the window's events go on meanwhile (the progress), but nothing may
  /// change the set, so the remote commands answer "busy".
  HookList<bool> recordSetWriting;
  /// The PAR table form; null without it (see ParTableChoice).
  ParTableChoice* parTable = nullptr;
  /// Opens the PAR-table form.
  HookList<> openParTable;
  /// The "Battery" label's double click: the window's service forms show
  /// "Extended Settings" (nothing without them).
  HookList<> showExtendedSettings;
  /// formShow: the head-specific settings of the measurement and settings
  /// controls (image correction, gains, e-SP, the extended settings).
  HookList<> headControls;
  /// "Default Settings": after the settings' keys went back to their
  /// defaults, each part resets its own (the yield filter's radius).
  HookList<> defaultSettings;
  /// The window's record files; null without them (see RecordSetFiles).
  RecordSetFiles* recordFiles = nullptr;
  /// formClose with a controller type: write the settings file.
  HookList<> writeSettings;
  /// formClose: the program goes down (stop timers, threads of the part).
  HookList<> closing;
  /// The instrument was shut down while the window stays open: the parts
  /// disable what would reach it.
  HookList<> wentOffline;
  /// Outside programs' requests to the window (they arrive on the GUI
  /// thread): start a weed measurement (the Weed page), start a 3-D
  /// measurement (the 3-D page).
  HookList<> weedMeasureSignal;
  HookList<> measure3DSignal;
  /// The main page changed (its `ScreenPage` index), after the image views
  /// followed it: the GPS display of the Weed page stops or searches its
  /// receiver, the absorptivity's adjust dialog closes on the Settings page.
  HookList<int> pageChanged;
  /// A double click on the main image.
  HookList<> imageDoubleClick;
  /// The script command table is about to be built (the first show): a part
  /// binds the controls and procedures of its own that script commands use.
  HookList<ScriptCommandBindings&> bindScriptCommands;
};

}  // namespace zovo
