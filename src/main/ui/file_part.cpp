// The file operations in the window.
#include "main/ui/file_part.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "main/program_context.h"
#include "main/remote_handler.h"
#include "main/ui/control_binding.h"
#include "main/ui/par_table_dialog.h"

namespace zovo {

FilePart::FilePart(ProgramContext& run, MyVexmoHandler& remote, VideoMode& video, AbsMeasurement& abs,
                   QWidget* window, const MakeForms& makeForms, std::function<void(int context)> openHelp)
    : QObject(window), run_(run), remote_(remote), dialogs_(window) {
  FileForms forms = makeForms(dialogs_);
  recordFiles_ = std::move(forms.recordFiles);
  settingsFiles_ = std::move(forms.settingsFiles);
  exportFiles_ = std::move(forms.exportFiles);
  parTable_ = std::move(forms.parTable);
  exportFiles_->pathFromName = [this](const std::string& f) { return recordFiles_->pathFromName(f); };
  // Remote commands save the record set through the record files, which
  // register themselves with the program; under NoDialog the file name is
  // the remote-command object's.
  auto remoteName = [&remote] { return remote.remoteFileName(); };
  recordFiles_->remoteFileName = remoteName;
  exportFiles_->remoteFileName = remoteName;
  // The settings file names the PAR table, which is loaded and applied when
  // it is there.
  parTable_->bindSettings(*settingsFiles_);
  services_ = new ServiceWindows(run, video, abs, window, *exportFiles_, *settingsFiles_);
  parTable_->openHelp = std::move(openHelp);
  parTable_->showModal = [this, window] {
    ParTableDialog d(*parTable_, window);
    return d.exec() == QDialog::Accepted;
  };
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
  action(file, "Default Settings", run_.controls().defaultSettings)->setObjectName("ResetSettingsButton");
  file->addSeparator();
  if (toolBar) {
    toolBar->addAction(open);
    toolBar->addAction(save);
  }
}

}  // namespace zovo
