// The main window.
#include "main/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDockWidget>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include "instrument/device.h"
#include "main/program.h"
#include "main/ui/control_binding.h"
#include "main/ui/file_part.h"
#include "main/ui/image_page.h"
#include "main/ui/measure_panel.h"
#include "main/ui/pages.h"
#include "main/ui/program_page.h"
#include "main/ui/qt_dialogs.h"
#include "widgets/comment_dlg.h"
#include "widgets/global_hot_key.h"
#include "widgets/help_dlg.h"
#include "main/ui/script_ui.h"

namespace zovo {

namespace {

// The pages' background ("money green").
constexpr QRgb kPageColour = 0xC0DCC0;

}  // namespace

MainWindow::MainWindow(Program& program, QtDialogs& dialogs) : program_(program), dialogs_(dialogs) {
  setObjectName("Form1");
  MainControls& c = program.controls();
  dialogs_.setParent(this);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("ScreenPage");
  tabs_->setDocumentMode(true);
  pages_ = createPages(program, tabs_);
  for (ProgramPage* p : pages_) {
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, QColor(kPageColour));
    p->setPalette(pal);
    p->setAutoFillBackground(true);
    tabs_->addTab(p, p->title());
  }
  setCentralWidget(tabs_);
  auto* measureDock = new QDockWidget("Measurement", this);
  measureDock->setObjectName("MeasureDock");
  measureDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  measureDock->setWidget(new MeasurePanel(program, measureDock));
  addDockWidget(Qt::LeftDockWidgetArea, measureDock);

  // The page control follows the active page and the tabs' visibility.
  for (size_t i = 0; i < pages_.size(); ++i) {
    ControlState& tab = c.pageTabs[i];
    auto apply = [this, i, &tab] { tabs_->setTabVisible(int(i), tab.visible()); };
    apply();
    const int id = tab.addListener(apply);
    connect(this, &QObject::destroyed, [&tab, id] { tab.removeListener(id); });
  }
  auto showPage = [this, &c] {
    if (c.screenPage.index() >= 0 && tabs_->currentIndex() != c.screenPage.index())
      tabs_->setCurrentIndex(c.screenPage.index());
  };
  showPage();
  const int pageId = c.screenPage.addListener(showPage);
  connect(this, &QObject::destroyed, [&c, pageId] { c.screenPage.removeListener(pageId); });
  connect(tabs_, &QTabWidget::currentChanged, this, [this, &c](int i) {
    c.screenPage.setIndex(i);
    if (i >= 0 && size_t(i) < pages_.size()) pages_[size_t(i)]->activated();
  });

  auto applyCaption = [this, &c] { setWindowTitle(QString::fromStdString(c.caption.text())); };
  applyCaption();
  const int captionId = c.caption.addListener(applyCaption);
  connect(this, &QObject::destroyed, [&c, captionId] { c.caption.removeListener(captionId); });

  captureTimer_ = new QTimer(this);
  bindTimer(captureTimer_, program.picture().captureTimer());
  c.exitItem.onClick = [this] { close(); };
  files_ = new FilePart(program, this);
  makeMenus();

  // The context help over the help base of the program folder, which opens
  // at the first show; F1 and Ctrl+F1 reach it from every window.
  help_ = new TBivox_HelpDlg(this);
  program.events().afterFormShow.add([this] { help_->openBase(program_.progPath() / "ZOVOZARAD_Help.cds"); });
  f1_ = new TGlobalHotKey(this, "F1", 0, [this](TGlobalHotKey&, int, unsigned) { helpKey(); });
  ctrlF1_ = new TGlobalHotKey(this, "F1", ssCtrl, [this](TGlobalHotKey&, int, unsigned) { editHelpKey(); });
  TCommentDlg::showHelp() = [this](const std::string& name, const std::string& hint) {
    TBivox_HelpDlg::HelpObjectName = name;
    TBivox_HelpDlg::HelpHintText = hint;
    help_->exec();
  };
  scripts_ = std::make_unique<ScriptUi>(program, *this);
  resize(1180, 760);
}

MainWindow::~MainWindow() {
  program_.controls().exitItem.onClick = nullptr;
  TCommentDlg::showHelp() = nullptr;
}

void MainWindow::helpKey() {
  if (help_->isVisible()) return;
  // A pulse in progress is not interrupted by a modal window.
  if (const TVovozuzi* d = program_.device(); d && d->SP_aktiv) return;
  const QWidget* w = QApplication::widgetAt(QCursor::pos());
  while (w && w->objectName().isEmpty()) w = w->parentWidget();
  if (!w) return;
  TBivox_HelpDlg::HelpObjectName = w->objectName().toStdString();
  TBivox_HelpDlg::HelpHintText = w->toolTip().toStdString();
  help_->exec();
}

void MainWindow::editHelpKey() { help_->setEditMode(true); }

ImagePage* MainWindow::imagePage() const { return static_cast<ImagePage*>(page(ScreenPage::Image)); }

void MainWindow::makeMenus() {
  MainControls& c = program_.controls();
  QMenu* file = menuBar()->addMenu("&File");
  QToolBar* tools = addToolBar("Files");
  tools->setObjectName("FileToolBar");
  files_->addTo(file, tools);
  bindAction(file->addAction("Exit"), c.exitItem);

  QMenu* options = menuBar()->addMenu("&Options");
  bindAction(options->addAction("Reset Camera SN"), c.resetCameraSN);
  bindAction(options->addAction("LED currents / PAR values"), c.ledCurrents);
  bindAction(options->addAction("Light Calibration"), c.lightCalibration);
  bindToggle(options->addAction("Info Icons"), c.infoIcons);
  bindAction(options->addAction("Plant detection"), c.plantDetection);
  bindAction(options->addAction("Set Zero Offset"), c.setZeroOffset);
  bindAction(options->addAction("Vexmo"), c.vexmo);
}

void MainWindow::showSecondaryInstance(const QString& commandLine) {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  dialogs_.messageDlg(("Secondary instance started.\r\nCommandline : " + commandLine).toStdString(),
                      MsgType::Information, mbOK);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!program_.formClose()) {
    event->ignore();
    return;
  }
  // The window really closes: the help keys go, the help texts are written.
  delete f1_;
  delete ctrlF1_;
  f1_ = ctrlF1_ = nullptr;
  try {
    help_->closeBase();
  } catch (...) {
    program_.handleAppException(std::current_exception());
  }
  event->accept();
}

}  // namespace zovo
