// The Image page: the live or stored image with its colour bar, and the side
// pages "Capture" (Measure, image kind, display, AOI overlays, read-outs) and
// "Analysis".
#pragma once

#include "main/ui/program_page.h"

class QTabWidget;
class QVBoxLayout;
class QToolButton;

namespace zovo {

class AbsMeasurement;
class AoiEditor;
class ImageBoxView;
class ImageViews;
class RecordBrowser;

/// Opens the help page of a help context ("help/<context>.html" in the
/// program folder) in a window; a missing page is said in one message that
/// names its path.
void openHelpContext(ProgramContext& run, int context);

class ImagePage : public ProgramPage {
  Q_OBJECT

 public:
  ImagePage(ProgramContext& run, RecordBrowser& browser, ImageViews& views, AoiEditor& aoiEditor,
            AbsMeasurement& abs, QWidget* parent = nullptr);
  QString title() const override { return "Image"; }

  ImageBoxView* imageView() const { return image_; }
  /// The side pages (PageControl1): "Capture", "Analysis".
  QTabWidget* sidePages() const { return side_; }

 private:
  /// The Capture page: its groups top to bottom, then the error field and
  /// the hidden fields.
  QWidget* makeCapturePage();
  QWidget* makeMeasurementGroup(QWidget* page);
  QWidget* makeImageGroup(QWidget* page);
  QWidget* makeAoiGroup(QWidget* page);
  QWidget* makeValuesGroup(QWidget* page);
  /// The error field, the diagnostic fields and the hidden raw-view and
  /// colour-offset controls.
  void addStatusFields(QWidget* page, QVBoxLayout* v);
  QWidget* makeAnalysisPage();
  QWidget* makeRecordBrowser(QWidget* parent);
  /// An info icon that opens the help at its context.
  QToolButton* helpButton(QWidget* parent, const char* name);
  QWidget* makeAoiButtons(QWidget* parent);

  RecordBrowser& browser_;
  ImageViews& views_;
  AoiEditor& aoiEditor_;
  AbsMeasurement& abs_;
  ImageBoxView* image_ = nullptr;
  ImageBoxView* colourBar_ = nullptr;
  QTabWidget* side_ = nullptr;
};

}  // namespace zovo
