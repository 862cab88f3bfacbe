// TCommentDlg.
#include "widgets/comment_dlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

#include "widgets/color_button.h"
#include "widgets/modal_result.h"

namespace zovo {

namespace {

// The starting memo size; fitMemoToText never makes the memo narrower than kMemoWidth.
constexpr int kMemoWidth = 521;
constexpr int kMemoHeight = 257;

}  // namespace

// Red goes in the low byte: QColor(255,128,0) gives 0x0080FF. fromColorNumber reverses this and
// ignores bits above the third byte.
int colorNumber(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

QColor fromColorNumber(int n) { return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF); }

std::function<void(const std::string&, const std::string&)>& TCommentDlg::showHelp() {
  // One handler shared by every dialog; it stays empty until assigned, which the Help button
  // checks before calling.
  static std::function<void(const std::string&, const std::string&)> help;
  return help;
}

TCommentDlg::TCommentDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("CommentDlg");
  Memo = new QPlainTextEdit(this);
  Memo->setGeometry(8, 8, kMemoWidth, kMemoHeight);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // changing_ is set around programmatic text changes, so only the user's edits set modified_.
  connect(Memo, &QPlainTextEdit::textChanged, this, [this] {
    if (!changing_) modified_ = true;
  });

  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(8, 16, 521, 24);
  Edit1->hide();
  // Return in the line edit works as pressing OK.
  connect(Edit1, &QLineEdit::returnPressed, this, [this] { Button1->click(); });

  RichEdit1 = new QTextEdit(this);
  RichEdit1->setGeometry(8, 16, 461, 28);
  RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RichEdit1->setAcceptRichText(false);
  RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The event filter swallows Return and Enter so the rich edit stays one line; richEditChange
  // trims pasted line breaks.
  RichEdit1->installEventFilter(this);
  RichEdit1->hide();
  connect(RichEdit1, &QTextEdit::textChanged, this, [this] { richEditChange(); });
  connect(RichEdit1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu menu(this);
    menu.addAction("Copy", RichEdit1, &QTextEdit::copy);
    menu.addAction("Cut", RichEdit1, &QTextEdit::cut);
    menu.addAction("Paste", RichEdit1, &QTextEdit::paste);
    menu.exec(RichEdit1->mapToGlobal(pos));
  });

  ComboBox1 = new QComboBox(this);
  ComboBox1->setGeometry(8, 16, 521, 24);
  ComboBox1->hide();

  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setGeometry(8, 8, 521, 160);
  auto* grid = new QGridLayout(RadioGroup1);
  for (const char* item : {"On", "Off"}) {
    auto* b = new QRadioButton(item, RadioGroup1);
    // Two radio buttons per row: item i goes to row i/2, column i%2, and its index in RadioItems
    // is what radioIndex reports.
    grid->addWidget(b, int(RadioItems.size()) / 2, int(RadioItems.size()) % 2);
    RadioItems.push_back(b);
  }
  RadioGroup1->hide();

  CheckBox1 = new QCheckBox(this);
  CheckBox1->setGeometry(8, 16, 521, 24);
  CheckBox1->hide();

  Button1 = new QPushButton("OK", this);
  Button1->setDefault(true);
  RestoreCheckBox = new QCheckBox("Restore previous value at end of script", this);
  RestoreCheckBox->hide();
  HelpButton = new QPushButton("Help", this);
  HelpButton->hide();
  CommentColorButton = new TColorButton("", this);
  CommentColorButton->setColor(Qt::red);
  CommentColorButton->setGeometry(477, 16, 52, 28);
  CommentColorButton->hide();

  connect(Button1, &QPushButton::clicked, this, [this] {
    OKButtonClicked = true;
    done(mrOk);
  });
  connect(HelpButton, &QPushButton::clicked, this, [] {
    if (showHelp()) showHelp()("Comment Edit", "");
  });
  connect(CommentColorButton, &QPushButton::clicked, this, [this] { colourButtonClick(); });
  // QColorDialog::setCustomColor is static, so the preset overwrites the custom colours before
  // each opening. Accepting only changes the button; the text is recoloured on the next left
  // click.
  connect(CommentColorButton, &TColorButton::rightPressed, this, [this] {
    QColorDialog dlg(CommentColorButton->Color(), this);
    // Custom colours preset with the colours of the script's markings.
    const QColor preset[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, QColor(255, 192, 128), QColor(192, 192, 255)};
    for (int i = 0; i < int(std::size(preset)); ++i) QColorDialog::setCustomColor(i, preset[i]);
    if (dlg.exec() == QDialog::Accepted) CommentColorButton->setColor(dlg.selectedColor());
  });
  // The default memo layout: buttons at 257+16=273, form height 317.
  placeButtons(kMemoHeight + 16, false, kMemoHeight + 60);
}

void TCommentDlg::placeButtons(int top, bool withHelp, int formHeight) {
  // The arguments are stored so fitMemoToText can redo the same layout at a new width.
  top_ = top;
  withHelp_ = withHelp;
  formHeight_ = formHeight;
  Button1->setGeometry(8, top, 80, 28);
  HelpButton->setGeometry(184, top, 80, 28);
  HelpButton->setVisible(withHelp);
  // The box as wide as its caption needs.
  const int restore = std::max(265, RestoreCheckBox->sizeHint().width());
  RestoreCheckBox->setGeometry(272, top, restore, 28);
  // With width_ 537 and a 265-pixel check box, 272+265=537 and the form is 545 wide.
  setFixedSize(std::max(width_, 272 + restore) + 8, formHeight);
}

void TCommentDlg::fitMemoToText() {
  // As wide as its longest line, so that the lines stay as they were written
  // (never narrower than at first, never wider than the screen).
  const QFontMetrics fm(Memo->font());
  int widest = 0;
  for (QTextBlock b = Memo->document()->firstBlock(); b.isValid(); b = b.next())
    widest = std::max(widest, fm.horizontalAdvance(b.text()));
  // Frames on both sides, document margins, room for a scroll bar and one average character of
  // slack.
  const int chrome = 2 * Memo->frameWidth() + 2 * int(std::ceil(Memo->document()->documentMargin())) +
                     style()->pixelMetric(QStyle::PM_ScrollBarExtent) + fm.averageCharWidth();
  int limit = 2000;
  if (const QScreen* sc = screen()) limit = sc->availableGeometry().width() - 40;
  // The upper bound is never below kMemoWidth, which std::clamp needs. With a 1920-pixel screen
  // the limit is 1880 and the memo is at most 1856 wide.
  const int memoWidth = std::clamp(widest + chrome, kMemoWidth, std::max(kMemoWidth, limit - 24));
  Memo->setGeometry(8, 8, memoWidth, kMemoHeight);
  // Adds the 8-pixel margin on each side of the memo.
  width_ = memoWidth + 16;
  placeButtons(top_, withHelp_, formHeight_);
}

void TCommentDlg::onlyInput(QWidget* input) {
  for (QWidget* w : std::initializer_list<QWidget*>{Memo, Edit1, RichEdit1, ComboBox1, RadioGroup1, CheckBox1})
    w->setVisible(w == input);
  // The colour button is hidden here too; only makeRichLineEdit shows it again.
  CommentColorButton->setVisible(false);
}

void TCommentDlg::makeLineEdit() {
  onlyInput(Edit1);
  placeButtons(80, false, 150);
}

void TCommentDlg::makeRichLineEdit(const std::string& Text, int Sel_Start, int Sel_Length, int Col_Start,
                                   int Col_Length, int Sel_Color) {
  // 0 and 0xFFFFFF leave the button's colour as it was.
  if (Sel_Color != 0 && Sel_Color != 0xFFFFFF) CommentColorButton->setColor(fromColorNumber(Sel_Color));
  // With changing_ set, richEditChange leaves the given text untouched.
  changing_ = true;
  RichEdit1->setPlainText(QString::fromStdString(Text));
  changing_ = false;
  // These values take effect only in ShowRichEdit, when the dialog is shown.
  SelStart = Sel_Start;
  SelLength = Sel_Length;
  ColStart = Col_Start;
  ColLength = Col_Length;
  SelColor = Sel_Color;
  onlyInput(RichEdit1);
  CommentColorButton->setVisible(true);
  placeButtons(80, true, 150);
}

void TCommentDlg::makeRadioSelect() {
  onlyInput(RadioGroup1);
  placeButtons(180, false, 250);
}

void TCommentDlg::makeComboSelect() {
  onlyInput(ComboBox1);
  placeButtons(80, false, 150);
}

void TCommentDlg::makeCheckSelect() {
  onlyInput(CheckBox1);
  placeButtons(80, false, 150);
}

void TCommentDlg::setRangeBackground(int start, int length, const QColor& c) {
  QTextCursor cur(RichEdit1->document());
  cur.setPosition(std::max(0, start));
  // characterCount() includes the closing paragraph separator, hence the -1; the end is capped
  // there and the start is raised to 0.
  cur.setPosition(std::min(start + length, RichEdit1->document()->characterCount() - 1), QTextCursor::KeepAnchor);
  QTextCharFormat f;
  f.setBackground(c);
  // changing_ keeps the format change from reaching richEditChange.
  changing_ = true;
  cur.mergeCharFormat(f);
  changing_ = false;
}

void TCommentDlg::ShowRichEdit() {
  // SelColor 0 (black) never colours a range.
  if (ColLength > 0 && SelColor > 0) setRangeBackground(ColStart, ColLength, fromColorNumber(SelColor));
  RichEdit1->setFocus();
  QTextCursor cur = RichEdit1->textCursor();
  // n is the last cursor position, and both selection ends are clamped to 0 .. n.
  const int n = RichEdit1->document()->characterCount() - 1;
  cur.setPosition(std::clamp(SelStart, 0, n));
  cur.setPosition(std::clamp(SelStart + SelLength, 0, n), QTextCursor::KeepAnchor);
  RichEdit1->setTextCursor(cur);
}

void TCommentDlg::colourButtonClick() {
  QTextCursor cur = RichEdit1->textCursor();
  // The user's selection becomes the coloured range. The whole first line is reset to white before
  // the new range is coloured, so only one range stays coloured.
  ColStart = cur.selectionStart();
  ColLength = cur.selectionEnd() - cur.selectionStart();
  SelColor = colorNumber(CommentColorButton->Color());
  const QTextBlock first = RichEdit1->document()->firstBlock();
  setRangeBackground(0, first.length() - 1, Qt::white);
  setRangeBackground(ColStart, ColLength, CommentColorButton->Color());
  // Clears the selection so the new background is visible.
  cur.clearSelection();
  RichEdit1->setTextCursor(cur);
}

void TCommentDlg::richEditChange() {
  if (changing_) return;
  // One line only: whatever follows the first line break goes.
  QTextDocument* doc = RichEdit1->document();
  if (doc->blockCount() <= 1) return;
  changing_ = true;
  QTextCursor cur(doc);
  // Starting just before the first line's break, the removal deletes the break and every later
  // line.
  cur.setPosition(doc->firstBlock().length() - 1);
  cur.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cur.removeSelectedText();
  changing_ = false;
}

bool TCommentDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == RichEdit1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TCommentDlg::showEvent(QShowEvent* event) {
  // The item is only hidden here and is never shown again by this dialog.
  if (HideRadioIndex >= 0 && HideRadioIndex < int(RadioItems.size())) RadioItems[size_t(HideRadioIndex)]->hide();
  // A vertical scroll bar appears only from 20 lines on.
  Memo->setVerticalScrollBarPolicy(Memo->document()->blockCount() >= 20 ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAlwaysOff);
  // isVisibleTo is used because the dialog itself is not yet visible during showEvent.
  if (RichEdit1->isVisibleTo(this)) ShowRichEdit();
  QDialog::showEvent(event);
}

void TCommentDlg::setText(const std::string& caption, const std::vector<std::string>& lines) {
  setWindowTitle(QString::fromStdString(caption));
  QStringList l;
  for (const std::string& s : lines) l << QString::fromStdString(s);
  changing_ = true;
  // memoLines splits on the same '\n', so an empty list comes back as one empty line.
  Memo->setPlainText(l.join('\n'));
  changing_ = false;
  modified_ = false;
  fitMemoToText();
}

std::vector<std::string> TCommentDlg::memoLines() const {
  std::vector<std::string> out;
  for (const QString& s : Memo->toPlainText().split('\n')) out.push_back(s.toStdString());
  return out;
}

bool TCommentDlg::memoModified() const { return modified_; }

std::string TCommentDlg::richText() const { return RichEdit1->toPlainText().toStdString(); }

int TCommentDlg::radioIndex() const {
  for (size_t i = 0; i < RadioItems.size(); ++i)
    if (RadioItems[i]->isChecked()) return int(i);
  return -1;
}

void TCommentDlg::setRadioIndex(int i) {
  // An out-of-range index changes nothing.
  if (i >= 0 && i < int(RadioItems.size())) RadioItems[size_t(i)]->setChecked(true);
}

}  // namespace zovo
