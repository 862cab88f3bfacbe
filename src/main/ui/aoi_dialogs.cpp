// The dialogs of AOI editing.
#include "main/ui/aoi_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <tuple>

#include "main/dialogs.h"
#include "main/ui/control_binding.h"
#include "main/ui/text_fit.h"
#include "model/frames.h"
#include "widgets/chart_widget.h"

namespace zovo {

namespace {

// A grid step near `raw` of 1, 2 or 5 times a power of ten: the axis labels
// at its multiples stay short ("0.2", not ".527059" cut at the edge).
double roundStep(double raw) {
  // Zero, negative, NaN or infinite input gives 1. Otherwise raw is split into a power of ten and
  // a mantissa in 1..10, which is rounded to 1, 2, 5 or 10: 52.7 gives power 10 and mantissa 5.27,
  // so 50; 0.527 gives 0.5; 8 gives 10.
  if (!(raw > 0) || !std::isfinite(raw)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / power;
  return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * power;
}

}  // namespace

// ---- AOI type ------------------------------------------------------------------------

AoiTypeDialog::AoiTypeDialog(int current, QWidget* parent) : QDialog(parent) {
  setObjectName("selectRangeTypeDlg");
  setWindowTitle(" ");
  auto* v = new QVBoxLayout(this);
  auto* group = new QGroupBox("AOI type", this);
  auto* gv = new QVBoxLayout(group);
  const std::pair<const char*, int> items[] = {{"Circle", kAoiCircle}, {"Rectangle", kAoiRectangle},
                                               {"Polygon", kAoiPolygon}};
  // Each button's click records its type and accepts at once, so one click both chooses and
  // closes; the button of `current` starts checked.
  for (auto [text, type] : items) {
    auto* r = new QRadioButton(text, group);
    r->setObjectName(text);
    r->setChecked(type == current);
    connect(r, &QRadioButton::clicked, this, [this, t = type] {
      chosen_ = t;
      accept();
    });
    gv->addWidget(r);
  }
  v->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // OK without a click leaves chosen_ at -1 and so answers `current`; Cancel rejects, and the
  // caller then reads -1 as cancelled.
  connect(buttons, &QDialogButtonBox::accepted, this, [this, current] {
    if (chosen_ < 0) chosen_ = current;
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  v->addWidget(buttons);
}

// ---- AOI array ----------------------------------------------------------------------

AoiArrayForm::AoiArrayForm(AoiEditor& editor, QWidget* parent) : QDialog(parent) {
  setObjectName("AOIArrayForm");
  setWindowTitle("AOI array");
  auto* f = new QFormLayout(this);
  rows_ = new QSpinBox(this);
  rows_->setObjectName("AOIrows");
  cols_ = new QSpinBox(this);
  cols_->setObjectName("AOIcols");
  for (QSpinBox* s : {rows_, cols_})
    if (auto* edit = s->findChild<QLineEdit*>()) edit->setReadOnly(true);  // arrows only
  bindSpin(rows_, editor.AOIrows);
  bindSpin(cols_, editor.AOIcols);
  f->addRow("Rows", rows_);
  f->addRow("Columns", cols_);
  auto* ok = new QPushButton("OK", this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  f->addRow(ok);
}

// ---- End points ----------------------------------------------------------------------

EndpointsDialog::EndpointsDialog(const ProfileEndpoints& v, QWidget* parent) : QDialog(parent) {
  setObjectName("setProDlg");
  setWindowTitle("Define Endpoints");
  auto* top = new QVBoxLayout(this);
  auto* f = new QFormLayout;
  width_ = new QSpinBox(this);
  width_->setRange(1, 5);
  // The width spin takes 1..5 and the start value is clamped into it; the end points take -1 up to
  // the image's width or height.
  width_->setValue(std::clamp(v.lineWidth, 1, 5));
  f->addRow("Line width (1..5)", width_);
  top->addLayout(f);
  auto* group = new QGroupBox("Endpoints", this);
  auto* g = new QFormLayout(group);
  const auto spin = [&](const char* name, int max, int value) {
    auto* s = new QSpinBox(group);
    s->setObjectName(name);
    s->setRange(-1, max);
    s->setValue(value);
    return s;
  };
  x1_ = spin("X1", kImageWidth, v.x1);
  y1_ = spin("Y1", kImageHeight, v.y1);
  x2_ = spin("X2", kImageWidth, v.x2);
  y2_ = spin("Y2", kImageHeight, v.y2);
  g->addRow("X1:", x1_);
  g->addRow("Y1:", y1_);
  g->addRow("X2:", x2_);
  g->addRow("Y2:", y2_);
  top->addWidget(group);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  auto* graph = new QPushButton("Graph", this);
  graph->setObjectName("Graph");
  connect(ok, &QPushButton::clicked, this, [this] { done(kResultOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(kResultCancel); });
  // Graph closes with result 3, which the caller treats like OK for the values but can tell apart
  // from it.
  connect(graph, &QPushButton::clicked, this, [this] { done(3); });
  buttons->addWidget(ok);
  buttons->addWidget(graph);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
}

ProfileEndpoints EndpointsDialog::values() const {
  // Returns the spins' current values in the order width, X1, Y1, X2, Y2.
  return ProfileEndpoints{width_->value(), x1_->value(), y1_->value(), x2_->value(), y2_->value()};
}

// ---- Profile ---------------------------------------------------------------------------

ProfileDialog::ProfileDialog(AoiEditor& editor, const TStrich& line, std::filesystem::path folder, QWidget* parent)
    : QDialog(parent) {
  setObjectName("ProfileDialog");
  setWindowTitle("Profile");
  const TSchnitt values = line.getSchnitt();
  // At most 800 steps of the line are plotted; the loop below reads len + 1 values, from index 0
  // through len.
  const int len = std::clamp(line.length(), 0, 800);
  chart_.SetRangeLoX(0);
  chart_.SetRangeHiX(std::max(len, 1));
  double top = 0;
  for (int i = 0; i <= len; ++i) top = std::max(top, values[size_t(i)]);
  chart_.SetRangeLoY(0);
  // The y range reaches 5% above the highest value, or 1 when all values are 0 or below. The grid
  // steps are rounded tenths of the x range and fifths of the y range: len 527 gives an x step of
  // roundStep(52.7) = 50.
  chart_.SetRangeHiY(top > 0 ? top * 1.05 : 1.0);
  chart_.SetGrid(roundStep(std::max(len, 1) / 10.0), roundStep((top > 0 ? top * 1.05 : 1.0) / 5));
  chart_.setColor(colours::clBlue);
  // The curve starts at step 0 and is drawn as one polyline through every step.
  chart_.MoveTo(0, values[0]);
  for (int i = 1; i <= len; ++i) chart_.DrawTo(i, values[size_t(i)]);

  auto* v = new QVBoxLayout(this);
  view_ = new ChartWidget(chart_, this);
  view_->setObjectName("ProfileChart");
  view_->setMinimumSize(480, 280);
  v->addWidget(view_, 1);
  auto* info = new QHBoxLayout;
  const CanvasPoint a = editor.endpoint(0), b = editor.endpoint(1);
  // The end points shown are the editor's current ones, read once when the dialog is built.
  info->addWidget(new QLabel(QString("X1: %1  Y1: %2  X2: %3  Y2: %4").arg(a.x).arg(a.y).arg(b.x).arg(b.y), this));
  info->addStretch(1);
  auto* no = new QLabel(this);
  no->setObjectName("ProfileNo");
  fitFieldToText(no, "No: 000");
  auto* value = new QLabel(this);
  value->setObjectName("ProfileValue");
  fitFieldToText(value, "Value: 00000.000");
  info->addWidget(no);
  info->addWidget(value);
  v->addLayout(info);
  // While the mouse is over the plot, the step is shown without decimals and the value with three;
  // moving outside or leaving the plot empties both labels.
  connect(view_, &ChartWidget::mouseMoveInChart, this, [no, value](double x, double y, bool in) {
    no->setText(in ? QString("No: %1").arg(x, 0, 'f', 0) : QString());
    value->setText(in ? QString("Value: %1").arg(y, 0, 'f', 3) : QString());
  });
  connect(view_, &ChartWidget::mouseLeftChart, this, [no, value] {
    no->clear();
    value->clear();
  });
  auto* buttons = new QHBoxLayout;
  auto* exportButton = new QPushButton("Export", this);
  exportButton->setObjectName("Export");
  // The editor is captured by reference and must outlive the dialog; the folder is a copy.
  connect(exportButton, &QPushButton::clicked, this, [&editor, folder] { editor.exportProfile(folder); });
  auto* ok = new QPushButton("OK", this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addStretch(1);
  buttons->addWidget(exportButton);
  buttons->addWidget(ok);
  v->addLayout(buttons);
}

ProfileDialog::~ProfileDialog() = default;

// ---- Binding -----------------------------------------------------------------------------

namespace {

// The area dialog: "Recalc" takes the value, "Default" and "Cancel" leave it.
int askArea(QWidget* parent, double& mm2) {
  // The result starts as Cancel, so closing the dialog by its title bar counts as Cancel. Only
  // "Recalc" writes the value back into mm2; "Default" answers 3 and leaves it.
  QDialog d(parent);
  d.setWindowTitle("Area");
  auto* f = new QFormLayout(&d);
  auto* value = new QDoubleSpinBox(&d);
  // The area takes 0.1 to 20000 with three decimals; a starting value outside that range is
  // clamped by the spin box.
  value->setRange(0.1, 20000);
  value->setDecimals(3);
  value->setValue(mm2);
  f->addRow("Area [mm2]", value);
  auto* row = new QHBoxLayout;
  int result = kResultCancel;
  for (auto [text, code] : {std::pair{"Recalc", int(kResultOk)}, std::pair{"Default", 3},
                            std::pair{"Cancel", int(kResultCancel)}}) {
    auto* b = new QPushButton(text, &d);
    QObject::connect(b, &QPushButton::clicked, &d, [&d, &result, c = code] {
      result = c;
      d.accept();
    });
    row->addWidget(b);
  }
  f->addRow(row);
  d.exec();
  if (result == kResultOk) mm2 = value->value();
  return result;
}

// The editor's questions answered by the dialogs over the page that owns
// this object; the editor asks nobody once the page is gone.
class AoiDialogs final : public QObject, public AoiQuestions {
 public:
  // As a child of `parent` it is deleted with the page; the registration made here is undone in
  // the destructor.
  AoiDialogs(AoiEditor& editor, QWidget* parent) : QObject(parent), editor_(editor), parent_(parent) {
    editor_.setQuestions(this);
  }
  ~AoiDialogs() override { editor_.setQuestions(nullptr); }

  // Each question opens a modal dialog on the stack over the page and returns when it closes; a
  // rejected type dialog answers -1.
  int aoiType(int current) override {
    AoiTypeDialog d(current, parent_);
    return d.exec() == QDialog::Accepted ? d.chosen() : -1;
  }
  void arrayGeometry() override {
    AoiArrayForm f(editor_, parent_);
    f.exec();
  }
  int endpoints(ProfileEndpoints& v) override {
    EndpointsDialog d(v, parent_);
    const int r = d.exec();
    // The edited values are copied back into v only for OK and Graph; a cancel keeps the caller's
    // values.
    if (r == kResultOk || r == 3) v = d.values();
    // A dialog closed by its title bar ends with 0 (QDialog::Rejected) and is reported as Cancel.
    return r == 0 ? int(kResultCancel) : r;
  }
  void showProfile(const TStrich& line, const std::filesystem::path& folder) override {
    ProfileDialog d(editor_, line, folder, parent_);
    d.exec();
  }
  int area(double& mm2) override { return askArea(parent_, mm2); }

 private:
  AoiEditor& editor_;
  QWidget* parent_;
};

}  // namespace

// The object is not kept here: its parent owns and deletes it.
void bindAoiDialogs(AoiEditor& e, QWidget* parent) { new AoiDialogs(e, parent); }

}  // namespace zovo

namespace zovo {

namespace {

// A read-only field that runs `click` when clicked.
class ClickField final : public QLineEdit {
 public:
  ClickField(std::function<void()> click, QWidget* parent) : QLineEdit(parent), click_(std::move(click)) {
    setReadOnly(true);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // The base handler runs first, so the line edit's normal press handling still happens before
    // the click action.
    QLineEdit::mousePressEvent(e);
    click_();
  }

 private:
  std::function<void()> click_;
};

}  // namespace

QWidget* makeZoomBox(AoiEditor& e, QWidget* parent, QPushButton* extra) {
  auto* box = new QGroupBox("Zoom", parent);
  box->setObjectName("ZoomGroup");
  // The choice over its whole text and the buttons beside and under it.
  auto* g = new QGridLayout(box);
  auto* choice = new QComboBox(box);
  choice->setObjectName("ZoomBox");
  choice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  bindChoice(choice, e.zoomChoice);
  g->addWidget(choice, 0, 0);
  // Buttons fill the grid row by row after the choice: with `at` counting from 1, Define goes to
  // (0,1), Reset to (1,0) and `extra` to (1,1).
  int at = 1;
  for (auto [text, name, action] : {std::tuple{"Define", "ZoomDefine", &e.zoomDefine},
                                    std::tuple{"Reset", "ZoomReset", &e.zoomReset}}) {
    auto* b = new QPushButton(text, box);
    b->setObjectName(name);
    bindAction(b, *action);
    fitButtonToText(b);
    g->addWidget(b, at / 2, at % 2);
    ++at;
  }
  if (extra) {
    // The extra button is reparented into the group, so the group owns it from here on.
    extra->setParent(box);
    fitButtonToText(extra);
    g->addWidget(extra, at / 2, at % 2);
  }
  return box;
}

QWidget* makeAreaBox(AoiEditor& e, QWidget* parent) {
  auto* box = new QGroupBox("Area", parent);
  box->setObjectName("AreaGroup");
  auto* form = new QFormLayout(box);
  auto* pixels = new QLabel(box);
  pixels->setObjectName("AreaPixel");
  bindText(pixels, e.areaPixelField);
  form->addRow("Pixels:", pixels);
  // The area field is read-only; a mouse press on it runs the editor's areaClick.
  auto* area = new ClickField([&e] { e.areaClick(); }, box);
  area->setObjectName("Areamm2");
  area->setToolTip("Click to calibrate the area of a pixel");
  bindText(area, e.areaField);
  form->addRow("Area, mm2", area);
  return box;
}

}  // namespace zovo
