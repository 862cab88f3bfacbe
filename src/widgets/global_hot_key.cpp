// TGlobalHotKey.
#include "widgets/global_hot_key.h"

#include <QShortcut>
#include <QWidget>

#include "widgets/hot_key_names.h"

namespace zovo {

// Turns a key code from KeyFromName plus Shift, Alt and Ctrl bits into an application-wide Qt
// shortcut that calls OnKeyDown with the sender, the key code and the modifier bits. qtKeyOf
// passes digits and capitals through unchanged, maps codes 112 to 146 to F1 to F35 in order (code
// 115 gives Key_F1 + 3, which is F4), and maps the eight named keys; anything else gives 0. The
// constructor activates only for a known name. SetActive creates the QShortcut on the stored
// window when switched on and deletes it when switched off, and the destructor switches it off.
int TGlobalHotKey::qtKeyOf(int code) {
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return code;  // Qt uses the same codes
  if (code >= 112 && code <= 111 + 35) return Qt::Key_F1 + (code - 112);
  switch (code) {
    case 27: return Qt::Key_Escape;
    case 42: return Qt::Key_Print;
    case 45: return Qt::Key_Insert;
    case 46: return Qt::Key_Delete;
    case 35: return Qt::Key_End;
    case 32: return Qt::Key_Space;
    case 13: return Qt::Key_Return;
    case 8: return Qt::Key_Backspace;
    default: return 0;
  }
}

TGlobalHotKey::TGlobalHotKey(QWidget* window, const std::string& Key, unsigned Shift, KeyEvent OnKey)
    : QObject(window), OnKeyDown(std::move(OnKey)), window_(window) {
  globalKey_ = KeyFromName(Key);
  globalShift_ = Shift;
  if (globalKey_ != 0) SetActive(true);
}

TGlobalHotKey::~TGlobalHotKey() { SetActive(false); }

void TGlobalHotKey::SetActive(bool Active) {
  if (Active == FActive) return;
  FActive = Active;
  if (!Active) {
    delete shortcut_;
    shortcut_ = nullptr;
    return;
  }
  const int qtKey = qtKeyOf(globalKey_);
  if (qtKey == 0 || !window_) return;
  int mods = 0;
  if (globalShift_ & ssShift) mods |= Qt::ShiftModifier;
  if (globalShift_ & ssAlt) mods |= Qt::AltModifier;
  if (globalShift_ & ssCtrl) mods |= Qt::ControlModifier;
  shortcut_ = new QShortcut(QKeySequence(qtKey | mods), window_);
  shortcut_->setContext(Qt::ApplicationShortcut);
  connect(shortcut_, &QShortcut::activated, this, [this] {
    if (OnKeyDown) OnKeyDown(*this, globalKey_, globalShift_);
  });
}

}  // namespace zovo
