// The file dialogs of the program as Qt windows.
#include "main/ui/qt_file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QProgressDialog>

#include "widgets/comment_dlg.h"

namespace zovo {

// Splits the text on '|' into caption and pattern pairs; an unpaired last part is dropped. Each
// caption loses everything from its first '(' and gets the patterns instead, with ';' turned into
// spaces. So "Text (*.a)|*.a|Other (*.b;*.c)|*.b;*.c" gives "Text (*.a)" and "Other (*.b *.c)".
QStringList qtNameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList names;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // Qt reads the patterns from the parentheses: give it the pattern list.
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    QString text = parts[i];
    const qsizetype open = text.indexOf('(');
    if (open >= 0) text = text.left(open).trimmed();
    names << text + " (" + patterns + ")";
  }
  return names;
}

// Gives back every override cursor this object pushed, so the application is not left with the
// wait cursor.
QtFileDialogs::~QtFileDialogs() {
  delete progress_;
  while (cursors_ > 0) busyCursor(false);
}

std::optional<FileChoice> QtFileDialogs::choose(const FileDialogRequest& r, bool save) {
  QFileDialog dlg(parent_, QString::fromStdString(r.title), QString::fromStdString(r.initialFolder.string()));
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = qtNameFilters(r.filter);
  dlg.setNameFilters(filters);
  dlg.setDefaultSuffix(QString::fromStdString(r.defaultExt));
  if (!r.overwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
  if (!r.fileName.empty()) dlg.selectFile(QString::fromStdString(r.fileName));
  // Cancel, or an accept with no file, gives no choice; otherwise only the first selected file is
  // used.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  FileChoice c;
  c.file = std::filesystem::path(dlg.selectedFiles().front().toStdString());
  // The index is 1-based. A selected filter not found in the list gives -1 + 1 = 0, which is
  // raised to 1.
  c.filterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
  if (c.filterIndex < 1) c.filterIndex = 1;
  return c;
}

std::optional<FileChoice> QtFileDialogs::saveFile(const FileDialogRequest& r) { return choose(r, true); }
std::optional<FileChoice> QtFileDialogs::openFile(const FileDialogRequest& r) { return choose(r, false); }

std::optional<std::vector<std::string>> QtFileDialogs::editText(const std::string& caption,
                                                                const std::vector<std::string>& lines) {
  TCommentDlg dlg(parent_);
  dlg.setText(caption, lines);
  dlg.exec();
  // The result depends only on whether the text was edited, not on how the dialog was closed.
  if (!dlg.memoModified()) return std::nullopt;
  return dlg.memoLines();
}

void QtFileDialogs::progressBegin(const std::string& label, int maximum) {
  delete progress_;
  // Any earlier dialog is replaced. The null cancel text gives the dialog no cancel button.
  progress_ = new QProgressDialog(QString::fromStdString(label), QString(), 0, maximum, parent_);
  progress_->setWindowModality(Qt::WindowModal);
  // The dialog appears only if the work lasts longer than 300 ms. Without auto-close, reaching the
  // maximum does not hide it; only progressEnd does.
  progress_->setMinimumDuration(300);
  progress_->setAutoClose(false);
  progress_->setValue(0);
}

void QtFileDialogs::progressSet(int value) {
  // A modal progress dialog handles the window's events on each change, so
  // it moves while the work runs on this thread.
  if (progress_) progress_->setValue(value);
}

void QtFileDialogs::progressEnd() {
  delete progress_;
  progress_ = nullptr;
}

// Counts the cursors it pushed. An "off" with none pushed does nothing, so it never pops a cursor
// pushed by other code.
void QtFileDialogs::busyCursor(bool on) {
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++cursors_;
  } else if (cursors_ > 0) {
    QApplication::restoreOverrideCursor();
    --cursors_;
  }
}

}  // namespace zovo
