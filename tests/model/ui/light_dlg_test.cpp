// The light-curve editor dialog, offscreen.
#include "model/ui/light_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "model/measuring_light.h"
#include "model/par_sensor.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "widgets/modal_result.h"

namespace zovo {
namespace {

class LightDlgTest : public ::testing::Test {
 protected:
  // The dialog is built before SetUp, but the default PAR sensor exists before it is shown. The
  // PAR values checked below depend on it. Errors are collected instead of being displayed.
  void SetUp() override {
    createDefaultPARSensor();
    dlg_.showError = [this](const std::string& text) { errors_.push_back(text); };
    dlg_.show();
  }
  // Takes grid row and column in the widget's order; the cell item must already exist.
  QString text(int gridRow, int col) const { return dlg_.LightGrid->item(gridRow, col)->text(); }
  void edit(int gridRow, int col, const QString& s) { dlg_.LightGrid->item(gridRow, col)->setText(s); }

  // Members are built in the order declared. So the application, and the texts and table the
  // dialog refers to, all exist before dlg_.
  QApplication& app_ = test::qtApp();  // before any widget
  StandardMeasuringLightTexts texts_;
  TDarovLight_Table table_;
  TLightDlg dlg_{texts_, table_};
  std::vector<std::string> errors_;
};

TEST_F(LightDlgTest, ShowsTheTableInItsGrid) {
  EXPECT_EQ(dlg_.windowTitle(), "Light Curve Edit");
  const char* titles[] = {"Step", "PAR", "Intens.", "Time/10s"};
  const int widths[] = {40, 54, 40, 58};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(dlg_.LightGrid->horizontalHeaderItem(c)->text(), titles[c]);
    // The designed width, or wider where the heading needs it in the desktop's font.
    EXPECT_EQ(dlg_.LightGrid->columnWidth(c),
              std::max(widths[c], dlg_.LightGrid->horizontalHeader()->sectionSizeHint(c)));
  }
  EXPECT_EQ(dlg_.LightGrid->rowCount(), 20);
  EXPECT_EQ(text(11, 0), "12");
  EXPECT_EQ(text(11, 2), "16");
  EXPECT_EQ(text(11, 1), "464");
  EXPECT_EQ(text(12, 3), "0");
  // The default times add up to 24 tens of seconds, shown as 240 s.
  EXPECT_EQ(dlg_.TotalTime->text(), "Total Time= 240 s");
  EXPECT_EQ(dlg_.LightGrid->currentRow(), 0);
  EXPECT_EQ(dlg_.LightGrid->currentColumn(), 2);
  EXPECT_TRUE(dlg_.HelpBtn->isHidden());
  EXPECT_TRUE(dlg_.ShowButton->isHidden());
}

TEST_F(LightDlgTest, LeavingCellsFollowsTheEditorsRules) {
  edit(0, 2, "25");
  // Leaving the intensity cell makes the editor check it: 25 is replaced by 20 and the PAR cell of
  // that row is computed again.
  dlg_.LightGrid->setCurrentCell(0, 3);
  EXPECT_EQ(text(0, 2), "20");
  EXPECT_EQ(text(0, 1), "564");

  // The PAR column refuses the cursor, which stays in the time cell.
  dlg_.LightGrid->setCurrentCell(0, 1);
  EXPECT_EQ(dlg_.LightGrid->currentColumn(), 3);

  edit(0, 3, "10");
  // Row 0's time goes from the default 2 to 10, that is from 20 s to 100 s: 240 - 20 + 100 = 320.
  EXPECT_EQ(dlg_.TotalTime->text(), "Total Time= 320 s");
  dlg_.UniformTime->setChecked(true);
  // Uniform time copies row 0's 10 into all 20 rows, row 12's 0 included: 20 * 10 * 10 s = 2000 s.
  dlg_.LightGrid->setCurrentCell(5, 2);
  EXPECT_EQ(text(19, 3), "10");
  EXPECT_EQ(dlg_.TotalTime->text(), "Total Time= 2000 s");

  edit(5, 2, "mf8");
  dlg_.LightGrid->setCurrentCell(6, 2);
  // The entry is shown in capitals, and the PAR cell shows 4 for it.
  EXPECT_EQ(text(5, 2), "MF8");
  EXPECT_EQ(text(5, 1), "4");
}

TEST_F(LightDlgTest, OkStoresTheGridAndKeepsTheTableOnABadCell) {
  edit(2, 3, "1.5");  // beyond the curve's end the total time leaves it
  edit(14, 3, "1.5");
  edit(0, 2, "7");
  // One bad cell blocks the whole store. There is one error naming the value, the dialog stays
  // open and the table keeps intensity 0.
  dlg_.OKBtn->click();
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("1.5"), std::string::npos);
  EXPECT_TRUE(dlg_.isVisible());
  EXPECT_EQ(table_.getIntens(0), 0);

  edit(14, 3, "4");
  dlg_.OKBtn->click();
  EXPECT_FALSE(dlg_.isVisible());
  EXPECT_EQ(dlg_.result(), mrOk);
  EXPECT_EQ(table_.getIntens(0), 7);
  EXPECT_EQ(table_.getLength(14), 4);
}

TEST_F(LightDlgTest, OkTakesTheTextOfAnOpenCellEditor) {
  dlg_.activateWindow();
  // The editor only gets focus in an active window. Without this, focusWidget would not be the
  // cell editor.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg_));
  dlg_.LightGrid->setCurrentCell(3, 2);
  dlg_.LightGrid->editItem(dlg_.LightGrid->item(3, 2));
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor, dlg_.LightGrid);
  // Ctrl+A selects the editor's old text, so the typed text replaces it. The text is still
  // uncommitted when OK is pressed.
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "mf32");
  dlg_.OKBtn->click();
  EXPECT_EQ(table_.getIntens(3), -2);
}

TEST_F(LightDlgTest, SaveAndLoadThroughTheFileHooks) {
  test::TempDir dir;
  dlg_.setDataPath(dir.path());
  // The hook names curve.txt, but the file is written as curve.lcp and the title shows that name.
  // Saving also stores the grid into the table.
  dlg_.chooseSaveFile = [&] { return dir / "curve.txt"; };
  edit(0, 3, "5");
  dlg_.SaveButton->click();
  EXPECT_TRUE(std::filesystem::exists(dir / "curve.lcp"));
  EXPECT_EQ(dlg_.windowTitle(), "curve.lcp");
  EXPECT_EQ(table_.getLength(0), 5);

  // An existing curve.lcp is replaced only when the user agrees.
  std::vector<std::filesystem::path> asked;
  dlg_.confirmOverwrite = [&](const std::filesystem::path& p) {
    asked.push_back(p);
    return false;
  };
  edit(0, 3, "6");
  dlg_.SaveButton->click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], dir / "curve.lcp");
  // Declining the overwrite leaves both the file and the table's length 5, even though the grid
  // now shows 6.
  EXPECT_EQ(table_.getLength(0), 5);

  // Defaults reset both the grid and the title.
  dlg_.DefaultBtn->click();
  EXPECT_EQ(dlg_.windowTitle(), "Light Curve Edit");
  EXPECT_EQ(text(0, 3), "2");
  dlg_.chooseOpenFile = [&] { return dir / "curve.lcp"; };
  dlg_.LoadButton->click();
  EXPECT_EQ(text(0, 3), "5");
  EXPECT_EQ(dlg_.windowTitle(), "curve.lcp");

  dlg_.chooseOpenFile = [&] { return dir / "missing.lcp"; };
  dlg_.LoadButton->click();
  EXPECT_EQ(errors_.size(), 1u);
  // A missing file gives one error, and the table's path stays the data path set above.
  EXPECT_EQ(table_.tablePath, dir.path());
}

TEST_F(LightDlgTest, CancelStoresNothing) {
  edit(0, 2, "9");
  dlg_.CancelBtn->click();
  EXPECT_EQ(dlg_.result(), mrCancel);
  EXPECT_EQ(table_.getIntens(0), 0);
}

}  // namespace
}  // namespace zovo
