// The Image page: the live or stored image with its colour bar, and the side
// pages "Capture" (Measure, image kind, display, AOI overlays, read-outs) and
// "Analysis".
#pragma once

#include "main/ui/program_page.h"

class QTabWidget;
class QToolButton;

namespace zovo {

class ImageBoxView;
class Program;

/// Opens the help page of a help context.
void openHelpContext(Program& program, int context);

class ImagePage : public ProgramPage {
  Q_OBJECT

 public:
  explicit ImagePage(Program& program, QWidget* parent = nullptr);
  QString title() const override { return "Image"; }

  ImageBoxView* imageView() const { return image_; }
  /// The side pages (PageControl1): "Capture", "Analysis".
  QTabWidget* sidePages() const { return side_; }

 private:
  QWidget* makeCapturePage();
  QWidget* makeAnalysisPage();
  QWidget* makeRecordBrowser(QWidget* parent);
  /// An info icon that opens the help at its context.
  QToolButton* helpButton(QWidget* parent, const char* name);
  QWidget* makeAoiButtons(QWidget* parent);
  ImageBoxView* image_ = nullptr;
  ImageBoxView* colourBar_ = nullptr;
  QTabWidget* side_ = nullptr;
};

}  // namespace zovo
