// The RGB-Fit page: the colour images and fits of the RGB head.
#include "main/ui/rgb_fit_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include "instrument/device.h"
#include "main/aoi_editor.h"
#include "main/program_context.h"
#include "main/rgb_fit_form.h"
#include "main/ui/control_binding.h"
#include "main/ui/image_box_view.h"
#include "main/ui/image_page.h"
#include "model/ui/reference_dlg.h"
#include "model/ui/rgb_gain_dlg.h"

namespace zovo {

namespace {

// Shows the gain dialog through the RgbGainDialog interface. The values are read from and written
// to the dialog's own fields.
class GainAdapter final : public RgbGainDialog {
 public:
  explicit GainAdapter(TRGB_GainDlg& d) : d_(d) {}
  double red() const override { return d_.DblWertRed; }
  double blue() const override { return d_.DblWertBlue; }
  void setValues(double red, double blue) override {
    d_.DblWertRed = red;
    d_.DblWertBlue = blue;
  }
  int show(const std::string& caption, bool measureButton, double red, double blue, double minimum,
           double maximum) override {
    // Caption and button are the dialog's own again however it ends.
    const QString keptCaption = d_.windowTitle();
    const bool keptButton = !d_.measureRGBGain->isHidden();
    // The destructor restores the caption and the button's visibility however the call ends, also
    // when init or exec throws.
    struct Restore {
      TRGB_GainDlg& d;
      QString caption;
      bool button;
      ~Restore() {
        d.setWindowTitle(caption);
        d.measureRGBGain->setVisible(button);
      }
    } restore{d_, keptCaption, keptButton};
    d_.setWindowTitle(QString::fromStdString(caption));
    d_.measureRGBGain->setVisible(measureButton);
    // init takes blue before red, the reverse of this method's order.
    d_.init(blue, red, minimum, maximum);
    return d_.exec();
  }

 private:
  TRGB_GainDlg& d_;
};

class RefAdapter final : public ReferenceDialog {
 public:
  explicit RefAdapter(TReferenceDlg& d) : d_(d) {}
  StringGrid& grid() override { return d_.grid(); }
  int show() override { return d_.exec(); }
  void save(const std::filesystem::path& file) override { d_.SaveGrid(file); }

 private:
  TReferenceDlg& d_;
};

/// `FitScreen`: the picture, and the mouse to the AOI editor in image
/// coordinates, as on the Image page's picture.
class FitScreenView final : public ImageBoxView {
 public:
  FitScreenView(ProgramContext& run, AoiEditor& editor, FrameBox& box, QWidget* parent)
      : ImageBoxView(box, parent), run_(run), editor_(editor) {
    // Tracking sends move events even with no button held, so the AOI editor follows the plain
    // pointer.
    setMouseTracking(true);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // Only the left button goes to the editor; other buttons keep the view's default handling.
    if (e->button() != Qt::LeftButton) return ImageBoxView::mousePressEvent(e);
    const CanvasPoint q = pointAt(e->position());
    editor_.mouseDown(q.x, q.y, false);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return ImageBoxView::mouseDoubleClickEvent(e);
    const CanvasPoint q = pointAt(e->position());
    editor_.mouseDown(q.x, q.y, true);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const CanvasPoint q = pointAt(e->position());
    editor_.mouseMove(q.x, q.y);
  }

 private:
  // Makes the position relative to the drawn image's top-left corner, then maps it to image
  // coordinates using the drawn size and the current zoom.
  CanvasPoint pointAt(const QPointF& pos) const {
    const QRect r = imageRect();
    const QPointF local = pos - QPointF(r.topLeft());
    return imagePointOf(local.x(), local.y(), r.width(), r.height(), run_.zoom());
  }

  ProgramContext& run_;
  AoiEditor& editor_;
};

// Keeps the bar and the value in step both ways. The listener sets the bar only when it differs,
// which stops the valueChanged signal from echoing back. The listener is removed when the bar is
// destroyed, so the value never calls a deleted widget.
QScrollBar* bar(QWidget* parent, const char* name, SpinValue& v) {
  auto* s = new QScrollBar(Qt::Horizontal, parent);
  s->setObjectName(name);
  s->setRange(v.minimum(), v.maximum());
  s->setValue(v.value());
  QObject::connect(s, &QScrollBar::valueChanged, parent, [&v](int x) { v.setValue(x); });
  const int id = v.addListener([s, &v] {
    if (s->value() != v.value()) s->setValue(v.value());
  });
  QObject::connect(s, &QObject::destroyed, [&v, id] { v.removeListener(id); });
  return s;
}

}  // namespace

RgbFitPage::RgbFitPage(ProgramContext& run, AoiEditor& aoiEditor, std::unique_ptr<RgbFitForm> form, QWidget* parent)
    : ProgramPage(run, ScreenPage::RgbFit, parent), form_(std::move(form)) {
  setObjectName("RgbFitPage");
  RgbFitForm& f = *form_;
  gainDlg_ = new TRGB_GainDlg(this);
  refDlg_ = new TReferenceDlg(this);
  gainAdapter_ = std::make_unique<GainAdapter>(*gainDlg_);
  refAdapter_ = std::make_unique<RefAdapter>(*refDlg_);
  // The adapters belong to the page; the destructor clears them from the form before they go.
  f.setDialogs(gainAdapter_.get(), refAdapter_.get());
  // The gain dialog's "Measure" is the main window's measurement.
  gainDlg_->measureRGBgainExt = [&f](QObject*) { f.measureRGBgainLoc(); };
  // One "off" pops every override cursor, however many "on" calls came before.
  f.busyCursor = [](bool on) {
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  };

  auto* h = new QHBoxLayout(this);
  auto* view = new FitScreenView(run, aoiEditor, f.fitScreen, this);
  view->setObjectName("FitScreen");
  view->setKeepAspect(true);
  // The queued call makes the update run from the view's event loop, not inside the caller.
  f.fitScreen.setRepaintRequest([view] { QMetaObject::invokeMethod(view, [view] { view->update(); }, Qt::QueuedConnection); });
  h->addWidget(view, 1);
  // The RGB head's optics show a round field of view.
  run.events().afterFormShow.add([&run, view = QPointer<FitScreenView>(view)] {
    const TVovozuzi* dev = run.device();
    if (view) view->setEllipticClip(dev && dev->getHead() == RGBhead);
  });

  auto* side = new QVBoxLayout;
  side->addWidget(boundButton(this, "Measure", "RGBmeasureButton", f.measureButton));
  auto* image = new QGroupBox("Image", this);
  image->setObjectName("Fit_color");
  auto* il = new QVBoxLayout(image);
  std::vector<QAbstractButton*> colours;
  // One radio button per item, in item order, so bindChoice's indexes match the choice's items.
  for (const std::string& t : f.fitColor.items()) {
    auto* r = new QRadioButton(QString::fromStdString(t), image);
    il->addWidget(r);
    colours.push_back(r);
  }
  bindChoice(colours, f.fitColor);
  side->addWidget(image);
  side->addWidget(boundButton(this, "Table of Refs.", "TableOfRefs", f.tableOfRefs));

  auto* aoi = new QHBoxLayout;
  AoiEditor& ae = aoiEditor;
  aoi->addWidget(boundButton(this, "Reset", "AoiReset", f.aoiReset));
  aoi->addWidget(boundButton(this, "Add", "AoiAdd", ae.addButton));
  aoi->addWidget(boundButton(this, "Type", "AoiType", ae.typeButton));
  aoi->addWidget(boundButton(this, "Delete", "AoiDelete", ae.deleteButton));
  side->addLayout(aoi);

  auto* refs = new QHBoxLayout;
  int n = 1;
  for (Toggle* t : {&f.ref1, &f.ref2, &f.ref3}) {
    auto* c = new QCheckBox(QString("Ref. %1").arg(n), this);
    // n is raised only after the caption has used it, so check box k is captioned and named with
    // the same number.
    c->setObjectName(QString("Ref%1").arg(n++));
    bindToggle(c, *t);
    refs->addWidget(c);
  }
  side->addLayout(refs);

  auto* algae = new QGroupBox("Algae Brightness", this);
  auto* al = new QGridLayout(algae);
  const std::pair<const char*, SpinValue*> bars[] = {{"G", &f.GF}, {"D", &f.DF}, {"B", &f.BF}, {"R", &f.RF}};
  int row = 0;
  for (const auto& [label, value] : bars) {
    al->addWidget(new QLabel(label, algae), row, 0);
    // The names come out as "GF", "DF", "BF" and "RF". The temporary string lives until the
    // statement ends, so through the name setting.
    al->addWidget(bar(algae, (std::string(label) + "F").c_str(), *value), row++, 1);
  }
  // The Reset button spans both columns, on the row below the last bar.
  al->addWidget(boundButton(algae, "Reset", "BrightnessReset", f.resetBrightness), row, 0, 1, 2);
  side->addWidget(algae);

  auto* avg = new QHBoxLayout;
  avg->addWidget(new QLabel("Fit Pixel Avg.", this));
  auto* spin = new QSpinBox(this);
  spin->setObjectName("RGBavnr");
  bindSpin(spin, f.rgbAvNr);
  avg->addWidget(spin);
  side->addLayout(avg);
  side->addWidget(boundButton(this, "RGB Gain", "RGBGain", f.rgbGain));
  side->addWidget(boundButton(this, "Fit Corr.", "FitCorr", f.fitCorr));
  side->addWidget(boundButton(this, "Help", "RgbFitHelp", f.help));
  f.openHelp = [&run](int topic) { openHelpContext(run, topic); };
  side->addStretch(1);
  h->addLayout(side);
}

RgbFitPage::~RgbFitPage() {
  form_->setDialogs(nullptr, nullptr);
  // The widgets follow the form's controls: they go before the form.
  const QObjectList kids = children();
  // The children are deleted here, in the body, because the member form_ is destroyed before the
  // QWidget base deletes children. Deleting them first keeps bound widgets from outliving the
  // form's controls. The list is copied because each delete changes children().
  for (QObject* k : kids) delete k;
}

}  // namespace zovo
