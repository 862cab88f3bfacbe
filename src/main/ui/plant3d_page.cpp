// The 3-D page: the 3-D plant evaluation.
#include "main/ui/plant3d_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

#include "main/image_views.h"
#include "main/plant3d.h"
#include "main/program_context.h"
#include "main/ui/control_binding.h"
#include "main/ui/qt_file_dialogs.h"

namespace zovo {

namespace {

/// The plant plot: the leaves as circles around the sphere centre, each with
/// a line from the centre. Moving the mouse shows the nearest leaf's colour
/// as a marker at (40, 40); a double click chooses it.
class PlantChart : public QWidget {
 public:
  // extent_ starts at 1 and grows to the largest absolute coordinate plus radius of any circle, so
  // the plot always spans at least ±1 unit. For example, a circle at x = -3 with radius 0.5 gives
  // an extent of 3.5.
  PlantChart(std::vector<PlantPlotCircle> circles, QDialog* dialog)
      : QWidget(dialog), circles_(std::move(circles)), dialog_(dialog) {
    setObjectName("PlantChart");
    setMouseTracking(true);
    setMinimumSize(520, 520);
    for (const PlantPlotCircle& c : circles_)
      extent_ = std::max({extent_, std::fabs(c.x) + c.radius, std::fabs(c.y) + c.radius});
  }
  // Set only by a double click that finds a leaf; the plant-plot dialog reads it after exec
  // returns Accepted.
  std::optional<uint32_t> chosen;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::lightGray);
    const QPointF o = toScreen(0, 0);
    p.drawLine(QPointF(0, o.y()), QPointF(width(), o.y()));
    p.drawLine(QPointF(o.x(), 0), QPointF(o.x(), height()));
    for (const PlantPlotCircle& c : circles_) {
      // Leaves without a colour (kNoColour) are filled light grey.
      const QColor fill = c.colour == LeavesTable::kNoColour ? QColor(Qt::lightGray) : QColor(QRgb(c.colour));
      p.setPen(Qt::black);
      p.drawLine(o, toScreen(c.x, c.y));
      p.setBrush(fill);
      const double r = c.radius * scale();
      p.drawEllipse(toScreen(c.x, c.y), r, r);
    }
    if (marker_) {
      p.setBrush(QColor(QRgb(*marker_)));
      p.drawEllipse(QPointF(40, 40), 5, 5);
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const std::optional<uint32_t> m = nearest(e->position());
    // The widget is repainted only when the nearest leaf's colour changes, not on every mouse
    // move.
    if (m != marker_) {
      marker_ = m;
      update();
    }
  }
  // With no circles, nearest is empty and the dialog stays open; otherwise the colour becomes both
  // the marker and the choice, and the dialog closes as Accepted.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    marker_ = nearest(e->position());
    if (!marker_) return;
    chosen = marker_;
    dialog_->done(QDialog::Accepted);
  }

 private:
  // The scale in pixels per unit is half the shorter side, less a 10-pixel margin, divided by the
  // extent. For example, 520×520 pixels with an extent of 3.5 gives (260 - 10) / 3.5 ≈ 71.4.
  double scale() const { return (std::min(width(), height()) / 2.0 - 10) / std::max(extent_, 1e-9); }
  QPointF toScreen(double x, double y) const {
    // The widget's centre is the origin, and y is negated because screen y grows downwards.
    return QPointF(width() / 2.0 + x * scale(), height() / 2.0 - y * scale());
  }
  // Distance is measured from the mouse to each circle's centre in screen pixels, not to its edge.
  // On a tie the first circle wins. The result is the colour, which may be kNoColour, and it is
  // empty only when there are no circles.
  std::optional<uint32_t> nearest(QPointF at) const {
    std::optional<uint32_t> best;
    double bestDistance = 0;
    for (const PlantPlotCircle& c : circles_) {
      const QPointF d = toScreen(c.x, c.y) - at;
      const double distance = std::hypot(d.x(), d.y());
      if (!best || distance < bestDistance) {
        best = c.colour;
        bestDistance = distance;
      }
    }
    return best;
  }

  std::vector<PlantPlotCircle> circles_;
  QDialog* dialog_;
  double extent_ = 1;
  std::optional<uint32_t> marker_;
};

/// A label whose double click runs a handler.
class DblClickLabel final : public QLabel {
 public:
  DblClickLabel(QWidget* parent, std::function<void()> onDblClick)
      : QLabel(parent), onDblClick_(std::move(onDblClick)) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (onDblClick_) onDblClick_();
  }

 private:
  std::function<void()> onDblClick_;
};

}  // namespace

/// The presegmentation window: the Fm frame segmented into leaves at the
/// "Leaf size" of its scroll bar, recomputed at each show and each change.
class PresegForm : public QDialog {
 public:
  PresegForm(Plant3D& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
    setObjectName("PresegForm");
    setWindowTitle("presegmentation");
    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Leaf size", this));
    SpinValue& size = logic_.presegmentation.leafSize;
    bar_ = new QScrollBar(Qt::Horizontal, this);
    bar_->setObjectName("LeafSize");
    bar_->setRange(size.minimum(), size.maximum());
    bar_->setValue(size.value());
    row->addWidget(bar_, 1);
    value_ = new QLabel(QString::number(size.value()), this);
    value_->setObjectName("LeafSizeValue");
    value_->setMinimumWidth(30);
    row->addWidget(value_);
    v->addLayout(row);
    picture_ = new QLabel(this);
    picture_->setObjectName("PresegPicture");
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setMinimumSize(640, 480);
    v->addWidget(picture_, 1);
    connect(bar_, &QScrollBar::valueChanged, this, [this](int x) {
      logic_.presegmentation.leafSize.setValue(x);
      // The label shows the value as leafSize holds it after setValue, not the raw bar position.
      value_->setText(QString::number(logic_.presegmentation.leafSize.value()));
      recompute();
    });
  }
  QLabel* picture() const { return picture_; }

 protected:
  // Each show recomputes, so the picture matches the current Fm frame and leaf size.
  void showEvent(QShowEvent* e) override {
    QDialog::showEvent(e);
    recompute();
  }

 private:
  void recompute() {
    // The wait cursor is pushed and popped around the recompute, which blocks the GUI thread.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    logic_.presegmentation.recompute(logic_);
    QApplication::restoreOverrideCursor();
    const Presegmentation::View& view = logic_.presegmentation.view();
    // An empty view leaves the previous picture in place.
    if (view.grey.empty()) return;
    // The image wraps view.grey without copying, with one byte per pixel and a row length of
    // width. scaled() then produces an independent image before the view can change.
    QImage image(view.grey.data(), view.width, view.height, view.width, QImage::Format_Grayscale8);
    picture_->setPixmap(QPixmap::fromImage(image.scaled(picture_->minimumSize(), Qt::KeepAspectRatio,
                                                        Qt::SmoothTransformation)));
  }

  Plant3D& logic_;
  QScrollBar* bar_ = nullptr;
  QLabel* value_ = nullptr;
  QLabel* picture_ = nullptr;
};

// files_ is made in the initializer list before makeLogic runs, because the logic is given the
// dialogs. build() needs logic_, so it comes last.
Plant3DPage::Plant3DPage(ProgramContext& run, ImageViews& views, const LogicMaker& makeLogic, QWidget* parent)
    : ProgramPage(run, ScreenPage::Plant3D, parent), views_(views), files_(std::make_unique<QtFileDialogs>(this)) {
  setObjectName("Plant3DPage");
  logic_ = makeLogic(*files_);
  build();
}

// The logic's callbacks capture this page; they are cleared so that none of them can call back
// into the page as it is being destroyed.
Plant3DPage::~Plant3DPage() {
  // The widgets bound to the logic's controls go before the controls.
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  logic_->leavesChanged = nullptr;
  logic_->showPlantPlot = nullptr;
  logic_->showColorImage = nullptr;
  logic_->showPresegmentation = nullptr;
}

void Plant3DPage::build() {
  Plant3D& l = *logic_;
  auto* h = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  h->addLayout(side);

  // Each button is bound to an Action of the logic, which decides what a click does.
  auto button = [this](const char* caption, const char* name, Action& a) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    bindAction(b, a);
    return b;
  };
  auto* open = new QHBoxLayout;
  open->addWidget(button("Open 3D data", "OpenDataButton", l.openDataButton));
  open->addWidget(button("Open 3D file", "Load_3DButton", l.load3DButton));
  side->addLayout(open);
  // Its double click enables or disables the image choice (as the "PAR:"
  // label's).
  auto* dir = new DblClickLabel(this, [this] { views_.parLabelDblClick(); });
  dir->setObjectName("Label3Ddir");
  bindText(dir, l.label3Ddir);
  side->addWidget(dir);

  auto* results = new QFormLayout;
  // The result fields are read-only: the logic fills them, and the user only reads them.
  auto edit = [this, results](const char* caption, const char* name, TextField& f) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(true);
    bindText(e, f);
    results->addRow(caption, e);
  };
  edit("Plant Area", "PlantArea", l.PlantArea);
  edit("Number of Leaves", "NumberOfLeaves", l.NumberOfLeaves);
  edit("Sphere Radius", "SphereRadius", l.SphereRadius);
  edit("Sphere Center X", "SphereCenterX", l.SphereCenterX);
  edit("Sphere Center Y", "SphereCenterY", l.SphereCenterY);
  edit("Sphere Center Z", "SphereCenterZ", l.SphereCenterZ);
  edit("Number of Results", "NumberOfResults", l.NumberOfResults);
  side->addLayout(results);

  auto* limits = new QFormLayout;
  auto spin = [this, limits](const char* caption, const char* name, SpinValue& v) {
    auto* s = new QSpinBox(this);
    s->setObjectName(name);
    bindSpin(s, v);
    limits->addRow(caption, s);
  };
  spin("Mask Limit", "Flimit", l.Flimit);
  spin("Min Area", "minArea", l.minArea);
  spin("Max Area", "maxArea", l.maxArea);
  auto* noMask = new QCheckBox("no Mask", this);
  noMask->setObjectName("noMask");
  bindToggle(noMask, l.noMask);
  limits->addRow(noMask);
  side->addLayout(limits);

  auto* buttons = new QGridLayout;
  const std::tuple<const char*, const char*, Action*> actions[] = {
      {"Evaluate", "EvaluateButton", &l.evaluateButton},
      {"Segmentation", "SegmentationButton", &l.segmentationButton},
      {"Presegmentation", "PresegmentationButton", &l.presegmentationButton},
      {"Color", "ColorButton", &l.colorButton},
      {"Leaves", "LeavesButton", &l.leavesButton},
      {"Preview", "PreviewButton", &l.previewButton},
      {"Update Fluorescence", "UpdateFluorescenceButton", &l.updateFluorescenceButton},
      {"Plot Table", "PlotTableButton", &l.plotTableButton},
      {"Export Table", "ExportTableButton", &l.exportTableButton},
      {"Measure 3D", "Measure3DButton", &l.measure3DButton},
  };
  // The buttons fill a two-column grid: i = 0 goes to row 0 column 0, i = 1 to row 0 column 1, and
  // i = 2 to row 1 column 0, so the ten buttons take five rows.
  int i = 0;
  for (const auto& [caption, name, action] : actions) {
    buttons->addWidget(button(caption, name, *action), i / 2, i % 2);
    ++i;
  }
  side->addLayout(buttons);
  side->addStretch(1);

  grid_ = new QTableWidget(0, LeavesTable::kColumns, this);
  grid_->setObjectName("LeavesGrid");
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // MultiSelection lets each click toggle a whole row without clearing the other rows.
  grid_->setSelectionMode(QAbstractItemView::MultiSelection);
  QStringList header;
  for (const char* c : LeavesTable::kHeader) header << c;
  grid_->setHorizontalHeaderLabels(header);
  grid_->verticalHeader()->setVisible(false);
  // A click on a column header asks the logic to sort its leaves by that column.
  connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    logic_->sortLeaves(column);
  });
  h->addWidget(grid_, 1);

  l.leavesChanged = [this] { showLeaves(); };
  // The plot is modal. It answers with no colour when it is closed with Close or by the window,
  // and with the leaf's colour when a leaf is double-clicked.
  l.showPlantPlot = [this](const std::vector<PlantPlotCircle>& circles) -> std::optional<uint32_t> {
    QDialog dialog(this);
    dialog.setObjectName("Form2");
    dialog.setWindowTitle("Plant plot");
    auto* v = new QVBoxLayout(&dialog);
    auto* chart = new PlantChart(circles, &dialog);
    v->addWidget(chart, 1);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(close, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    v->addWidget(close);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return chart->chosen;
  };
  l.showPresegmentation = [this] {
    // The presegmentation window is made once, as a child of the page, and kept. A later request
    // only raises and activates it when it is already showing.
    if (!preseg_) preseg_ = new PresegForm(*logic_, this);
    if (preseg_->isVisible()) {
      preseg_->raise();
      preseg_->activateWindow();
      return;
    }
    preseg_->show();
  };
  // rgb is read row by row, w pixels per row, and each pixel's alpha is forced to opaque. For
  // example, the pixel at x = 2, y = 1 with w = 4 is rgb[6].
  l.showColorImage = [this](const std::vector<uint32_t>& rgb, int w, int hgt) {
    QImage image(w, hgt, QImage::Format_RGB32);
    for (int y = 0; y < hgt; ++y)
      for (int x = 0; x < w; ++x) image.setPixel(x, y, 0xFF000000u | rgb[size_t(x) + size_t(y) * size_t(w)]);
    QDialog dialog(this);
    dialog.setWindowTitle("color image");
    auto* v = new QVBoxLayout(&dialog);
    auto* scroll = new QScrollArea(&dialog);
    auto* label = new QLabel(scroll);
    label->setPixmap(QPixmap::fromImage(image));
    scroll->setWidget(label);
    v->addWidget(scroll);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    connect(ok, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    v->addWidget(ok);
    dialog.resize(900, 700);
    dialog.exec();
  };
  showLeaves();
}

QDialog* Plant3DPage::presegmentationWindow() const { return preseg_; }

// Every item is rebuilt from the logic's rows. The selection is cleared first and then restored
// from selectedRows, so the grid shows exactly the logic's choice.
void Plant3DPage::showLeaves() {
  const Plant3D& l = *logic_;
  const auto& rows = l.leaves.rows();
  grid_->clearSelection();
  grid_->setRowCount(int(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < LeavesTable::kColumns; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(rows[r].cells[size_t(c)]));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (c == 0 && rows[r].colour != LeavesTable::kNoColour) {
        const QColor colour{QRgb(rows[r].colour)};
        item->setBackground(colour);
        // The text is white on dark leaf colours (lightness below 128) and black on light ones, so
        // it stays readable.
        item->setForeground(colour.lightness() < 128 ? Qt::white : Qt::black);
      }
      grid_->setItem(int(r), c, item);
    }
  }
  // Under MultiSelection, each selectRow adds its row to the selection instead of replacing it.
  for (size_t r : l.selectedRows) grid_->selectRow(int(r));
}

}  // namespace zovo
