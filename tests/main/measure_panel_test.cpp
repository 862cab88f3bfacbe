// The measurement panel offscreen, on the simulated instrument: the user
// takes Fo, Fm and a pulse by button and a record by the clock, and sees the
// records appear; the right button on "SAT-Pulse" switches the e-SP mode.
#include "main/ui/measure_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <thread>

#include "main/measurement_control.h"
#include "main/program_fixture.h"
#include "model/video_record_set.h"
#include "support/qt_app.h"

namespace zovo {
namespace {

class MeasurePanelTest : public test::ProgramFixture {
 protected:
  // Runs the window's events and the program's posted work until `done`.
  bool waitFor(const std::function<bool()>& done, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      runPosted();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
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
  start({}, {}, true);
  ASSERT_TRUE(program_->controls().measure.checked());
  ASSERT_TRUE(waitFor([&] { return program_->camera()->isrunning(); }));
  MeasurePanel panel(*program_);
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
  emit sat->customContextMenuRequested({1, 1});
  EXPECT_EQ(sat->text(), "e-SP");
  emit sat->customContextMenuRequested({1, 1});
  EXPECT_EQ(sat->text(), "SAT-Pulse");

  // Measure off: the record buttons go off.
  find<QCheckBox>(panel, "measure")->click();
  EXPECT_FALSE(sat->isEnabled());
  EXPECT_FALSE(fm->isEnabled());
  EXPECT_TRUE(program_->formClose());
}

}  // namespace
}  // namespace zovo
