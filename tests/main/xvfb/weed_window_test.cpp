// The Weed page in the running program on a display (run under Xvfb): the
// program configuration shows the page; the lists come from Herbicide.csv
// through weed.xml, the stand-in barcode program gives the sample number,
// the herbicide choice lands in the sample's record, and an outside
// program's weed request turns the window green while it runs. The page's
// picture is left in the build folder.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "instrument/device.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "main/ui/weed_page.h"
#include "main/ui/window_signals.h"
#include "main/weed_form.h"
#include "main/xvfb/program_on_screen.h"
#include "sim/bench.h"
#include "support/screen_shots.h"
#include "support/shown_dialogs.h"
#include "support/temp_dir.h"
#include "widgets/timer_form.h"

namespace zovo {
namespace {

TEST(WeedWindow, ListsBarcodeHerbicideAndAnOutsideRequest) {
  test::TempHome home;
  const std::filesystem::path programs = home.path() / "programs";
  std::filesystem::create_directories(programs);
  std::filesystem::copy_file(ZOVO_STANDIN_PATH, programs / WeedForm::kBarcodeProgram);
  ::setenv("ZOVO_STANDIN_OUTPUT", "4711\n", 1);
  ::unsetenv("ZOVO_STANDIN_EXIT");
  ::unsetenv("ZOVO_STANDIN_ARGV");
  std::ofstream(home.path() / "Herbicide.csv") << "Product;HRAC\r\nAtlantis WG;B\r\nAxial 50;A\r\nStomp Aqua;K1\r\n";
  std::ofstream(home.path() / "Zovozarad.cfg") << "[Pages]\r\nWeed=1\r\n";

  auto bench = test::processBench({});
  test::timedMessageShown() = [](QMessageBox& box) { QTimer::singleShot(0, &box, [&box] { box.done(0); }); };

  ProgramEnv env;
  env.programFolder = home.path();
  env.libraryFolder = programs;
  test::writeActinicTables(home.path());
  env.chooseHead = [](TVovozuzi& device) { device.setHead(RODUD); };
  {
    ProgramApp run(std::move(env));
    ASSERT_TRUE(run.start());
    Program& p = run.program();
    ASSERT_TRUE(p.controls().pageTab(ScreenPage::Weed).visible());
    run.window().resize(1280, 820);
    p.controls().screenPage.setIndex(int(ScreenPage::Weed));
    auto* page = static_cast<WeedPage*>(run.window().page(ScreenPage::Weed));
    WeedForm& f = page->form();
    QCoreApplication::processEvents();

    page->findChild<QPushButton*>("GenerateXml")->click();
    page->findChild<QPushButton*>("ReadXml")->click();
    // The built-in crops, species and tillage methods went through the file.
    EXPECT_EQ(page->findChild<QComboBox*>("wCrop")->count(), 5);
    EXPECT_EQ(page->findChild<QComboBox*>("wSpecies")->itemText(1), "Apera spica-venti");
    EXPECT_EQ(page->findChild<QComboBox*>("wTillage")->count(), 2);
    auto* herbicide = page->findChild<QComboBox*>("wHerbicide");
    ASSERT_EQ(herbicide->count(), 3);
    EXPECT_EQ(herbicide->itemText(2), "Stomp Aqua");
    herbicide->setCurrentIndex(2);
    EXPECT_EQ(page->findChild<QLineEdit*>("wHRAC")->text(), "K1");
    EXPECT_EQ(f.weed().herbicide.product, "Stomp Aqua");
    EXPECT_EQ(f.weed().herbicide.HRAC, "K1");

    auto* barcode = page->findChild<QPushButton*>("BarcodeButton");
    barcode->click();
    EXPECT_EQ(page->findChild<QLineEdit*>("wNo")->text(), "4711");
    EXPECT_TRUE(barcode->isEnabled());

    // An outside program's weed request: answered, then run from the event
    // loop with the window green; its colour comes back afterwards.
    QWidget& window = run.window();
    const QColor own = window.palette().color(QPalette::Window);
    QColor during;
    f.measureWeedButton.onClick = [&] { during = window.palette().color(QPalette::Window); };
    WindowSignals requests(p.run());
    requests.WeedMeasure();
    EXPECT_FALSE(during.isValid()) << "the caller is answered before the work";
    QCoreApplication::processEvents();
    EXPECT_EQ(during, QColor(Qt::green));
    EXPECT_EQ(window.palette().color(QPalette::Window), own);
    EXPECT_FALSE(f.windowGreen);

    QCoreApplication::processEvents();
    const QImage shot = run.window().grab().toImage();
    EXPECT_TRUE(test::saveShot(shot, "weed_window.png"));
    run.window().close();
  }
  test::timedMessageShown() = nullptr;
  sim::setProcessBench(nullptr);
}

}  // namespace
}  // namespace zovo
