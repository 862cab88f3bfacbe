// TBivox_HelpDlg.
#include "widgets/help_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/atomic_file.h"

namespace zovo {

// Builds the context help dialog over a HelpBase and keeps one current record index, current_,
// which the navigator, the memo and post() share. On show, it posts pending edits, then locates or
// appends the record for the static HelpObjectName and HelpHintText and displays it. Memo text
// reaches the record only through post(), which runs before moving to another record, on done, on
// Show all and on closeBase. Edit mode reveals the navigator and author buttons and makes the memo
// editable; outside it post() does nothing. The free functions build, describe and display the
// static HTML help pages.
std::string TBivox_HelpDlg::HelpObjectName, TBivox_HelpDlg::HelpHintText, TBivox_HelpDlg::HelpWorkingPath = ".";

TBivox_HelpDlg::TBivox_HelpDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("Bivox_HelpDlg");
  setWindowTitle("Zovozarad Help");
  setMinimumSize(350, 350);
  setMaximumWidth(600);
  resize(350, 400);
  auto* v = new QVBoxLayout(this);
  HelpHintDBText = new QLabel(this);
  HelpHintDBText->setObjectName("HelpHintDBText");
  HelpHintDBText->setWordWrap(true);
  QFont bold = HelpHintDBText->font();
  bold.setBold(true);
  HelpHintDBText->setFont(bold);
  v->addWidget(HelpHintDBText);

  HelpDBAdvNavigator = new QWidget(this);
  auto* nav = new QHBoxLayout(HelpDBAdvNavigator);
  nav->setContentsMargins(0, 0, 0, 0);
  struct NavButton {
    const char* text;
    const char* tip;
    std::function<void()> act;
  };
  const NavButton buttons[] = {
      {"|<", "First", [this] { go(0); }},
      {"<", "Prior", [this] { go(current_ - 1); }},
      {">", "Next", [this] { go(current_ + 1); }},
      {">|", "Last", [this] { go(int(base_.records().size()) - 1); }},
      {"-", "Delete",
       [this] {
         // Deleting keeps the index, so the next record slides into view. When the last record
         // goes, the index steps back, and emptying the base gives -1, which showRecord shows as
         // blank fields. Unposted memo edits go with the deleted record, since post() is not
         // called.
         if (current_ < 0 || current_ >= int(base_.records().size())) return;
         base_.records().erase(base_.records().begin() + current_);
         current_ = std::min(current_, int(base_.records().size()) - 1);
         showRecord();
       }},
      {"\u2713", "Post", [this] { post(); }},
      {"\u2717", "Cancel", [this] { showRecord(); }},
  };
  // Each connection gets its own copy of act, so the lambdas, which capture this, outlive the
  // local array.
  for (const NavButton& b : buttons) {
    auto* tb = new QToolButton(HelpDBAdvNavigator);
    tb->setText(b.text);
    tb->setToolTip(b.tip);
    connect(tb, &QToolButton::clicked, this, b.act);
    nav->addWidget(tb);
  }
  nav->addStretch(1);
  v->addWidget(HelpDBAdvNavigator);

  HelpDBAdvMemo = new QPlainTextEdit(this);
  HelpDBAdvMemo->setObjectName("HelpDBAdvMemo");
  QFont mono("Courier New");
  mono.setStyleHint(QFont::TypeWriter);
  mono.setPixelSize(13);
  HelpDBAdvMemo->setFont(mono);
  QPalette pal = HelpDBAdvMemo->palette();
  pal.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1));  // the info background
  HelpDBAdvMemo->setPalette(pal);
  // This lets eventFilter adjust the caret after mouse releases in the memo's text area.
  HelpDBAdvMemo->viewport()->installEventFilter(this);
  v->addWidget(HelpDBAdvMemo, 1);

  TotalHelpAdvMemo = new QPlainTextEdit(this);
  TotalHelpAdvMemo->setReadOnly(true);
  TotalHelpAdvMemo->setFont(mono);
  v->addWidget(TotalHelpAdvMemo, 1);

  auto* row = new QHBoxLayout;
  OKButton = new QPushButton("OK", this);
  UndoButton = new QPushButton("Undo", this);
  RedoButton = new QPushButton("Redo", this);
  ShowAllButton = new QPushButton("Show all", this);
  ExportButton = new QPushButton("Export", this);
  for (QPushButton* b : {UndoButton, RedoButton, ShowAllButton, ExportButton}) row->addWidget(b);
  row->addStretch(1);
  row->addWidget(OKButton);
  v->addLayout(row);
  connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
  connect(UndoButton, &QPushButton::clicked, HelpDBAdvMemo, &QPlainTextEdit::undo);
  connect(RedoButton, &QPushButton::clicked, HelpDBAdvMemo, &QPlainTextEdit::redo);
  connect(ShowAllButton, &QPushButton::clicked, this, [this] { ShowAllClick(); });
  connect(ExportButton, &QPushButton::clicked, this, [this] { ExportClick(); });
  // Starts in view mode: the navigator and author buttons are hidden and the memo is read-only and
  // wrapped.
  setEditMode(false);
}

TBivox_HelpDlg::~TBivox_HelpDlg() {
  try {
    // closeBase posts the memo and writes the file. A write failure is swallowed so the destructor
    // does not throw.
    closeBase();
  } catch (const std::exception&) {
    // The help texts could not be written back; the program goes on.
  }
}

void TBivox_HelpDlg::openBase(const std::filesystem::path& file) {
  try {
    // On failure base_ stays closed, so hasHelpFor answers false and showEvent sets current_ to
    // -1.
    base_.open(file);
  } catch (const std::exception&) {
    // A damaged or unreadable help file: the dialog shows empty fields.
  }
}

void TBivox_HelpDlg::closeBase() {
  if (!base_.isOpen()) return;
  // Posting first puts the memo's last edit into the record before the file is written.
  post();
  base_.close();
}

void TBivox_HelpDlg::setEditMode(bool on) {
  editMode_ = on;
  HelpDBAdvNavigator->setVisible(on);
  for (QPushButton* b : {UndoButton, RedoButton, ShowAllButton, ExportButton}) b->setVisible(on);
  ShowAllButton->setEnabled(true);
  ExportButton->setEnabled(true);
  // Each mode change hides the collected text until Show all is pressed again.
  TotalHelpAdvMemo->setVisible(false);
  HelpDBAdvMemo->setReadOnly(!on);
  // Edit mode shows long lines unwrapped; view mode wraps them to the widget width. Edit mode also
  // widens the dialog to its 600-pixel maximum.
  HelpDBAdvMemo->setLineWrapMode(on ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
  if (on) resize(600, height());
}

bool TBivox_HelpDlg::hasHelpFor(const std::string& objectName) const {
  if (!base_.isOpen()) return false;
  // The name is cut to 100 bytes, as showFor cuts names when storing, so long names still find
  // their record. A record whose help text is empty counts as no help.
  const auto i = base_.locate(objectName.substr(0, HelpBase::kNameLength));
  return i && !base_.records()[*i].Help.empty();
}

void TBivox_HelpDlg::showEvent(QShowEvent* event) {
  if (base_.isOpen()) {
    // The previous record's edits are saved before current_ moves to the requested object, which
    // is appended if it is new.
    post();
    current_ = int(base_.showFor(HelpObjectName, HelpHintText));
  } else {
    current_ = -1;
  }
  showRecord();
  // Only an unparented dialog is centred on the primary screen.
  if (!parentWidget())
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

void TBivox_HelpDlg::done(int r) {
  // Every way of closing (OK, Escape, reject) saves the memo first.
  post();
  QDialog::done(r);
}

void TBivox_HelpDlg::showRecord() {
  const auto& recs = base_.records();
  if (current_ < 0 || current_ >= int(recs.size())) {
    HelpHintDBText->clear();
    HelpDBAdvMemo->clear();
    return;
  }
  HelpHintDBText->setText(QString::fromStdString(recs[size_t(current_)].Hint));
  HelpDBAdvMemo->setPlainText(QString::fromStdString(recs[size_t(current_)].Help));
  // Clearing the modified flag after loading stops post() from writing the loaded text straight
  // back. After that, only real edits set the flag.
  HelpDBAdvMemo->document()->setModified(false);
}

void TBivox_HelpDlg::post() {
  // Outside edit mode, or with no valid record, the memo is never written back, so viewing cannot
  // change the base.
  if (!editMode_ || current_ < 0 || current_ >= int(base_.records().size())) return;
  if (!HelpDBAdvMemo->document()->isModified()) return;
  base_.records()[size_t(current_)].Help = HelpDBAdvMemo->toPlainText().toStdString();
  HelpDBAdvMemo->document()->setModified(false);
}

void TBivox_HelpDlg::go(int index) {
  // Out-of-range targets do nothing, so Prior at the first record or Next at the last keeps the
  // record and its pending edits.
  if (index < 0 || index >= int(base_.records().size())) return;
  post();
  current_ = index;
  showRecord();
}

bool TBivox_HelpDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == HelpDBAdvMemo->viewport() && event->type() == QEvent::MouseButtonRelease) {
    // A release in the right part of an 8-pixel character cell puts the
    // caret behind that character.
    const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x();
    // Example: x = 14 gives (14 - 3) % 8 = 3, so the caret stays; x = 16 gives 13 % 8 = 5, so it
    // steps right. There is no step with a selection or at a line end.
    if ((x - 3) % 8 > 4) {
      QTextCursor c = HelpDBAdvMemo->textCursor();
      if (!c.hasSelection() && !c.atBlockEnd()) {
        c.movePosition(QTextCursor::Right);
        HelpDBAdvMemo->setTextCursor(c);
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TBivox_HelpDlg::ShowAllClick() {
  // Posting first makes the collected text include the current memo edit. The buttons and cursor
  // are restored after the text is built synchronously.
  post();
  ShowAllButton->setEnabled(false);
  ExportButton->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QStringList lines;
  for (const std::string& l : base_.allText()) lines << QString::fromStdString(l);
  TotalHelpAdvMemo->setPlainText(lines.join('\n'));
  TotalHelpAdvMemo->setVisible(true);
  QApplication::restoreOverrideCursor();
  ShowAllButton->setEnabled(true);
  ExportButton->setEnabled(true);
}

void TBivox_HelpDlg::ExportClick() {
  std::vector<std::string> lines;
  // Export writes what the Show all pane holds, not the base. Before any Show all the pane is
  // empty, which gives one empty line and a file holding only CR LF.
  for (const QString& l : TotalHelpAdvMemo->toPlainText().split('\n')) lines.push_back(l.toStdString());
  // Example: with HelpWorkingPath "." the file is ./Export/Bivox_ASCHelp.ASC; exportLines creates
  // the Export folder.
  const std::filesystem::path file = std::filesystem::path(HelpWorkingPath) / "Export" / "Bivox_ASCHelp.ASC";
  try {
    HelpBase::exportLines(file, lines);
  } catch (const std::exception& e) {
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
  }
}

std::filesystem::path helpPagePath(const std::filesystem::path& programFolder, int context) {
  // Example: context 42 gives <programFolder>/help/42.html.
  return programFolder / "help" / (std::to_string(context) + ".html");
}

std::string helpPageNotFoundText(const std::filesystem::path& page) {
  return "Help page not found\n" + page.string();
}

bool showHelpPage(const std::filesystem::path& page, QWidget* parent) {
  QFile f(QString::fromStdString(page.string()));
  // A missing or unreadable page returns false before any window is created.
  if (!f.open(QIODevice::ReadOnly)) return false;
  QDialog dlg(parent);
  dlg.setObjectName("HelpPage");
  dlg.setWindowTitle("Zovozarad Help");
  auto* v = new QVBoxLayout(&dlg);
  auto* browser = new QTextBrowser(&dlg);
  // The page's own folder is the search path, so relative images and links in the page resolve
  // against it.
  browser->setSearchPaths({QString::fromStdString(page.parent_path().string())});
  browser->setHtml(QString::fromUtf8(f.readAll()));
  v->addWidget(browser);
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
  QObject::connect(ok, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  v->addWidget(ok);
  dlg.resize(600, 500);
  // Runs modally; the function returns only after the window is closed.
  dlg.exec();
  return true;
}

}  // namespace zovo
