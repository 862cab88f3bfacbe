// The main window.
#include "main/ui/main_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialogButtonBox>
#include <QCheckBox>
#include <QDockWidget>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QHelpEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>

#ifdef ZOVO_HAVE_XCB
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/aoi_editor.h"
#include "main/curves.h"
#include "main/export_files.h"
#include "main/image_views.h"
#include "main/measurement_control.h"
#include "main/par_table.h"
#include "main/program.h"
#include "main/program_scripts.h"
#include "main/record_browser.h"
#include "main/record_files.h"
#include "main/record_road.h"
#include "main/remote_handler.h"
#include "main/rgb_fit_form.h"
#include "main/settings_files.h"
#include "main/video_mode.h"
#include "main/window_keys.h"
#include "main/ui/control_binding.h"
#include "main/ui/curve_widgets.h"
#include "main/ui/file_part.h"
#include "main/ui/image_box_view.h"
#include "main/ui/image_page.h"
#include "main/ui/measure_panel.h"
#include "main/ui/pages.h"
#include "main/ui/program_page.h"
#include "main/ui/pulse_frame_window.h"
#include "main/ui/rgb_fit_page.h"
#include "main/ui/qt_dialogs.h"
#include "widgets/comment_dlg.h"
#include "widgets/global_hot_key.h"
#include "widgets/help_dlg.h"
#include "main/ui/script_ui.h"
#include "main/ui/text_fit.h"

namespace zovo {

namespace {

// The pages' background ("money green").
constexpr QRgb kPageColour = 0xC0DCC0;

#ifdef ZOVO_HAVE_XCB
// The window manager's request to close the main window (WM_DELETE_WINDOW,
// the close box) while a save writes the record set. The save's progress
// window holds the main window meanwhile, and Qt drops a close request for
// a window held by a modal one: it is taken here, before Qt sees it.
class CloseRequestWatch final : public QAbstractNativeEventFilter {
 public:
  /// Null on another platform than X11.
  static std::unique_ptr<CloseRequestWatch> make(MainWindow& window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return nullptr;
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE) return nullptr;
    return std::unique_ptr<CloseRequestWatch>(new CloseRequestWatch(window, protocols, deleteWindow));
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* m = static_cast<const xcb_client_message_event_t*>(message);
    if (m->format != 32 || m->type != protocols_ || m->data.data32[0] != deleteWindow_) return false;
    if (window_.internalWinId() == 0 || m->window != xcb_window_t(window_.internalWinId())) return false;
    return window_.closeAskedByTheWindowSystem();
  }

 private:
  CloseRequestWatch(MainWindow& window, xcb_atom_t protocols, xcb_atom_t deleteWindow)
      : window_(window), protocols_(protocols), deleteWindow_(deleteWindow) {}

  static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
  }

  MainWindow& window_;
  const xcb_atom_t protocols_;
  const xcb_atom_t deleteWindow_;
};
#endif

// The window's part in the records the road makes: "Save as vuv-file"
// follows the set, each record keeps the RGB head's colour, and the
// hourglass shows while the road works.
class WindowRecordParts final : public RecordWindow {
 public:
  WindowRecordParts(RecordFiles& records, MainControls& controls) : records_(records), c_(controls) {}
  void saveButton() override { records_.enableButtons(); }
  void storeRgbColour(int index) override {
    if (index < 0) return;
    std::vector<int32_t>& flags = records_.rgbFlags;
    if (flags.size() <= size_t(index)) flags.resize(size_t(index) + 1, 3);
    flags[size_t(index)] = c_.rgb.color.index();
  }
  void busyCursor(bool busy) override {
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
      QApplication::restoreOverrideCursor();
  }

 private:
  RecordFiles& records_;
  MainControls& c_;
};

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
  measureDock->setWidget(new MeasurePanel(program.run(), program.measurement(), measureDock));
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

  showCaption();
  const int captionId = c.caption.addListener([this] { showCaption(); });
  connect(this, &QObject::destroyed, [&c, captionId] { c.caption.removeListener(captionId); });

  captureTimer_ = new QTimer(this);
  bindTimer(captureTimer_, program.picture().captureTimer());
  cameraWatchTimer_ = new QTimer(this);
  bindTimer(cameraWatchTimer_, program.measurement().cameraWatch().timer());
  c.exitItem.onClick = [this] { close(); };
  // A close asked for while the record set is written waits for the end of
  // the save, as a client's close does: closing would ask for the set, or
  // keep it in a file of its own, while it is being written.
  program.events().recordSetWriting.add([this, alive = std::weak_ptr<bool>(alive_)](bool writing) {
    if (!alive.lock()) return;
    writing_ = std::max(0, writing_ + (writing ? 1 : -1));
    if (writing_ == 0 && closeAfterSave_) QTimer::singleShot(0, this, [this] { closeNowTheSaveEnded(); });
  });
#ifdef ZOVO_HAVE_XCB
  closeRequests_ = CloseRequestWatch::make(*this);
  if (closeRequests_) qApp->installNativeEventFilter(closeRequests_.get());
#endif
  files_ = new FilePart(
      program.run(), program.remoteHandler(), program.videoMode(), program.absMeasurement(), this,
      [&program](FileDialogs& d) {
        ProgramContext& run = program.run();
        return FileForms{std::make_unique<RecordFiles>(run, d),
                         std::make_unique<SettingsFiles>(run, program.measurement().controls(), program.corrections(),
                                                         program.aoiEditor(), program.absMeasurement(), d),
                         std::make_unique<ExportFiles>(run, program.charts(), d),
                         std::make_unique<ParTableForm>(run, program.measurement(), d)};
      },
      [&program](int context) { openHelpContext(program.run(), context); });
  program.curves().bindSettings(files_->settingsFiles());
  // The countdown on the measurement panel blinks while an induction curve records.
  if (auto* next = measureDock->findChild<QLabel*>("NextClock")) bindInductionClockColour(next, program.curves());
  makeMenus();

  // The context help over the help base of the program folder, which opens
  // at the first show; F1 and Ctrl+F1 reach it from every window.
  help_ = new TBivox_HelpDlg(this);
  program.events().afterFormShow.add([this] { help_->openBase(program_.progPath() / kHelpBaseFile); });
  f1_ = new TGlobalHotKey(this, "F1", 0, [this](TGlobalHotKey&, int, unsigned) { helpKey(); });
  ctrlF1_ = new TGlobalHotKey(this, "F1", ssCtrl, [this](TGlobalHotKey&, int, unsigned) { editHelpKey(); });
  TCommentDlg::showHelp() = [this](const std::string& name, const std::string& hint) {
    TBivox_HelpDlg::HelpObjectName = name;
    TBivox_HelpDlg::HelpHintText = hint;
    showHelpDialog();
  };
  scripts_ = std::make_unique<ScriptUi>(program.run(), *this, [&program](ScriptDialogs& d) {
    return std::make_unique<ProgramScripts>(program.run(), program.remoteHandler(), program.aoiEditor(),
                                            program.absMeasurement(), d);
  });
  makeLinkBar();
  bindImageViews();
  bindRgbPage();
  // The first window fits the screen: 1180 x 760 where there is room, else
  // the screen's room, but never below what the controls need (the layout
  // keeps that). The size rule keeps 801 x 707 where the screen allows.
  resize(QSize(1180, 760).boundedTo(screenRoom()).expandedTo(minimumSizeHint()));
  // Key preview: the window sees the keys and the wheel before its controls.
  qApp->installEventFilter(this);
}

void MainWindow::makeLinkBar() {
  // The two panels of the link to a partner program ride on a tool bar of
  // their own in the row of the others, shown exactly while the link is up:
  // above and below the pages they took height the window did not have on a
  // small screen.
  MyVexmoHandler& vexmo = program_.remoteHandler();
  QToolBar* bar = addToolBar("Partner link");
  bar->setObjectName("VexmoBar");
  auto* upper = new QWidget(bar);
  upper->setObjectName("Vode_Paneloben");
  auto* upperRow = new QHBoxLayout(upper);
  upperRow->setContentsMargins(4, 0, 4, 0);
  upperRow->addWidget(new QLabel("Vexmo:", upper));
  auto* vodeEdit = new QLineEdit(upper);
  vodeEdit->setObjectName("VodeEdit");
  vodeEdit->setReadOnly(true);
  // The time (hhnnss), three blanks and a record's result.
  fitFieldToText(vodeEdit, QString("000000   ") + QString(32, QChar('0')));
  bindText(vodeEdit, vexmo.VodeEdit);
  upperRow->addWidget(vodeEdit, 1);
  bar->addWidget(upper);
  auto* lower = new QWidget(bar);
  lower->setObjectName("Vode_Panelunten");
  auto* lowerRow = new QHBoxLayout(lower);
  lowerRow->setContentsMargins(4, 0, 4, 0);
  auto* vode = new QCheckBox("Vode", lower);
  vode->setObjectName("Vode");
  vode->setToolTip("Shows the time and the result of the last record");
  bindToggle(vode, vexmo.Vode);
  lowerRow->addWidget(vode);
  bar->addWidget(lower);
  // The link alone shows and hides it (the "Vexmo" item of the Options menu).
  bar->toggleViewAction()->setVisible(false);
  bindState(bar, vexmo.vodePanels);
}

void MainWindow::bindImageViews() {
  ImageViews& iv = program_.imageViews();
  iv.showPulseWindow = [this] {
    if (!frames_) frames_ = new PulseFrameWindow(program_.imageViews(), this);
    frames_->exec();
  };
  iv.showESPWindow = [this] {
    if (!espChart_) espChart_ = new ESPChartWindow(program_.imageViews(), this);
    espChart_->exec();
  };
  iv.scaleDialog = [this](std::string& text) {
    bool ok = false;
    const QString t = QInputDialog::getText(this, "Scale", "Scale", QLineEdit::Normal, QString::fromStdString(text), &ok);
    if (ok) text = t.toStdString();
    return ok;
  };
  RecordFiles& records = files_->recordFiles();
  VideoMode& video = program_.videoMode();
  video.saveButtonEnabled = [&records] { return records.saveButton.enabled(); };
  video.setSaveButtonEnabled = [&records](bool on) { records.saveButton.setEnabled(on); };
  // "Save as vuv-file" follows the records the road and the curves make;
  // each record keeps the RGB head's colour; the hourglass while the road
  // works.
  recordWindow_ = std::make_unique<WindowRecordParts>(records, program_.controls());
  program_.recordRoad().setWindow(recordWindow_.get());
  ExportFiles& exports = files_->exportFiles();
  exports.animationMax = [this] { return std::max(1, program_.recordSet().Anzahl()); };
  RecordBrowser& browser = program_.recordBrowser();
  exports.showAnimationPosition = [&browser](int pos) {
    if (browser.animateBar.value() == pos)
      browser.AnimateBarChange();
    else
      browser.animateBar.setValue(pos);
  };
  // The settings file keeps the orientation, the yield filter and the area
  // of the image.
  SettingsFiles& settings = files_->settingsFiles();
  settings.bindToggle("Settings", "Rotation", iv.rotate);
  settings.bindToggle("Settings", "Mirror", iv.mirror);
  settings.bindToggle("Settings", "YieldFilter", browser.yieldFilter);
  AoiEditor& editor = program_.aoiEditor();
  settings.bind(
      "Analysis", "Area", [&editor] { return SettingsFiles::Value{editor.Carea * double(kImagePixels), {}}; },
      [&editor](const SettingsFiles::Value& v) { editor.Carea = v.number / double(kImagePixels); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Once the pages are laid out for the new size.
  if (sizeRulePending_ || size() == ruledSize_) return;
  sizeRulePending_ = true;
  QMetaObject::invokeMethod(this, [this] { applySizeRule(); }, Qt::QueuedConnection);
}

void MainWindow::applySizeRule() {
  sizeRulePending_ = false;
  // A maximised or full-screen window has the size the desktop gives it.
  if (!isVisible() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  if (size() == ruledSize_) return;
  // What lies beside and above or below the image in this window's layout.
  int beside = 161, aboveAndBelow = 227;
  if (const QWidget* view = imagePage() ? imagePage()->imageView() : nullptr;
      view && view->width() > 0 && view->height() > 0 && view->width() < width() && view->height() < height()) {
    beside = width() - view->width();
    aboveAndBelow = height() - view->height();
  }
  const TDCAMCamera* cam = program_.camera();
  const QSize least = minimumSizeHint();
  const WindowSize s = formResize(width(), height(), cam ? cam->width() : kImageWidth,
                                  cam ? cam->height() : kImageHeight, beside, aboveAndBelow,
                                  {least.width(), least.height()});
  // A window on a screen smaller than the rule's least window (or than the
  // rule's answer) stays on it: the screen wins over the rule, the controls'
  // need over both. A size asked beyond the screen is ruled as asked.
  ruledSize_ = QSize(s.width, s.height);
  const QSize room = screenRoom();
  if (width() <= room.width() && height() <= room.height())
    ruledSize_ = ruledSize_.boundedTo(room).expandedTo(least);
  if (ruledSize_ != size()) resize(ruledSize_);
  // The whole window on the screen.
  if (const QScreen* sc = screen()) {
    const QRect area = sc->availableGeometry();
    const QRect frame = frameGeometry();
    const QPoint at(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
                    std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
    if (at != frame.topLeft()) move(at);
  }
  program_.updatePicture();
}

QSize MainWindow::screenRoom() const {
  const QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!sc) return QSize(1180, 760);
  QSize room = sc->availableGeometry().size();
  if (isVisible()) room -= frameGeometry().size() - geometry().size();
  return room;
}

void MainWindow::hintShown(QWidget* widget) {
  // The hint Qt shows: the tooltip of the widget or of its nearest parent
  // that has one.
  QWidget* hinted = widget;
  while (hinted && hinted->toolTip().isEmpty() && !hinted->isWindow()) hinted = hinted->parentWidget();
  if (hinted && hinted->toolTip().isEmpty()) hinted = nullptr;
  const QWidget* owner = hinted ? hinted->parentWidget() : nullptr;
  program_.windowKeys().ApplicationEvents1ShowHint(
      hinted ? hinted->toolTip().toStdString() : std::string(), hinted ? hinted->objectName().toStdString() : std::string(),
      hinted ? hinted->property("helpKeyword").toString().toStdString() : std::string(),
      owner ? owner->objectName().toStdString() : std::string());
}

void MainWindow::bindRgbPage() {
  // The RGB head's colour images go with the records: each record keeps the
  // head's colour (the record road's window part), a loaded file brings its
  // images to the RGB-Fit page, and the export takes the fit picture while
  // that page is shown.
  RgbFitForm& fit = static_cast<RgbFitPage*>(page(ScreenPage::RgbFit))->form();
  RecordFiles& records = files_->recordFiles();
  MainControls& c = program_.controls();
  records.rgbLoaded = [&fit] { fit.colourImagesLoaded(); };
  ExportFiles& exports = files_->exportFiles();
  exports.fitScreen = &fit.fitScreen;
  exports.rgbFitActive = [&c] { return c.screenPage.index() == int(ScreenPage::RgbFit); };
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  // The application's hint and modal-begin events, of every window.
  if (t == QEvent::ToolTip) {
    if (auto* w = qobject_cast<QWidget*>(watched)) hintShown(w);
    return QMainWindow::eventFilter(watched, event);
  }
  if (t == QEvent::Show) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->isWindow() && w->isModal()) program_.windowKeys().ApplicationEvents1ModalBegin();
    return QMainWindow::eventFilter(watched, event);
  }
  if (t != QEvent::KeyPress && t != QEvent::Wheel) return QMainWindow::eventFilter(watched, event);
  auto* w = qobject_cast<QWidget*>(watched);
  // Only what reaches this window's own widgets (not its dialogs).
  if (!w || w->window() != this) return QMainWindow::eventFilter(watched, event);
  if (t == QEvent::Wheel) {
    // A wheel step becomes an Up or Down arrow for the focused control.
    auto* we = static_cast<QWheelEvent*>(event);
    const int dy = we->angleDelta().y();
    QWidget* target = QApplication::focusWidget();
    if (dy == 0 || !target || target->window() != this) return false;
    const Qt::Key key = dy > 0 ? Qt::Key_Up : Qt::Key_Down;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
    return true;
  }
  return handleKey(*static_cast<QKeyEvent*>(event));
}

bool MainWindow::handleKey(QKeyEvent& e) {
  WindowKeys& keys = program_.windowKeys();
  const Qt::KeyboardModifiers m = e.modifiers();
  // Alt+Q: the context help, also while a pulse runs.
  if (e.key() == Qt::Key_Q && (m & Qt::AltModifier) && !(m & Qt::ControlModifier)) {
    openContextHelp();
    return true;
  }
  int key = e.key();
  if (!((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))) key = 0;
  // Letters typed into a text field stay text (a zoomed image would take D,
  // L, R and U, and "+" and "-" would resize a circle AOI).
  const QWidget* focus = QApplication::focusWidget();
  const bool typing = qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
                      qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus);
  if (typing && !(m & Qt::ControlModifier)) return false;
  if (key) {
    KeyModifiers mods;
    mods.ctrl = m & Qt::ControlModifier;
    mods.alt = m & Qt::AltModifier;
    mods.shift = m & Qt::ShiftModifier;
    if (keys.FormKeyDown(key, mods)) return true;
  }
  const QString text = e.text();
  if (text.size() == 1 && keys.FormKeyPress(text.at(0).toLatin1())) return true;
  return false;
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  if (closeRequests_) qApp->removeNativeEventFilter(closeRequests_.get());
  ImageViews& iv = program_.imageViews();
  iv.showPulseWindow = iv.showESPWindow = nullptr;
  iv.scaleDialog = nullptr;
  VideoMode& video = program_.videoMode();
  video.saveButtonEnabled = nullptr;
  video.setSaveButtonEnabled = nullptr;
  program_.recordRoad().setWindow(nullptr);
  program_.controls().exitItem.onClick = nullptr;
  TCommentDlg::showHelp() = nullptr;
}

void MainWindow::helpKey() {
  // A pulse in progress is not interrupted by a modal window.
  if (!program_.windowKeys().helpAllowed()) return;
  openContextHelp();
}

void MainWindow::openContextHelp() {
  if (help_->isVisible()) return;
  WindowKeys& keys = program_.windowKeys();
  if (!keys.helpKey().empty()) {
    TBivox_HelpDlg::HelpObjectName = keys.helpKey();
    TBivox_HelpDlg::HelpHintText = keys.lastHint();
  } else {
    // No hint shown since (a control without a tooltip shows none): the
    // named control under the mouse pointer in the active window, else the
    // one with the focus.
    const QWidget* w = QApplication::widgetAt(QCursor::pos());
    if (w && QApplication::activeWindow() && w->window() != QApplication::activeWindow()) w = nullptr;
    if (!w) w = QApplication::focusWidget();
    while (w && w->objectName().isEmpty()) w = w->parentWidget();
    if (!w) return;
    TBivox_HelpDlg::HelpObjectName = w->objectName().toStdString();
    TBivox_HelpDlg::HelpHintText = w->toolTip().toStdString();
  }
  // The window opens the dialog itself: its modal begin keeps the key.
  keys.helpDialogTag = 1;
  showHelpDialog();
}

void MainWindow::showHelpDialog() {
  // The help base holds what its author wrote: an object without a text is
  // said so in one message naming the base and the object, unless the
  // author is writing (Ctrl+F1), who opens its record to write it.
  const std::string& name = TBivox_HelpDlg::HelpObjectName;
  if (help_->editMode() || help_->hasHelpFor(name)) {
    help_->exec();
    return;
  }
  const std::filesystem::path base = program_.progPath() / kHelpBaseFile;
  program_.run().messageDlg("Help page not found\n" + base.string() + ": " + name, MsgType::Information, mbOK);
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
  bindToggle(options->addAction("Vexmo"), program_.remoteHandler().vexmoLink);
  ImageViews& iv = program_.imageViews();
  RecordBrowser& browser = program_.recordBrowser();
  options->addSeparator();
  bindToggle(options->addAction("Ruler"), browser.rulerItem);
  bindAction(options->addAction("Scale"), iv.scaleItem);
  connect(options, &QMenu::aboutToShow, this, [&browser] { browser.Options1Click(); });
}

void MainWindow::showSecondaryInstance(const QString& commandLine) {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  dialogs_.messageDlg(("Secondary instance started.\r\nCommandline : " + commandLine).toStdString(),
                      MsgType::Information, mbOK);
}

void MainWindow::showCaption() {
  std::string caption = program_.controls().caption.text();
  if (closeAfterSave_) caption += kClosesAfterTheSave;
  setWindowTitle(QString::fromStdString(caption));
}

void MainWindow::closeAfterTheSave() {
  closeAfterSave_ = true;
  showCaption();
}

bool MainWindow::closeAskedByTheWindowSystem() {
  if (writing_ == 0) return false;
  closeAfterTheSave();
  return true;
}

void MainWindow::closeNowTheSaveEnded() {
  // A save that began meanwhile: the close follows its end.
  if (!closeAfterSave_ || writing_ > 0) return;
  closeAfterSave_ = false;
  showCaption();
  // Closed meanwhile (by a client's close that waited for the save too).
  if (!isVisible()) return;
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (writing_ > 0) {
    // The record set is being written (the save lets the window's events
    // in while it writes): the close follows the save.
    event->ignore();
    closeAfterTheSave();
    return;
  }
  closing_ = true;
  bool closed = false;
  try {
    closed = program_.formClose();
  } catch (...) {
    closing_ = false;
    throw;
  }
  closing_ = false;
  if (!closed) {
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
    // Only the log hears of it when nobody attends the program.
    program_.run().handleAppException(std::current_exception(),
                                      program_.unattended() ? std::optional(LogCategory::Settings) : std::nullopt);
  }
  event->accept();
}

}  // namespace zovo
