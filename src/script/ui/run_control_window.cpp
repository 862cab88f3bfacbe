// The run-control window.
#include "script/ui/run_control_window.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "script/program_tree.h"
#include "script/ui/script_editor_window.h"

namespace zovo {

namespace {

// Wraps QString::fromStdString, so the std::string is read as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Qt::Window makes this a separate top-level window even when it has a parent. The constructor
// builds the tree, the status list, the info row and the button row, then fills the tree and
// places the window.
RunControlWindow::RunControlWindow(const ProgramTree& tree, const std::string& caption,
                                   std::function<void(RunAction)> onAction, QWidget* parent)
    : QWidget(parent, Qt::Window), onAction_(std::move(onAction)) {
  // An empty caption falls back to the default title.
  setWindowTitle(q(caption.empty() ? std::string("Script Program Control") : caption));
  auto* layout = new QVBoxLayout(this);
  ScriptTreeView = new QTreeWidget(this);
  ScriptTreeView->setObjectName("ScriptTreeView");
  ScriptTreeView->setHeaderHidden(true);
  layout->addWidget(ScriptTreeView);
  layout->addWidget(new QLabel("Program Status", this));
  ProgContListBox = new QListWidget(this);
  ProgContListBox->setObjectName("ProgContListBox");
  layout->addWidget(ProgContListBox, 1);

  auto* info = new QHBoxLayout;
  info->addWidget(new QLabel("Condition Signal", this));
  DoubleValueStaticText = new QLabel("Supervised Signal", this);
  DoubleValueStaticText->setObjectName("DoubleValueStaticText");
  info->addWidget(DoubleValueStaticText, 1);
  NextLabel = new QLabel("Next: ", this);
  NextLabel->setObjectName("NextLabel");
  info->addWidget(NextLabel);
  layout->addLayout(info);

  ButtonPanel = new QWidget(this);
  auto* buttons = new QHBoxLayout(ButtonPanel);
  buttons->setContentsMargins(0, 0, 0, 0);
  // Each button is checkable, and its click goes to press() with the button's own action. The
  // lambda captures the layout by reference, so it is only valid inside the constructor.
  auto make = [&](const char* text, const char* name, RunAction a) {
    auto* b = new QToolButton(ButtonPanel);
    b->setText(text);
    b->setToolTip(text);
    b->setObjectName(name);
    b->setCheckable(true);
    buttons->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, b, a] { press(b, a); });
    return b;
  };
  ResetButton = make("Reset", "ResetButton", RunAction::Reset);
  ContinueButton = make("Continue", "ContinueButton", RunAction::Continue);
  BreakButton = make("Break", "BreakButton", RunAction::Break);
  StopButton = make("Stop", "StopButton", RunAction::Stop);
  SkipButton = make("Skip", "SkipButton", RunAction::Skip);
  layout->addWidget(ButtonPanel);

  // items_ records each node's address, so the root and later selectTreeNode() look items up by
  // ProgramNode pointer.
  addNode(tree.root(), nullptr);
  ScriptTreeView->expandAll();
  if (auto it = items_.find(&tree.root()); it != items_.end()) ScriptTreeView->setCurrentItem(it->second);
  resize(360, 480);
  // Aligns the window's frame with the right and top edges of the primary screen's available area.
  // It uses frameGeometry() after resize(), so the 360-pixel width is already counted.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().right() - frameGeometry().width(), screen->availableGeometry().top());
  setStayOnTop(true);
}

// Adds the node's item, then its children depth-first in their order. A null parent makes the item
// top-level in the tree.
void RunControlWindow::addNode(const ProgramNode& node, QTreeWidgetItem* parent) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ScriptTreeView);
  item->setText(0, q(node.text));
  items_[&node] = item;
  for (const auto& child : node.children) addNode(*child, item);
}

// Qt has already toggled b's own checked state by this point, so only the other buttons are
// cleared here.
void RunControlWindow::press(QToolButton* b, RunAction a) {
  // The last pressed button stays down; pressing it again releases it.
  for (QToolButton* other : {ResetButton, ContinueButton, BreakButton, StopButton, SkipButton})
    if (other != b) other->setChecked(false);
  if (onAction_) onAction_(a);
}

// Rebuilds the list from scratch. Disabled lines use the palette's disabled text colour, and
// enabled lines use colorOf() on their 0x00BBGGRR colour.
void RunControlWindow::showProgram(const std::vector<ListLine>& lines) {
  ProgContListBox->clear();
  const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
  for (const ListLine& l : lines) {
    auto* item = new QListWidgetItem(q(l.text), ProgContListBox);
    item->setForeground(l.enabled ? colorOf(l.color) : grey);
    QFont f = item->font();
    f.setBold(l.bold);
    item->setFont(f);
  }
}

// An index out of range, such as -1, only clears the selection.
void RunControlWindow::selectLine(int i) {
  ProgContListBox->clearSelection();
  if (i < 0 || i >= ProgContListBox->count()) return;
  ProgContListBox->setCurrentRow(i);
  ProgContListBox->item(i)->setSelected(true);
}

// An index out of range is ignored.
void RunControlWindow::setLineText(int i, const std::string& text) {
  if (i >= 0 && i < ProgContListBox->count()) ProgContListBox->item(i)->setText(q(text));
}

void RunControlWindow::setNextText(const std::string& text) { NextLabel->setText(q(text)); }

void RunControlWindow::setConditionSignal(const std::string& text) { DoubleValueStaticText->setText(q(text)); }

// The early return matters: without it, every call would re-show a visible window even when the
// flag is unchanged.
void RunControlWindow::setStayOnTop(bool on) {
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (shown) show();  // changing the flags hides a window
}

// While a command runs, the whole window, buttons included, takes no input. When it stops, the
// window is enabled again and put back on top.
void RunControlWindow::setCommandRunning(bool running) {
  setEnabled(!running);
  if (!running) {
    setStayOnTop(true);
    ButtonPanel->setEnabled(true);
  }
}

// Drops the stay-on-top hint so other windows can come in front of this one, and enables the
// window.
void RunControlWindow::setMessageMode() {
  setEnabled(true);
  setStayOnTop(false);
}

// A null node, or one not taken from the constructor's tree, leaves the current item as it is.
void RunControlWindow::selectTreeNode(const ProgramNode* node) {
  auto it = items_.find(node);
  if (it != items_.end()) ScriptTreeView->setCurrentItem(it->second);
}

// Setting released_ first means a later close no longer reports RunAction::Closed. The object is
// deleted once control returns to the event loop.
void RunControlWindow::release() {
  released_ = true;
  hide();
  deleteLater();
}

// Only a close that was not started by release() reports RunAction::Closed. The close is always
// accepted.
void RunControlWindow::closeEvent(QCloseEvent* e) {
  if (!released_ && onAction_) onAction_(RunAction::Closed);
  e->accept();
}

}  // namespace zovo
