// The Image page.
#include "main/ui/image_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "main/program.h"
#include "main/ui/control_binding.h"
#include "main/aoi_editor.h"
#include "main/ui/aoi_dialogs.h"
#include "main/ui/image_box_view.h"
#include "main/ui/image_canvas_view.h"

namespace zovo {

namespace {

QLabel* valueLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setMinimumWidth(70);
  l->setFrameShape(QFrame::StyledPanel);
  l->setFrameShadow(QFrame::Sunken);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont f("Monospace");
  f.setStyleHint(QFont::TypeWriter);
  l->setFont(f);
  return l;
}

}  // namespace

ImagePage::ImagePage(Program& program, QWidget* parent) : ProgramPage(program, ScreenPage::Image, parent) {
  setObjectName("ImagePage");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 6, 6, 6);

  // The image panel: the box (Fscreen) and the colour bar (FarbBox) under it.
  auto* panel = new QWidget(this);
  panel->setObjectName("ImagePanel");
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  image_ = new ImageCanvasView(program, program.screen(), true, panel);
  image_->setObjectName("Fscreen");
  image_->setMinimumSize(320, 240);
  image_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  col->addWidget(image_, 1);
  colourBar_ = new ImageBoxView(program.colourBar(), panel);
  colourBar_->setObjectName("FarbBox");
  colourBar_->setKeepAspect(false);
  colourBar_->setFixedHeight(14);
  col->addWidget(colourBar_);
  auto* scale = new QHBoxLayout;
  scale->addWidget(new QLabel("0", panel));
  scale->addStretch(1);
  scale->addWidget(new QLabel("1.0", panel));
  col->addLayout(scale);
  row->addWidget(panel, 1);

  side_ = new QTabWidget(this);
  side_->setObjectName("PageControl1");
  side_->setFixedWidth(250);
  side_->addTab(makeCapturePage(), "Capture");
  auto* analysis = new QWidget(side_);
  analysis->setObjectName("AnalysisPage");
  auto* analysisLayout = new QVBoxLayout(analysis);
  analysisLayout->addWidget(makeAreaBox(program, analysis));
  analysisLayout->addStretch(1);
  side_->addTab(analysis, "Analysis");
  row->addWidget(side_);
}

QWidget* ImagePage::makeAoiButtons(QWidget* parent) {
  AoiEditor& e = program().aoiEditor();
  MainControls& c = program().controls();
  bindAoiDialogs(program(), this);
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
    b->setMinimumWidth(10);
    bindAction(b, *action);
    h->addWidget(b);
  }
  // The AOI menu: arrays, evaluation, the profile line, undo.
  auto* more = new QToolButton(w);
  more->setObjectName("AoiMenuButton");
  more->setText("...");
  more->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(more);
  auto* geometry = menu->addAction("Define AOI array geometry");
  connect(geometry, &QAction::triggered, this, [&e] { e.defineArrayClick(); });
  auto* array = menu->addAction("Create AOI array");
  bindAction(array, e.createArray);
  menu->addSeparator();
  auto* mean = menu->addAction("Mean over AOI");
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
  MainControls& c = program().controls();
  auto* page = new QWidget(side_);
  page->setObjectName("CapturePage");
  auto* v = new QVBoxLayout(page);

  auto* measuring = new QGroupBox("Measurement", page);
  auto* mv = new QVBoxLayout(measuring);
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
  for (const std::string& s : c.measureGroup.items()) {
    auto* b = new QRadioButton(QString::fromStdString(s), bits);
    bh->addWidget(b);
    bitButtons.push_back(b);
  }
  bindChoice(bitButtons, c.measureGroup);
  bindState(bits, c.measureGroup);
  mv->addWidget(bits);
  auto* video = new QComboBox(measuring);
  video->setObjectName("VideoMode");
  bindChoice(video, c.videoMode);
  mv->addWidget(video);
  auto* abs = new QPushButton("Measure Abs.", measuring);
  abs->setObjectName("MeasureAbs");
  bindAction(abs, c.measureAbs);
  mv->addWidget(abs);
  v->addWidget(measuring);

  auto* imageGroup = new QGroupBox("Image", page);
  auto* form = new QFormLayout(imageGroup);
  auto* type = new QComboBox(imageGroup);
  type->setObjectName("ImageType");
  type->setToolTip("Select type of Image");
  bindChoice(type, c.imageType);
  form->addRow("Type", type);
  auto* display = new QComboBox(imageGroup);
  display->setObjectName("Display");
  bindChoice(display, c.display);
  form->addRow("Display", display);
  v->addWidget(imageGroup);

  auto* aoi = new QGroupBox("AOI", page);
  auto* av = new QVBoxLayout(aoi);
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
  av->addLayout(ah);
  av->addWidget(makeAoiButtons(aoi));
  v->addWidget(aoi);
  v->addWidget(makeZoomBox(program(), page));

  auto* values = new QGroupBox("Values", page);
  auto* vf = new QFormLayout(values);
  auto* mean = valueLabel(values, "MeanField");
  bindText(mean, c.meanField);
  vf->addRow("Mean:", mean);
  auto* max = valueLabel(values, "MaxField");
  bindText(max, c.maxField);
  vf->addRow("Max.:", max);
  auto* par = valueLabel(values, "ParField");
  bindText(par, c.parField);
  vf->addRow("PAR:", par);
  v->addWidget(values);

  auto* error = new QLabel(page);
  error->setObjectName("ErrorField");
  error->setStyleSheet("color: #b00000; font-weight: bold;");
  bindText(error, c.errorField);
  v->addWidget(error);
  // Diagnostic fields, hidden in this configuration.
  for (TextField* f : {&c.lostFrameField, &c.tickCountField, &c.idleCountField}) {
    auto* l = new QLabel(page);
    bindText(l, *f);
    v->addWidget(l);
  }
  v->addStretch(1);
  return page;
}

}  // namespace zovo
