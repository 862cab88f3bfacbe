// The Kinetics and Light Curve pages.
#include "main/ui/chart_pages.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "main/main_charts.h"
#include "main/program_context.h"
#include "main/ui/control_binding.h"
#include "main/ui/curve_select_form.h"
#include "main/ui/curve_widgets.h"
#include "main/ui/text_fit.h"
#include "widgets/chart_widget.h"

namespace zovo {

namespace {

// Makes a sunken read-out panel whose width is set by fitFieldToText from the sample text, so
// every read-out label has the same fixed width. The Kinetics page's press and release handlers
// treat an empty read-out as the pointer having no valid position.
QLabel* readoutLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setFrameShape(QFrame::StyledPanel);
  l->setFrameShadow(QFrame::Sunken);
  // As wide as the longest read-out ("%.1f" of a time, "%.3f" of a value).
  fitFieldToText(l, "-00000.0");
  return l;
}

// The up-down pair of an axis: up zooms in, down zooms out.
QWidget* upDown(QWidget* parent, const char* name, const QString& tip, const std::function<void(bool up)>& act) {
  // Builds a column of two tool buttons with no margins or spacing. Each button passes its own
  // direction to `act`, and its name gets the suffix "Up" or "Down", so for "QC_X_scal" the
  // buttons are "QC_X_scalUp" and "QC_X_scalDown".
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  // Up comes first, so the up arrow sits above the down arrow.
  for (bool up : {true, false}) {
    auto* b = new QToolButton(w);
    b->setObjectName(QString(name) + (up ? "Up" : "Down"));
    b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
    b->setToolTip(tip + (up ? " (zoom in)" : " (zoom out)"));
    QObject::connect(b, &QToolButton::clicked, w, [act, up] { act(up); });
    v->addWidget(b);
  }
  return w;
}

// Each click goes through CurveSelectForm::showFor, which reuses the form already on the button's
// window, so several AOI buttons share one chooser. `run` and `charts` are captured by reference
// and must outlive the button.
QPushButton* aoiButton(ProgramContext& run, MainCharts& charts, QWidget* parent) {
  auto* b = new QPushButton("AOI", parent);
  b->setObjectName("AoiButton");
  QObject::connect(b, &QPushButton::clicked, parent, [&run, &charts, b] { CurveSelectForm::showFor(run, charts, b); });
  return b;
}

// The read-out under a chart and its hint at the mouse.
void bindReadout(MainCharts& charts, ChartWidget* chart, QLabel* x, QLabel* y) {
  // On each move, charts.readout turns the chart position into the two read-out texts and a hint.
  // The tooltip is touched only when the hint text changes, so a steady hint is not shown again on
  // every move, and an empty hint hides any tip already shown.
  QObject::connect(chart, &ChartWidget::mouseMoveInChart, chart, [&charts, chart, x, y](double mx, double my, bool in) {
    const MainCharts::Readout r = charts.readout(chart->chart(), mx, my, in);
    x->setText(QString::fromStdString(r.x));
    y->setText(QString::fromStdString(r.y));
    const QString hint = QString::fromStdString(r.hint);
    if (hint != chart->toolTip()) {
      chart->setToolTip(hint);
      if (hint.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(QCursor::pos(), hint, chart);
    }
  });
  // Clears both read-outs and the chart's tooltip. With the stored tooltip empty, the next
  // non-empty hint counts as a change and is shown again.
  QObject::connect(chart, &ChartWidget::mouseLeftChart, chart, [x, y, chart] {
    x->clear();
    y->clear();
    chart->setToolTip({});
  });
}

}  // namespace

namespace {

// A double click on a comment edit opens the record set's comment file.
class CommentFileOnDoubleClick final : public QObject {
 public:
  // Parented to the edit it filters, so it is deleted together with that edit. `events` must
  // outlive it.
  CommentFileOnDoubleClick(ProgramEvents& events, QObject* parent) : QObject(parent), events_(events) {}

 protected:
  // Consumes only double clicks, and only while a recordFiles handler is set. Returning true keeps
  // the line edit from handling the double click itself. Every other event goes to the default
  // filter.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick || !events_.recordFiles)
      return QObject::eventFilter(watched, event);
    events_.recordFiles->openCommentFile();
    return true;
  }

 private:
  ProgramEvents& events_;
};

}  // namespace

// bindText binds the edit both ways to charts.rptComment, so each page's comment edit shows and
// edits the same text.
QLineEdit* commentEdit(ProgramContext& run, MainCharts& charts, QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setToolTip("Comment of the record set (double click: the comment file)");
  bindText(e, charts.rptComment);
  e->installEventFilter(new CommentFileOnDoubleClick(run.events(), e));
  return e;
}

// Lays the page out in one row: the chart panel with stretch 1, a zero stretch, then the side
// column.
KineticsPage::KineticsPage(ProgramContext& run, MainCharts& mc, Curves& curves, QWidget* parent)
    : ProgramPage(run, ScreenPage::Kinetics, parent) {
  setObjectName("KineticsPage");
  auto* h = new QHBoxLayout(this);
  // The chart panel: the chart with its axis buttons, read-outs and comment.
  auto* panel = new QWidget(this);
  panel->setObjectName("QuenchPanel");
  // The whole panel's enabled and visible states follow mc.chartPanels.
  bindState(panel, mc.chartPanels);
  auto* left = new QVBoxLayout(panel);
  left->setContentsMargins(0, 0, 0, 0);
  chart_ = new ChartWidget(run.kineticsChart(), this);
  chart_->setObjectName("QuenchChart");
  left->addWidget(chart_, 1);
  auto* under = new QHBoxLayout;
  under->addWidget(upDown(this, "QC_X_scal", "Time axis", [&mc](bool up) { mc.xScaleQuench(up); }));
  under->addWidget(new QLabel("t [s]:", this));
  x_ = readoutLabel(this, "QuenchX");
  under->addWidget(x_);
  under->addWidget(new QLabel("y:", this));
  y_ = readoutLabel(this, "QuenchY");
  under->addWidget(y_);
  under->addWidget(commentEdit(run, mc, this, "RptCommentQC"), 1);
  left->addLayout(under);
  h->addWidget(panel, 1);
  // Without the panel the side column keeps its width on the right.
  h->addStretch(0);
  // Must run after x_ and y_ exist, because the press and release handlers below read x_.
  bindReadout(mc, chart_, x_, y_);

  // The mouse holds the live redraw (left) or sets a marker (right), inside
  // the plot area only.
  connect(chart_, &ChartWidget::mousePressInChart, this, [this, &mc](double x, double, Qt::MouseButton b) {
    // An empty x read-out means there is no valid chart position, so the press is ignored. The
    // flag is true for the left button (live redraw) and false for the right button (marker).
    if (x_->text().isEmpty()) return;
    if (b == Qt::LeftButton || b == Qt::RightButton) mc.quenchMouseDown(x, b == Qt::LeftButton);
  });
  // The marker's text.
  mc.questions.markerText = [this](std::string& text) {
    bool ok = false;
    const QString t = QInputDialog::getText(this, "Set Marker", "Text:", QLineEdit::Normal, QString(), &ok);
    if (ok) text = t.toStdString();
    return ok;
  };
  // The callback captures `this`, so it is cleared when the page is destroyed.
  connect(this, &QObject::destroyed, [&mc] { mc.questions.markerText = nullptr; });
  // The zoom window, switched off while a record is made.
  chart_->setZoomWindow(mc.quenchZoom.checked());
  ChartWidget* quench = chart_;
  const int zoomListener = mc.quenchZoom.addListener([quench, &mc] { quench->setZoomWindow(mc.quenchZoom.checked()); });
  // The listener holds a raw chart pointer, so it is removed when the chart is destroyed.
  QObject::connect(chart_, &QObject::destroyed, [&mc, zoomListener] { mc.quenchZoom.removeListener(zoomListener); });
  connect(chart_, &ChartWidget::zoomWindowDragged, this,
          [&mc](double x0, double y0, double x1, double y1) { mc.quenchZoomWindow(x0, y0, x1, y1); });
  // Only the left button is handled here. quenchClick runs only over a valid position, but
  // quenchMouseUp(true) runs on every left release, so the state started by a left press is ended
  // even when the release happens outside the plot.
  connect(chart_, &ChartWidget::mouseReleaseInChart, this, [this, &mc](double, double, Qt::MouseButton b) {
    if (b != Qt::LeftButton) return;
    if (!x_->text().isEmpty()) mc.quenchClick();
    mc.quenchMouseUp(true);
  });

  auto* side = new QVBoxLayout;
  side->addWidget(inductionCurveBox(curves, this));
  auto* group = new QGroupBox("Parameters", this);
  group->setObjectName("selectGroupBoxQC");
  auto* gv = new QVBoxLayout(group);
  auto* ft = new QCheckBox("Ft", group);
  ft->setObjectName("Fcheck");
  // "Ft" is bound to its own toggle. The boxes after it pair chartParameters()[i] with
  // mc.kineticsChecks[i], so kineticsChecks needs at least as many entries as chartParameters().
  bindToggle(ft, mc.Fcheck);
  gv->addWidget(ft);
  for (size_t i = 0; i < chartParameters().size(); ++i) {
    auto* c = new QCheckBox(chartParameters()[i].caption, group);
    c->setObjectName(chartParameters()[i].kineticsName);
    bindToggle(c, mc.kineticsChecks[i]);
    gv->addWidget(c);
  }
  side->addWidget(group);
  auto* autoscale = new QPushButton("Autoscale", this);
  autoscale->setObjectName("autoscaleButtonQC");
  // On this page Autoscale is a one-shot button; on the Light Curve page it is checkable.
  connect(autoscale, &QPushButton::clicked, this, [&mc] { mc.autoscaleQuench(); });
  side->addWidget(autoscale);
  auto* update = new QPushButton("update", this);
  update->setObjectName("Button1");
  connect(update, &QPushButton::clicked, this, [&mc] { mc.updateQuenchChart({}, true); });
  side->addWidget(update);
  side->addWidget(aoiButton(run, mc, this));
  // The stretch keeps the side controls packed at the top.
  side->addStretch(1);
  h->addLayout(side);
}

// Same layout as the Kinetics page, except the panel holds the yield and ETR charts side by side,
// followed by the ETR axis buttons.
LightCurvePage::LightCurvePage(ProgramContext& run, MainCharts& mc, Curves& curves, QWidget* parent)
    : ProgramPage(run, ScreenPage::LightCurve, parent) {
  setObjectName("LightCurvePage");
  auto* h = new QHBoxLayout(this);
  auto* panel = new QWidget(this);
  panel->setObjectName("LightChartPanel");
  bindState(panel, mc.chartPanels);
  auto* left = new QVBoxLayout(panel);
  left->setContentsMargins(0, 0, 0, 0);
  auto* charts = new QHBoxLayout;
  yield_ = new ChartWidget(run.yieldChart(), this);
  yield_->setObjectName("LightChartYield");
  // Each chart's enabled and visible states follow its own state, so either chart can be hidden
  // alone.
  bindState(yield_, mc.yieldChartShown);
  etr_ = new ChartWidget(run.etrChart(), this);
  etr_->setObjectName("LightChartETR");
  bindState(etr_, mc.etrChartShown);
  charts->addWidget(yield_, 1);
  charts->addWidget(etr_, 1);
  auto* etrY = upDown(this, "LC_ETR_scal", "ETR axis", [&mc](bool up) { mc.etrYScale(up); });
  bindState(etrY, mc.etrYScaleButtons);
  charts->addWidget(etrY);
  left->addLayout(charts, 1);
  auto* under = new QHBoxLayout;
  under->addWidget(upDown(this, "LC_X_scal", "PAR axis", [&mc](bool up) { mc.xScaleLight(up); }));
  under->addWidget(new QLabel("PAR:", this));
  auto* x = readoutLabel(this, "LightX");
  under->addWidget(x);
  under->addWidget(new QLabel("y:", this));
  auto* y = readoutLabel(this, "LightY");
  under->addWidget(y);
  under->addWidget(commentEdit(run, mc, this, "RptCommentLC"), 1);
  left->addLayout(under);
  h->addWidget(panel, 1);
  // Without the panel the side column keeps its width on the right.
  h->addStretch(0);
  // Only the yield chart feeds the read-outs; the ETR chart has none.
  bindReadout(mc, yield_, x, y);

  auto* side = new QVBoxLayout;
  side->addWidget(lightCurveRunBox(run, curves, this));
  auto* modes = new QGroupBox("Show", this);
  auto* mv = new QVBoxLayout(modes);
  std::vector<QAbstractButton*> radios;
  // One radio button per lightMode item, in order, because bindChoice maps button i to item i.
  // Names come from the item text: "Fluorescence" gives YieldRadio, "ETR" gives ETRRadio, and any
  // other item gives PSRadio.
  for (const std::string& s : mc.lightMode.items()) {
    auto* r = new QRadioButton(QString::fromStdString(s), modes);
    r->setObjectName(QString::fromStdString(s == "Fluorescence" ? "YieldRadio" : s == "ETR" ? "ETRRadio" : "PSRadio"));
    mv->addWidget(r);
    radios.push_back(r);
  }
  bindChoice(radios, mc.lightMode);
  side->addWidget(modes);
  auto* group = new QGroupBox("Parameters", this);
  group->setObjectName("selectGroupboxLC");
  // The parameter group's enabled and visible states follow mc.lightCheckGroup.
  bindState(group, mc.lightCheckGroup);
  auto* gv = new QVBoxLayout(group);
  for (size_t i = 0; i < chartParameters().size(); ++i) {
    auto* c = new QCheckBox(chartParameters()[i].caption, group);
    c->setObjectName(chartParameters()[i].lightName);
    bindToggle(c, mc.lightChecks[i]);
    gv->addWidget(c);
  }
  side->addWidget(group);
  auto* autoscale = new QPushButton("Autoscale", this);
  autoscale->setObjectName("autoscaleButtonLC");
  // Checkable here and bound to lightAutoscaleDown. Qt emits toggled before clicked, so the toggle
  // already holds the new state when autoscaleLight runs.
  autoscale->setCheckable(true);
  bindToggle(autoscale, mc.lightAutoscaleDown);
  connect(autoscale, &QPushButton::clicked, this, [&mc] { mc.autoscaleLight(); });
  side->addWidget(autoscale);
  side->addWidget(aoiButton(run, mc, this));
  side->addStretch(1);
  h->addLayout(side);
}

}  // namespace zovo
