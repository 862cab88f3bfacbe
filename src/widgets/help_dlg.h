// TBivox_HelpDlg: the context help dialog over the editable help base. It
// shows the help text of the object under the mouse; in edit mode the help
// author writes the texts.
#pragma once

#include <QDialog>

#include <filesystem>
#include <string>

#include "widgets/help_base.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zovo {

/// GUI thread.
class TBivox_HelpDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TBivox_HelpDlg(QWidget* parent = nullptr);
  ~TBivox_HelpDlg() override;

  /// The object whose help is asked, its hint text, the export folder (".").
  static std::string HelpObjectName, HelpHintText, HelpWorkingPath;
  static void SetWorkingPath(const std::string& Path) { HelpWorkingPath = Path; }

  /// Opens the help base in that file (the program folder's
  /// "ZOVOZARAD_Help.cds"); a damaged file leaves the base closed and the
  /// dialog shows empty fields.
  void openBase(const std::filesystem::path& file);
  /// Writes the base back and closes it.
  void closeBase();
  HelpBase& base() { return base_; }

  /// Whether the open base holds a help text for the object.
  bool hasHelpFor(const std::string& objectName) const;

  /// Edit mode: the help author's navigator and buttons, the memo editable.
  void setEditMode(bool on);
  bool editMode() const { return editMode_; }

  QLabel* HelpHintDBText = nullptr;
  QPlainTextEdit* HelpDBAdvMemo = nullptr;
  QPlainTextEdit* TotalHelpAdvMemo = nullptr;
  QWidget* HelpDBAdvNavigator = nullptr;
  QPushButton *OKButton = nullptr, *UndoButton = nullptr, *RedoButton = nullptr, *ShowAllButton = nullptr,
              *ExportButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int r) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showRecord();
  void post();
  void go(int index);
  void ShowAllClick();
  void ExportClick();

  HelpBase base_;
  int current_ = -1;
  bool editMode_ = false;
};

/// The page of help context `context`: "help/<context>.html" in the program
/// folder.
std::filesystem::path helpPagePath(const std::filesystem::path& programFolder, int context);
/// The message for a page that is not there: "Help page not found", then
/// its path.
std::string helpPageNotFoundText(const std::filesystem::path& page);
/// Shows a help page in a window ("Zovozarad Help"); false when it cannot be
/// read (nothing shown).
bool showHelpPage(const std::filesystem::path& page, QWidget* parent = nullptr);

}  // namespace zovo
