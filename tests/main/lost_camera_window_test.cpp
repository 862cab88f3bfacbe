// A camera lost while Measure is off, on the window as a user meets it: the
// lost-camera notice opens and waits for its OK, and nobody answers it; the
// camera comes back meanwhile, and Measure can be switched on at once (as a
// peer's script does), without the notice answered.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <utility>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/camera_watch.h"
#include "main/main_controls.h"
#include "main/program.h"
#include "main/ui/main_window.h"
#include "main/ui/program_app.h"
#include "main/xvfb/program_on_screen.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/test_labels.h"
#include "widgets/timer_form.h"

namespace zovo {
namespace {

// The window's timers and the camera's reconnection run on the system clock.
ZOVO_TEST_LABELS(LostCameraOnTheWindow, "realtime");

/// Runs the event loop until `done`, for at most `seconds`.
bool waitFor(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

TEST(LostCameraOnTheWindow, TheCamerasReturnDoesNotWaitForTheNoticesOk) {
  test::qtApp();
  test::TempHome home;
  // The test's bench brings no files: the actinic-light table the start
  // would ask for.
  test::writeActinicTables(home.path());
  auto bench = test::processBench(sim::BenchConfig{});
  test::OnScreenRestore restore;
  // Timed messages are answered; the notice is left open.
  QPointer<QMessageBox> notice;
  int notices = 0;
  TTimerForm::onShow() = [&](QMessageBox& box) {
    if (box.text() == CameraWatch::kLostCameraNotice) {
      ++notices;
      notice = &box;
      return;
    }
    QTimer::singleShot(0, &box, [&box] { box.done(0); });
  };
  ProgramEnv env;
  env.programFolder = home.path();
  env.chooseHead = [](TVovozuzi& device) { device.setHead(RODUD); };
  ProgramApp run(std::move(env));
  ASSERT_TRUE(run.start());
  Program& p = run.program();
  MainControls& c = p.controls();
  ASSERT_TRUE(waitFor([&] { return c.measure.checked() && p.camera()->isrunning(); }, 60));
  c.measure.setChecked(false);
  bench->setCameraPresent(0, false);

  // What the user does not do, watched from the event loop that the open
  // notice runs: the camera is plugged in again, Measure switched on once
  // it can be, then the notice closed (at the latest 30 s after the return).
  bool back = false, enabledWhileOpen = false, done = false;
  std::chrono::steady_clock::time_point backAt;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (done || !notice || !notice->isVisible()) return;
    if (!back) {
      back = true;
      backAt = std::chrono::steady_clock::now();
      bench->setCameraPresent(0, true);
      return;
    }
    if (c.measure.enabled()) {
      enabledWhileOpen = true;
      c.measure.setChecked(true);
    } else if (std::chrono::steady_clock::now() - backAt < std::chrono::seconds(30)) {
      return;
    }
    done = true;
    notice->done(0);
  });
  user.start(100);
  ASSERT_TRUE(waitFor([&] { return done; }, 120)) << "the camera was given up with the notice";
  EXPECT_TRUE(enabledWhileOpen) << "Measure could not be switched on while the notice waited";
  EXPECT_TRUE(c.measure.checked());
  EXPECT_TRUE(waitFor([&] { return p.camera()->isrunning() && !p.camera()->cameraLost(); }, 30))
      << "live again";
  EXPECT_EQ(notices, 1);
  user.stop();
  run.window().close();
}

}  // namespace
}  // namespace zovo
