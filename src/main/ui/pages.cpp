// The pages of the main window.
#include "main/ui/pages.h"

#include "main/ui/chart_pages.h"
#include "main/ui/high_sens_page.h"
#include "main/ui/image_page.h"
#include "main/ui/plant3d_page.h"
#include "main/ui/report_page.h"
#include "main/ui/rgb_fit_page.h"
#include "main/ui/settings_page.h"
#include "main/ui/weed_page.h"

namespace zovo {

std::vector<ProgramPage*> createPages(Program& program, QWidget* parent) {
  // In the order of ScreenPage.
  return {
      new ImagePage(program, parent),    new SettingsPage(program, parent), new KineticsPage(program, parent),
      new LightCurvePage(program, parent), new ReportPage(program, parent), new HighSensPage(program, parent),
      new RgbFitPage(program, parent),   new WeedPage(program, parent),     new Plant3DPage(program, parent),
  };
}

}  // namespace zovo
