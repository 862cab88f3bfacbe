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

class AbsMeasurement;
class ExportFiles;
class ProgramContext;
class SettingsFiles;
class VideoMode;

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
  ServiceWindows(ProgramContext& run, VideoMode& video, AbsMeasurement& abs, QWidget* window, ExportFiles& exportFiles,
                 SettingsFiles& settings);
  ~ServiceWindows() override;

  ExtendedSettings& extendedSettings() { return extended_; }
  DiverForm& diver() { return diver_; }

  /// "Extended Settings", shown without blocking.
  void showExtendedSettings();
  /// "Live Video", modal until Close (or until the live video ends).
  void showLiveVideo();
  /// Closes "Live Video" when it is open.
  void closeLiveVideo();

 private:
  ProgramContext& run_;
  VideoMode& video_;
  AbsMeasurement& abs_;
  QWidget* window_;
  /// "Measure Abs." follows its form: shown (window-modal, without blocking)
  /// and closed with it.
  void measureAbsShown(bool shown);

  ExtendedSettings extended_;
  DiverForm diver_;
  JpegExportChoice jpeg_;
  QPointer<QDialog> extendedWindow_;
  QPointer<QDialog> diverWindow_;
  QPointer<QDialog> liveWindow_;
  QPointer<QDialog> absWindow_;
  int absListener_ = 0;
};

}  // namespace zovo
