// The dialogs of AOI editing: the AOI type, the AOI array geometry, the
// profile line's end points, the profile plot with its export and the area
// calibration. `bindAoiDialogs` hands them to the AOI editor.
#pragma once

#include <QDialog>

#include <filesystem>

#include "main/aoi_editor.h"
#include "model/chart_store.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace zovo {

class ChartWidget;

/// The AOI editor's questions answered by the dialogs below, over `parent`.
void bindAoiDialogs(AoiEditor& editor, QWidget* parent);

/// The digital zoom's group: the choice "Zoom out" / "Zoom in", "Define"
/// and "Reset", and `extra` (a button of the caller's) after them.
QWidget* makeZoomBox(AoiEditor& editor, QWidget* parent, QPushButton* extra = nullptr);
/// The analysis page's area group: the pixel count (`AreaPixel`) and the
/// area edit (`Areamm2`), whose click calibrates the area of a pixel.
QWidget* makeAreaBox(AoiEditor& editor, QWidget* parent);

/// `TselectRangeTypeDlg`: "AOI type" with "Circle", "Rectangle", "Polygon";
/// a click on an item chooses it and closes.
class AoiTypeDialog : public QDialog {
  Q_OBJECT
 public:
  AoiTypeDialog(int current, QWidget* parent = nullptr);
  /// The chosen type, -1 when cancelled.
  int chosen() const { return chosen_; }

 private:
  int chosen_ = -1;
};

/// "AOI array" (`TAOIArrayForm`): rows and columns, below 100 together.
class AoiArrayForm : public QDialog {
  Q_OBJECT
 public:
  AoiArrayForm(AoiEditor& editor, QWidget* parent = nullptr);
  QSpinBox* rows() const { return rows_; }
  QSpinBox* cols() const { return cols_; }

 private:
  QSpinBox* rows_ = nullptr;
  QSpinBox* cols_ = nullptr;
};

/// "Define Endpoints" (`TsetProDlg`): the line width and the end points;
/// exec answers 1 OK, 2 Cancel, 3 "Graph".
class EndpointsDialog : public QDialog {
  Q_OBJECT
 public:
  EndpointsDialog(const ProfileEndpoints& values, QWidget* parent = nullptr);
  ProfileEndpoints values() const;

 private:
  QSpinBox* width_ = nullptr;
  QSpinBox* x1_ = nullptr;
  QSpinBox* y1_ = nullptr;
  QSpinBox* x2_ = nullptr;
  QSpinBox* y2_ = nullptr;
};

/// "Profile" (`TProfileDialog`): the profile along the line, the end points,
/// the read-out of the mouse and "Export".
class ProfileDialog : public QDialog {
  Q_OBJECT
 public:
  ProfileDialog(AoiEditor& editor, const TStrich& line, std::filesystem::path folder, QWidget* parent = nullptr);
  ~ProfileDialog() override;
  WinRChart& chart() { return chart_; }

 private:
  WinRChart chart_;
  ChartWidget* view_ = nullptr;
};

}  // namespace zovo
