// The shared dialogs as the program logic asks for them: timed and modal
// messages, the one-button info box and the standard exception display. The
// Qt window implements them with the shared dialog widgets; tests answer them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zovo {

/// The kind of a message (its icon).
enum class MsgType : uint8_t { Warning, Error, Information, Confirmation, Custom };

/// Buttons of a message, or-ed together.
enum MsgButton : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
};

/// Dialog results as callers test them.
enum DialogResult : int {
  kResultNone = 0,
  kResultOk = 1,
  kResultCancel = 2,
  kResultAbort = 3,
  kResultRetry = 4,
  kResultIgnore = 5,
  kResultYes = 6,
  kResultNo = 7,
};

/// GUI thread.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  /// A modal message that closes itself after `closeMs` with `defaultResult`
  /// (0: a plain close, answered as Cancel) unless the user answers first.
  virtual int timeMessage(const std::string& text, MsgType type, unsigned buttons, int closeMs,
                          int defaultResult) = 0;
  /// A modal message; answers the button's result.
  virtual int messageDlg(const std::string& text, MsgType type, unsigned buttons) = 0;
  /// A plain message box with an OK button.
  virtual void showMessage(const std::string& text) = 0;

  /// The one-button info box (non-modal, on top): shows `text` with the
  /// button captioned `button`; a click on it closes the box.
  virtual void infoShow(const std::string& text, const std::string& button) = 0;
  virtual void infoSetText(const std::string& text) = 0;
  /// The box is still shown (the user has not closed it).
  virtual bool infoActive() const = 0;
  virtual void infoClose() = 0;

  /// The comment dialog as a text window: a caption and lines, modal.
  virtual void textDialog(const std::string& caption, const std::vector<std::string>& lines) = 0;
  /// The application's standard display of an exception that no handler took.
  virtual void showException(const std::string& text) = 0;
  /// The system's warning sound.
  virtual void beep() {}
};

/// Answers every timed message with its default and every other message with
/// OK, and shows nothing: the dialogs of a program run without anyone at it
/// (benchmarks, screenshots).
class QuietDialogs final : public Dialogs {
 public:
  int timeMessage(const std::string&, MsgType, unsigned, int, int defaultResult) override {
    return defaultResult;
  }
  int messageDlg(const std::string&, MsgType, unsigned) override { return kResultOk; }
  void showMessage(const std::string&) override {}
  void infoShow(const std::string&, const std::string&) override {}
  void infoSetText(const std::string&) override {}
  bool infoActive() const override { return false; }
  void infoClose() override {}
  void textDialog(const std::string&, const std::vector<std::string>&) override {}
  void showException(const std::string&) override {}
};

}  // namespace zovo
