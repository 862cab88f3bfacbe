// The 3-D page in the running program on a display (run under Xvfb): the
// program configuration turns the 3-D features on, the program binds the
// segmentation library beside it, the page loads the stand-in evaluation
// server from its library folder, evaluates a data folder, recolours its
// point cloud through the program's binding, starts the stand-in viewer and
// segments a leaf-like Fm frame in the presegmentation window. The pictures
// of the window and of the presegmentation are left in the build folder.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QDialog>
#include <QTableWidget>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "instrument/device.h"
#include "main/plant3d.h"
#include "main/ui/main_window.h"
#include "main/ui/plant3d_page.h"
#include "main/ui/program_app.h"
#include "main/xvfb/program_on_screen.h"
#include "platform/paths.h"
#include "sim/bench.h"
#include "support/screen_shots.h"
#include "support/shown_dialogs.h"
#include "support/temp_dir.h"
#include "widgets/timer_form.h"

namespace zovo {
namespace {

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A binary point cloud of three vertices: two leaf segments and a black one.
std::string cloud() {
  std::string s =
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
  const float xyz[3][3] = {{10, 0, 0}, {-10, 0, 0}, {0, 10, 0}};
  const uint8_t rgb[3][3] = {{200, 10, 10}, {10, 10, 200}, {0, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    char rec[15];
    std::memcpy(rec, xyz[i], 12);
    std::memcpy(rec + 12, rgb[i], 3);
    s.append(rec, 15);
  }
  return s;
}

TEST(Plant3DWindow, EvaluatesADataFolderOnTheStandIns) {
  test::TempHome home;
  // The evaluation server the page loads, in a folder of its own.
  const std::filesystem::path libs = home.path() / "libs";
  std::filesystem::create_directories(libs);
  std::filesystem::copy_file(EVALUATION_STUB_PATH, libs / "libEvaluationModule.so");
  std::filesystem::copy_file(VIEWER_STUB_PATH, home.path() / "Viewer_3D");
  const std::filesystem::path data = home.path() / "Plant_01";
  std::filesystem::create_directories(data);
  std::ofstream(data / "realcolor.tif") << "colour";
  std::ofstream(data / "HeightImage.raw") << std::string(5120, '\0');
  std::ofstream(data / "Reconstruction_triangulized_segmented_Leaves.ply", std::ios::binary) << cloud();
  std::filesystem::create_directories(home.path() / "Calibration_3D");
  for (const char* name : {"Calfile.txt", "Calibration.calib", "Inifile.ini"})
    std::ofstream(home.path() / "Calibration_3D" / name) << name;
  std::ofstream(home.path() / "Zovozarad.cfg") << "[Pages]\r\n3D=1\r\n";

  sim::BenchConfig config;
  auto bench = test::processBench(config);
  std::vector<QString> messages;
  test::answerTimedMessages(messages);

  ProgramEnv env;
  env.programFolder = home.path();
  test::writeActinicTables(home.path());
  // The head of this run, without the "Select Unit" window.
  env.chooseHead = [](TVovozuzi& device) { device.setHead(RODUD); };
  {
    ProgramApp run(std::move(env));
    ASSERT_TRUE(run.start());
    Program& p = run.program();
    // No rotary table beside the program: the first show opens no box for
    // it (the standard error output names the library).
    for (const QString& m : messages) EXPECT_EQ(m.indexOf("Turnix"), -1) << m.toStdString();
    ASSERT_TRUE(p.controls().pageTab(ScreenPage::Plant3D).visible());
    ASSERT_NE(p.veravo(), nullptr);

    run.window().resize(1280, 820);
    p.controls().screenPage.setIndex(int(ScreenPage::Plant3D));
    auto* page = static_cast<Plant3DPage*>(run.window().page(ScreenPage::Plant3D));
    page->logic().environment().libraryFolder = libs;
    const std::string before = readAll(data / "Reconstruction_triangulized_segmented_Leaves.ply");

    page->logic().load3D(data / "HeightImage.raw");
    page->findChild<QPushButton*>("EvaluateButton")->click();
    QCoreApplication::processEvents();

    QTableWidget* grid = page->leavesGrid();
    ASSERT_EQ(grid->rowCount(), 5);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(grid->item(r, 0)->background().color().rgb() & 0xFFFFFF, kLeafPalette[size_t(r)]);
    const std::string after = readAll(data / "Reconstruction_triangulized_segmented_Leaves.ply");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before) << "the leaf segments got the palette";
    EXPECT_EQ(after.substr(after.size() - 3), std::string(3, '\0')) << "black stays black";
    EXPECT_TRUE(std::filesystem::exists(data / "colorexchange.txt"));

    // "Leaves" shows the segmented cloud in the viewer.
    page->findChild<QPushButton*>("LeavesButton")->click();
    EXPECT_EQ(readAll(home.path() / "Viewer_3D.argv"),
              (data / "Reconstruction_triangulized_segmented_Leaves.ply").string() + "\n\n");

    // The presegmentation window over the program's segmentation library:
    // a leaf-like Fm frame (two bright discs) segmented into "mask.tif".
    Bildfeld& fm = *(p.recordHeader().FmFrame = newFrame());
    fm.fill(20);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if ((x - 220) * (x - 220) + (y - 240) * (y - 240) < 80 * 80 ||
            (x - 420) * (x - 420) + (y - 240) * (y - 240) < 70 * 70)
          fm[size_t(x) + size_t(y) * 640] = uint16_t(600 + (x + y) % 40);
    page->findChild<QPushButton*>("PresegmentationButton")->click();
    QCoreApplication::processEvents();
    ASSERT_NE(page->presegmentationWindow(), nullptr);
    EXPECT_TRUE(page->presegmentationWindow()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(data / "fluorescence.tif"));
    const Presegmentation::View& view = page->logic().presegmentation.view();
    ASSERT_EQ(view.width, 1280);
    ASSERT_EQ(view.height, 960);
    EXPECT_EQ(view.grey[0], 0) << "the background outside the leaves";
    EXPECT_TRUE(page->presegmentationWindow()->grab().save(
        QString::fromStdString((std::filesystem::path(ZOVO_TEST_OUT) / "presegmentation_window.png").string())));
    page->presegmentationWindow()->close();

    QCoreApplication::processEvents();
    const QImage shot = run.window().grab().toImage();
    EXPECT_TRUE(test::saveShot(shot, "plant3d_window.png"));
    run.window().close();
  }
  test::timedMessageShown() = nullptr;
  sim::setProcessBench(nullptr);
}

}  // namespace
}  // namespace zovo
