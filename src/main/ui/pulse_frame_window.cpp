// The pulse frame window and the e-SP chart window.
#include "main/ui/pulse_frame_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "main/image_views.h"
#include "main/pulse_frames.h"
#include "main/ui/control_binding.h"
#include "main/ui/image_box_view.h"
#include "widgets/chart_widget.h"

namespace zovo {

namespace {

// A frame label's text with places to break after each "_": the status texts
// wrap onto further lines under their screen instead of being cut.
QString breakable(const std::string& text) {
  QString t = QString::fromStdString(text);
  t.replace('_', QStringLiteral("_\u200B"));
  t.replace(QStringLiteral(" $"), QStringLiteral(" \u200B$"));
  return t;
}

QLabel* screenLabel(QWidget* parent, TextField& field, const QString& name, bool white) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  QFont f("Monospace");
  f.setStyleHint(QFont::TypeWriter);
  f.setPointSize(7);
  l->setFont(f);
  if (white) l->setStyleSheet("color: white; background: #202020;");
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // A long status text takes more lines, never more width.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  QPointer<QLabel> guard(l);
  auto apply = [guard, &field] {
    if (!guard) return;
    guard->setText(breakable(field.text()));
    guard->setToolTip(QString::fromStdString(field.text()));
    guard->setVisible(field.visible());
  };
  apply();
  const int id = field.addListener(apply);
  QObject::connect(l, &QObject::destroyed, [&field, id] { field.removeListener(id); });
  return l;
}

// A frame screen: the frame scaled down with its aspect; it shrinks with the
// window down to a quarter of its usual size.
class FrameScreen final : public ImageBoxView {
 public:
  using ImageBoxView::ImageBoxView;
  QSize sizeHint() const override { return {112, 84}; }
  QSize minimumSizeHint() const override { return {64, 48}; }
  bool hasHeightForWidth() const override { return false; }
};

ImageBoxView* makeScreen(QWidget* parent, FrameBox& box, const QString& name, ControlState& shown) {
  auto* v = new FrameScreen(box, parent);
  v->setObjectName(name);
  v->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  bindState(v, shown);
  return v;
}

}  // namespace

void fitToScreen(QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The frame the window system adds (title bar, borders), as far as known.
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  const QRect avail = screen->availableGeometry();
  const QSize room(std::max(1, avail.width() - std::max(frame.width(), 8)),
                   std::max(1, avail.height() - std::max(frame.height(), 32)));
  window.resize(window.sizeHint().boundedTo(room).expandedTo(window.minimumSizeHint().boundedTo(room)));
  QRect g = window.frameGeometry();
  g.moveLeft(std::clamp(g.left(), avail.left(), std::max(avail.left(), avail.right() - g.width() + 1)));
  g.moveTop(std::clamp(g.top(), avail.top(), std::max(avail.top(), avail.bottom() - g.height() + 1)));
  window.move(g.topLeft());
}

PulseFrameWindow::PulseFrameWindow(ImageViews& views, QWidget* parent) : QDialog(parent) {
  setObjectName("FrameForm");
  setWindowTitle("Frames");
  PulseFrameView& v = views.pulseFrames();
  auto* outer = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  // Five pairs a row: the two frames side by side, their difference under them.
  for (int p = 1; p <= PulseFrameView::kDiffScreens; ++p) {
    const int row = ((p - 1) / 5) * 4, col = ((p - 1) % 5) * 2;
    for (int k = 0; k < 2; ++k) {
      const int i = 2 * p - 1 + k;
      frames_[i - 1] = makeScreen(this, v.findFrameScreen(i), QString("F%1Screen").arg(i), v.frameScreenState(i));
      grid->addWidget(frames_[i - 1], row, col + k);
      grid->addWidget(screenLabel(this, v.findFrameLabel(i), QString("N%1").arg(i), true), row + 1, col + k);
    }
    diffs_[p - 1] = makeScreen(this, v.findDiffScreen(p), QString("D%1%2Screen").arg(2 * p - 1).arg(2 * p),
                               v.diffScreenState(p));
    grid->addWidget(diffs_[p - 1], row + 2, col, 1, 2, Qt::AlignHCenter);
    grid->addWidget(screenLabel(this, v.finddiffFrameLabel(p), QString("D%1").arg(p), false), row + 3, col, 1, 2);
  }
  outer->addLayout(grid, 1);

  // The charts side by side under the frames, the controls beside them.
  auto* bottom = new QHBoxLayout;
  auto* esp = new ChartWidget(v.eSP_Chart, this);
  esp->setObjectName("eSP_Chart");
  esp->setMinimumSize(240, 150);
  bottom->addWidget(esp, 1);
  auto* i1 = new ChartWidget(v.I1Chart, this);
  i1->setObjectName("I1Chart");
  i1->setMinimumSize(240, 150);
  bottom->addWidget(i1, 1);
  auto* buttons = new QVBoxLayout;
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
  bottom->addLayout(buttons);
  outer->addLayout(bottom);
}

void PulseFrameWindow::showEvent(QShowEvent* event) {
  // Each time it opens: no larger than the screen it opens on.
  fitToScreen(*this);
  QDialog::showEvent(event);
}

PulseFrameWindow::~PulseFrameWindow() = default;

ESPChartWindow::ESPChartWindow(ImageViews& views, QWidget* parent) : QDialog(parent) {
  setObjectName("eSPchartForm");
  setWindowTitle("eSP Chart");
  ImageViews& iv = views;
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("AOI", this));
  auto* aoi = new QSpinBox(this);  // bound: a double click asks for the value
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
