// The "Light Curve Fit" dialog.
#include "fit/ui/lc_fit_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace zovo;

namespace {

// The one QApplication serves every test in the process and is created on the first call. argc and
// argv are static, because Qt requires them to stay valid while the application exists.
QApplication& app() {
  static int argc = 1;
  static char name[] = "test_fit_ui";
  static char* argv[] = {name, nullptr};
  static QApplication a(argc, argv);
  return a;
}

}  // namespace

// Labels are 1-based over nine channels and show "0" until the model holds text. refresh copies
// model text into the labels.
TEST(TLC_Fit_Dlg, ShowsZerosUnderItsHeadings) {
  app();
  TLC_Fit_Dlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Light Curve Fit");
  for (int c = 1; c <= 9; ++c) {
    EXPECT_EQ(dlg.alpha[size_t(c)]->text(), "0");
    EXPECT_EQ(dlg.Pmax[size_t(c)]->text(), "0");
    EXPECT_EQ(dlg.Ik[size_t(c)]->text(), "0");
  }
  EXPECT_EQ(dlg.LCwave[2]->text(), "Ch2");
  EXPECT_EQ(dlg.LCwave[6]->text(), "Ch6");
  EXPECT_EQ(dlg.ExportLCFitButton->toolTip(), "Export Fit results to csv-file");
  dlg.model().setText(LcFitDialogModel::kETRmax, 9, "26.03");
  dlg.refresh();
  EXPECT_EQ(dlg.Pmax[9]->text(), "26.03");
}

// A zero-delay timer clicks the button once exec's event loop is running. The export button closes
// the dialog as Rejected with the request set. Showing the dialog again clears that request.
TEST(TLC_Fit_Dlg, ExportRequestIsClearedOnShowAndSetByTheExportButton) {
  app();
  TLC_Fit_Dlg dlg;
  QTimer::singleShot(0, dlg.ExportLCFitButton, &QToolButton::click);
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
  EXPECT_TRUE(dlg.model().exportRequested());

  // Shown again and closed by OK: the earlier request is gone.
  QTimer::singleShot(0, dlg.OKBtn, &QPushButton::click);
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_FALSE(dlg.model().exportRequested());
}
