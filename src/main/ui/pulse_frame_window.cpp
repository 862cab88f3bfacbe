// The pulse frame window and the e-SP chart window.
#include "main/ui/pulse_frame_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "main/image_views.h"
#include "main/program.h"
#include "main/pulse_frames.h"
#include "main/ui/control_binding.h"
#include "main/ui/image_box_view.h"
#include "widgets/chart_widget.h"
#include "widgets/input_dlg.h"

namespace zovo {

namespace {

QLabel* screenLabel(QWidget* parent, TextField& field, const QString& name, bool white) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  QFont f("Monospace");
  f.setStyleHint(QFont::TypeWriter);
  f.setPointSize(7);
  l->setFont(f);
  if (white) l->setStyleSheet("color: white; background: #202020;");
  // A long status text does not widen the column; the tooltip shows it whole.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  bindText(l, field);
  const int id = field.addListener([l = QPointer<QLabel>(l)] {
    if (l) l->setToolTip(l->text());
  });
  QObject::connect(l, &QObject::destroyed, [&field, id] { field.removeListener(id); });
  return l;
}

ImageBoxView* makeScreen(QWidget* parent, FrameBox& box, const QString& name) {
  auto* v = new ImageBoxView(box, parent);
  v->setObjectName(name);
  v->setFixedSize(112, 84);
  return v;
}

// A spin box whose double click opens the "Set Value" dialog.
class SetValueSpin final : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  void mouseDoubleClickEvent(QMouseEvent*) override {
    TInputDlg d(this);
    d.setWindowTitle("Set Value");
    d.init(wtt::Int, value(), minimum(), maximum(), "Set Value");
    if (d.exec() == 1) setValue(int(std::lround(d.DblWert())));
  }
};

}  // namespace

PulseFrameWindow::PulseFrameWindow(Program& program, QWidget* parent) : QDialog(parent), program_(program) {
  setObjectName("FrameForm");
  setWindowTitle("Frames");
  PulseFrameView& v = program.imageViews().pulseFrames();
  auto* outer = new QHBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  // Five pairs a row: the two frames side by side, their difference under them.
  for (int p = 1; p <= PulseFrameView::kDiffScreens; ++p) {
    const int row = ((p - 1) / 5) * 4, col = ((p - 1) % 5) * 2;
    for (int k = 0; k < 2; ++k) {
      const int i = 2 * p - 1 + k;
      frames_[i - 1] = makeScreen(this, v.findFrameScreen(i), QString("F%1Screen").arg(i));
      grid->addWidget(frames_[i - 1], row, col + k);
      grid->addWidget(screenLabel(this, v.findFrameLabel(i), QString("N%1").arg(i), true), row + 1, col + k);
    }
    diffs_[p - 1] = makeScreen(this, v.findDiffScreen(p), QString("D%1%2Screen").arg(2 * p - 1).arg(2 * p));
    grid->addWidget(diffs_[p - 1], row + 2, col, 1, 2, Qt::AlignHCenter);
    grid->addWidget(screenLabel(this, v.finddiffFrameLabel(p), QString("D%1").arg(p), false), row + 3, col, 1, 2,
                    Qt::AlignHCenter);
  }
  outer->addLayout(grid, 1);

  auto* side = new QVBoxLayout;
  auto* esp = new ChartWidget(v.eSP_Chart, this);
  esp->setObjectName("eSP_Chart");
  esp->setMinimumSize(320, 220);
  side->addWidget(esp, 1);
  auto* i1 = new ChartWidget(v.I1Chart, this);
  i1->setObjectName("I1Chart");
  i1->setMinimumSize(320, 220);
  side->addWidget(i1, 1);
  auto* buttons = new QHBoxLayout;
  auto* up = new QToolButton(this);
  up->setObjectName("UpDown1Up");
  up->setArrowType(Qt::UpArrow);
  auto* down = new QToolButton(this);
  down->setObjectName("UpDown1Down");
  down->setArrowType(Qt::DownArrow);
  connect(up, &QToolButton::clicked, this, [&v] { v.UpDown1Click(true); });
  connect(down, &QToolButton::clicked, this, [&v] { v.UpDown1Click(false); });
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKButton");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(up);
  buttons->addWidget(down);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  side->addLayout(buttons);
  outer->addLayout(side);
}

PulseFrameWindow::~PulseFrameWindow() = default;

ESPChartWindow::ESPChartWindow(Program& program, QWidget* parent) : QDialog(parent) {
  setObjectName("eSPchartForm");
  setWindowTitle("eSP Chart");
  ImageViews& iv = program.imageViews();
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("AOI", this));
  auto* aoi = new SetValueSpin(this);
  aoi->setObjectName("AOISelector");
  bindSpin(aoi, iv.eSPAoi);
  row->addWidget(aoi);
  auto* autoscale = new QCheckBox("Autoscale", this);
  autoscale->setObjectName("Autoscale");
  bindToggle(autoscale, iv.eSPAutoscale);
  row->addWidget(autoscale);
  row->addStretch(1);
  v->addLayout(row);
  auto* chart = new ChartWidget(iv.eSPChart, this);
  chart->setObjectName("eSPChart");
  chart->setMinimumSize(480, 320);
  v->addWidget(chart, 1);
  auto* ok = new QPushButton("OK", this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  v->addWidget(ok, 0, Qt::AlignRight);
}

}  // namespace zovo
