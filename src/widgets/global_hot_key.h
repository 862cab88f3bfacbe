// TGlobalHotKey: a key with modifiers that reaches its handler wherever the
// focus is in the program (an application-wide shortcut; the system-wide grab
// of other desktops is not taken).
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QShortcut;
class QWidget;

namespace zovo {

/// The modifiers of a hot key.
enum HotKeyShift : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

/// GUI thread.
class TGlobalHotKey : public QObject {
  Q_OBJECT

 public:
  using KeyEvent = std::function<void(TGlobalHotKey& sender, int key, unsigned shift)>;

  /// `window`: the window the shortcut belongs to (it works in every window
  /// of the program). A key name that KeyFromName does not know registers
  /// nothing.
  TGlobalHotKey(QWidget* window, const std::string& Key, unsigned Shift, KeyEvent OnKey);
  ~TGlobalHotKey() override;

  /// Switches the key on or off (no change when equal).
  void SetActive(bool Active);
  bool active() const { return FActive; }
  int GlobalKey() const { return globalKey_; }
  unsigned GlobalShift() const { return globalShift_; }
  KeyEvent OnKeyDown;

  /// The Qt key of a key code of KeyFromName (0 for none).
  static int qtKeyOf(int code);

 private:
  QWidget* window_;
  QShortcut* shortcut_ = nullptr;
  int globalKey_ = 0;
  unsigned globalShift_ = 0;
  bool FActive = false;
};

}  // namespace zovo
