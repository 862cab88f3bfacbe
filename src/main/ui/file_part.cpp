// The file operations in the window.
#include "main/ui/file_part.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "main/program.h"
#include "main/remote_handler.h"
#include "main/ui/control_binding.h"
#include "main/ui/image_page.h"
#include "main/ui/par_table_dialog.h"

namespace zovo {

FilePart::FilePart(Program& program, QWidget* window)
    : QObject(window),
      program_(program),
      dialogs_(window),
      recordFiles_(std::make_unique<RecordFiles>(program, dialogs_)),
      settingsFiles_(std::make_unique<SettingsFiles>(program, dialogs_)),
      exportFiles_(std::make_unique<ExportFiles>(program, dialogs_)),
      parTable_(std::make_unique<ParTableForm>(program, dialogs_)) {
  exportFiles_->pathFromName = [this](const std::string& f) { return recordFiles_->pathFromName(f); };
  // Remote commands save the record set through this part; under NoDialog
  // the file name is the remote-command object's.
  MyVexmoHandler& remote = program.remoteHandler();
  remote.saveRecordAs = [this](const std::string& file) { return recordFiles_->saveAs(file); };
  auto remoteName = [&program] { return program.remoteHandler().remoteFileName(); };
  recordFiles_->remoteFileName = remoteName;
  exportFiles_->remoteFileName = remoteName;
  // The settings file names the PAR table, which is loaded and applied when
  // it is there.
  parTable_->bindSettings(*settingsFiles_);
  services_ = new ServiceWindows(program, window, *exportFiles_, *settingsFiles_);
  parTable_->openHelp = [&program](int context) { openHelpContext(program, context); };
  parTable_->showModal = [this, window] {
    ParTableDialog d(*parTable_, window);
    return d.exec() == QDialog::Accepted;
  };
}

FilePart::~FilePart() {
  program_.remoteHandler().saveRecordAs = nullptr;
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
  action(file, "Default Settings", program_.controls().defaultSettings)->setObjectName("ResetSettingsButton");
  file->addSeparator();
  if (toolBar) {
    toolBar->addAction(open);
    toolBar->addAction(save);
  }
}

}  // namespace zovo
