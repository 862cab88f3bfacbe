// The pages of the main window: the one place that hands each page the run
// context and the parts of the program it shows, and builds the logic of the
// pages that own one.
#include "main/ui/pages.h"

#include <memory>

#include "main/measurement_control.h"
#include "main/plant3d.h"
#include "main/program.h"
#include "main/rgb_fit_form.h"
#include "main/ui/chart_pages.h"
#include "main/ui/high_sens_page.h"
#include "main/ui/image_page.h"
#include "main/ui/plant3d_page.h"
#include "main/ui/report_page.h"
#include "main/ui/rgb_fit_page.h"
#include "main/ui/settings_page.h"
#include "main/ui/weed_page.h"
#include "main/ui/weed_xml.h"
#include "main/weed_form.h"
#include "main/window_keys.h"

namespace zovo {

std::vector<ProgramPage*> createPages(Program& program, QWidget* parent) {
  ProgramContext& run = program.run();
  const auto plant3D = [&run](FileDialogs& files) { return std::make_unique<Plant3D>(run, files, Plant3DEnv{}); };
  MeasureControls& measure = program.measurement().controls();
  // In the order of ScreenPage.
  return {
      new ImagePage(run, program.recordBrowser(), program.imageViews(), program.aoiEditor(), program.absMeasurement(),
                    parent),
      new SettingsPage(run, program.measurement(), program.curves(), program.absMeasurement(), parent),
      new KineticsPage(run, program.charts(), program.curves(), parent),
      new LightCurvePage(run, program.charts(), program.curves(), parent),
      new ReportPage(run, program.charts(), program.windowKeys().reportSettingsLabel, parent),
      new HighSensPage(run, std::make_unique<HighSensForm>(run, measure, program.recordRoad()), parent),
      new RgbFitPage(run, program.aoiEditor(), std::make_unique<RgbFitForm>(run, measure, program.corrections(), program.aoiEditor(), program.imageViews()), parent),
      new WeedPage(run, std::make_unique<WeedForm>(run, std::make_unique<QtWeedXml>()), parent),
      new Plant3DPage(run, program.imageViews(), plant3D, parent),
  };
}

}  // namespace zovo
