// The Image page.
#include "main/ui/image_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <functional>
#include <tuple>

#include "main/abs_measurement.h"
#include "main/program_context.h"
#include "main/ui/control_binding.h"
#include "main/aoi_editor.h"
#include "main/image_views.h"
#include "main/record_browser.h"
#include "main/window_keys.h"
#include "main/ui/aoi_dialogs.h"
#include "main/ui/image_box_view.h"
#include "main/ui/image_canvas_view.h"
#include "main/ui/text_fit.h"
#include "widgets/help_dlg.h"
#include "widgets/ruler.h"

namespace zovo {

namespace {

// A read-out field, wide enough for the longest text it shows (`sample`).
QLabel* valueLabel(QWidget* parent, const char* name, const QString& sample = "-00.000") {
  // A sunken, right-aligned, selectable monospace field. Its width is fitted to `sample` once, so
  // it does not change size as the shown values change.
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFrameShape(QFrame::StyledPanel);
  l->setFrameShadow(QFrame::Sunken);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont f("Monospace");
  f.setStyleHint(QFont::TypeWriter);
  l->setFont(f);
  fitFieldToText(l, sample);
  return l;
}

// A slider over a number control (both ways).
void bindSlider(QSlider* s, SpinValue& v) {
  // The QPointer makes the listener do nothing once the slider is gone. The QSignalBlocker stops
  // the range and value set from the control from firing valueChanged and writing the value back.
  QPointer<QSlider> guard(s);
  auto apply = [guard, &v] {
    if (!guard) return;
    const QSignalBlocker block(guard.data());
    guard->setRange(v.minimum(), v.maximum());
    guard->setValue(v.value());
    guard->setEnabled(v.enabled());
    guard->setVisible(v.visible());
  };
  // Applied once now, so the slider starts with the control's range, value, enabled state and
  // visibility.
  apply();
  const int id = v.addListener(apply);
  // The listener is removed when the slider is destroyed, so the control must still exist at that
  // time.
  QObject::connect(s, &QObject::destroyed, [&v, id] { v.removeListener(id); });
  // User moves write the control. The slider is the context object, so this connection ends with
  // it.
  QObject::connect(s, &QSlider::valueChanged, s, [&v](int x) { v.setValue(x); });
}

// A label whose double click runs a handler (the hidden service toggles).
class DblClickLabel final : public QLabel {
 public:
  DblClickLabel(const QString& text, QWidget* parent, std::function<void()> onDblClick)
      : QLabel(text, parent), onDblClick_(std::move(onDblClick)) {}

 protected:
  // A double click with any mouse button runs the handler, if one was given.
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (onDblClick_) onDblClick_();
  }

 private:
  std::function<void()> onDblClick_;
};

// The side pages: as narrow as their controls allow.
class SidePages final : public QTabWidget {
 public:
  using QTabWidget::QTabWidget;
  // Asks only for the least width its pages need, but the usual height.
  QSize sizeHint() const override { return {minimumSizeHint().width(), QTabWidget::sizeHint().height()}; }
};

// Groups of the side pages packed a little closer than the style's default:
// the Capture page fits the smallest window's height.
void compact(QLayout* l) {
  // Margins of 6 by 4 and spacing of 4, tighter than the style's default.
  l->setContentsMargins(6, 4, 6, 4);
  l->setSpacing(4);
}

}  // namespace

void openHelpContext(ProgramContext& run, int context) {
  // The help pages lie in the program folder, one per context; a page that
  // is not there is said so, with the path it was looked for at.
  const std::filesystem::path page = helpPagePath(run.progPath(), context);
  if (showHelpPage(page, QApplication::activeWindow())) return;
  run.messageDlg(helpPageNotFoundText(page), MsgType::Information, mbOK);
}

// The help context depends on the button's name and on whether the Abs caption currently reads
// "Measure Abs.". The name is copied into a std::string, so the lambda owns it.
QToolButton* ImagePage::helpButton(QWidget* parent, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText("?");
  b->setAutoRaise(true);
  const std::string n = name;
  connect(b, &QToolButton::clicked, this, [this, n] {
    const bool measureAbs = abs_.measureAbsCaption.text() == "Measure Abs.";
    openHelpContext(run(), helpContext(n, measureAbs));
  });
  // This sets only the first visibility. The constructor's icon rule later re-applies it to every
  // matching button.
  b->setVisible(run().controls().infoIcons.checked());
  return b;
}

ImagePage::ImagePage(ProgramContext& run, RecordBrowser& browser, ImageViews& views, AoiEditor& aoiEditor,
                     AbsMeasurement& abs,
                     QWidget* parent)
    : ProgramPage(run, ScreenPage::Image, parent),
      browser_(browser),
      views_(views),
      aoiEditor_(aoiEditor),
      abs_(abs) {
  setObjectName("ImagePage");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 6, 6, 6);

  // The image panel: the box (Fscreen) and the colour bar (FarbBox) under it.
  auto* panel = new QWidget(this);
  panel->setObjectName("ImagePanel");
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  // Only this view is editing: it carries the AOI overlays and hands the mouse to the AOI editor.
  image_ = new ImageCanvasView(run, aoiEditor_, run.screen(), true, panel);
  image_->setObjectName("Fscreen");
  image_->setMinimumSize(320, 240);
  image_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  col->addWidget(image_, 1);
  // The round field of view of the RGB and Ruvik heads, known once the
  // head's folder is chosen at the first show.
  run.events().afterFormShow.add([&run, view = QPointer<ImageBoxView>(image_)] {
    if (view) view->setEllipticClip(run.controls().ellipticClip);
  });
  colourBar_ = new ImageBoxView(run.colourBar(), panel);
  colourBar_->setObjectName("FarbBox");
  // The colour bar fills its width instead of keeping the box's aspect ratio.
  colourBar_->setKeepAspect(false);
  colourBar_->setFixedHeight(14);
  col->addWidget(colourBar_);
  auto* scale = new QHBoxLayout;
  scale->addWidget(new QLabel("0", panel));
  scale->addStretch(1);
  scale->addWidget(new QLabel("1.0", panel));
  col->addLayout(scale);
  auto* ruler = new TRuler(panel);
  ruler->setObjectName("Ruler");
  ruler->setFixedHeight(22);
  // The ruler runs from 0 to kImageWidth, in image pixels.
  ruler->setScale(0, kImageWidth);
  bindState(ruler, browser.ruler);
  col->addWidget(ruler);
  col->addWidget(makeRecordBrowser(panel));
  row->addWidget(panel, 1);

  // The side pages take the width their controls need; the image the rest.
  side_ = new SidePages(this);
  side_->setObjectName("PageControl1");
  side_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  side_->addTab(makeCapturePage(), "Capture");
  side_->addTab(makeAnalysisPage(), "Analysis");
  // The tab index is kept in step both ways. The listener sets the tab only when it differs, so a
  // change from the control does not loop back through currentChanged. The listener is removed
  // when the page is destroyed.
  connect(side_, &QTabWidget::currentChanged, this, [&browser](int i) { browser.sidePage.setIndex(i); });
  const int id = browser.sidePage.addListener([this, &browser] {
    if (side_->currentIndex() != browser.sidePage.index()) side_->setCurrentIndex(browser.sidePage.index());
  });
  connect(this, &QObject::destroyed, [&browser, id] { browser.sidePage.removeListener(id); });
  row->addWidget(side_);

  // The info icons follow "Info Icons"; "Help6" only beside the brightness bar.
  MainControls& c = run.controls();
  auto icons = [this, &c] {
    // Matches "Help" followed by digits, and "AnalysisHelp". Help6 additionally needs the
    // brightness control to be visible.
    for (QToolButton* b : findChildren<QToolButton*>(QRegularExpression("^(Help\\d+|AnalysisHelp)$")))
      b->setVisible(c.infoIcons.checked() && (b->objectName() != "Help6" || c.brightness.visible()));
  };
  icons();
  // The rule re-runs whenever either control changes. Each listener is removed when the page is
  // destroyed.
  for (ControlState* s : {static_cast<ControlState*>(&c.infoIcons), static_cast<ControlState*>(&c.brightness)}) {
    const int lid = s->addListener(icons);
    connect(this, &QObject::destroyed, [s, lid] { s->removeListener(lid); });
  }
}

QWidget* ImagePage::makeRecordBrowser(QWidget* parent) {
  RecordBrowser& browser = browser_;
  auto* w = new QWidget(parent);
  w->setObjectName("RecordBrowser");
  // The record's number and date over the record bar; the speed and "Go"
  // beside them: the row is no wider than the smallest image.
  auto* g = new QGridLayout(w);
  g->setContentsMargins(0, 0, 0, 0);
  g->setVerticalSpacing(2);
  // The sample "650" sets the field's width, so three digits fit.
  auto* no = valueLabel(w, "RecordNoField", "650");
  bindText(no, browser.recordNoField);
  g->addWidget(no, 0, 0);
  auto* date = valueLabel(w, "DateField", "99 - 31.12.24 23:59:59");
  bindText(date, browser.dateField);
  g->addWidget(date, 0, 1);
  auto* bar = new QSlider(Qt::Horizontal, w);
  bar->setObjectName("AnimateBar");
  bar->setToolTip("Record");
  bindSlider(bar, browser.animateBar);
  g->addWidget(bar, 1, 0, 1, 2);
  auto* speedLabel = new QLabel("Speed", w);
  g->addWidget(speedLabel, 0, 2);
  auto* speed = new QSlider(Qt::Horizontal, w);
  speed->setObjectName("AnimateSpeed");
  speed->setToolTip("Speed");
  bindSlider(speed, browser.animateSpeed);
  g->addWidget(speed, 1, 2, 1, 2);
  auto* go = new QCheckBox("Go", w);
  go->setObjectName("DoAnimation");
  bindToggle(go, browser.go);
  g->addWidget(go, 0, 3, Qt::AlignRight);
  g->setColumnStretch(1, 2);
  g->setColumnStretch(2, 1);
  // "Go" shows a record a tick of the animation's timer.
  auto* animation = new QTimer(w);
  animation->setObjectName("AnimationTimer");
  // The timer's interval and running state come from the browser's animation timer control.
  bindTimer(animation, browser.animationTimer());
  return w;
}

QWidget* ImagePage::makeAnalysisPage() {
  RecordBrowser& browser = browser_;
  auto* page = new QWidget(side_);
  page->setObjectName("AnalysisPage");
  auto* v = new QVBoxLayout(page);
  auto* band = new QGroupBox("Range", page);
  auto* f = new QFormLayout(band);
  // One row each for Low and High. The value field is named after the bar plus "Value", for
  // example "LowBarValue".
  for (auto [caption, name, bar, label] :
       {std::tuple{"Low", "LowBar", &browser.lowBar, &browser.lowLabel}, std::tuple{"High", "HighBar", &browser.highBar, &browser.highLabel}}) {
    auto* s = new QSlider(Qt::Horizontal, band);
    s->setObjectName(name);
    // The bars run upside down: the top position is the lowest limit.
    s->setInvertedAppearance(true);
    bindSlider(s, *bar);
    auto* l = valueLabel(band, (std::string(name) + "Value").c_str());
    bindText(l, *label);
    auto* r = new QHBoxLayout;
    r->addWidget(s, 1);
    r->addWidget(l);
    f->addRow(caption, r);
  }
  v->addWidget(band);
  v->addWidget(makeAreaBox(aoiEditor_, page));
  v->addWidget(helpButton(page, "AnalysisHelp"), 0, Qt::AlignRight);
  v->addStretch(1);
  return page;
}

QWidget* ImagePage::makeAoiButtons(QWidget* parent) {
  AoiEditor& e = aoiEditor_;
  MainControls& c = run().controls();
  // The AOI editor's dialogs get this page as their parent before the buttons that open them
  // exist.
  bindAoiDialogs(e, this);
  auto* w = new QWidget(parent);
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(2);
  for (auto [text, name, action] : {std::tuple{"Add", "addRangeButton", &e.addButton},
                                    std::tuple{"Type", "RangeTypeButton", &e.typeButton},
                                    std::tuple{"Delete", "deleteAOIButton", &e.deleteButton},
                                    std::tuple{"Edit", "editAOIButton", &e.editButton}}) {
    auto* b = new QPushButton(text, w);
    b->setObjectName(name);
    // Each button is kept only as wide as its caption.
    fitButtonToText(b);
    bindAction(b, *action);
    h->addWidget(b);
  }
  // The AOI menu: arrays, evaluation, the profile line, undo.
  auto* more = new QToolButton(w);
  more->setObjectName("AoiMenuButton");
  more->setText("...");
  // A click opens the menu straight away, and the button has no action of its own.
  more->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(more);
  auto* geometry = menu->addAction("Define AOI array geometry");
  connect(geometry, &QAction::triggered, this, [&e] { e.defineArrayClick(); });
  auto* array = menu->addAction("Create AOI array");
  bindAction(array, e.createArray);
  menu->addSeparator();
  auto* mean = menu->addAction("Mean over AOI");
  // The toggles show as checkable menu entries bound to their controls.
  bindToggle(mean, c.meanOverAoi);
  auto* fo = menu->addAction("Detect by Fo");
  bindToggle(fo, e.detectByFo);
  auto* plant = menu->addAction("Plant detection");
  bindToggle(plant, e.plantDetection);
  menu->addSeparator();
  auto* ends = menu->addAction("Define Endpoints");
  connect(ends, &QAction::triggered, this, [&e] { e.setProfileClick(); });
  auto* plot = menu->addAction("Plot Profile");
  connect(plot, &QAction::triggered, this, [&e] { e.plotProfile(); });
  menu->addSeparator();
  auto* undo = menu->addAction("Undo");
  connect(undo, &QAction::triggered, this, [&e] { e.undoClick(); });
  more->setMenu(menu);
  h->addWidget(more);
  return w;
}

QWidget* ImagePage::makeCapturePage() {
  auto* page = new QWidget(side_);
  page->setObjectName("CapturePage");
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(4, 4, 4, 4);
  v->setSpacing(4);
  v->addWidget(makeMeasurementGroup(page));
  v->addWidget(makeImageGroup(page));
  v->addWidget(makeAoiGroup(page));
  // The Center button is created without a parent and handed to makeZoomBox, which places it in
  // the zoom box.
  auto* center = new QPushButton("Center");
  center->setObjectName("centerZoomButton");
  bindAction(center, views_.centerZoom);
  QWidget* zoomBox = makeZoomBox(aoiEditor_, page, center);
  // The zoom box gets the same tight margins as the other groups of this page.
  compact(zoomBox->layout());
  v->addWidget(zoomBox);
  v->addWidget(makeValuesGroup(page));
  addStatusFields(page, v);
  v->addStretch(1);
  return page;
}

QWidget* ImagePage::makeMeasurementGroup(QWidget* page) {
  MainControls& c = run().controls();
  auto* measuring = new QGroupBox("Measurement", page);
  auto* mv = new QVBoxLayout(measuring);
  compact(mv);
  auto* measure = new QCheckBox("Measure", measuring);
  measure->setObjectName("measure");
  QFont bold = measure->font();
  bold.setBold(true);
  measure->setFont(bold);
  bindToggle(measure, c.measure);
  mv->addWidget(measure);
  auto* bits = new QWidget(measuring);
  bits->setObjectName("MeasureGroup");
  auto* bh = new QHBoxLayout(bits);
  bh->setContentsMargins(0, 0, 0, 0);
  std::vector<QAbstractButton*> bitButtons;
  // One radio button per item of measureGroup. bindChoice ties each button's position in the list
  // to the item's index.
  for (const std::string& s : c.measureGroup.items()) {
    auto* b = new QRadioButton(QString::fromStdString(s), bits);
    bh->addWidget(b);
    bitButtons.push_back(b);
  }
  bindChoice(bitButtons, c.measureGroup);
  // They act through the Measure box: not while it is disabled.
  bindState(bits, c.measureGroup, c.measure);
  mv->addWidget(bits);
  auto* video = new QComboBox(measuring);
  video->setObjectName("VideoMode");
  bindChoice(video, c.videoMode);
  mv->addWidget(video);
  auto* abs = new QPushButton("Measure Abs.", measuring);
  abs->setObjectName("MeasureAbs");
  bindAction(abs, c.measureAbs);
  {
    // "Measure NIR" for the heads that measure the NIR image only.
    TextField& caption = abs_.measureAbsCaption;
    // The button's caption follows abs_.measureAbsCaption. The listener is removed when the button
    // is destroyed.
    auto show = [abs, &caption] { abs->setText(QString::fromStdString(caption.text())); };
    show();
    const int id = caption.addListener(show);
    connect(abs, &QObject::destroyed, [&caption, id] { caption.removeListener(id); });
  }
  mv->addWidget(abs);
  // The RGB head's colour (shown with that head only).
  auto* colours = new QWidget(measuring);
  colours->setObjectName("RGB_color");
  // The colour row follows the state of the rgb.color control.
  bindState(colours, c.rgb.color);
  auto* ch = new QHBoxLayout(colours);
  ch->setContentsMargins(0, 0, 0, 0);
  std::vector<QAbstractButton*> colourButtons;
  for (const std::string& s : c.rgb.color.items()) {
    auto* b = new QRadioButton(QString::fromStdString(s), colours);
    ch->addWidget(b);
    colourButtons.push_back(b);
  }
  bindChoice(colourButtons, c.rgb.color);
  mv->addWidget(colours);
  mv->addWidget(helpButton(measuring, "Help1"), 0, Qt::AlignRight);
  return measuring;
}

QWidget* ImagePage::makeImageGroup(QWidget* page) {
  MainControls& c = run().controls();
  ImageViews& iv = views_;
  auto* imageGroup = new QGroupBox("Image", page);
  auto* form = new QFormLayout(imageGroup);
  compact(form);
  auto* type = new QComboBox(imageGroup);
  type->setObjectName("ImageType");
  type->setToolTip("Select type of Image");
  bindChoice(type, c.imageType);
  form->addRow("Type", type);
  auto* display = new QComboBox(imageGroup);
  display->setObjectName("Display");
  bindChoice(display, c.display);
  form->addRow("Display", display);
  auto* brightness = new QSlider(Qt::Horizontal, imageGroup);
  brightness->setObjectName("Brightness");
  bindSlider(brightness, c.brightness);
  auto* brightnessLabel = new QLabel("Brightness", imageGroup);
  // The caption follows the brightness control's state, so it shows and hides with the slider.
  bindState(brightnessLabel, c.brightness);
  auto* br = new QHBoxLayout;
  br->addWidget(brightness, 1);
  // Help6 sits beside the slider and is shown only while the brightness control is visible.
  br->addWidget(helpButton(imageGroup, "Help6"));
  form->addRow(brightnessLabel, br);
  auto* filter = new QCheckBox("Yield Filter", imageGroup);
  filter->setObjectName("YieldFilter");
  bindToggle(filter, browser_.yieldFilter);
  auto* filterNr = new QSpinBox(imageGroup);
  filterNr->setObjectName("FilterNr");
  bindSpin(filterNr, browser_.filterNr);
  auto* fr = new QHBoxLayout;
  fr->addWidget(filter);
  fr->addWidget(filterNr);
  form->addRow(fr);
  auto* orient = new QHBoxLayout;
  auto* rot = new QCheckBox("Rotate 180\u00b0", imageGroup);
  rot->setObjectName("ImageRotation");
  bindToggle(rot, iv.rotate);
  auto* mir = new QCheckBox("Mirror", imageGroup);
  mir->setObjectName("ImageMirroring");
  bindToggle(mir, iv.mirror);
  orient->addWidget(rot);
  orient->addWidget(mir);
  form->addRow(orient);
  return imageGroup;
}

QWidget* ImagePage::makeAoiGroup(QWidget* page) {
  MainControls& c = run().controls();
  ImageViews& iv = views_;
  auto* aoi = new QGroupBox("AOI", page);
  auto* av = new QVBoxLayout(aoi);
  compact(av);
  auto* ah = new QHBoxLayout;
  auto* show = new QCheckBox("Show", aoi);
  show->setObjectName("ShowAoi");
  bindToggle(show, c.showAoi);
  auto* filled = new QCheckBox("Filled", aoi);
  filled->setObjectName("FilledAoi");
  bindToggle(filled, c.filledAoi);
  // "Filled" reads "Limits" while the AOIs are masked.
  const auto caption = [filled, &c] { filled->setText(c.meanOverAoi.checked() ? "Filled" : "Limits"); };
  c.meanOverAoi.addListener(caption);
  caption();
  ah->addWidget(show);
  ah->addWidget(filled);
  auto* reset = new QPushButton("Reset", aoi);
  reset->setObjectName("resetOverlays");
  bindAction(reset, iv.resetOverlays);
  ah->addWidget(reset);
  ah->addWidget(helpButton(aoi, "Help3"));
  av->addLayout(ah);
  av->addWidget(makeAoiButtons(aoi));
  return aoi;
}

QWidget* ImagePage::makeValuesGroup(QWidget* page) {
  MainControls& c = run().controls();
  ImageViews& iv = views_;
  auto* values = new QGroupBox("Values", page);
  auto* vf = new QFormLayout(values);
  compact(vf);
  auto* mean = valueLabel(values, "MeanField");
  bindText(mean, c.meanField);
  vf->addRow("Mean:", mean);
  auto* max = valueLabel(values, "MaxField");
  bindText(max, c.maxField);
  vf->addRow("Max.:", max);
  auto* par = valueLabel(values, "ParField");
  bindText(par, c.parField);
  // The PAR caption itself takes the double click, which runs the image views' parLabelDblClick.
  vf->addRow(new DblClickLabel("PAR:", values, [&iv] { iv.parLabelDblClick(); }), par);
  return values;
}

void ImagePage::addStatusFields(QWidget* page, QVBoxLayout* v) {
  MainControls& c = run().controls();
  ImageViews& iv = views_;
  auto* error = new QLabel(page);
  error->setObjectName("ErrorField");
  // Error texts appear in dark red bold.
  error->setStyleSheet("color: #b00000; font-weight: bold;");
  bindText(error, c.errorField);
  v->addWidget(error);
  // Diagnostic fields, hidden in this configuration.
  for (TextField* f : {&c.lostFrameField, &c.tickCountField, &c.idleCountField}) {
    // The labels are unnamed and only show the bound text.
    auto* l = new QLabel(page);
    bindText(l, *f);
    v->addWidget(l);
  }
  // The raw views of the last pulse and the colour offset, kept hidden.
  for (auto [name, action] : {std::pair{"Button10", &iv.button10}, std::pair{"Button11", &iv.button11},
                              std::pair{"Button18", &iv.button18}}) {
    // Each button is named after its caption and runs its action from the image views.
    auto* b = new QPushButton(name, page);
    b->setObjectName(name);
    bindAction(b, *action);
    v->addWidget(b);
  }
  auto* farbBar = new QSpinBox(page);
  farbBar->setObjectName("FarbBar");
  // The spin box and the offset label are bound to the browser's farbBar and farbOffset controls.
  bindSpin(farbBar, browser_.farbBar);
  v->addWidget(farbBar);
  auto* farbOffset = new QLabel(page);
  farbOffset->setObjectName("FarbOffset");
  bindText(farbOffset, browser_.farbOffset);
  v->addWidget(farbOffset);
}

}  // namespace zovo
