// The program's dialogs as Qt windows: the timed message, message boxes, the
// one-button info box, the comment dialog as a text window.
#pragma once

#include <QPointer>

#include <memory>

#include "main/dialogs.h"

class QWidget;

namespace zovo {

class TInfoBtnDialog;

/// GUI thread.
class QtDialogs final : public Dialogs {
 public:
  QtDialogs();
  ~QtDialogs() override;
  /// The window the modal boxes belong to (may be null).
  void setParent(QWidget* parent) { parent_ = parent; }

  int timeMessage(const std::string& text, MsgType type, unsigned buttons, int closeMs, int defaultResult) override;
  int messageDlg(const std::string& text, MsgType type, unsigned buttons) override;
  void showMessage(const std::string& text) override;
  void infoShow(const std::string& text, const std::string& button) override;
  void infoSetText(const std::string& text) override;
  bool infoActive() const override;
  void infoClose() override;
  void textDialog(const std::string& caption, const std::vector<std::string>& lines) override;
  void showException(const std::string& text) override;
  void beep() override;

  TInfoBtnDialog* infoBox() const { return info_.get(); }

 private:
  QPointer<QWidget> parent_;
  std::unique_ptr<TInfoBtnDialog> info_;
};

}  // namespace zovo
