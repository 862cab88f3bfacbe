// The measurement panel offscreen, on the simulated instrument: the user
// takes Fo, Fm and a pulse by button and a record by the clock, and sees the
// records appear; the right button on "SAT-Pulse" switches the e-SP mode.
#include "main/ui/measure_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "instrument/device.h"
#include "main/head_choice.h"
#include "main/measurement_control.h"
#include "main/ui/head_choice_dialog.h"
#include "platform/ini_file.h"
#include "main/program_fixture.h"
#include "model/video_record_set.h"
#include "support/qt_app.h"
#include "support/shown_dialogs.h"

namespace zovo {
namespace {

class MeasurePanelTest : public test::ProgramFixture {
 protected:
  // Runs the program's posted work and the measurement's timers that the
  // panel runs, on the program's time, until `done`. (The panel's Qt timers
  // would tick in real time; no event loop runs them here.)
  bool waitFor(const std::function<bool()>& done, int seconds = 60) {
    return runTimersUntil(done, measurementTimers(), seconds);
  }
  template <typename W>
  W* find(QWidget& w, const char* name) {
    W* c = w.findChild<W*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }

  QApplication& app_ = test::qtApp();
};

TEST_F(MeasurePanelTest, ButtonsAndTheClockMakeRecordsThatTheListShows) {
  start();
  ASSERT_TRUE(program_->controls().measure.checked());
  ASSERT_TRUE(waitFor([&] { return program_->camera()->isrunning(); }));
  // The narrowest measuring light: the pulses stay inside the camera's range
  // (at the default 3 they leave it, and each record warns of saturation).
  program_->controls().mlIntens.setValue(1);
  MeasurePanel panel(program_->run(), program_->measurement());
  panel.show();
  QListWidget* list = panel.recordList();
  ASSERT_EQ(list->count(), 0);

  auto* fm = find<QPushButton>(panel, "Fm_Button");
  ASSERT_TRUE(fm->isEnabled());
  QTest::mouseClick(fm, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return list->count() == 1 && !program_->recordRoad().busy(); }));
  EXPECT_FALSE(fm->isEnabled()) << "Fo, Fm taken";
  EXPECT_TRUE(list->item(0)->text().startsWith("1  "));

  auto* sat = find<QPushButton>(panel, "SP_Button");
  QTest::mouseClick(sat, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return list->count() == 2 && !program_->recordRoad().busy(); }));
  EXPECT_TRUE(list->item(1)->text().startsWith("2  "));

  // The clock: "On" takes a record at once.
  find<QComboBox>(panel, "UtimerAktor")->setCurrentIndex(int(ClockAction::FtOnly));
  auto* on = find<QCheckBox>(panel, "UTimer_aktiv");
  ASSERT_TRUE(on->isEnabled());
  on->click();
  ASSERT_TRUE(waitFor([&] { return list->count() == 3 && !program_->recordRoad().busy(); }));
  on->click();
  EXPECT_EQ(program_->recordSet().Anzahl(), 3);
  EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front().text;

  // The right button switches the e-SP mode and the button's caption.
  QTest::mouseClick(sat, Qt::RightButton);
  EXPECT_EQ(sat->text(), "e-SP");
  QTest::mouseClick(sat, Qt::RightButton);
  EXPECT_EQ(sat->text(), "SAT-Pulse");

  // Measure off: the record buttons go off.
  find<QCheckBox>(panel, "measure")->click();
  EXPECT_FALSE(sat->isEnabled());
  EXPECT_FALSE(fm->isEnabled());
  EXPECT_TRUE(program_->formClose());
}

// "Select Unit" on the bench's controller: the heads it cannot carry are
// off, the head of the last run (none: index 1, which this controller turns
// into the blue ZUZE head) preselected; closing the window takes the choice,
// ZUZE asks its colour, and the head goes into the ".cfg".
TEST_F(MeasurePanelTest, TheHeadWindowTakesTheChoiceAndAsksTheColour) {
  start();
  TVovozuzi& dev = *program_->device();
  std::vector<std::string> shown;
  bool standardEnabled = true, ruvikEnabled = false;
  int preselected = -1;
  test::dialogShown<SelectDialog>() = [&](SelectDialog& d) {
    shown.push_back(d.objectName().toStdString() + ":" + d.windowTitle().toStdString());
    if (d.objectName() == "HeadDlg") {
      standardEnabled = d.item(kHeadStandard)->isEnabled();
      ruvikEnabled = d.item(kHeadRuvik)->isEnabled();
      preselected = d.chosen();
      QTimer::singleShot(0, &d, [&d] { d.reject(); });  // closed by its frame
    } else {
      EXPECT_EQ(d.chosen(), 0) << "Blue preselected";
      d.setChosen(1);  // Red
      QTimer::singleShot(0, &d, [&d] { QTest::mouseClick(d.findChild<QPushButton*>("OKBtn"), Qt::LeftButton); });
    }
  };
  const std::filesystem::path cfg = home_.path() / "choice.cfg";
  chooseHeadByDialog(dev, cfg);
  test::dialogShown<SelectDialog>() = nullptr;
  EXPECT_EQ(shown, (std::vector<std::string>{"HeadDlg:Select Unit", "HeadcolorDlg:Select"}));
  EXPECT_FALSE(standardEnabled);
  EXPECT_TRUE(ruvikEnabled);
  EXPECT_EQ(preselected, kHeadZuze);
  EXPECT_EQ(dev.getHead(), FENNred);
  EXPECT_EQ(IniFile(cfg).readInteger("Unit", "Head", -1), dev.getHeadIndex());

  // The Booster box of the panel is the pulse setting's.
  MeasurePanel panel(program_->run(), program_->measurement());
  auto* booster = find<QCheckBox>(panel, "SP_Booster");
  ASSERT_NE(booster, nullptr);
  booster->click();
  EXPECT_TRUE(program_->controls().booster.checked());
  EXPECT_TRUE(program_->formClose());
}

}  // namespace
}  // namespace zovo
