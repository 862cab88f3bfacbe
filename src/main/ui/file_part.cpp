// The file operations in the window.
#include "main/ui/file_part.h"

#include <QMenu>
#include <QToolBar>

#include "main/program.h"
#include "main/ui/control_binding.h"

namespace zovo {

FilePart::FilePart(Program& program, QWidget* window)
    : QObject(window), dialogs_(window), recordFiles_(std::make_unique<RecordFiles>(program, dialogs_)) {}

FilePart::~FilePart() = default;

void FilePart::addTo(QMenu* file, QToolBar* toolBar) {
  RecordFiles& r = *recordFiles_;
  QAction* open = file->addAction("Open vuv-file");
  open->setObjectName("LoadButton");
  bindAction(open, r.loadButton);
  QAction* save = file->addAction("Save as vuv-file");
  save->setObjectName("SaveButton");
  bindAction(save, r.saveButton);
  bindAction(file->addAction("Transfer FoFm"), r.transferFoFm);
  bindAction(file->addAction("Transfer AOIs"), r.transferAOIs);
  bindAction(file->addAction("Show comment file"), r.commentFile);
  file->addSeparator();
  if (toolBar) {
    toolBar->addAction(open);
    toolBar->addAction(save);
  }
}

}  // namespace zovo
