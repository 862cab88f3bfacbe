// The absorptivity measurement in the main window, offscreen: "Measure Abs."
// shows its form until the exposures are done and then the "Abs." image;
// "Adjust" opens the adjustment dialog whose changes come back; the "Live
// Video" window of the video mode; "Extended Settings" from the caption of
// the battery display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

#include "instrument/device.h"
#include "main/abs_measurement.h"
#include "main/image_views.h"
#include "main/measurement_control.h"
#include "main/picture_pipeline.h"
#include "main/program_fixture.h"
#include "main/ui/main_window.h"
#include "main/ui/qt_dialogs.h"
#include "remote/ebrin.h"
#include "support/qt_app.h"
#include "widgets/adjust_dlg.h"

namespace zovo {
namespace {

class AbsWindowTest : public test::ProgramFixture {
 protected:
  void TearDown() override {
    window_.reset();
    dialogsQt_.reset();
    ProgramFixture::TearDown();
  }
  void openWindow() {
    start();
    ASSERT_TRUE(program_->controls().measure.checked());
    dialogsQt_ = std::make_unique<QtDialogs>();
    window_ = std::make_unique<MainWindow>(*program_, *dialogsQt_);
    window_->show();
    QCoreApplication::processEvents();
  }
  template <typename W>
  W* find(const char* name) {
    W* w = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if ((w = top->objectName() == name ? qobject_cast<W*>(top) : top->findChild<W*>(name))) break;
    return w;
  }
  static bool shownDialog(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == name && top->isVisible()) return true;
    return false;
  }

  QApplication& app_ = test::qtApp();
  std::unique_ptr<QtDialogs> dialogsQt_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(AbsWindowTest, MeasureAbsShowsItsFormAndThenTheAbsImage) {
  openWindow();
  AbsMeasurement& abs = program_->absMeasurement();
  auto* button = find<QPushButton>("MeasureAbs");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Measure Abs.");
  QTest::mouseClick(button, Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_TRUE(abs.running());
  ASSERT_TRUE(shownDialog("MeasureAbsForm"));
  auto* label = find<QLabel>("AbsLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), MeasureAbsForm::kAbsLabel);
  EXPECT_EQ(QApplication::activeModalWidget() == nullptr, false) << "the window waits for the form";
  // The steps on the test's time (the window's timers would run them too,
  // each step once).
  for (int i = 0; i < 3; ++i) abs.form().timer.fire();
  QCoreApplication::processEvents();
  EXPECT_FALSE(shownDialog("MeasureAbsForm"));
  abs.stepTimer().fire();
  abs.stepTimer().fire();
  QCoreApplication::processEvents();
  EXPECT_FALSE(abs.running());
  auto* type = find<QComboBox>("ImageType");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->currentText(), "Abs.");
}

TEST_F(AbsWindowTest, AdjustDialogLiveVideoAndExtendedSettings) {
  openWindow();
  Program& p = *program_;
  AbsMeasurement& abs = p.absMeasurement();
  abs.absIrIntens.setValue(12);
  abs.redIntens.setValue(34);
  p.controls().redGain.setValue(9);
  auto* adjust = find<QPushButton>("AdjustButton");
  ASSERT_NE(adjust, nullptr);
  adjust->click();
  QPointer<TAdjustDlg> dlg = find<TAdjustDlg>("AdjustDlg");
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->Abs_IR_IntensSpin->value(), 12);
  EXPECT_EQ(dlg->RedIntensSpin->value(), 34) << "copied without one change overwriting the others";
  EXPECT_EQ(dlg->RedGainSpin->value(), 9);
  dlg->RedIntensSpin->setValue(40);
  dlg->Abs_IR_IntensSpin->setValue(15);
  EXPECT_EQ(abs.redIntens.value(), 40);
  EXPECT_EQ(abs.absIrIntens.value(), 15);
  EXPECT_EQ(abs.liveVideo().redBar.value(), 40);
  EXPECT_EQ(p.controls().redGain.value(), 9);
  // Entering the Settings page while measuring closes it.
  p.controls().screenPage.setIndex(int(ScreenPage::Settings));
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(!dlg || !dlg->isVisible());

  // "Live Video": its window until Close, then fluorescence again.
  p.controls().screenPage.setIndex(int(ScreenPage::Image));
  bool sawWindow = false;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    sawWindow = modal && modal->objectName() == "IR_Form";
    EXPECT_TRUE(p.device()->IR_aktiv);
    EXPECT_FALSE(p.device()->ML_aktiv);
    EXPECT_TRUE(p.remote()->isBusy()) << "remote commands wait for the live video";
    if (auto* close = modal ? modal->findChild<QPushButton*>("CloseButton") : nullptr) close->click();
  });
  p.controls().videoMode.setIndex(1);
  EXPECT_TRUE(sawWindow);
  EXPECT_EQ(p.controls().videoMode.index(), 0);
  // Fluorescence again (the capture thread switches the measuring light on
  // after its first frame).
  EXPECT_TRUE(p.picture().captureTimer().enabled());
  EXPECT_FALSE(p.device()->IR_aktiv);
  EXPECT_FALSE(p.remote()->isBusy());

  // A double click on the caption "Battery": "Extended Settings".
  QGroupBox* battery = nullptr;
  for (QGroupBox* g : window_->findChildren<QGroupBox*>())
    if (g->title() == "Battery") battery = g;
  ASSERT_NE(battery, nullptr);
  p.measurement().controls().batteryPanel.setVisible(true);
  QCoreApplication::processEvents();
  EXPECT_FALSE(shownDialog("SettingsForm"));
  QTest::mouseDClick(battery, Qt::LeftButton, {}, QPoint(battery->width() / 2, 2));
  QCoreApplication::processEvents();
  EXPECT_TRUE(shownDialog("SettingsForm"));
}

}  // namespace
}  // namespace zovo
