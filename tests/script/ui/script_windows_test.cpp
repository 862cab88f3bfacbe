// The script editor and run-control windows, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "script/script_run.h"
#include "script/ui/qt_dispatcher.h"
#include "script/ui/qt_script_dialogs.h"
#include "script/ui/run_control_window.h"
#include "script/ui/script_editor_window.h"
#include "script/script_fixture.h"
#include "support/qt_app.h"

namespace zovo::test {
namespace {

using Lines = std::vector<std::string>;

// Returns the text of every row of the list, top to bottom.
Lines texts(const QListWidget* list) {
  Lines out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// Returns the first row with exactly this text, or -1 when no row has it.
int rowOf(const QListWidget* list, const std::string& text) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().toStdString() == text) return i;
  return -1;
}

class Windows : public ScriptFixture {
 protected:
  // Makes sure an application object exists before any widget of a test is built.
  Windows() { qtApp(); }
};

// Drives the editor window only through its widgets and checks the program list after each action.
TEST_F(Windows, TheEditorInsertsDeletesAndUndoesThroughItsLists) {
  Tuserscript& s = loadMain({"-- Program Start -- |", "Yield|"});
  ScriptEditorWindow w(sys, dialogs, s, true);
  ASSERT_TRUE(w.editor().show());
  w.refresh();
  w.show();
  EXPECT_EQ(w.windowTitle(), "Edit Script");
  EXPECT_EQ(w.CmdGroupCheckListBox->count(), 5);
  EXPECT_EQ(w.ControlCmdListBox->count(), 12);
  EXPECT_EQ(w.CmdListBox->count(), 47);
  EXPECT_EQ(w.ScriptFileNameLabel->text(), "main.prg");

  // A double click in "Program Commands" inserts behind the current line.
  QListWidgetItem* fvfm = w.CmdListBox->item(rowOf(w.CmdListBox, "FvFm"));
  w.CmdListBox->setCurrentItem(fvfm);
  // Emits the list's signal directly, without a mouse event.
  emit w.CmdListBox->itemDoubleClicked(fvfm);
  // The program list shows each line without the part after "|".
  EXPECT_EQ(texts(w.Prog), (Lines{"-- Program Start -- ", "Yield", "FvFm"}));

  // Delete key on the program list, then Undo Delete.
  EXPECT_FALSE(w.UndoSpeedButton->isEnabled());
  w.Prog->clearSelection();
  w.Prog->setCurrentRow(1);
  w.Prog->item(1)->setSelected(true);
  // The Delete key removes the selected row, row 1 ("Yield").
  QTest::keyClick(w.Prog, Qt::Key_Delete);
  EXPECT_EQ(texts(w.Prog), (Lines{"-- Program Start -- ", "FvFm"}));
  ASSERT_TRUE(w.UndoSpeedButton->isEnabled());
  w.UndoSpeedButton->click();
  EXPECT_EQ(texts(w.Prog), (Lines{"-- Program Start -- ", "Yield", "FvFm"}));
  // One Undo puts back the single deletion and disables the button again.
  EXPECT_FALSE(w.UndoSpeedButton->isEnabled());

  // Unchecking every group empties "Program Commands"; one group back lists its entries.
  for (int g = 0; g < 5; ++g) w.CmdGroupCheckListBox->item(g)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(w.CmdListBox->count(), 0);
  w.CmdGroupCheckListBox->item(1)->setCheckState(Qt::Checked);
  // The shown group starts with its bold header row and ends with an empty row.
  EXPECT_EQ(texts(w.CmdListBox), (Lines{"-- Actinic Light Commands --", "ML", "AL", "Ext", ""}));
  EXPECT_TRUE(w.CmdListBox->item(0)->font().bold());

  // A block end without an open block is refused.
  w.ControlCmdListBox->setCurrentRow(rowOf(w.ControlCmdListBox, "End of Repetition Block; Loops = "));
  // The refused block end leaves the list at its three rows.
  w.MoveControlCmd->click();
  EXPECT_EQ(w.Prog->count(), 3);

  // Back: the changed script is not saved on "No"; its name gets a "*".
  dialogs.questions.push_back(false);
  w.BackButton->click();
  EXPECT_EQ(w.ScriptFileNameLabel->text(), "main.prg*");
  EXPECT_EQ(w.result(), QDialog::Accepted);
}

// Each kind of line gets its own look: start and Call lines bold, block lines green (0,128,0), the
// setting blue, the unknown Frobnicate red, and the disabled line in the palette's disabled text
// colour.
TEST_F(Windows, ProgramLinesShowTheirKindByColourWeightAndGrey) {
  writeScript("sub.prg", {"-- Program Start -- |", "Yield|"});
  Tuserscript& s = loadMain({"-- Program Start -- |", "Call |sub.prg", "Begin of Repetition Block |b",
                             "Set Gain = |5,1,20,7,=,0", "Frobnicate|", "/Yield|",
                             "End of Repetition Block; Loops = |2,1,32000,2"});
  ScriptEditorWindow w(sys, dialogs, s, true);
  w.editor().show();
  w.refresh();
  s.selectOnly(-1);
  w.refresh();
  EXPECT_TRUE(w.Prog->item(0)->font().bold());
  EXPECT_TRUE(w.Prog->item(1)->font().bold());
  EXPECT_EQ(w.Prog->item(2)->foreground().color(), QColor(0, 128, 0));
  EXPECT_EQ(w.Prog->item(3)->foreground().color(), QColor(0, 0, 255));
  EXPECT_EQ(w.Prog->item(4)->foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(w.Prog->item(5)->foreground().color(), w.palette().color(QPalette::Disabled, QPalette::Text));
  // A setting's row shows "| " before its command and the operation before the value ("=7").
  EXPECT_EQ(w.Prog->item(3)->text(), "| Set Gain = =7");

  // A picture of the editor for the build folder; its program list shows
  // the red of the unknown line and the green of the block lines.
  w.resize(1000, 700);
  w.show();
  QApplication::processEvents();
  // Saves a picture of the whole editor into the build folder.
  QImage shot = w.grab().toImage();
  shot.save(QString(ZOVO_BUILD_DIR) + "/script_editor.png");
  QImage list = w.Prog->grab().toImage();
  bool red = false, green = false;
  for (int y = 0; y < list.height(); ++y)
    for (int x = 0; x < list.width(); ++x) {
      QColor c = list.pixelColor(x, y);
      // Thresholds that pure red (255,0,0) passes; the next line is passed by block green
      // (0,128,0), whose green of 128 exceeds 90.
      red |= c.red() > 180 && c.green() < 80 && c.blue() < 80;
      green |= c.green() > 90 && c.red() < 60 && c.blue() < 60;
    }
  EXPECT_TRUE(red);
  EXPECT_TRUE(green);
}

TEST_F(Windows, TheRunControlWindowShowsTheRunAndHandsOnItsButtons) {
  ProgramNode& child = sys.tree().addChild(sys.tree().root(), "sub.prg");
  sys.tree().root().text = "main.prg";
  std::vector<RunAction> actions;
  // The callback records every action the window hands on, in order.
  auto* w = new RunControlWindow(sys.tree(), "main.prg", [&](RunAction a) { actions.push_back(a); });
  w->show();
  EXPECT_EQ(w->ScriptTreeView->topLevelItem(0)->text(0), "main.prg");
  EXPECT_TRUE(w->ScriptTreeView->topLevelItem(0)->isExpanded());
  EXPECT_EQ(w->ScriptTreeView->currentItem(), w->ScriptTreeView->topLevelItem(0));

  // Each entry gives a line's text, its colour and two flags.
  w->showProgram({{"-- Program Start -- ", clBlack, true, true}, {"End of Repetition Block; Loops = 3", clGreen, true, false}});
  w->selectLine(1);
  w->setLineText(1, "End of Repetition Block; Loops = 3; done: 1");
  w->setNextText("Next: 9 s");
  w->selectTreeNode(&child);
  EXPECT_EQ(w->ProgContListBox->item(1)->text(), "End of Repetition Block; Loops = 3; done: 1");
  EXPECT_TRUE(w->ProgContListBox->item(1)->isSelected());
  EXPECT_EQ(w->NextLabel->text(), "Next: 9 s");
  EXPECT_EQ(w->ScriptTreeView->currentItem()->text(0), "sub.prg");
  QApplication::processEvents();
  w->grab().save(QString(ZOVO_BUILD_DIR) + "/script_run_control.png");

  w->setCommandRunning(true);
  // The window is disabled while a command runs on the main window, and enabled again after.
  EXPECT_FALSE(w->isEnabled());
  w->setCommandRunning(false);
  EXPECT_TRUE(w->isEnabled());
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  w->setMessageMode();
  // Message mode drops the stays-on-top flag.
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  w->BreakButton->click();
  w->ContinueButton->click();
  // Continue leaves only the Continue button checked.
  EXPECT_TRUE(w->ContinueButton->isChecked());
  EXPECT_FALSE(w->BreakButton->isChecked());
  w->SkipButton->click();
  w->ResetButton->click();
  w->StopButton->click();
  // Closing the window hands on Closed after the five button actions.
  w->close();
  EXPECT_EQ(actions, (std::vector<RunAction>{RunAction::Break, RunAction::Continue, RunAction::Skip,
                                             RunAction::Reset, RunAction::Stop, RunAction::Closed}));
  // The QPointer turns null once the window is deleted.
  QPointer<RunControlWindow> gone(w);
  w->release();
  // The wait and the flush of deferred deletions let a delete queued by release() happen now.
  QTest::qWait(0);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
}

TEST_F(Windows, ARunThroughTheEventLoopActsOnTheGuiThreadAndReleasesItsWindow) {
  // Builds the dispatcher on the Qt event loop, in place of the direct one.
  auto dispatcher = makeQtDispatcher(qApp);
  loadMain({"-- Program Start -- |", "TimeStep(s) =|10,1,32000,2", "Yield|", "Set Gain = |5,1,20,7,=,0",
            "Start Light Curve|"});
  QPointer<RunControlWindow> w = new RunControlWindow(sys.tree(), "main.prg", [](RunAction) {});
  w->show();
  bool ended = false;
  RunCallbacks cb;
  cb.ScriptEndProcedure = [&] { ended = true; };
  ScriptRun run(sys, *dispatcher, w.data(), cb, {});
  run.start();
  // qWaitFor keeps the event loop running, so calls dispatched to the GUI thread can run. The test
  // fails if the run takes more than 10 s.
  ASSERT_TRUE(QTest::qWaitFor([&] { return run.finished(); }, 10000));
  EXPECT_TRUE(ended);
  EXPECT_EQ(binding.log.calls, (Lines{"SP_Button.click", "gain=7", "WMStartLightCurve"}));
  // Each logged call ran on this test's thread, the thread of the event loop.
  for (auto id : binding.log.threads) EXPECT_EQ(id, std::this_thread::get_id());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // At its end the run released its window, and the flush deleted it.
  EXPECT_TRUE(w.isNull());
}

// Checks the OK button's handling of each kind of input, with default 10 and limits 1 to 32000.
TEST(NumberInput, TheOkButtonChecksLimitsAndOperationCharacters) {
  struct Case {
    InputKind kind;
    const char* text;
    NumberInputCheck::Outcome outcome;
    double value;
    char op;
    const char* reset;
  };
  // Outcomes: 0 is below 1 and 40000 above 32000, so both Reset the field to the default. An empty
  // field takes the default. "*3" and "<99999" Stay. Int keeps 5.6 unrounded.
  const Case cases[] = {
      {InputKind::Int, "0", NumberInputCheck::Reset, 0, 0, "10"},
      {InputKind::Int, "5.6", NumberInputCheck::Accept, 5.6, '=', ""},
      {InputKind::Int, "", NumberInputCheck::Accept, 10, '=', ""},  // no number: the default
      {InputKind::Dbl, "40000", NumberInputCheck::Reset, 0, 0, "10.000"},
      {InputKind::IncDec, "+3", NumberInputCheck::Accept, 3, '+', ""},
      {InputKind::IncDec, "*3", NumberInputCheck::Stay, 0, 0, ""},
      {InputKind::IncDec, "+0", NumberInputCheck::Reset, 0, 0, "=  10"},
      {InputKind::CompDbl, "=3", NumberInputCheck::Stay, 0, 0, ""},
      {InputKind::CompInt, "=3", NumberInputCheck::Accept, 3, '=', ""},
      {InputKind::CompInt, "<99999", NumberInputCheck::Stay, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NumberRequest req;
    req.kind = c.kind;
    req.defaultValue = 10;
    req.minLimit = 1;
    req.maxLimit = 32000;
    req.opChar = '=';
    NumberInputCheck r = checkNumberInput(req, c.text);
    EXPECT_EQ(r.outcome, c.outcome);
    // The value and operation are only checked on Accept, and the field text only on Reset.
    if (c.outcome == NumberInputCheck::Accept) {
      EXPECT_DOUBLE_EQ(r.value, c.value);
      EXPECT_EQ(r.opChar, c.op);
    }
    if (c.outcome == NumberInputCheck::Reset) {
      EXPECT_EQ(r.fieldText, c.reset);
    }
  }
  NumberRequest fm;
  fm.kind = InputKind::Dbl;
  fm.defaultValue = 1.05;
  // The field text for 1.05 has three decimals and a leading space.
  EXPECT_EQ(numberFieldText(fm), " 1.050");
}

TEST_F(Windows, TheNumberDialogAnswersWhatTheUserTyped) {
  QtScriptDialogs dlg;
  NumberRequest req;
  req.kind = InputKind::IncDec;
  req.defaultValue = 5;
  req.minLimit = 1;
  req.maxLimit = 20;
  req.showRestore = true;
  // The dialog is modal, so this zero-delay timer fires inside its event loop. There it types
  // "-2", checks the restore box and clicks CheckBtn. A failed ASSERT here leaves only the lambda.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("Wert")->setText("-2");
    d->findChild<QCheckBox*>()->setChecked(true);
    d->findChild<QPushButton*>("CheckBtn")->click();
  });
  NumberAnswer a = dlg.inputNumber(req);
  EXPECT_TRUE(a.ok);
  // The sign becomes the operation and the value its magnitude: "-2" gives '-' and 2.
  EXPECT_EQ(a.opChar, '-');
  EXPECT_DOUBLE_EQ(a.value, 2);
  EXPECT_TRUE(a.restore);
}

}  // namespace
}  // namespace zovo::test
