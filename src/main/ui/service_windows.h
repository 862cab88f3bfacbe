// The service forms in the window: "Extended Settings" (non-modal), "Live
// Video" and "Measure Abs." (modal), "Diver" (shown at the first show with
// a Reva controller) and the "Jpeg Export" choice. Thin Qt layers over the
// logic of main/service_forms.h.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <memory>

#include "main/service_forms.h"

namespace zovo {

class ExportFiles;
class SettingsFiles;

/// "Jpeg Export": "Current Image" or "All Images"; OK closes it.
class JpegExportDialog : public QDialog {
  Q_OBJECT

 public:
  JpegExportDialog(JpegExportChoice& choice, QWidget* parent);
};

/// The forms and their windows; lives as long as the main window. GUI thread.
class ServiceWindows : public QObject {
  Q_OBJECT

 public:
  ServiceWindows(Program& program, QWidget* window, ExportFiles& exportFiles, SettingsFiles& settings);
  ~ServiceWindows() override;

  ExtendedSettings& extendedSettings() { return extended_; }
  LiveVideoForm& liveVideo() { return live_; }
  MeasureAbsForm& measureAbs() { return abs_; }
  DiverForm& diver() { return diver_; }

  /// "Extended Settings", shown without blocking.
  void showExtendedSettings();
  /// "Live Video", modal until Close.
  void showLiveVideo();
  /// "Measure Abs.", modal until its exposures are done.
  void runMeasureAbs(int intervalIndex, bool nirOnly);

 private:
  Program& program_;
  QWidget* window_;
  ExtendedSettings extended_;
  LiveVideoForm live_;
  MeasureAbsForm abs_;
  DiverForm diver_;
  JpegExportChoice jpeg_;
  QPointer<QDialog> extendedWindow_;
  QPointer<QDialog> diverWindow_;
};

}  // namespace zovo
