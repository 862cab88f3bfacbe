// The script editor window.
#include "script/ui/script_editor_window.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "script/user_script.h"

namespace zovo {

namespace {

// Wraps QString::fromStdString, so the std::string is read as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

// With autoDefault off, pressing Enter in the dialog does not press a focused button, so Enter on
// the program list reaches eventFilter instead.
QPushButton* button(QWidget* parent, const char* text, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

void setBold(QListWidgetItem* item, bool bold) {
  QFont f = item->font();
  f.setBold(bold);
  item->setFont(f);
}

}  // namespace

// The low byte is red, the next byte green and the third blue; the top byte is ignored. For
// example, 0x00FF0000 gives (0, 0, 255), which is blue.
QColor colorOf(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// editor_ is declared after sys_ and script_ and is built from the same references. The layout
// puts the insertable commands on the left and the script, the tool grid and the legend on the
// right.
ScriptEditorWindow::ScriptEditorWindow(ScriptSystem& sys, ScriptDialogs& dlg, Tuserscript& script, bool isMain,
                                       QWidget* parent)
    : QDialog(parent), sys_(sys), script_(script), editor_(sys, dlg, script, isMain) {
  setWindowTitle(q(editor_.caption()));
  auto* main = new QHBoxLayout(this);

  // Left: what can be inserted.
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("Command Groups", this));
  CmdGroupCheckListBox = new QListWidget(this);
  CmdGroupCheckListBox->setObjectName("CmdGroupCheckListBox");
  left->addWidget(CmdGroupCheckListBox);
  left->addWidget(new QLabel("Program Control Commands", this));
  ControlCmdListBox = new QListWidget(this);
  ControlCmdListBox->setObjectName("ControlCmdListBox");
  left->addWidget(ControlCmdListBox);
  MoveControlCmd = button(this, "Insert Control Command", "MoveControlCmd");
  left->addWidget(MoveControlCmd);
  left->addWidget(new QLabel("Program Commands", this));
  CmdListBox = new QListWidget(this);
  CmdListBox->setObjectName("CmdListBox");
  left->addWidget(CmdListBox, 1);
  MoveCmd = button(this, "Insert Command", "MoveCmd");
  left->addWidget(MoveCmd);
  main->addLayout(left);

  // Right: the script.
  auto* right = new QVBoxLayout;
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel("Script Filename:", this));
  ScriptFileNameLabel = new QLabel(this);
  ScriptFileNameLabel->setObjectName("ScriptFileNameLabel");
  nameRow->addWidget(ScriptFileNameLabel, 1);
  right->addLayout(nameRow);
  right->addWidget(new QLabel("Program List", this));
  Prog = new QListWidget(this);
  Prog->setObjectName("Prog");
  // Several lines can be selected at once; pullSelection() copies that selection into the script
  // before each action.
  Prog->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Routes Delete and Enter pressed on the program list through eventFilter.
  Prog->installEventFilter(this);
  right->addWidget(Prog, 1);

  auto* tools = new QGridLayout;
  NewButton = button(this, "New Script File", "NewButton");
  OpenButton = button(this, "Open Script File", "OpenButton");
  SaveButton = button(this, "Save Script File", "SaveButton");
  Trash = button(this, "Delete Command", "Trash");
  UndoSpeedButton = button(this, "Undo Delete", "UndoSpeedButton");
  EnableDisableButton = button(this, "Enable/Disable Command", "EnableDisableButton");
  CopyButton = button(this, "Copy Program List Commands", "CopyButton");
  PasteButton = button(this, "Paste Program List Commands", "PasteButton");
  CommentButton = button(this, "Show Script comment file", "CommentButton");
  ExportButton = button(this, "Export Command List", "ExportButton");
  HelpButton = button(this, "Help", "HelpButton");
  BackButton = button(this, "Back to calling program", "BackButton");
  QPushButton* all[] = {NewButton,  OpenButton,    SaveButton,   Trash,        UndoSpeedButton, EnableDisableButton,
                        CopyButton, PasteButton,   CommentButton, ExportButton, HelpButton,      BackButton};
  // Row is i / 3 and column is i % 3, so the 12 buttons fill 4 rows of 3. For example, index 5
  // (EnableDisableButton) goes to row 1, column 2.
  for (int i = 0; i < 12; ++i) tools->addWidget(all[i], i / 3, i % 3);
  right->addLayout(tools);

  auto* legend = new QGroupBox("Legend:", this);
  auto* legendRows = new QVBoxLayout(legend);
  struct Entry {
    const char* text;
    uint32_t color;
    bool bold;
  };
  for (const Entry& e : {Entry{"Call Sub-Program", clBlack, true}, Entry{"Normal command", clBlack, false},
                         Entry{"Repetition Block", clGreen, false}, Entry{"Unknown command", clRed, false},
                         Entry{"Comment generating", clBlue, false}}) {
    auto* l = new QLabel(e.text, legend);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colorOf(e.color));
    l->setPalette(p);
    QFont f = l->font();
    f.setBold(e.bold);
    l->setFont(f);
    legendRows->addWidget(l);
  }
  right->addWidget(legend);
  main->addLayout(right, 2);

  // refresh() sets check states, which also emits itemChanged. The refreshing_ guard keeps those
  // programmatic changes from being sent back to the editor.
  connect(CmdGroupCheckListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (refreshing_) return;
    editor_.setGroupChecked(CmdGroupCheckListBox->row(item), item->checkState() == Qt::Checked);
    refreshCommands();
  });
  // A click is handled even when the check state did not change; the command list is rebuilt each
  // time.
  connect(CmdGroupCheckListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    editor_.groupClicked(CmdGroupCheckListBox->row(item));
    refreshCommands();
  });
  // Clearing and refilling the list emits currentRowChanged, so the guard stops refresh from
  // changing the editor's selected command.
  connect(CmdListBox, &QListWidget::currentRowChanged, this, [this](int r) {
    if (!refreshing_) editor_.selectCommand(r);
  });
  connect(ControlCmdListBox, &QListWidget::currentRowChanged, this, [this](int r) {
    if (!refreshing_) editor_.selectControlCommand(r);
  });
  // Every editing action goes through act(), which takes the list's selection first and rebuilds
  // the lists afterwards.
  auto insertCmd = [this] { act([this] { editor_.insertCommand(); }); };
  auto insertControl = [this] { act([this] { editor_.insertControlCommand(); }); };
  connect(MoveCmd, &QPushButton::clicked, this, insertCmd);
  connect(CmdListBox, &QListWidget::itemDoubleClicked, this, insertCmd);
  connect(MoveControlCmd, &QPushButton::clicked, this, insertControl);
  connect(ControlCmdListBox, &QListWidget::itemDoubleClicked, this, insertControl);
  // The row is taken when the double click happens, before act() rebuilds the list.
  connect(Prog, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { act([this, row = Prog->row(item)] { editor_.editLine(row); }); });
  connect(Trash, &QPushButton::clicked, this, [this] { act([this] { editor_.deleteSelected(); }); });
  connect(UndoSpeedButton, &QPushButton::clicked, this, [this] { act([this] { editor_.undoDelete(); }); });
  connect(EnableDisableButton, &QPushButton::clicked, this, [this] { act([this] { editor_.enableDisable(); }); });
  connect(CopyButton, &QPushButton::clicked, this, [this] { act([this] { editor_.copyLines(); }); });
  connect(PasteButton, &QPushButton::clicked, this, [this] { act([this] { editor_.pasteLines(); }); });
  connect(NewButton, &QPushButton::clicked, this, [this] { act([this] { editor_.newFile(); }); });
  connect(OpenButton, &QPushButton::clicked, this, [this] { act([this] { editor_.openFile(); }); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { act([this] { editor_.saveFile(); }); });
  connect(CommentButton, &QPushButton::clicked, this, [this] { act([this] { editor_.showCommentFile(); }); });
  connect(ExportButton, &QPushButton::clicked, this, [this] { act([this] { editor_.exportCommandList(); }); });
  // The help button is hidden by refresh() when onHelp is unset, so this check only matters if
  // onHelp is cleared while the dialog is shown.
  connect(HelpButton, &QPushButton::clicked, this, [this] {
    if (onHelp) onHelp();
  });
  connect(BackButton, &QPushButton::clicked, this, &QDialog::accept);
  resize(900, 640);
}

// The scope keeps this script as the system's current script until exec() returns. When
// editor_.show() refuses, the dialog returns Rejected without ever showing.
int ScriptEditorWindow::showModal() {
  CurrentScriptScope current(sys_, script_);
  if (!editor_.show()) return QDialog::Rejected;
  refresh();
  return exec();
}

// Every way of closing the dialog passes here. The list's final selection reaches the script
// before editor_.close(), and the lists are rebuilt from the logic's state after closing.
void ScriptEditorWindow::done(int r) {
  pullSelection();
  editor_.close();
  refresh();
  QDialog::done(r);
}

// Delete and Return/Enter on the program list are consumed. All other keys and objects go to the
// base class.
bool ScriptEditorWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Prog && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Delete) {
      act([this] { editor_.deleteSelected(); });
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      act([this] { editor_.editLine(Prog->currentRow()); });
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

// selectOnly(-1) clears every flag and the current index first. Flags are then copied for the rows
// both sides have, and the current row (-1 when none) becomes the script's item index.
void ScriptEditorWindow::pullSelection() {
  script_.selectOnly(-1);
  for (int i = 0; i < Prog->count() && i < script_.Count(); ++i) script_.setSelected(i, Prog->item(i)->isSelected());
  script_.setItemIndex(Prog->currentRow());
}

// Without the pull, the action would work on a stale selection. Without the refresh, the list
// would not show the action's result.
void ScriptEditorWindow::act(const std::function<void()>& f) {
  pullSelection();
  f();
  refresh();
}

// Rebuilds the command list for the editor's current group state; caption entries are bold. The
// guard keeps the refill from reselecting through currentRowChanged.
void ScriptEditorWindow::refreshCommands() {
  refreshing_ = true;
  CmdListBox->clear();
  for (const CommandEntry& e : editor_.commands()) {
    auto* item = new QListWidgetItem(q(e.keyword), CmdListBox);
    setBold(item, e.caption);
  }
  CmdListBox->setCurrentRow(editor_.selectedCommand());
  refreshing_ = false;
}

// The group and control-command lists are filled only while empty, that is on the first refresh.
// Check states, the command list and the program list are rebuilt on every call.
void ScriptEditorWindow::refresh() {
  refreshing_ = true;
  setWindowTitle(q(editor_.caption()));
  ScriptFileNameLabel->setText(q(editor_.fileNameLabel()));
  if (CmdGroupCheckListBox->count() == 0) {
    for (const std::string& c : editor_.groupCaptions()) new QListWidgetItem(q(c), CmdGroupCheckListBox);
    CmdGroupCheckListBox->setCurrentRow(0);
  }
  for (int g = 0; g < CmdGroupCheckListBox->count(); ++g)
    CmdGroupCheckListBox->item(g)->setCheckState(editor_.groupChecked(g) ? Qt::Checked : Qt::Unchecked);
  if (ControlCmdListBox->count() == 0)
    for (const CommandEntry& e : editor_.controlCommands()) setBold(new QListWidgetItem(q(e.keyword), ControlCmdListBox), e.caption);
  ControlCmdListBox->setCurrentRow(editor_.selectedControlCommand());
  refreshing_ = false;
  refreshCommands();

  Prog->clear();
  const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
  std::vector<ListLine> lines = script_.listLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    auto* item = new QListWidgetItem(q(lines[i].text), Prog);
    item->setForeground(lines[i].enabled ? colorOf(lines[i].color) : grey);
    setBold(item, lines[i].bold);
  }
  // NoUpdate moves the current row without touching the selection; each line's selection is then
  // restored from the script's flags.
  if (script_.itemIndex() >= 0) Prog->setCurrentRow(script_.itemIndex(), QItemSelectionModel::NoUpdate);
  for (int i = 0; i < Prog->count(); ++i) Prog->item(i)->setSelected(script_.selected(i));
  UndoSpeedButton->setEnabled(editor_.undoEnabled());
  HelpButton->setVisible(bool(onHelp));
}

// Opens a nested modal editor on the stack for the sub-program, with isMain false, and returns
// only after that editor closes.
void QtScriptEditorHost::editSubProgram(Tuserscript& sub) {
  ScriptEditorWindow w(sys_, dlg_, sub, false, parent_);
  w.onHelp = onHelp;
  w.showModal();
}

}  // namespace zovo
