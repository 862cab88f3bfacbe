// The shared dialogs: the numeric input rules, the self-closing message, the
// comment dialog's one-line edit, the help base and the key names.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include "support/qt_app.h"
#include "support/shown_dialogs.h"
#include "support/temp_dir.h"
#include "widgets/color_button.h"
#include "widgets/comment_dlg.h"
#include "widgets/help_base.h"
#include "widgets/hot_key_names.h"
#include "widgets/info_btn_dialog.h"
#include "widgets/input_dlg.h"
#include "widgets/input_value.h"
#include "widgets/modal_result.h"
#include "widgets/num_edit.h"
#include "widgets/timer_form.h"

namespace zovo {
namespace {

// ---- The numeric input ------------------------------------------------------------

struct OkCase {
  // The input kind given to init; each kind has its own rule for which entries close the dialog
  // and what the field shows afterwards, as the rows of the Kinds instantiation show case by case.
  wtt kind;
  // The default the field falls back to and the accepted range: with Int, default 20 and range
  // 1..32000, an entry of "0" lies below 1, so the field resets to "20" and the dialog stays open.
  double def, min, max;
  // For the IncDec and comparison kinds the prompt's last character ('+', '<', '=') belongs to the
  // prompt as given to init; init takes it off the prompt and shows it as the field's sign, as
  // ShowsEachKindAsItOpens checks with "Step-".
  const char* prompt;
  const char* typed;
  // The expected OkResult::close, whether pressing OK with this text ends the dialog.
  bool closes;
  double value;       ///< DblWert afterwards
  const char* field;  ///< the field afterwards
  // Lets gtest name a failing parameter by its prompt and typed text instead of printing the
  // struct's bytes.
  friend void PrintTo(const OkCase& c, std::ostream* os) { *os << c.prompt << " " << c.typed; }
};

// Value-parameterised fixture: every OkCase listed in the Kinds instantiation runs
// TakesOrResetsTheField once.
class InputOk : public ::testing::TestWithParam<OkCase> {};

// A fresh InputValue per case, so DblWert and the field reflect only this single ok call and
// nothing left from another row.
TEST_P(InputOk, TakesOrResetsTheField) {
  const OkCase& c = GetParam();
  InputValue v;
  v.init(c.kind, c.def, c.min, c.max, c.prompt);
  // ok reports both whether to close and the text the field shows next; DblWert is checked on its
  // own because the two can differ, e.g. Int "5.6" leaves DblWert at 5.6 while the field shows
  // "6".
  const InputValue::OkResult r = v.ok(c.typed);
  EXPECT_EQ(r.close, c.closes);
  EXPECT_DOUBLE_EQ(v.DblWert, c.value);
  EXPECT_EQ(r.field, c.field);
}

// Traced rows: Dbl "1.5" is above max 1, so the dialog stays open and the default is shown as
// "0.500"; "0,25" is read with a comma as decimal point and kept as typed; IncDec "+30" exceeds
// max 10, so DblWert keeps the default 1 and the field becomes "+  1"; CompDbl "<7" stays open
// with the value still 0.5.
INSTANTIATE_TEST_SUITE_P(
    Kinds, InputOk,
    ::testing::Values(
        // An integer 1..32000: 0 resets to the default, 5.6 is taken (the
        // caller rounds), text that is no number gives the default.
        OkCase{wtt::Int, 20, 1, 32000, "Interval", "0", false, 20, "20"},
        OkCase{wtt::Int, 20, 1, 32000, "Interval", "5.6", true, 5.6, "6"},
        OkCase{wtt::Int, 20, 1, 32000, "Interval", "", true, 20, "20"},
        OkCase{wtt::Int, 20, 1, 32000, "Interval", "abc", true, 20, "20"},
        OkCase{wtt::Dbl, 0.5, 0, 1, "Factor", "1.5", false, 0.5, "0.500"},
        OkCase{wtt::Dbl, 0.5, 0, 1, "Factor", "0,25", true, 0.25, "0,25"},
        // An operation and a number: +3 closes, *3 does not.
        OkCase{wtt::IncDec, 1, 0, 10, "Step+", "+3", true, 3, "3"},
        OkCase{wtt::IncDec, 1, 0, 10, "Step+", "*3", false, 3, "*3"},
        OkCase{wtt::IncDec, 1, 0, 10, "Step+", "+30", false, 1, "+  1"},
        // Comparisons keep the field when the number is out of range.
        OkCase{wtt::CompDbl, 0.5, 0, 1, "Limit<", ">0.7", true, 0.7, ">0.7"},
        OkCase{wtt::CompDbl, 0.5, 0, 1, "Limit<", "=0.7", false, 0.7, "=0.7"},
        OkCase{wtt::CompDbl, 0.5, 0, 1, "Limit<", "<7", false, 0.5, "<7"},
        OkCase{wtt::CompInt, 5, 0, 10, "Count=", "=4", true, 4, "=4"}));

// init formats the opening field per kind: Int shows 2.5 as "2", Dbl pads to three decimals with a
// leading space, IncDec and CompInt put their sign before the padded number.
TEST(InputValueField, ShowsEachKindAsItOpens) {
  InputValue v;
  v.init(wtt::Int, 2.5, 0, 10, "x");
  EXPECT_EQ(v.fieldText(), "2");
  v.init(wtt::Dbl, 2.5, 0, 10, "x");
  EXPECT_EQ(v.fieldText(), " 2.500");
  v.init(wtt::IncDec, 3, 0, 10, "Step-");
  // The trailing '-' of "Step-" has left the prompt and reappears as the field's sign.
  EXPECT_EQ(v.prompt, "Step");
  EXPECT_EQ(v.fieldText(), "-  3");
  v.init(wtt::CompInt, 7, 0, 10, "Count>");
  EXPECT_EQ(v.fieldText(), ">     7");
}

// The dialog applies the same ok rule through CheckBtn: "0" below the minimum 1 resets the field
// to "20" and keeps the dialog up, while "150" is accepted and closes it with mrOk.
TEST(InputDlg, OkClosesWithTheValueAndAnOutOfRangeEntryKeepsItOpen) {
  test::qtApp();
  TInputDlg dlg;
  dlg.init(wtt::Int, 20, 1, 32000, "Set Value");
  dlg.show();
  EXPECT_EQ(dlg.Wert->text(), "20");
  dlg.Wert->setText("0");
  dlg.CheckBtn->click();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.Wert->text(), "20");
  dlg.Wert->setText("150");
  dlg.CheckBtn->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), mrOk);
  // DblWert reads the value taken from the last accepted entry.
  EXPECT_DOUBLE_EQ(dlg.DblWert(), 150);
}

// setActionbutton's true makes the action button close the dialog; it then answers mrCancel,
// Action() reports that this button ended it, and DblWert keeps the default 20 from init.
TEST(InputDlg, AnActionButtonThatClosesAnswersCancelAndIsRemembered) {
  test::qtApp();
  TInputDlg dlg;
  dlg.init(wtt::Int, 20, 1, 100, "Set Value");
  dlg.setActionbutton("Default", true);
  dlg.show();
  dlg.ActionButton->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), mrCancel);
  EXPECT_TRUE(dlg.Action());
  EXPECT_DOUBLE_EQ(dlg.DblWert(), 20);
}

// ---- The self-closing message -------------------------------------------------------

TEST(TimeMessage, ClosesItselfWithItsDefaultResult) {
  test::qtApp();
  // Nobody answers, so the 30 timeout ends the box and TimeMessage returns the default result
  // passed last.
  EXPECT_EQ(TTimerForm::TimeMessage("No camera found. Running in demo mode!", QMessageBox::Warning,
                                    QMessageBox::Ok, 30, mrOk),
            mrOk);
  // With Yes and No buttons the timeout likewise answers the given default, mrYes.
  EXPECT_EQ(TTimerForm::TimeMessage("Do you want to start program in offline mode?", QMessageBox::Question,
                                    QMessageBox::Yes | QMessageBox::No, 30, mrYes),
            mrYes);
  // Without a default the timer closes it like the window's close button.
  EXPECT_EQ(TTimerForm::TimeMessage("Note", QMessageBox::Information, QMessageBox::Ok, 30, 0), mrCancel);
}

TEST(TimeMessage, AnswersTheButtonTheUserPressesFirst) {
  test::qtApp();
  // The hook receives the box once it is shown; the zero-delay timer clicks No from inside the
  // box's own event loop, long before the 60000 timeout could answer mrYes.
  test::timedMessageShown() = [](QMessageBox& box) {
    QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::No)->click(); });
  };
  const int r = TTimerForm::TimeMessage("Do you want to start program in offline mode?", QMessageBox::Question,
                                        QMessageBox::Yes | QMessageBox::No, 60000, mrYes);
  // Clearing the hook keeps later TimeMessage calls in the same process from being clicked.
  test::timedMessageShown() = nullptr;
  EXPECT_EQ(r, mrNo);
}

// ---- The info box -----------------------------------------------------------------------

TEST(InfoBtnDialog, TheButtonSendsItsNoticeAndClosesWithCancel) {
  // ButtonModalResult decides what the button does: with mrOk it only calls the message callback,
  // with mrCancel it calls it and closes, so both clicks count as notices.
  test::qtApp();
  TInfoBtnDialog box;
  int notices = 0;
  box.setMessage([&] { ++notices; });
  box.show();
  box.ButtonModalResult = mrOk;
  box.Button->click();
  EXPECT_TRUE(box.isVisible()) << "an OK button only notifies";
  box.ButtonModalResult = mrCancel;
  box.Button->click();
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(notices, 2);
}

// ---- The comment dialog ---------------------------------------------------------------

TEST(CommentDlg, TheRichLineEditNeverHoldsASecondLine) {
  test::qtApp();
  TCommentDlg dlg;
  // The text to edit comes first; the further arguments are the selection start, its length and
  // the colour, all zero here.
  dlg.makeRichLineEdit("first line", 0, 0, 0, 0, 0);
  dlg.show();
  dlg.RichEdit1->moveCursor(QTextCursor::End);
  // The whole insertion is rejected, not just its line breaks: the text afterwards holds neither
  // "second" nor "third".
  dlg.RichEdit1->insertPlainText("\nsecond\nthird");
  EXPECT_EQ(dlg.richText(), "first line");
  // Return adds no line and does not close the dialog.
  QTest::keyClick(dlg.RichEdit1, Qt::Key_Return);
  EXPECT_EQ(dlg.richText(), "first line");
  EXPECT_TRUE(dlg.isVisible()) << "Enter is ignored";
}

// Start 3 and length 2 come back through ColStart and ColLength, and the colour through SelColor,
// once the colour button is clicked; the selection itself is then cleared.
TEST(CommentDlg, TheColourButtonColoursTheSelection) {
  test::qtApp();
  TCommentDlg dlg;
  dlg.makeRichLineEdit("Fo Fm pulse", 3, 2, 0, 0, 0x00FF00);
  dlg.show();  // selects characters 3 and 4
  dlg.CommentColorButton->click();
  EXPECT_EQ(dlg.ColStart, 3);
  EXPECT_EQ(dlg.ColLength, 2);
  EXPECT_EQ(dlg.SelColor, 0x00FF00);
  EXPECT_FALSE(dlg.RichEdit1->textCursor().hasSelection());
}

// makeLineEdit gives the dialog a one-line edit in which Return acts as the OK button: it sets
// OKButtonClicked and closes with mrOk.
TEST(CommentDlg, OkAndEnterInTheLineEditCloseWithOk) {
  test::qtApp();
  TCommentDlg dlg;
  dlg.makeLineEdit();
  dlg.show();
  dlg.Edit1->setText("marker");
  QTest::keyClick(dlg.Edit1, Qt::Key_Return);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_TRUE(dlg.OKButtonClicked);
  EXPECT_EQ(dlg.result(), mrOk);
}

// A text shown in the memo keeps its lines: the memo is as wide as the
// longest of them, whatever the font; no word is cut at a line's end.
TEST(CommentDlg, ATextKeepsItsLinesAndTheRestoreBoxItsCaption) {
  test::qtApp();
  TCommentDlg dlg;
  // Lines of very different length; the longest one decides how wide the memo must become.
  const std::vector<std::string> lines{
      "Image correction file /home/user/.local/share/Zovozarad/Data_RODUD/KorrFrame_RODUD.tif not found.",
      "Correction images have to be measured under identical optical conditions at which the",
      "- select Type 1, Type 2 or Rodud/Zuze/Veda/VOSK V317/RGB (under Settings/Image", "short"};
  dlg.setText("Image Correction", lines);
  dlg.RestoreCheckBox->show();
  dlg.show();
  // Waiting until the window is exposed makes the layout and the widget geometries final before
  // they are measured.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QTextDocument* doc = dlg.Memo->document();
  ASSERT_EQ(doc->blockCount(), int(lines.size()));
  // A block laid out on exactly one line means the memo wrapped none of the lines.
  for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
    EXPECT_EQ(b.layout()->lineCount(), 1) << b.text().toStdString();
  EXPECT_GE(dlg.Memo->width(), 521);
  EXPECT_TRUE(dlg.rect().contains(dlg.Memo->geometry()));
  // At least its size hint wide, so the check box's caption is not clipped.
  EXPECT_GE(dlg.RestoreCheckBox->width(), dlg.RestoreCheckBox->sizeHint().width());
  EXPECT_TRUE(dlg.rect().contains(dlg.RestoreCheckBox->geometry()));
}

// ---- The help base ------------------------------------------------------------------------

TEST(HelpBase, AnObjectAskedForTheFirstTimeAddsARecordAndAgainUpdatesItsHint) {
  // showFor returns a record's index: an unknown object appends a record, and a known one returns
  // its old index and takes the new hint, so "measure" stays at 0 with the hint "Live capture".
  test::TempDir dir;
  const auto file = dir / "ZOVOZARAD_Help.cds";
  HelpBase base;
  base.open(file);
  EXPECT_EQ(base.showFor("measure", "Measure on/off"), 0u);
  // Help edited through records() is written out by close and read back by the second base.
  base.records()[0].Help = "Switches live capture.\nSecond line.";
  EXPECT_EQ(base.showFor("Display", "Palette"), 1u);
  EXPECT_EQ(base.showFor("measure", "Live capture"), 0u);
  EXPECT_EQ(base.records().size(), 2u);
  EXPECT_EQ(base.records()[0].Hint, "Live capture");
  base.close();

  // Reopening reads the file written by close, so a Help with a line break survives the round
  // trip.
  HelpBase again;
  again.open(file);
  ASSERT_EQ(again.records().size(), 2u);
  EXPECT_EQ(again.records()[0].Help, "Switches live capture.\nSecond line.");
  // allText gives, per record, its Hint, a dashed rule, the Help split at line breaks, then one
  // empty line; "Palette" has no Help, so only the empty line follows its rule.
  EXPECT_EQ(again.allText(), (std::vector<std::string>{"Live capture", "-------------------",
                                                        "Switches live capture.", "Second line.", "", "Palette",
                                                        "-------------------", ""}));
}

TEST(HelpBase, DamagedFilesAreRefusedNamingThePosition) {
  // A one-record text that parses: the check after the loop shows that the third field becomes
  // Help.
  const std::string good = HelpBase::serialize({{"a", "b", "c"}});
  // Each input is damaged differently: not the format at all, the good text cut two bytes short,
  // and three texts that begin with the header line but go wrong after it.
  for (const std::string& bad : {std::string("not a help file"), good.substr(0, good.size() - 2),
                                 std::string("ZovozaradHelp 1\nO 999999999\n"),
                                 std::string("ZovozaradHelp 1\nO 1\nxT 0\n\nH 0\n\n"),
                                 std::string("ZovozaradHelp 1\nO 101\n") + std::string(101, 'n') + "\n"}) {
    SCOPED_TRACE(bad);
    // parse must throw EHelpBaseError, and its message must give the position "at byte"; returning
    // normally fails the case.
    try {
      HelpBase::parse(bad);
      FAIL() << "accepted";
    } catch (const EHelpBaseError& e) {
      EXPECT_NE(std::string(e.what()).find("at byte"), std::string::npos);
    }
  }
  EXPECT_EQ(HelpBase::parse(good).at(0).Help, "c");
}

// ---- Key names ------------------------------------------------------------------------------

TEST(KeyFromName, GivesTheKeyCodeOfEachName) {
  // Function keys "F1" to "F12" give 112 to 123, and a single capital letter or digit gives its
  // character code; a lower-case letter, an empty name, "F1X" and "F123" give 0, while a lone "F"
  // is the letter, 70.
  const std::pair<const char*, int> cases[] = {
      {"F1", 112}, {"F12", 123}, {"F1X", 0}, {"a", 0}, {"A", 65}, {"7", 55}, {"ESC", 27}, {"PRN", 42},
      {"INS", 45}, {"DEL", 46},  {"END", 35}, {"SPACE", 32}, {"RETURN", 13}, {"BACK", 8}, {"", 0}, {"F", 70}, {"F123", 0}};
  for (const auto& [name, code] : cases) EXPECT_EQ(KeyFromName(name), code) << name;
}

}  // namespace
}  // namespace zovo
