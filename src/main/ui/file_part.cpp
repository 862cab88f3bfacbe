// The file operations in the window.
#include "main/ui/file_part.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "main/program.h"
#include "main/ui/control_binding.h"

namespace zovo {

FilePart::FilePart(Program& program, QWidget* window)
    : QObject(window),
      dialogs_(window),
      recordFiles_(std::make_unique<RecordFiles>(program, dialogs_)),
      settingsFiles_(std::make_unique<SettingsFiles>(program, dialogs_)),
      exportFiles_(std::make_unique<ExportFiles>(program, dialogs_)) {
  exportFiles_->pathFromName = [this](const std::string& f) { return recordFiles_->pathFromName(f); };
}

FilePart::~FilePart() {
  // The actions follow controls of this part: they go first.
  qDeleteAll(actions_);
}

QAction* FilePart::action(QMenu* menu, const QString& text, Action& control) {
  auto* a = new QAction(text, this);
  actions_.push_back(a);
  bindAction(a, control);
  menu->addAction(a);
  return a;
}

void FilePart::addTo(QMenu* file, QToolBar* toolBar) {
  RecordFiles& r = *recordFiles_;
  QAction* open = action(file, "Open vuv-file", r.loadButton);
  open->setObjectName("LoadButton");
  QAction* save = action(file, "Save as vuv-file", r.saveButton);
  save->setObjectName("SaveButton");
  action(file, "Transfer FoFm", r.transferFoFm);
  action(file, "Transfer AOIs", r.transferAOIs);
  action(file, "Show comment file", r.commentFile);
  file->addSeparator();
  action(file, "Export selected recording as csv-file", exportFiles_->exportReport)->setObjectName("ExportRptButton");
  action(file, "Export Images to jpg- or tiff-files", exportFiles_->exportImages)->setObjectName("ExportButton");
  file->addSeparator();
  SettingsFiles& s = *settingsFiles_;
  action(file, "Open User Settings", s.openUserSettings)->setObjectName("OpenUserSettingsButton");
  action(file, "Save User Settings", s.saveUserSettings)->setObjectName("SaveUserSettingsButton");
  action(file, "Default Settings", s.resetSettings)->setObjectName("ResetSettingsButton");
  file->addSeparator();
  if (toolBar) {
    toolBar->addAction(open);
    toolBar->addAction(save);
  }
}

}  // namespace zovo
