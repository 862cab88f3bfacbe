// The service forms in the window.
#include "main/ui/service_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "instrument/device_family.h"
#include "main/abs_measurement.h"
#include "main/export_files.h"
#include "main/extended_displays.h"
#include "main/picture_pipeline.h"
#include "main/program_context.h"
#include "main/settings_files.h"
#include "main/video_mode.h"
#include "main/ui/control_binding.h"
#include "main/ui/text_fit.h"

namespace zovo {

namespace {

/// A horizontal scroll bar over a bar's value; the user's moves go to `moved`.
QScrollBar* scrollBar(QWidget* parent, SpinValue& v, std::function<void(int)> moved) {
  // Apply blocks the bar's signals while it copies the range and value, so a change coming from
  // the model is not reported back to `moved` as a user move. The listener is removed when the bar
  // is destroyed.
  auto* bar = new QScrollBar(Qt::Horizontal, parent);
  auto apply = [bar, &v] {
    const QSignalBlocker block(bar);
    bar->setRange(v.minimum(), v.maximum());
    bar->setValue(v.value());
  };
  apply();
  const int id = v.addListener(apply);
  QObject::connect(bar, &QObject::destroyed, [&v, id] { v.removeListener(id); });
  QObject::connect(bar, &QScrollBar::valueChanged, bar, [moved = std::move(moved)](int value) { moved(value); });
  return bar;
}

/// An 8-bit bitmap as an image, through its palette.
QImage greyImage(const Dib8& dib) {
  // Every one of the 256 palette entries becomes a colour-table entry, so the palette must hold at
  // least 256. Pixels are copied row by row because QImage rows are padded to 4-byte boundaries.
  QImage img(dib.width(), dib.height(), QImage::Format_Indexed8);
  QList<QRgb> colours(256);
  for (int i = 0; i < 256; ++i) {
    const RgbQuad& q = dib.palette()[size_t(i)];
    colours[i] = qRgb(q.red, q.green, q.blue);
  }
  img.setColorTable(colours);
  for (int y = 0; y < dib.height(); ++y) std::copy_n(dib.scanLine(y), dib.width(), img.scanLine(y));
  return img;
}

// The value is printed as six hex digits with leading zeros. For example, 0x404040 gives
// "background-color: #404040;" and 0x00ff00 gives "#00ff00".
QString colourSheet(uint32_t rgb) { return QString("background-color: #%1;").arg(rgb, 6, 16, QChar('0')); }

}  // namespace

// There is one radio button per item, in the order of choice.images. bindChoice keeps the checked
// button and the choice's index in step.
JpegExportDialog::JpegExportDialog(JpegExportChoice& choice, QWidget* parent) : QDialog(parent) {
  setObjectName("jpgDlg");
  setWindowTitle("Jpeg Export");
  auto* v = new QVBoxLayout(this);
  auto* group = new QGroupBox(this);
  auto* g = new QVBoxLayout(group);
  std::vector<QAbstractButton*> buttons;
  for (const std::string& item : choice.images.items()) {
    auto* b = new QRadioButton(QString::fromStdString(item), group);
    g->addWidget(b);
    buttons.push_back(b);
  }
  bindChoice(buttons, choice.images);
  v->addWidget(group);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  v->addWidget(ok);
}

ServiceWindows::ServiceWindows(ProgramContext& run, VideoMode& video, AbsMeasurement& abs, QWidget* window,
                               ExportFiles& exportFiles, SettingsFiles& settings)
    : QObject(window), run_(run), video_(video), abs_(abs), window_(window), extended_(run), diver_(run) {
  // The dialog runs modally, and the lambda returns the index that was picked. The choice lives in
  // jpeg_, so the last pick is checked again the next time.
  exportFiles.jpegChoice = [this] {
    JpegExportDialog d(jpeg_, window_);
    d.exec();
    return jpeg_.images.index();
  };
  (void)settings;
  diver_.beep = [this] { run_.dialogs().beep(); };
  ProgramEvents& ev = run.events();
  // The events may fire after this object is gone. The QPointer turns null when it is destroyed,
  // and the handler then does nothing.
  ev.showExtendedSettings.add([this, alive = QPointer<ServiceWindows>(this)] {
    if (alive) showExtendedSettings();
  });
  // The live-video mode.
  video.showLiveVideo = [this] { showLiveVideo(); };
  video.closeLiveVideo = [this] { closeLiveVideo(); };
  // The absorptivity measurement's timers run while the window lives.
  for (TimerState* t : {&abs.stepTimer(), &abs.form().timer, &abs.liveVideo().timer}) bindTimer(new QTimer(this), *t);
  // The id is kept so that the destructor can remove the listener from the form's window control.
  absListener_ = abs.form().window.addListener([this] { measureAbsShown(abs_.form().window.visible()); });
  ev.afterProgramInit.add([this, alive = QPointer<ServiceWindows>(this)] {
    if (alive) extended_.takeCameraLimits();
  });
  // The Reva controller's diver form opens at the first show.
  ev.afterFormShow.add([this, alive = QPointer<ServiceWindows>(this)] {
    // Only a TVovozuzi_Reva device gets the Diver window; any other device, or no device, returns
    // here.
    if (!alive || !dynamic_cast<TVovozuzi_Reva*>(run_.device())) return;
    auto* d = new QDialog(window_);
    d->setObjectName("RevaForm");
    d->setWindowTitle("Diver");
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(d);
    auto* led = new QFrame(d);
    led->setObjectName("DiverLed");
    led->setFixedSize(24, 24);
    v->addWidget(led);
    auto* cmd = new QGroupBox("DiverCmd", d);
    auto* g = new QVBoxLayout(cmd);
    std::vector<QAbstractButton*> buttons;
    for (const std::string& item : diver_.diverCmd.items()) {
      auto* b = new QRadioButton(QString::fromStdString(item), cmd);
      g->addWidget(b);
      buttons.push_back(b);
    }
    bindChoice(buttons, diver_.diverCmd);
    v->addWidget(cmd);
    auto* button = new QFrame(d);
    button->setObjectName("DiverButton");
    button->setMinimumHeight(24);
    v->addWidget(button);
    auto* timer = new QTimer(d);
    bindTimer(timer, diver_.timer);
    // The LED shows ledColour while ledOn holds and dark grey 0x404040 otherwise. Both colours are
    // repainted on each timer tick and on each radio toggle.
    auto paint = [this, led, button] {
      led->setStyleSheet(colourSheet(diver_.ledOn() ? diver_.ledColour() : 0x404040));
      button->setStyleSheet(colourSheet(diver_.buttonColour()));
    };
    paint();
    connect(timer, &QTimer::timeout, d, paint);
    for (QAbstractButton* b : buttons) connect(b, &QAbstractButton::toggled, d, paint);
    // The dialog deletes itself on close, so this QPointer is null by then and the destructor's
    // delete does nothing.
    diverWindow_ = d;
    diver_.show();
    d->show();
  });
}

// The callbacks are cleared first so that VideoMode cannot call into this object once it is
// destroyed. Deleting a null QPointer's data is a no-op, so windows that are already closed are
// skipped.
ServiceWindows::~ServiceWindows() {
  VideoMode& video = video_;
  video.showLiveVideo = nullptr;
  video.closeLiveVideo = nullptr;
  abs_.form().window.removeListener(absListener_);
  diver_.timer.setEnabled(false);
  // The windows follow the forms' controls: they go before the forms (as
  // children of the main window they would outlive them).
  delete extendedWindow_.data();
  delete diverWindow_.data();
  delete absWindow_.data();
}

void ServiceWindows::showExtendedSettings() {
  // Only one Extended Settings window exists. A later request shows and raises it instead of
  // building another.
  if (extendedWindow_) {
    extendedWindow_->show();
    extendedWindow_->raise();
    return;
  }
  auto* d = new QDialog(window_);
  d->setObjectName("SettingsForm");
  d->setWindowTitle("Extended Settings");
  auto* v = new QVBoxLayout(d);
  auto* grid = new QGridLayout;
  // Each row holds the bar's caption, its scroll bar and a read-only field with the bar's text.
  for (int i = 0; i < ExtendedSettings::kBars; ++i) {
    const auto b = ExtendedSettings::Bar(i);
    const ExtendedSettings::BarInfo& info = ExtendedSettings::bars()[size_t(i)];
    grid->addWidget(new QLabel(info.caption, d), i, 0);
    auto* edit = new QLineEdit(d);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    fitFieldToText(edit, "-000000");  // the widest a bar's value reads
    // Capping the maximum at the minimum fixes the field to the width of the sample.
    edit->setMaximumWidth(edit->minimumWidth());
    // The field is refreshed on the bar's valueChanged (user moves) and on the model's listener
    // (program changes). The listener is removed when the dialog is destroyed.
    auto show = [this, edit, b] { edit->setText(QString::fromStdString(extended_.barText(b))); };
    QScrollBar* bar = scrollBar(d, extended_.bar(b), [this, b](int value) { extended_.barMoved(b, value); });
    bar->setObjectName(info.name);
    bar->setMinimumWidth(220);
    show();
    connect(bar, &QScrollBar::valueChanged, d, show);
    const int id = extended_.bar(b).addListener(show);
    connect(d, &QObject::destroyed, [this, b, id] { extended_.bar(b).removeListener(id); });
    grid->addWidget(bar, i, 1);
    grid->addWidget(edit, i, 2);
  }
  v->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  // Each button shows the wait cursor for the duration of its action.
  auto button = [d, buttons](const char* text, std::function<void()> f) {
    auto* b = new QPushButton(text, d);
    connect(b, &QPushButton::clicked, d, [f = std::move(f)] {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      f();
      QApplication::restoreOverrideCursor();
    });
    buttons->addWidget(b);
  };
  button("Picture korr.", [this] { extended_.PictureKorrClick(); });
  button("Radial korr.", [this] { extended_.RadialKorrClick(); });
  button("Reset", [this] { extended_.ResetKorrClick(); });
  v->addLayout(buttons);
  // The live picture's histogram and radial profile of the shown image.
  ExtendedDisplays& displays = run_.picture().extendedDisplays();
  auto* boxes = new QHBoxLayout;
  auto* histo = new QCheckBox("Histogram", d);
  histo->setObjectName("HistoBox");
  bindToggle(histo, displays.histogram);
  auto* radial = new QCheckBox("Radial", d);
  radial->setObjectName("RadialBox");
  bindToggle(radial, displays.radial);
  boxes->addWidget(histo);
  boxes->addWidget(radial);
  boxes->addWidget(new QLabel("Mw:", d));
  auto* mw = new QLabel(d);
  mw->setObjectName("Mw");
  fitFieldToText(mw, "000.0");
  bindText(mw, displays.mw);
  boxes->addWidget(mw);
  boxes->addWidget(new QLabel("s:", d));
  auto* s = new QLabel(d);
  s->setObjectName("s");
  fitFieldToText(s, "000.0");
  bindText(s, displays.s);
  boxes->addWidget(s);
  boxes->addStretch();
  v->addLayout(boxes);
  auto* picture = new QLabel(d);
  picture->setObjectName("HistoImage");
  picture->setFixedSize(ExtendedDisplays::kPictureSize, ExtendedDisplays::kPictureSize);
  // The pixmap is rebuilt from the bitmap each time the picture control notifies, and the listener
  // goes when the dialog goes.
  auto showPicture = [picture, &displays] { picture->setPixmap(QPixmap::fromImage(greyImage(displays.picture.dib()))); };
  showPicture();
  const int pictureId = displays.picture.addListener(showPicture);
  connect(d, &QObject::destroyed, [&displays, pictureId] { displays.picture.removeListener(pictureId); });
  v->addWidget(picture);
  extendedWindow_ = d;
  d->show();
}

void ServiceWindows::showLiveVideo() {
  LiveVideoForm& live = abs_.liveVideo();
  // The dialog lives on the stack. exec blocks until Close is pressed or closeLiveVideo accepts
  // it.
  QDialog d(window_, Qt::WindowStaysOnTopHint);
  d.setObjectName("IR_Form");
  d.setWindowTitle("Live Video");
  auto* grid = new QGridLayout(&d);
  auto* nir = new QRadioButton("NIR", &d);
  nir->setObjectName("NIR");
  auto* red = new QRadioButton("Red", &d);
  red->setObjectName("Red");
  // Only NIR is offered to the user. The red row's other widgets are hidden below, once the row is
  // built.
  red->setVisible(false);
  bindChoice(std::vector<QAbstractButton*>{nir, red}, live.light);
  connect(nir, &QRadioButton::clicked, &d, [&live] { live.NIRClick(); });
  connect(red, &QRadioButton::clicked, &d, [&live] { live.RedClick(); });
  auto row = [&](int r, QRadioButton* radio, const char* name, SpinValue& bar, Toggle& overload, TextField& field,
                 std::function<void(int)> moved) {
    grid->addWidget(radio, r, 0);
    QScrollBar* sb = scrollBar(&d, bar, std::move(moved));
    sb->setObjectName(name);
    sb->setMinimumWidth(200);
    grid->addWidget(sb, r, 1);
    auto* box = new QCheckBox("Overload", &d);
    box->setEnabled(false);
    bindToggle(box, overload);
    grid->addWidget(box, r, 2);
    auto* number = new QLabel(&d);
    fitFieldToText(number, "00");
    bindText(number, field);
    grid->addWidget(number, r, 3);
  };
  row(0, nir, "NIRScrollBar", live.nirBar, live.nirOverload, live.nirField, [&live](int v) { live.NIRScroll(v); });
  row(1, red, "RedScrollBar", live.redBar, live.redOverload, live.redField, [&live](int v) { live.RedScroll(v); });
  // The red row belongs to the absorptivity measurement, not to the user.
  for (int c = 1; c < 4; ++c)
    if (QLayoutItem* it = grid->itemAtPosition(1, c); it && it->widget()) it->widget()->setVisible(false);
  auto* close = new QPushButton("Close", &d);
  close->setObjectName("CloseButton");
  connect(close, &QPushButton::clicked, &d, &QDialog::accept);
  grid->addWidget(close, 2, 3);
  // liveWindow_ is set before exec so that closeLiveVideo can end the loop. It is reset afterwards
  // so that a later closeLiveVideo does nothing.
  liveWindow_ = &d;
  live.show();
  d.exec();
  liveWindow_ = nullptr;
  // When the dialog ended without the form being closed (Close button or the window's close),
  // CloseClick tells the form. When closed() is already true, it is not called again.
  if (!live.closed()) live.CloseClick();
}

void ServiceWindows::closeLiveVideo() {
  if (liveWindow_) liveWindow_->accept();
}

void ServiceWindows::measureAbsShown(bool shown) {
  // deleteLater removes the window once control is back in the event loop, and the QPointer
  // becomes null then.
  if (!shown) {
    if (absWindow_) {
      absWindow_->close();
      absWindow_->deleteLater();
    }
    return;
  }
  if (absWindow_) return;
  MeasureAbsForm& form = abs_.form();
  auto* d = new QDialog(window_);
  d->setObjectName("MeasureAbsForm");
  d->setWindowTitle("Measure Abs.");
  // The dialog is window-modal but shown with show(), so this call returns at once.
  d->setWindowModality(Qt::WindowModal);
  auto* v = new QVBoxLayout(d);
  auto* label = new QLabel(d);
  label->setObjectName("AbsLabel");
  bindText(label, form.label);
  v->addWidget(label);
  d->setMinimumWidth(260);
  // The measurement closes it; the user cannot.
  d->setWindowFlags(d->windowFlags() & ~Qt::WindowCloseButtonHint);
  connect(d, &QDialog::rejected, d, [d, &form] {
    if (form.window.visible()) d->show();
  });
  absWindow_ = d;
  d->show();
}

}  // namespace zovo
