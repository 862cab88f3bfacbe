// The file operations in the window: record files, settings files, the
// export and the PAR table in the File menu and the toolbar, over the Qt
// file dialogs; and the service forms whose values the settings files keep.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "main/export_files.h"
#include "main/par_table.h"
#include "main/record_files.h"
#include "main/settings_files.h"
#include "main/ui/qt_file_dialogs.h"
#include "main/ui/service_windows.h"

class QAction;
class QMenu;
class QToolBar;
class QWidget;

namespace zovo {

class AbsMeasurement;
class MyVexmoHandler;
class ProgramContext;

/// The file forms this part shows, built over its file dialogs by the
/// window's composition (which knows what they take).
struct FileForms {
  std::unique_ptr<RecordFiles> recordFiles;
  std::unique_ptr<SettingsFiles> settingsFiles;
  std::unique_ptr<ExportFiles> exportFiles;
  std::unique_ptr<ParTableForm> parTable;
};

/// GUI thread; lives as long as the window.
class FilePart : public QObject {
  Q_OBJECT

 public:
  using MakeForms = std::function<FileForms(FileDialogs& dialogs)>;

  /// `remote`: remote commands save the record set through this part.
  /// `video`, `abs`: what the service forms show. `openHelp` opens the help
  /// page of a context.
  FilePart(ProgramContext& run, MyVexmoHandler& remote, VideoMode& video, AbsMeasurement& abs, QWidget* window,
           const MakeForms& makeForms, std::function<void(int context)> openHelp);
  ~FilePart() override;

  /// Adds the record-file entries to the menu and the toolbar.
  void addTo(QMenu* fileMenu, QToolBar* toolBar);

  QtFileDialogs& dialogs() { return dialogs_; }
  RecordFiles& recordFiles() { return *recordFiles_; }
  SettingsFiles& settingsFiles() { return *settingsFiles_; }
  ExportFiles& exportFiles() { return *exportFiles_; }
  ParTableForm& parTable() { return *parTable_; }
  ServiceWindows& serviceWindows() { return *services_; }

 private:
  /// A menu entry bound to a control of this part.
  QAction* action(QMenu* menu, const QString& text, Action& control);

  ProgramContext& run_;
  MyVexmoHandler& remote_;
  QtFileDialogs dialogs_;
  std::unique_ptr<RecordFiles> recordFiles_;
  std::unique_ptr<SettingsFiles> settingsFiles_;
  std::unique_ptr<ExportFiles> exportFiles_;
  std::unique_ptr<ParTableForm> parTable_;
  ServiceWindows* services_ = nullptr;
  std::vector<QAction*> actions_;
};

}  // namespace zovo
