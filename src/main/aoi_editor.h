// AOI editing on the main window's image: the mouse state machine that draws
// AOIs of every kind, deletes them, moves a circle, defines the zoom
// rectangle and the profile line; the AOI commands (Add, Type, Delete, Edit,
// AOI arrays, whole-AOI or masked evaluation), the profile with its export
// and the area calibration. Qt-free: the image view hands in mouse positions
// in image coordinates and paints what `overlay` lists.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/controls.h"
#include "model/aoi.h"
#include "model/profile_line.h"
#include "model/zoom_rec.h"

namespace zovo {

class ProgramContext;
class MainCharts;

/// The AOI kinds of `AOItype`.
enum AoiType : uint8_t { kAoiRectangle = 0, kAoiEllipse = 4, kAoiCircle = 5, kAoiPolygon = 6 };

/// The cursor the image shows.
enum class ImageCursor : uint8_t { Default, Cross, HandPoint, DiagonalArrow, UpArrow };

/// The image pixel of a mouse position (X, Y) on a view of W x H pixels that
/// shows the zoom window: nearest(X zoom width / W + start x), likewise y.
CanvasPoint imagePointOf(double X, double Y, double W, double H, const TzoomRec& zoom);

/// The second corner of the zoom rectangle from its first corner `first`
/// and the mouse at x, keeping the image's 640:480 aspect: y2 = y0 + (x -
/// x0) 480 div 640; below 1 the corner is (x, 1); beyond row 479 it is (x0
/// + (480 - y0) 640 div 480, 479).
CanvasPoint zoomCorner(CanvasPoint first, int32_t x);

/// The lines of "profile.csv": "i," and the value as %6.3f, i = 0 .. len.
std::string profileCsv(const TSchnitt& values, int32_t len);

/// The endpoint dialog's values.
struct ProfileEndpoints {
  int32_t lineWidth = 2;  ///< "Line width (1..5)": the half width + 1
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

/// What the editor asks the user: the window's dialogs (setQuestions).
/// Without them nothing is asked: every question is answered Cancel and
/// nothing is shown.
class AoiQuestions {
 public:
  /// The AOI-type dialog: answers the chosen type, or -1 (Cancel).
  virtual int aoiType(int current) = 0;
  /// The "AOI array" form (modal); it edits rows and columns.
  virtual void arrayGeometry() = 0;
  /// "Define Endpoints": 1 OK, 2 Cancel, 3 "Graph"; the values edited.
  virtual int endpoints(ProfileEndpoints& values) = 0;
  /// The profile dialog (modal) of the line over the folder of its export.
  virtual void showProfile(const TStrich& line, const std::filesystem::path& folder) = 0;
  /// The area dialog: 1 OK or "Recalc", 2 Cancel, 3 "Default"; `area` edited.
  virtual int area(double& area) = 0;

 protected:
  ~AoiQuestions() = default;
};

/// What the editor tells the parts of the window built on it (the image
/// views, the record browser). The program implements it where it wires its
/// parts.
class AoiViews {
 public:
  /// The AOI group's "Reset" follows its rule (resetFree), told at every
  /// change of its inputs.
  virtual void drawingControls(bool enabled) = 0;
  /// The evaluation changed: the animation position is applied again.
  virtual void animationPosition() = 0;

 protected:
  ~AoiViews() = default;
};

/// GUI thread.
class AoiEditor {
 public:
  /// `views`: the parts built on the editor, told of its changes.
  AoiEditor(ProgramContext& run, MainCharts& charts, AoiViews& views);
  ~AoiEditor();
  AoiEditor(const AoiEditor&) = delete;
  AoiEditor& operator=(const AoiEditor&) = delete;

  // ---- Commands -------------------------------------------------------------------
  /// "Add": arms drawing of an AOI of `AOItype` (or takes the unfinished one up).
  void addRangeClick();
  /// The set's records carry the extended pulse's corrected Fm', which
  /// belongs to the AOIs it was measured with: no AOI is added or moved
  /// while they are in the set.
  bool aoisHeldByRecords() const;
  /// An induction curve records the AOIs from its start to its end: "Add",
  /// "Type", "Edit", "Delete", "Create AOI array", Undo and the group's
  /// "Reset" wait for it.
  void holdGroup(bool held);

  // ---- When each AOI control may be used (one rule each) ----------------------------
  /// "Add": no curve holds the group, the records do not hold the AOIs, the
  /// image is not zoomed in (an AOI is drawn on the whole image).
  bool addFree() const;
  /// "Edit": no curve holds the group and the records do not hold the AOIs.
  bool editFree() const;
  /// "Create AOI array" (which replaces the AOIs), as "Edit".
  bool arrayFree() const { return editFree(); }
  /// "Type": no curve holds the group and no AOI is being drawn.
  bool typeFree() const;
  /// "Delete" and Undo: no curve holds the group.
  bool deleteFree() const;
  /// The group's "Reset": no curve holds the group, no AOI is being drawn,
  /// the image is not zoomed in.
  bool resetFree() const;
  /// Every AOI control follows its rule again ("Create AOI array" is shown
  /// only while there are exactly two AOIs). Runs wherever an input of a
  /// rule changes: the curve's hold, drawing, the zoom, the AOI list, the
  /// set's records (the record road calls it after a record).
  void refreshControls();
  /// "Type": the AOI-type dialog.
  void rangeTypeClick();
  /// "Delete" / "Edit": the next click deletes / grabs.
  void deleteAOIClick();
  void editAOIClick();
  /// "Define AOI array geometry", "Create AOI array".
  void defineArrayClick();
  void createArrayClick();
  /// "Mean over AOI", "Detect by Fo", "Plant detection" (menu clicks).
  void homogenAOIsClick();
  void detectByFoClick();
  void plantDetectionClick();
  /// Menu Edit, Undo on the Image page: the last AOI goes.
  void undoClick();
  /// "Define Endpoints", "Plot Profile".
  void setProfileClick();
  void plotProfile();
  /// "Export" of the profile dialog: "profile.csv" in the folder (crash-safe).
  void exportProfile(const std::filesystem::path& folder);
  /// The area edit of the analysis page.
  void areaClick();
  /// "+" and "-" while a circle is placed.
  void circleSize(bool larger);
  /// Ends AOI drawing: an AOI being drawn is dropped (nothing half drawn is
  /// kept), a circle being moved stays where it is and the edit ends, "Type"
  /// is free again. The AOI group's "Reset" and Measure off.
  void disarm();

  // ---- The digital zoom ------------------------------------------------------------
  /// The zoom choice changed: "Zoom out" shows the whole image, "Zoom in"
  /// the zoom window; the box takes the window's size.
  void zoomChoiceChange();
  /// "Define": the next two clicks on the image place the zoom rectangle.
  void zoomDefineClick();
  /// "Reset": the default zoom window, zoomed in.
  void zoomResetClick();

  // ---- The mouse on the image (image coordinates) --------------------------------
  void mouseDown(int32_t x, int32_t y, bool doubleClick = false);
  void mouseMove(int32_t x, int32_t y);

  // ---- What the image view paints over the picture -------------------------------
  /// The AOI being drawn or moved (null when none), the zoom rectangle while
  /// it is defined, the profile line while it is set.
  const TBereich* drawnAoi() const;
  bool zoomRectShown() const { return ZoomDefining && zoomPointCount() >= 1; }
  bool profileShown() const { return setProfile || profileDrawn_; }
  const TStrich& profileLine() const { return *profile_; }
  TStrich& profileLine() { return *profile_; }
  /// End point i (0 or 1) of the profile line, inside the image.
  CanvasPoint endpoint(int i) const { return endpoints_.at(size_t(i)); }
  void setEndpoint(int i, int32_t x, int32_t y);

  // ---- State --------------------------------------------------------------------
  int AOItype = kAoiCircle;
  bool AOIdone = true;
  bool AOIarmed = false;
  bool AOIdeleteMode = false;
  bool AOIeditMode = false;
  bool ZoomDefining = false;
  bool setProfile = false;
  bool sndProfilePoint = false;
  /// Area of one pixel in mm2.
  double Carea = 0.0;
  CanvasPoint firstPoint;
  /// The AOI the mouse works on: the one being drawn (owned here until it is
  /// added), one grabbed in the set, or null.
  TBereich* CurrentAOI = nullptr;
  /// An AOI of the set is being moved.
  bool moving() const { return CurrentAOI && CurrentAOI != pending_.get() && !AOIdone; }

  Action addButton, typeButton, deleteButton, editButton;
  /// "Create AOI array": shown only while there are exactly two AOIs.
  Action createArray;
  SpinValue AOIrows{4, 1, 15}, AOIcols{6, 1, 15};
  Toggle detectByFo, plantDetection;
  /// "Zoom out", "Zoom in"; "Define" and "Reset" of the zoom.
  Choice zoomChoice{{"Zoom out", "Zoom in"}, 0};
  Action zoomDefine, zoomReset;
  /// The value under the mouse (`CursorEdit`) and the area shown (`Areamm2`).
  TextField cursorField, areaField;
  /// The pixels between the analysis limits the area calibration used (`AreaPixel`).
  TextField areaPixelField;
  ImageCursor cursor = ImageCursor::Cross;
  /// Runs after every change of `cursor` (the view sets its cursor).
  std::function<void()> onCursor;
  /// Runs after every change of what `overlay` paints (the view repaints).
  std::function<void()> onOverlay;

  /// The window's dialogs; null: nobody is asked (see AoiQuestions).
  void setQuestions(AoiQuestions* questions);

 private:
  int zoomPointCount() const;
  void setCursor(ImageCursor c);
  void overlayChanged();
  void redrawPicture();
  void refreshAfterChange();
  void aoiFinished();
  /// The set's values changed: the picture's AOI values follow (with
  /// Measure off; the live refresh draws them while measuring).
  void valuesChanged();
  void arraySpinChanged(SpinValue& changed);
  void evaluationChanged();
  bool measuring() const;
  /// The zoom rectangle is defined: the zoom choice goes to "Zoom in".
  void zoomDefined();
  /// The pixels of the shown image between the analysis limits (`AreaPixel`).
  int analysisPixels() const;

  ProgramContext& run_;
  MainCharts& charts_;
  AoiViews& views_;
  AoiQuestions* questions_;
  std::unique_ptr<TBereich> pending_;
  std::unique_ptr<TStrich> profile_;
  std::array<CanvasPoint, 2> endpoints_{};
  bool profileDrawn_ = false;
  int lastRows_ = 4, lastCols_ = 6;
  bool stepping_ = false;
  /// An induction curve holds the group.
  bool held_ = false;
  /// The picture's redraw after a change of the values is posted.
  bool redrawPosted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zovo
