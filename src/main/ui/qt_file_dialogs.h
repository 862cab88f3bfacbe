// The file dialogs of the program as Qt windows: the file choosers, the
// comment dialog over a text file, the progress of long file work and the
// hourglass cursor.
#pragma once

#include <QPointer>

#include "main/file_dialogs.h"

class QProgressDialog;
class QWidget;

namespace zovo {

/// "Text (*.a)|*.a|Other (*.b;*.c)|*.b;*.c" as Qt's name filters.
QStringList qtNameFilters(const std::string& filter);

/// GUI thread.
class QtFileDialogs final : public FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* parent) : parent_(parent) {}
  ~QtFileDialogs() override;

  std::optional<FileChoice> saveFile(const FileDialogRequest& r) override;
  std::optional<FileChoice> openFile(const FileDialogRequest& r) override;
  std::optional<std::vector<std::string>> editText(const std::string& caption,
                                                   const std::vector<std::string>& lines) override;
  void progressBegin(const std::string& label, int maximum) override;
  void progressSet(int value) override;
  void progressEnd() override;
  void busyCursor(bool on) override;

 private:
  std::optional<FileChoice> choose(const FileDialogRequest& r, bool save);

  QPointer<QWidget> parent_;
  QProgressDialog* progress_ = nullptr;
  int cursors_ = 0;
};

}  // namespace zovo
