// The measuring-head choice window.
#include "main/ui/head_choice_dialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zovo {

// Builds one radio button per item, with its index as the button's id in an exclusive
// QButtonGroup, so the order of `items` is the order chosen() counts in. Each button also carries
// its item text as its object name.
SelectDialog::SelectDialog(const QString& caption, const QString& group, const std::vector<std::string>& items,
                           int preselected, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(group, this);
  auto* bl = new QVBoxLayout(box);
  auto* buttons = new QButtonGroup(this);
  for (size_t i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(QString::fromStdString(items[i]), box);
    b->setObjectName(QString::fromStdString(items[i]));
    buttons->addButton(b, int(i));
    bl->addWidget(b);
    items_.push_back(b);
  }
  layout->addWidget(box);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // setChosen ignores an index outside the items, so a `preselected` of -1 or one past the end
  // leaves every button unchecked.
  setChosen(preselected);
}

// Scans the buttons in order and returns the first checked one. It gives -1 only while no button
// is checked, for example when the preselection was out of range and the user picked nothing.
int SelectDialog::chosen() const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->isChecked()) return int(i);
  return -1;
}

void SelectDialog::setChosen(int i) {
  if (i >= 0 && size_t(i) < items_.size()) items_[size_t(i)]->setChecked(true);
}

namespace {

// The select windows of the head choice that are open now, innermost last,
// and whether the choice was closed from outside.
std::vector<QPointer<SelectDialog>>& openSelects() {
  // A function-local static, built on first use, shared by every runSelect and by closeHeadChoice.
  static std::vector<QPointer<SelectDialog>> open;
  return open;
}
bool gChoiceClosed = false;

// Runs a select window; the item chosen when it closed, whichever way, or -1
// when the choice was closed from outside.
int runSelect(SelectDialog& d) {
  // After an outside close, every further question of the same choice returns -1 at once and no
  // window is shown.
  if (gChoiceClosed) return -1;
  openSelects().emplace_back(&d);
  // exec() runs a nested event loop, so closeHeadChoice can run in the middle of it. The window
  // stays on the stack until exec returns.
  d.exec();
  openSelects().pop_back();
  // The flag is read again after exec, because a reject from closeHeadChoice ends exec like a
  // normal close would.
  return gChoiceClosed ? -1 : d.chosen();
}

}  // namespace

void closeHeadChoice() {
  // The flag is set before the rejects, so each runSelect that returns from them reports -1. The
  // QPointer entries skip windows that are already destroyed.
  gChoiceClosed = true;
  for (const QPointer<SelectDialog>& d : openSelects())
    if (d) d->reject();
}

void chooseHeadByDialog(TVovozuzi& device, const std::filesystem::path& cfgFile, QWidget* parent) {
  const HeadChoice choice = prepareHeadChoice(device, cfgFile);
  SelectDialog dlg("Select Unit", "Measuring Head", {kHeadItems.begin(), kHeadItems.end()}, choice.selected, parent);
  dlg.setObjectName("HeadDlg");
  // `choice.enabled` must have no more entries than kHeadItems, since item() uses at() and throws
  // past the end.
  for (size_t i = 0; i < choice.enabled.size(); ++i) dlg.item(int(i))->setEnabled(choice.enabled[i]);
  // Cleared here so that an outside close of an earlier choice does not cancel this one.
  gChoiceClosed = false;
  int item = runSelect(dlg);
  if (gChoiceClosed) return;
  // No checked button is treated as keeping the prepared selection.
  if (item < 0) item = choice.selected;
  HeadQuestions ask;
  // The questions are only asked if applyHeadChoice calls them. Each builds its own modal window
  // over `parent` and goes through runSelect, so an outside close reaches it too.
  ask.zuzeColour = [parent](int preselected) {
    SelectDialog d("Select", "Color", {kZuzeColours.begin(), kZuzeColours.end()}, preselected, parent);
    d.setObjectName("HeadcolorDlg");
    return runSelect(d);
  };
  ask.ruvikKind = [parent](int preselected) {
    SelectDialog d("Select", "Head", {kRuvikKinds.begin(), kRuvikKinds.end()}, preselected, parent);
    d.setObjectName("RuvikDlg");
    return runSelect(d);
  };
  applyHeadChoice(device, item, ask, cfgFile);
}

}  // namespace zovo
