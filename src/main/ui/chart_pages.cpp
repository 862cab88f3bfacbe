// The Kinetics and Light Curve pages.
#include "main/ui/chart_pages.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "main/program.h"
#include "widgets/chart_widget.h"

namespace zovo {

KineticsPage::KineticsPage(Program& program, QWidget* parent) : ProgramPage(program, ScreenPage::Kinetics, parent) {
  setObjectName("KineticsPage");
  auto* v = new QVBoxLayout(this);
  chart_ = new ChartWidget(program.kineticsChart(), this);
  chart_->setObjectName("QuenchChart");
  v->addWidget(chart_, 1);
}

LightCurvePage::LightCurvePage(Program& program, QWidget* parent)
    : ProgramPage(program, ScreenPage::LightCurve, parent) {
  setObjectName("LightCurvePage");
  auto* h = new QHBoxLayout(this);
  for (auto [chart, title, out] : {std::tuple{&program.yieldChart(), "Yield", &yield_},
                                   std::tuple{&program.etrChart(), "ETR", &etr_}}) {
    auto* box = new QGroupBox(title, this);
    auto* v = new QVBoxLayout(box);
    *out = new ChartWidget(*chart, box);
    v->addWidget(*out);
    h->addWidget(box, 1);
  }
}

}  // namespace zovo
