// The window's controls as a user meets them, offscreen: "Go" steps through
// the records on the window's timer, the spin edits of the main window ask
// for their value on a double click, the runs without a camera hide the
// bit-depth choice and disable "Default Settings", the e-SP switch colours
// the pulse button and the width labels, and the live video shows the zoom
// window of the NIR picture in the fluorescence picture's palette.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <vector>

#include "charts_fixture.h"
#include "instrument/device.h"
#include "instrument/image_display.h"
#include "main/record_browser.h"
#include "main/image_views.h"
#include "main/video_mode.h"
#include "main/measurement_control.h"
#include "main/ui/image_page.h"
#include "main/ui/main_window.h"
#include "main/ui/measure_panel.h"
#include "main/ui/qt_dialogs.h"
#include "main/ui/settings_page.h"
#include "main/run_mode.h"
#include "support/qt_app.h"
#include "widgets/color_button.h"
#include "widgets/input_dlg.h"
#include "widgets/modal_result.h"
#include "widgets/num_edit.h"

namespace zovo {
namespace {

using namespace std::chrono_literals;

template <typename W>
W* named(QWidget& top, const char* name) {
  W* w = top.findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// The numeric dialog that opens next is answered with `text` and OK.
void answerNextInput(const QString& text, bool& answered) {
  QTimer::singleShot(0, [text, &answered] {
    auto* dlg = qobject_cast<TInputDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    answered = true;
    dlg->Wert->setText(text);
    dlg->CheckBtn->click();
  });
}

class WindowPolish : public test::ChartsFixture {
 protected:
  void TearDown() override {
    window_.reset();
    page_.reset();
    dialogsQt_.reset();
    ChartsFixture::TearDown();
  }
  void openWindow() {
    dialogsQt_ = std::make_unique<QtDialogs>();
    window_ = std::make_unique<MainWindow>(*program_, *dialogsQt_);
    window_->show();
    QCoreApplication::processEvents();
  }

  QApplication& app_ = test::qtApp();
  std::unique_ptr<QtDialogs> dialogsQt_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ImagePage> page_;
};

// "Go" with three records: the record field counts 1, 2, 3, 1 ... on the
// window's own timer, at the speed set; unchecking it stops there.
TEST_F(WindowPolish, GoStepsThroughTheRecordsOnTheWindowsTimer) {
  for (int s : {10, 20, 30}) addRecord(s);
  RecordBrowser& v = program_->recordBrowser();
  page_ = std::make_unique<ImagePage>(program_->run(), program_->recordBrowser(), program_->imageViews(),
                                      program_->aoiEditor(), program_->absMeasurement());
  page_->show();
  program_->events().offlineControls();
  ASSERT_TRUE(v.go.enabled());
  v.animateSpeed.setValue(RecordBrowser::kAnimateSpeedMax);  // 100 ms a record
  // The record shown at Go and after each tick.
  std::vector<std::string> shown;
  auto* go = named<QCheckBox>(*page_, "DoAnimation");
  ASSERT_NE(go, nullptr);
  auto* timer = page_->findChild<QTimer*>("AnimationTimer");
  ASSERT_NE(timer, nullptr);
  v.recordNoField.setText("");
  go->click();
  shown.push_back(v.recordNoField.text());
  ASSERT_TRUE(timer->isActive()) << "Go starts the window's timer";
  EXPECT_EQ(timer->interval(), 100);
  // Its ticks, as the event loop delivers them.
  for (int tick = 0; tick < 4; ++tick) {
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    shown.push_back(v.recordNoField.text());
  }
  go->click();
  EXPECT_FALSE(v.animationTimer().enabled());
  EXPECT_FALSE(timer->isActive()) << "unchecked, it stays";
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "3", "1", "2"}));
}

// The main window's spin edits (the clock interval of the measurement
// panel, the pulse width of the Settings page): a double click asks for the
// value ("Set Value"), the keypad's + and - step it.
TEST_F(WindowPolish, TheWindowsSpinEditsAskForTheirValueAndStepWithTheKeypad) {
  openWindow();
  MeasureControls& m = program_->measurement().controls();
  MainControls& c = program_->controls();
  struct Case {
    const char* name;
    SpinValue* value;
    QString typed;
    int expected;
  };
  for (const Case& k : {Case{"UserTime", &m.userTime, "45", 45}, Case{"PulseWidth", &c.pulseWidth, "12", 12},
                        Case{"deltaPulses", &m.deltaPulses, "60", 60}}) {
    auto* spin = named<QSpinBox>(*window_, k.name);
    ASSERT_NE(spin, nullptr);
    bool answered = false;
    answerNextInput(k.typed, answered);
    QTest::mouseDClick(spin->findChild<QLineEdit*>(), Qt::LeftButton);
    EXPECT_TRUE(answered) << k.name << ": no dialog";
    EXPECT_EQ(k.value->value(), k.expected) << k.name;
    const int before = k.value->value();
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(k.value->value(), std::max(k.value->minimum(), before - k.value->step())) << k.name;
  }
}

// Started without a camera (demo mode): the "off / 8 Bit / 10 Bit" choice
// is hidden wherever the window shows it, and "Default Settings" is
// disabled; where Measure is merely disabled the choice cannot be made.
TEST_F(WindowPolish, WithoutACameraTheBitDepthIsHiddenAndTheDefaultSettingsDisabled) {
  program_.reset();
  sim::BenchConfig config;
  config.cameras.clear();
  makeProgram(config);
  program_->programInit();
  ASSERT_EQ(program_->runMode(), RunMode::Demo);
  openWindow();
  for (const char* name : {"MeasureModes", "MeasureGroup"}) {
    QWidget* w = named<QWidget>(*window_, name);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisibleTo(window_.get())) << name;
  }
  QAction* defaults = nullptr;
  for (QAction* a : window_->menuBar()->actions())
    if (a->menu())
      for (QAction* b : a->menu()->actions())
        if (b->objectName() == "ResetSettingsButton") defaults = b;
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->text(), "Default Settings");
  EXPECT_FALSE(defaults->isEnabled());

  // Shown but Measure disabled: the choice follows it.
  MainControls& c = program_->controls();
  c.measureGroup.setVisible(true);
  QCoreApplication::processEvents();
  QWidget* modes = named<QWidget>(*window_, "MeasureModes");
  EXPECT_TRUE(modes->isVisibleTo(window_.get()));
  EXPECT_FALSE(modes->isEnabled());
  c.measure.setEnabled(true);
  EXPECT_TRUE(modes->isEnabled());
}

// Without a controller that has the external light (demo mode, view mode)
// the "Ext" box is hidden, and so is the rest of its row in the Light group:
// every row the group shows has its caption.
TEST_F(WindowPolish, WithoutTheExternalLightItsRowIsHiddenWithItsCaption) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    RunMode mode;
  };
  for (const Case& k : {Case{"demo", {}, RunMode::Demo}, Case{"view", {"/data/leaf 1.xzvk"}, RunMode::View}}) {
    window_.reset();
    program_.reset();
    sim::BenchConfig config;
    config.cameras.clear();
    makeProgram(config, k.params);
    program_->programInit();
    ASSERT_EQ(program_->runMode(), k.mode) << k.name;
    openWindow();
    auto* ext = named<QCheckBox>(*window_, "FR_Button_Panel");
    ASSERT_NE(ext, nullptr);
    EXPECT_FALSE(ext->isVisibleTo(window_.get())) << k.name;
    auto* lights = qobject_cast<QGroupBox*>(ext->parentWidget());
    ASSERT_NE(lights, nullptr);
    auto* grid = qobject_cast<QGridLayout*>(lights->layout());
    ASSERT_NE(grid, nullptr);
    for (int r = 0; r < grid->rowCount(); ++r) {
      QLayoutItem* first = grid->itemAtPosition(r, 0);
      const bool captioned = first && first->widget() && first->widget()->isVisibleTo(window_.get());
      for (int c = 1; c < grid->columnCount(); ++c) {
        QLayoutItem* item = grid->itemAtPosition(r, c);
        if (!item || !item->widget() || !item->widget()->isVisibleTo(window_.get()) || captioned) continue;
        QWidget* w = item->widget();
        const auto* spin = qobject_cast<QSpinBox*>(w) ? qobject_cast<QSpinBox*>(w) : w->findChild<QSpinBox*>();
        const auto* label = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w) : w->findChild<QLabel*>();
        ADD_FAILURE() << k.name << ": row " << r << " shows "
                      << (spin ? "a spin " + spin->text().toStdString()
                               : label ? "\"" + label->text().toStdString() + "\""
                                       : w->objectName().toStdString())
                      << " without its caption";
      }
    }
  }
}

// The live video draws the NIR picture as the fluorescence picture is drawn:
// in the display's palette, and zoomed in, the zoom window of the frame.
TEST_F(WindowPolish, TheLiveVideoShowsTheZoomWindowInTheFluorescencePalette) {
  MainControls& c = program_->controls();
  VideoMode& v = program_->videoMode();
  c.display.setIndex(kDisplayColor);
  TzoomRec& z = program_->zoom();
  z.setWindow(160, 120, 320, 240);
  z.zoomed = true;
  const int w = int(z.Fwidth), h = int(z.Fheight);
  ASSERT_GT(w, 100);
  v.IR_VideoClick();
  Palette32 colours{};
  makeFalseColourPalette(10, colours);
  FrameBox& box = program_->screen();
  box.withBitmap([&](const Dib8& dib) {
    EXPECT_EQ(dib.width(), w);
    EXPECT_EQ(dib.height(), h);
    for (int i : {12, 30, 200}) {
      const RgbQuad q = dib.palette()[size_t(i)];
      EXPECT_EQ((uint32_t(q.red) << 16) | (uint32_t(q.green) << 8) | q.blue, colours[size_t(i)]) << i;
    }
  });
  // A frame whose pixels tell where they lie; values above full scale show
  // as full scale.
  const FrameBuffer frame = test::frameOf([](int x, int y) { return x + 2 * y; });
  v.liveVideoScreen().drawFrame(frame.get());
  EXPECT_EQ(box.getPixel(0, 0), 160 + 2 * 120);
  EXPECT_EQ(box.getPixel(w - 1, h - 1), std::min(160 + w - 1 + 2 * (120 + h - 1), fullScale()));
  EXPECT_EQ(box.getPixel(10, 20), 170 + 2 * 140);
  box.withBitmap([&](const Dib8& dib) { EXPECT_EQ(dib.scanLine(20)[10], displayValue(170 + 2 * 140, displayShift())); });
}

// A measuring program with the e-SP controller: the right button on
// "SAT-Pulse" switches the e-SP mode, which reads "e-SP" on a yellow button
// and colours the pulse width labels; switched off, "SAT-Pulse" on white
// and the labels black.
class ESPSwitch : public test::ProgramFixture {
 protected:
  void TearDown() override {
    panel_.reset();
    settings_.reset();
    ProgramFixture::TearDown();
  }
  QApplication& app_ = test::qtApp();
  std::unique_ptr<MeasurePanel> panel_;
  std::unique_ptr<SettingsPage> settings_;
};

TEST_F(ESPSwitch, ColoursThePulseButtonAndTheWidthLabels) {
  start();
  ASSERT_TRUE(program_->device()->hasEEPROM());
  panel_ = std::make_unique<MeasurePanel>(program_->run(), program_->measurement());
  settings_ = std::make_unique<SettingsPage>(program_->run(), program_->measurement(), program_->curves(),
                                             program_->absMeasurement());
  panel_->show();
  settings_->show();
  auto* button = named<TColorButton>(*panel_, "SP_Button");
  ASSERT_NE(button, nullptr);
  auto* width = named<QLabel>(*settings_, "PulseWidthLabel");
  ASSERT_NE(width, nullptr);
  EXPECT_EQ(width->text(), "Width");
  // The face's colour where no text is drawn: inside the left edge.
  const auto face = [button] {
    const QImage img = button->grab().toImage();
    return img.pixel(6, img.height() / 2) & 0xFFFFFF;
  };
  EXPECT_EQ(button->text(), "SAT-Pulse");
  EXPECT_EQ(face(), 0xFFFFFFu);
  EXPECT_EQ(width->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF, 0x000000u);
  QTest::mouseClick(button, Qt::RightButton);
  EXPECT_EQ(button->text(), "e-SP");
  EXPECT_EQ(face(), 0xFFFF00u);
  EXPECT_EQ(width->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF, MeasureControls::kESPWidthLabel);
  EXPECT_TRUE(named<QSpinBox>(*settings_, "eSP_dauer")->isVisibleTo(settings_.get())) << "the e-SP width shows";
  QTest::mouseClick(button, Qt::RightButton);
  EXPECT_EQ(button->text(), "SAT-Pulse");
  EXPECT_EQ(face(), 0xFFFFFFu);
  EXPECT_EQ(width->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF, 0x000000u);
  EXPECT_FALSE(named<QSpinBox>(*settings_, "eSP_dauer")->isVisibleTo(settings_.get()));
}

}  // namespace
}  // namespace zovo
