// The RGB gain and reference dialogs, offscreen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <limits>

#include "model/rgb_gain.h"
#include "model/ui/reference_dlg.h"
#include "model/ui/rgb_gain_dlg.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "widgets/modal_result.h"
#include "widgets/string_grid_widget.h"

namespace zovo {
namespace {

class GainDlgTest : public ::testing::Test {
 protected:
  // From these values the dialog shows red 1.200 and blue 0.800. The cases below show entries
  // accepted only between 0.1 and 4.0.
  GainDlgTest() { dlg_.init(0.8, 1.2, 0.1, 4.0); }
  /// Runs the dialog modally, types the two entries and presses OK.
  int runWith(const QString& red, const QString& blue) {
    // The zero-delay timer runs inside exec's event loop. Without it, exec would block before
    // anything was typed.
    QTimer::singleShot(0, &dlg_, [&] {
      dlg_.WertRed->setText(red);
      dlg_.WertBlue->setText(blue);
      dlg_.OKBtn->click();
    });
    return dlg_.exec();
  }

  QApplication& app_ = test::qtApp();
  TRGB_GainDlg dlg_;
};

TEST_F(GainDlgTest, ShowsTheDefaults) {
  dlg_.show();
  EXPECT_EQ(dlg_.windowTitle(), "RGB Gain");
  // Gains are shown with a leading space and three decimals; green is fixed at 1.000.
  EXPECT_EQ(dlg_.WertRed->text(), " 1.200");
  EXPECT_EQ(dlg_.WertBlue->text(), " 0.800");
  EXPECT_EQ(dlg_.GreenValue->text(), "1.000");
  EXPECT_TRUE(dlg_.Help->isHidden());
}

TEST_F(GainDlgTest, ResultsOfOk) {
  struct Case {
    const char* red;
    const char* blue;
    int result;
    double dblRed, dblBlue;
  } cases[] = {
      {"1.5", "0.5", mrOk, 1.5, 0.5},
      {"5", "0.5", mrAbort, 1.2, 0.5},   // above the limit: the default, and abort
      {"1.5", "0.05", mrAbort, 1.5, 0.8},
      {"x", "0.5", mrOk, 1.2, 0.5},      // no number: the default
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runWith(c.red, c.blue), c.result) << c.red << " " << c.blue;
    EXPECT_EQ(dlg_.DblWertRed, c.dblRed) << c.red;
    EXPECT_EQ(dlg_.DblWertBlue, c.dblBlue) << c.blue;
  }
  // The same dialog is run again. Both Cancel and Escape end exec with mrCancel.
  QTimer::singleShot(0, dlg_.CancelBtn, &QPushButton::click);
  EXPECT_EQ(dlg_.exec(), mrCancel);
  QTimer::singleShot(0, &dlg_, [&] { QTest::keyClick(&dlg_, Qt::Key_Escape); });
  EXPECT_EQ(dlg_.exec(), mrCancel);
}

TEST_F(GainDlgTest, MeasureShowsTheMeasuredGainsAndKeepsThemFromADarkImage) {
  std::vector<std::string> warnings;
  dlg_.showWarning = [&](const std::string& w) { warnings.push_back(w); };
  QObject* sender = nullptr;
  dlg_.measureRGBgainExt = [&](QObject* s) {
    sender = s;
    dlg_.DblWertRed = 1.387;
    dlg_.DblWertBlue = 0.467;
  };
  dlg_.show();
  dlg_.measureRGBGain->click();
  // The hook receives the pressed button as sender, and the dialog shows the gains the hook
  // measured.
  EXPECT_EQ(sender, dlg_.measureRGBGain);
  EXPECT_EQ(dlg_.WertRed->text(), " 1.387");
  EXPECT_EQ(dlg_.WertBlue->text(), " 0.467");
  EXPECT_TRUE(warnings.empty());

  dlg_.measureRGBgainExt = [&](QObject*) {
    dlg_.DblWertRed = std::numeric_limits<double>::infinity();  // a red mean of 0
    dlg_.DblWertBlue = 0.5;
  };
  // An infinite red gain is refused as a whole. Both gains go back to the last measured pair, even
  // blue's finite 0.5, and one kNoGainSignal warning is raised.
  dlg_.measureRGBGain->click();
  EXPECT_EQ(dlg_.DblWertRed, 1.387);
  EXPECT_EQ(dlg_.DblWertBlue, 0.467);
  EXPECT_EQ(dlg_.WertRed->text(), " 1.387");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], kNoGainSignal);
}

TEST_F(GainDlgTest, HelpShowsSixLines) {
  std::string caption;
  std::vector<std::string> lines;
  dlg_.showText = [&](const std::string& c, const std::vector<std::string>& l) { caption = c, lines = l; };
  // Help gives its caption and six lines to the showText hook, so nothing is displayed.
  dlg_.Help->click();
  EXPECT_EQ(caption, "RGB Gain");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "and B Gain. Optimal RGB Fitting is obtained when G/R = 1.20 and ");
}

class ReferenceDlgTest : public ::testing::Test {
 protected:
  QApplication& app_ = test::qtApp();
  TReferenceDlg dlg_;
};

TEST_F(ReferenceDlgTest, GridHeadingsAndResults) {
  EXPECT_EQ(dlg_.windowTitle(), "Reference-Lists for RGB-Fit");
  // The grid is (column, row): row 0 holds the column headings and column 0 the row titles.
  const StringGrid& g = dlg_.grid();
  EXPECT_EQ(g.colCount(), 4);
  EXPECT_EQ(g.rowCount(), 4);
  EXPECT_EQ(g.cell(1, 0), "Red Exc.");
  EXPECT_EQ(g.cell(3, 0), "Blue Exc.");
  EXPECT_EQ(g.cell(0, 2), "Ref. 2");
  EXPECT_EQ(dlg_.LoadButtonSlow->toolTip(), "Open xmf-file");
  EXPECT_EQ(dlg_.SaveButtonSlow->toolTip(), "Save as xmf-file");

  struct Case {
    QPushButton* button;
    int result;
  } cases[] = {{dlg_.OKBtn, mrOk}, {dlg_.CancelBtn, mrCancel}, {dlg_.ResetSettingsButton, mrYes}};
  for (const auto& c : cases) {
    QTimer::singleShot(0, c.button, &QPushButton::click);
    EXPECT_EQ(dlg_.exec(), c.result) << c.button->text().toStdString();
  }
}

TEST_F(ReferenceDlgTest, LoadsAFileAndSetsTheHeadingsAgain) {
  test::TempDir dir;
  StringGrid other(5, 6);
  other.setCell(1, 0, "wrong heading");
  other.setCell(2, 3, "0.7500");
  other.setCell(4, 5, "beyond");
  other.saveToFile(dir / "RefTable.xmf");

  std::vector<std::string> errors;
  dlg_.showError = [&](const std::string& e) { errors.push_back(e); };
  dlg_.chooseOpenFile = [&] { return dir / "RefTable.xmf"; };
  // The 5x6 file is fitted into the 4x4 grid. The cell (2, 3) inside it is kept, "beyond" at (4,
  // 5) is dropped and the headings are written again.
  dlg_.LoadButtonSlow->click();
  EXPECT_EQ(dlg_.grid().colCount(), 4);
  EXPECT_EQ(dlg_.grid().rowCount(), 4);
  EXPECT_EQ(dlg_.grid().cell(1, 0), "Red Exc.");
  EXPECT_EQ(dlg_.grid().cell(2, 3), "0.7500");
  // The widget shows the grid only after refresh. Its item() takes row first, so item(3, 2) is
  // grid cell (2, 3).
  dlg_.RefGrid->refresh();
  EXPECT_EQ(dlg_.RefGrid->item(3, 2)->text(), "0.7500");

  dlg_.chooseOpenFile = [&] { return dir / "missing.xmf"; };  // nothing happens
  // A file that does not exist is skipped without an error. Only the unreadable bad.xmf reports
  // one, and the grid keeps its contents.
  dlg_.LoadButtonSlow->click();
  {
    std::ofstream(dir / "bad.xmf") << "not a grid";
  }
  dlg_.chooseOpenFile = [&] { return dir / "bad.xmf"; };
  dlg_.LoadButtonSlow->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(dlg_.grid().cell(2, 3), "0.7500");

  // Saves in the grid's file form, headings included, so a plain StringGrid can load it back.
  dlg_.SaveGrid(dir / "saved.xmf");
  StringGrid back;
  back.loadFromFile(dir / "saved.xmf");
  EXPECT_EQ(back.cell(3, 0), "Blue Exc.");
  EXPECT_EQ(back.cell(2, 3), "0.7500");
}

}  // namespace
}  // namespace zovo
