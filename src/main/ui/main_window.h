// The main window: menus, the page control with its pages, the capture timer.
// It shows the program's controls and hands the user's actions to the program.
#pragma once

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

#include "main/main_controls.h"

class QAbstractNativeEventFilter;
class QDialog;
class QKeyEvent;
class QTabWidget;
class QTimer;

namespace zovo {

class FilePart;
class ImagePage;
class TBivox_HelpDlg;
class TGlobalHotKey;
class Program;
class ProgramPage;
class QtDialogs;
class RecordWindow;
class ScriptUi;

/// GUI thread. The program must outlive the window.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(Program& program, QtDialogs& dialogs);
  ~MainWindow() override;

  Program& program() const { return program_; }
  ProgramPage* page(ScreenPage p) const { return pages_.at(size_t(p)); }
  ImagePage* imagePage() const;
  /// The file operations (record files, settings files, export).
  FilePart& files() const { return *files_; }
  QTabWidget* screenPages() const { return tabs_; }
  /// The script menu, buttons and windows.
  ScriptUi& scripts() const { return *scripts_; }
  /// The window's close is running (its question may be open).
  bool closing() const { return closing_; }
  /// A close of the window asked for while the record set is written: it
  /// follows the end of the save (and asks what a close asks then).
  bool closesAfterTheSave() const { return closeAfterSave_; }
  /// What the caption says meanwhile, after the program's caption.
  static constexpr const char* kClosesAfterTheSave = "    Closes after the save";
  /// The window system asks the window to close (its close box): while the
  /// record set is written, the close is noted to follow the save, and
  /// true; else false, and the close goes its usual way. Where a save's
  /// progress window holds the window, the window system's request reaches
  /// the window only through this.
  bool closeAskedByTheWindowSystem();
  /// A second start of the program handed on its command line.
  void showSecondaryInstance(const QString& commandLine);
  /// The context help dialog over the help base, the program folder's
  /// file of that name.
  TBivox_HelpDlg& helpDialog() const { return *help_; }
  static constexpr const char* kHelpBaseFile = "ZOVOZARAD_Help.cds";
  /// F1: the context help of the control under the mouse pointer (not while
  /// a saturation pulse runs); Ctrl+F1: the help dialog's edit mode.
  void helpKey();
  void editHelpKey();
  /// Alt+Q: the context help without the pulse test.
  void openContextHelp();
  /// The keys of the key preview (the image views' short cuts); true when
  /// one was taken.
  bool handleKey(QKeyEvent& event);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  /// The help dialog for HelpObjectName when the base has its text (or the
  /// author edits), else one message naming the base and the object.
  void showHelpDialog();
  void makeMenus();
  void makeLinkBar();
  void bindImageViews();
  /// `FormResize`: the window keeps its minimum and the camera's aspect.
  void applySizeRule();
  /// The room the screen leaves the window (its available area less the
  /// window's frame, once the window has one).
  QSize screenRoom() const;
  /// The hint event of every window: the help key of the hinted control.
  void hintShown(QWidget* widget);
  void bindRgbPage();
  /// The caption: the program's, and whether the window closes after the save.
  void showCaption();
  /// Notes a close asked for while the record set is written.
  void closeAfterTheSave();
  /// The close noted while the record set was written, once it is.
  void closeNowTheSaveEnded();

  Program& program_;
  QtDialogs& dialogs_;
  QTabWidget* tabs_ = nullptr;
  std::vector<ProgramPage*> pages_;
  QTimer* captureTimer_ = nullptr;
  QTimer* cameraWatchTimer_ = nullptr;  ///< looks for a lost camera's return
  TBivox_HelpDlg* help_ = nullptr;
  FilePart* files_ = nullptr;
  TGlobalHotKey* f1_ = nullptr;
  TGlobalHotKey* ctrlF1_ = nullptr;
  std::unique_ptr<ScriptUi> scripts_;
  /// The window's part in the records the road makes.
  std::unique_ptr<RecordWindow> recordWindow_;
  QDialog* frames_ = nullptr;
  QDialog* espChart_ = nullptr;
  /// The size the size rule gave last: its own resize is not ruled again
  /// (integer rounding would shrink the window a pixel at a time).
  QSize ruledSize_;
  bool sizeRulePending_ = false;
  bool closing_ = false;
  /// Saves of the record set writing now.
  int writing_ = 0;
  bool closeAfterSave_ = false;
  /// Watches the window system's close requests (on X11).
  std::unique_ptr<QAbstractNativeEventFilter> closeRequests_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zovo
