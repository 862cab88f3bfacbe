// The main window's keys offscreen, on the simulated instrument: the key
// table, the wheel as arrow keys, F1 and Alt+Q during a pulse; and on the
// live instrument the camera image turned by "Rotate 180°" and the pulse
// frame window after a pulse.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <chrono>

#include "instrument/camera.h"
#include "instrument/device.h"
#include "main/window_keys.h"
#include "main/record_browser.h"
#include "main/aoi_editor.h"
#include "main/image_views.h"
#include "main/measurement_control.h"
#include "main/asking_record_files.h"
#include "main/program_fixture.h"
#include "main/pulse_frames.h"
#include "main/record_road.h"
#include "main/ui/image_box_view.h"
#include "main/ui/image_page.h"
#include "main/remote_handler.h"
#include "main/ui/main_window.h"
#include "main/ui/qt_dialogs.h"
#include "model/video_record_set.h"
#include "sim/bench.h"
#include "support/qt_app.h"
#include "widgets/chart_widget.h"
#include "widgets/help_dlg.h"

namespace zovo {
namespace {

// Records the keys it receives.
class KeyRecorder final : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<std::pair<QEvent::Type, int>> keys;

 protected:
  void keyPressEvent(QKeyEvent* e) override { keys.emplace_back(e->type(), e->key()); }
  void keyReleaseEvent(QKeyEvent* e) override { keys.emplace_back(e->type(), e->key()); }
};

class ImageKeysTest : public test::ProgramFixture {
 protected:
  void TearDown() override {
    window_.reset();
    dialogsQt_.reset();
    ProgramFixture::TearDown();
  }
  void openWindow() {
    dialogsQt_ = std::make_unique<QtDialogs>();
    window_ = std::make_unique<MainWindow>(*program_, *dialogsQt_);
    window_->show();
    QCoreApplication::processEvents();
  }
  // Runs the program's posted work and the measurement's timers that the
  // window runs, on the program's time, until `done`. (The window's Qt
  // timers would tick in real time; no event loop runs them here.)
  bool waitFor(const std::function<bool()>& done, int seconds = 60) {
    return runTimersUntil(done, measurementTimers(), seconds);
  }
  /// Runs `action`; answers whether the context help came: its dialog (then
  /// closed), or the one message that the help base has no text for the
  /// object.
  bool helpOpens(const std::function<void()>& action) {
    bool opened = false;
    QTimer::singleShot(0, [&] {
      if (QApplication::activeModalWidget() == &window_->helpDialog()) {
        opened = true;
        window_->helpDialog().reject();
      }
    });
    const size_t before = dialogs_.shown.size();
    action();
    QCoreApplication::processEvents();
    for (size_t i = before; i < dialogs_.shown.size(); ++i)
      if (dialogs_.shown[i].text.rfind("Help page not found\n", 0) == 0) opened = true;
    return opened;
  }
  /// The help base of the program folder, with a help text for `object`.
  void helpTextFor(const std::string& object) {
    TBivox_HelpDlg& help = window_->helpDialog();
    help.openBase(program_->progPath() / MainWindow::kHelpBaseFile);
    help.base().records().push_back({object, "", "What the button does."});
  }

  QApplication& app_ = test::qtApp();
  std::unique_ptr<QtDialogs> dialogsQt_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ImageKeysTest, TheKeyTable) {
  start();
  ASSERT_TRUE(program_->controls().measure.checked());
  openWindow();
  MainControls& c = program_->controls();
  MeasureControls& m = program_->measurement().controls();
  RecordBrowser& browser = program_->recordBrowser();
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::function<void()> before;
    std::function<bool()> after;
  };
  const auto image = [&c](int k) { return [&c, k] { return c.imageType.index() == k; }; };
  const auto page = [&c](ScreenPage p) { return [&c, p] { return c.screenPage.index() == int(p); }; };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  bool alBefore = false;
  const Case cases[] = {
      {"Ctrl+1", Qt::Key_1, ctrl, [&] { c.imageType.setIndex(kImageFm); }, image(kImageFt)},
      {"Ctrl+Alt+1", Qt::Key_1, ctrl | Qt::AltModifier, [&] { c.imageType.setIndex(kImageFm); }, image(kImageFm)},
      {"Ctrl+4", Qt::Key_4, ctrl, {}, image(kImageYII)},
      {"Ctrl+9", Qt::Key_9, ctrl, {}, image(kImageFvFm)},
      {"Ctrl+0", Qt::Key_0, ctrl, {}, image(kImageYNPQ)},
      {"1 alone", Qt::Key_1, Qt::NoModifier, [&] { c.imageType.setIndex(kImageFm); }, image(kImageFm)},
      {"Ctrl+K", Qt::Key_K, ctrl, {}, page(ScreenPage::Kinetics)},
      {"Ctrl+L", Qt::Key_L, ctrl, {}, page(ScreenPage::LightCurve)},
      {"Ctrl+R", Qt::Key_R, ctrl, {}, page(ScreenPage::Report)},
      {"Ctrl+S", Qt::Key_S, ctrl, {}, page(ScreenPage::Settings)},
      {"Ctrl+I", Qt::Key_I, ctrl, {}, page(ScreenPage::Image)},
      {"Ctrl+W", Qt::Key_W, ctrl, [&] { browser.yieldFilter.setChecked(false); }, [&] { return browser.yieldFilter.checked(); }},
      {"Ctrl+A", Qt::Key_A, ctrl, [&] { alBefore = c.alButton.checked(); },
       [&] { return c.alButton.checked() != alBefore; }},
      {"Ctrl+D 3", Qt::Key_D, ctrl, [&] { m.damping.setValue(3); }, [&] { return m.damping.value() == 1; }},
      {"Ctrl+D 1", Qt::Key_D, ctrl, {}, [&] { return m.damping.value() == 3; }},
      {"Ctrl+D 2", Qt::Key_D, ctrl, [&] { m.damping.setValue(2); }, [&] { return m.damping.value() == 2; }},
      {"Ctrl+Q 8", Qt::Key_Q, ctrl, [&] { c.frequency.setText("8"); }, [&] { return c.frequency.text() == "1"; }},
      {"Ctrl+Q 1", Qt::Key_Q, ctrl, {}, [&] { return c.frequency.text() == "8"; }},
      {"Ctrl+Q 4", Qt::Key_Q, ctrl, [&] { c.frequency.setText("4"); }, [&] { return c.frequency.text() == "8"; }},
      // Only with the VOROZ_RIZOV head.
      {"Ctrl+G", Qt::Key_G, ctrl, [&] { c.gain.setValue(7); }, [&] { return c.gain.value() == 7; }},
  };
  for (const Case& k : cases) {
    if (k.before) k.before();
    QTest::keyClick(window_.get(), k.key, k.mods);
    EXPECT_TRUE(k.after()) << k.name;
  }
  // With Measure off the measuring keys do nothing, the others still act.
  c.measure.setChecked(false);
  ASSERT_FALSE(c.measure.checked());
  const bool al = c.alButton.checked();
  QTest::keyClick(window_.get(), Qt::Key_A, ctrl);
  EXPECT_EQ(c.alButton.checked(), al) << "Ctrl+A with Measure off";
  QTest::keyClick(window_.get(), Qt::Key_2, ctrl);
  EXPECT_EQ(c.imageType.index(), kImageF);

  // A zoomed image moves with L, but a text field keeps its letters.
  TzoomRec& z = program_->zoom();
  z.setWindow(100, 100, 319, 239);
  program_->aoiEditor().zoomChoice.setIndex(1);
  ASSERT_TRUE(z.zoomed);
  const int x0 = z.FstartX;
  QTest::keyClick(window_.get(), Qt::Key_L);
  EXPECT_EQ(z.FstartX, x0 - 4);
  auto* edit = new QLineEdit(window_->centralWidget());
  edit->show();
  edit->setFocus();
  QCoreApplication::processEvents();
  QTest::keyClicks(edit, "lud");
  EXPECT_EQ(z.FstartX, x0 - 4);
  EXPECT_EQ(edit->text(), "lud");
}

// A wheel step anywhere in the window reaches the focused control as an
// arrow key press and release.
TEST_F(ImageKeysTest, TheWheelBecomesArrowKeys) {
  start();
  openWindow();
  auto* recorder = new KeyRecorder(window_->centralWidget());
  recorder->setFocusPolicy(Qt::StrongFocus);
  recorder->show();
  recorder->setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), recorder);
  QWidget* under = window_->screenPages();
  const QPointF at(10, 10);
  for (int delta : {120, -120}) {
    QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(under, &wheel);
  }
  const std::vector<std::pair<QEvent::Type, int>> expected = {{QEvent::KeyPress, Qt::Key_Up},
                                                              {QEvent::KeyRelease, Qt::Key_Up},
                                                              {QEvent::KeyPress, Qt::Key_Down},
                                                              {QEvent::KeyRelease, Qt::Key_Down}};
  EXPECT_EQ(recorder->keys, expected);
}

// F1 does not open the context help while a saturation pulse runs; Alt+Q does.
TEST_F(ImageKeysTest, F1WaitsForThePulseAltQDoesNot) {
  start();
  openWindow();
  ASSERT_NE(program_->device(), nullptr);
  EXPECT_TRUE(helpOpens([&] { window_->helpKey(); })) << "F1 without a pulse";
  program_->device()->SP_aktiv = true;
  EXPECT_FALSE(helpOpens([&] { window_->helpKey(); })) << "F1 during a pulse";
  EXPECT_TRUE(helpOpens([&] { QTest::keyClick(window_.get(), Qt::Key_Q, Qt::AltModifier); })) << "Alt+Q";
  program_->device()->SP_aktiv = false;
}

// The help key comes from the hint of the control under the mouse; a modal
// window other than the help forgets it, and F1 then asks the help of the
// control under the pointer in that window.
TEST_F(ImageKeysTest, AModalWindowForgetsTheHelpKeyTheHelpItselfKeepsIt) {
  start();
  openWindow();
  WindowKeys& keys = program_->windowKeys();
  auto* button = window_->findChild<QPushButton*>("DebugSPButton");
  ASSERT_NE(button, nullptr);
  button->setToolTip("Frames of the last pulse");
  const auto hover = [&] {
    QHelpEvent hint(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(button, &hint);
  };
  hover();
  EXPECT_EQ(keys.helpKey(), "DebugSPButton");
  EXPECT_EQ(keys.lastHint(), "Frames of the last pulse");
  // F1: the help of the hinted control, and the help's own modal begin keeps
  // the key.
  helpTextFor("DebugSPButton");
  TBivox_HelpDlg::HelpObjectName.clear();
  EXPECT_TRUE(helpOpens([&] { window_->helpKey(); }));
  EXPECT_EQ(TBivox_HelpDlg::HelpObjectName, "DebugSPButton");
  EXPECT_EQ(keys.helpKey(), "DebugSPButton");
  // A message box (modal) forgets it.
  QTimer::singleShot(0, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  QMessageBox::information(window_.get(), "Info", "text");
  EXPECT_EQ(keys.helpKey(), "");
  TBivox_HelpDlg::HelpObjectName.clear();
  helpOpens([&] { window_->helpKey(); });
  EXPECT_NE(TBivox_HelpDlg::HelpObjectName, "DebugSPButton") << "the forgotten key";
  // A control without a hint clears the key.
  hover();
  QHelpEvent none(QEvent::ToolTip, QPoint(2, 2), window_->mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(window_->screenPages(), &none);
  EXPECT_EQ(keys.helpKey(), "");
}

// F1 on a control the help base has no text for: one message that names the
// base and the control, no empty help window; with a text the help window
// shows it; while the author writes (Ctrl+F1) the window opens for any.
TEST_F(ImageKeysTest, F1WithoutAHelpTextSaysWhatItLookedFor) {
  start();
  openWindow();
  auto* button = window_->findChild<QPushButton*>("DebugSPButton");
  ASSERT_NE(button, nullptr);
  button->setToolTip("Frames of the last pulse");
  QHelpEvent hint(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(button, &hint);
  TBivox_HelpDlg& help = window_->helpDialog();
  help.openBase(program_->progPath() / MainWindow::kHelpBaseFile);
  const auto helpWindowOpens = [&] {
    bool opened = false;
    QTimer::singleShot(0, [&] {
      if (QApplication::activeModalWidget() == &help) {
        opened = true;
        help.reject();
      }
    });
    window_->helpKey();
    QCoreApplication::processEvents();
    return opened;
  };
  dialogs_.shown.clear();
  EXPECT_FALSE(helpWindowOpens());
  const std::string expected =
      "Help page not found\n" + (program_->progPath() / "ZOVOZARAD_Help.cds").string() + ": DebugSPButton";
  EXPECT_EQ(dialogs_.texts(), std::vector<std::string>{expected});
  EXPECT_FALSE(help.base().locate("DebugSPButton")) << "no empty record for it";

  help.base().records().push_back({"DebugSPButton", "", "The frames of the last pulse."});
  dialogs_.shown.clear();
  EXPECT_TRUE(helpWindowOpens());
  EXPECT_TRUE(dialogs_.shown.empty());

  help.base().records().clear();
  help.setEditMode(true);
  EXPECT_TRUE(helpWindowOpens()) << "the author opens the record to write it";
  EXPECT_TRUE(dialogs_.shown.empty());
  help.setEditMode(false);
}

// The window keeps its minimum and the camera's aspect for the image: after
// a resize the image box is 4:3, and the window stays at that size.
TEST_F(ImageKeysTest, TheWindowKeepsTheImageInTheCamerasAspect) {
  start();
  openWindow();
  QWidget* view = window_->imagePage()->imageView();
  const auto settle = [] {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  };
  struct Case {
    QSize asked;
    bool aspect;  // false: the minimum size wins
  };
  for (const Case& k : {Case{QSize(1500, 800), true}, Case{QSize(1400, 1100), true}, Case{QSize(700, 600), false}}) {
    window_->resize(k.asked);
    settle();
    const QSize ruled = window_->size();
    EXPECT_GE(ruled.width(), 801);
    EXPECT_GE(ruled.height(), 707);
    if (k.aspect) {
      EXPECT_TRUE(ruled.width() < k.asked.width() || ruled.height() < k.asked.height()) << k.asked.width();
      EXPECT_NEAR(view->width() * 3.0, view->height() * 4.0, 4 * 4.0)
          << view->width() << " x " << view->height() << " in " << ruled.width() << " x " << ruled.height();
    }
    settle();
    EXPECT_EQ(window_->size(), ruled) << "the ruled size stays";
  }
}

// The hidden buttons of the Capture page, the colour offset and the Report
// page's settings line in the window.
TEST_F(ImageKeysTest, TheHiddenControlsAndTheReportSettings) {
  start();
  openWindow();
  ImageViews& iv = program_->imageViews();
  int shown = 0;
  iv.showPulseWindow = [&] { ++shown; };
  for (const char* name : {"Button10", "Button11", "Button18"}) {
    auto* b = window_->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_TRUE(b->isHidden()) << name;
    b->click();
  }
  EXPECT_EQ(shown, 3);
  iv.showPulseWindow = nullptr;
  auto* offset = window_->findChild<QLabel*>("FarbOffset");
  ASSERT_NE(offset, nullptr);
  EXPECT_TRUE(offset->isHidden());
  EXPECT_EQ(offset->text(), "180");
  program_->recordHeader().set_SettingString(" Settings: mi5");
  program_->controls().screenPage.setIndex(int(ScreenPage::Report));
  auto* settings = window_->findChild<QLabel*>("SettingsLabel");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->text(), "Settings: mi5") << "the prefix once";
  EXPECT_EQ(window_->screenPages()->currentIndex(), int(ScreenPage::Report));
}

// Correlation of the image with the bench's Fo map, upright or turned.
double correlation(const Bildfeld& img, const std::vector<float>& fo, bool turned) {
  double sxy = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
  const double n = double(kImagePixels);
  for (size_t i = 0; i < kImagePixels; ++i) {
    const double x = img[i], y = fo[turned ? kImagePixels - 1 - i : i];
    sxy += x * y, sx += x, sy += y, sxx += x * x, syy += y * y;
  }
  const double cov = sxy / n - sx / n * sy / n;
  const double vx = sxx / n - sx * sx / n / n, vy = syy / n - sy * sy / n / n;
  return vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : 0;
}

// The user turns the camera image with "Rotate 180°" and after a pulse opens
// the pulse frame window with "Show Pulse".
TEST_F(ImageKeysTest, RotateTurnsTheLiveImageAndShowPulseOpensThePulseFrames) {
  start();
  openWindow();
  Program& p = *program_;
  ASSERT_TRUE(p.controls().measure.checked());
  TDCAMCamera* cam = p.camera();
  ASSERT_TRUE(waitFor([&] { return cam->isrunning(); }));
  const sim::BenchTruth truth = bench_->truth();
  FrameBuffer frame = newFrame();
  const auto orientation = [&] {
    // New frames after the change fill the accumulators.
    pass(std::chrono::milliseconds(1500));
    cam->currentFrame(Frametyp::diff, frame);
    return correlation(*frame, truth.fo, true) - correlation(*frame, truth.fo, false);
  };
  ImageViews& iv = p.imageViews();
  ASSERT_FALSE(iv.rotate.checked());
  const double before = orientation();
  window_->findChild<QCheckBox*>("ImageRotation")->click();
  EXPECT_TRUE(cam->rotate);
  const double after = orientation();
  EXPECT_GT(std::abs(before), 0.02) << "the leaf is not symmetric: " << before << " then " << after;
  EXPECT_LT(before * after, 0) << "turned by 180 degrees: " << before << " then " << after;
  window_->findChild<QCheckBox*>("ImageRotation")->click();
  EXPECT_FALSE(cam->rotate);

  // Before any record "Show Pulse" shows nothing.
  int shown = 0;
  iv.showPulseWindow = [&] { ++shown; };
  auto* showPulse = window_->findChild<QPushButton*>("DebugSPButton");
  ASSERT_NE(showPulse, nullptr);
  QTest::mouseClick(showPulse, Qt::LeftButton);
  EXPECT_EQ(shown, 0);
  // The narrowest measuring light keeps the pulse frames in range.
  p.controls().mlIntens.setValue(1);
  p.controls().mlIntens.onChange();
  pass(std::chrono::milliseconds(1000));
  bool made = false;
  p.recordRoad().request(RecordKind::FoFm, [&](const RecordOutcome& o) { made = o.status == RecordOutcome::Made; });
  ASSERT_TRUE(waitFor([&] { return made && !p.recordRoad().busy(); }));
  QTest::mouseClick(showPulse, Qt::LeftButton);
  EXPECT_EQ(shown, 1);
  PulseFrameView& v = iv.pulseFrames();
  EXPECT_FALSE(v.findFrameLabel(1).text().empty());
  // The pulse's frames with measuring light show the leaf.
  int lit = 0;
  for (int i = 1; i <= PulseFrameView::kScreens; ++i) lit += v.findFrameScreen(i).getPixel(320, 240) > 0;
  EXPECT_GT(lit, 0);
  // Only the frames the pulse filled are offered; the window's up/down
  // control scrolls two frames at a time, no further than they go.
  const int filled = v.filledFrames();
  ASSERT_GT(filled, 0);
  for (int i = 1; i <= PulseFrameView::kScreens; ++i)
    EXPECT_EQ(v.frameScreenState(i).visible(), i <= filled) << "F" << i;
  const std::string first = v.findFrameLabel(1).text();
  v.UpDown1Click(false);
  EXPECT_EQ(v.offset(), std::min(2, v.maxOffset()));
  EXPECT_EQ(v.findFrameLabel(1).text() != first, v.offset() > 0);
  iv.showPulseWindow = nullptr;
}

}  // namespace
}  // namespace zovo

namespace zovo {
namespace {

// The window's mouse on the record set's views: a double click on any of the
// three comment edits opens the comment file; a drag on the kinetics chart
// zooms into its rectangle, a drag back returns, and while a record is made
// the chart does not zoom.
TEST_F(ImageKeysTest, CommentEditsOpenTheCommentFileAndTheKineticsChartZooms) {
  start();
  openWindow();
  ASSERT_NE(program_->events().recordFiles, nullptr) << "the window's record files register themselves";
  test::AskingRecordFiles files(program_->events(), [] { return int(kResultNo); });
  int& opened = files.commentFilesOpened;
  for (const char* name : {"RptComment", "RptCommentQC", "RptCommentLC"}) {
    SCOPED_TRACE(name);
    auto* edit = window_->findChild<QLineEdit*>(name);
    ASSERT_NE(edit, nullptr);
    const int before = opened;
    QTest::mouseDClick(edit, Qt::LeftButton);
    EXPECT_EQ(opened, before + 1);
  }

  program_->controls().screenPage.setIndex(int(ScreenPage::Kinetics));
  QCoreApplication::processEvents();
  auto* chart = window_->findChild<ChartWidget*>("QuenchChart");
  ASSERT_NE(chart, nullptr);
  ASSERT_TRUE(chart->isVisible());
  WinRChart& c = chart->chart();
  const PlotArea a = c.plotArea();
  const QPoint from(a.left + a.width / 4, a.top + a.height / 4), to(a.left + a.width / 2, a.top + a.height / 2);
  const double lo = c.RangeLoX(), hi = c.RangeHiX();
  auto drag = [&](QPoint p, QPoint q) {
    QTest::mousePress(chart, Qt::LeftButton, {}, p);
    QTest::mouseMove(chart, q);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, q);
  };
  const double x0 = c.pixelToX(from.x()), x1 = c.pixelToX(to.x());
  drag(from, to);
  EXPECT_NEAR(c.RangeLoX(), x0, 1e-9);
  EXPECT_NEAR(c.RangeHiX(), x1, 1e-9);
  drag(to, from);
  EXPECT_DOUBLE_EQ(c.RangeLoX(), lo);
  EXPECT_DOUBLE_EQ(c.RangeHiX(), hi);
  // The record road switches the zoom window off while it works.
  program_->recordRoad().views().chartZoomMode(false);
  EXPECT_FALSE(chart->zoomWindow());
  drag(from, to);
  EXPECT_DOUBLE_EQ(c.RangeHiX(), hi);
  program_->recordRoad().views().chartZoomMode(true);
  EXPECT_TRUE(chart->zoomWindow());

  // The right button asks "Set Marker" / "Text:" and sets the marker there.
  QTest::mouseMove(chart, from);  // in the chart: its read-out shows
  const auto asked = std::make_shared<QStringList>();  // outlives a question that never came
  QTimer::singleShot(0, [asked] {
    auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    *asked << d->windowTitle() << d->labelText();
    d->setTextValue("Watered");
    d->accept();
  });
  QTest::mousePress(chart, Qt::RightButton, {}, from);
  QTest::mouseRelease(chart, Qt::RightButton, {}, from);
  EXPECT_EQ(*asked, (QStringList{"Set Marker", "Text:"}));
  TVideoRptSet& set = program_->recordSet();
  ASSERT_EQ(set.MarkCount(), 1);
  EXPECT_EQ(set.UserMarker(0).getText(), "Watered");
  EXPECT_NEAR(set.UserMarker(0).getPosition(), c.pixelToX(from.x()), 1e-9);
  // Cancelled: no marker.
  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  QTest::mousePress(chart, Qt::RightButton, {}, from);
  QTest::mouseRelease(chart, Qt::RightButton, {}, from);
  EXPECT_EQ(set.MarkCount(), 1);
}

}  // namespace
}  // namespace zovo

namespace zovo {
namespace {

// "Vexmo" in the Options menu shows the link's two panels while checked; a
// partner's connect and disconnect keep the check; "Vode" puts the time and
// the record result into the edit and unchecks itself.
TEST_F(ImageKeysTest, TheVexmoItemShowsTheLinksPanelsAndVodeShowsTheResult) {
  start();
  openWindow();
  MyVexmoHandler& h = program_->remoteHandler();
  QAction* item = nullptr;
  for (QAction* a : window_->findChildren<QAction*>())
    if (a->text() == "Vexmo") item = a;
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isCheckable());
  h.vexmoLink.setVisible(true);  // as for the ZUZE heads
  EXPECT_TRUE(item->isVisible());
  auto* upper = window_->findChild<QWidget*>("Vode_Paneloben");
  auto* lower = window_->findChild<QWidget*>("Vode_Panelunten");
  auto* edit = window_->findChild<QLineEdit*>("VodeEdit");
  auto* vode = window_->findChild<QCheckBox*>("Vode");
  ASSERT_TRUE(upper && lower && edit && vode);
  EXPECT_FALSE(upper->isVisible());
  EXPECT_FALSE(lower->isVisible());
  item->trigger();
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(upper->isVisible());
  EXPECT_TRUE(lower->isVisible());
  item->trigger();
  EXPECT_FALSE(upper->isVisible());
  // A partner connects: the item follows the link, the panels with it.
  h.answerSent("\xD6", true);
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(lower->isVisible());

  vode->click();
  EXPECT_FALSE(vode->isChecked());
  EXPECT_FALSE(h.Vode.checked());
  const std::string shown = edit->text().toStdString();
  // The time as hhnnss, three blanks, the record result.
  ASSERT_EQ(shown.size(), 9 + h.getRecordResult().size()) << shown;
  EXPECT_EQ(shown.find_first_not_of("0123456789"), 6u) << shown;
  EXPECT_EQ(shown.substr(6), "   " + h.getRecordResult());

  h.answerSent("\xDF", false);
  EXPECT_FALSE(item->isChecked());
  EXPECT_FALSE(upper->isVisible());
}

}  // namespace
}  // namespace zovo
