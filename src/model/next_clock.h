// TnextClock: a countdown in minutes and seconds shown in one, two or three labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace zovo {

/// Somewhere a short text is shown (a label of a form; tests keep the text).
class TextLabel {
 public:
  virtual ~TextLabel() = default;
  virtual void setText(const std::string& text) = 0;
  virtual std::string text() const = 0;
};

/// A label that only keeps its text.
class PlainLabel : public TextLabel {
 public:
  void setText(const std::string& text) override { text_ = text; }
  std::string text() const override { return text_; }

 private:
  std::string text_;
};

/// Counts down from `start` on the monotonic clock (so a change of the wall
/// clock or midnight does not disturb it). `aktualisieren`, called about
/// once a second, shows the time left as "m:ss" whenever a new second
/// begins, and at the end "0:00". Main thread.
class TnextClock {
 public:
  explicit TnextClock(TextLabel& clkLabel, Clock& clock = defaultClock());
  virtual ~TnextClock() = default;

  /// Starts a countdown of `sekunden` seconds.
  void start(int32_t sekunden);
  /// Ends the countdown and shows "0:00".
  virtual void stop();
  /// Shows the time left when a new second began; stops at the end.
  virtual void aktualisieren();
  /// Whole seconds since the start, rounded.
  int32_t runtime() const;
  bool stopped() const { return !running_; }

 protected:
  /// Copies the first label's text into the further labels.
  void copyToOthers();

  TextLabel& clockLabel_;
  std::vector<TextLabel*> others_;

 private:
  Clock& clock_;
  Clock::Duration startzeit_{};
  int32_t Dauer_ = 0;
  int32_t lastsek_ = 0;
  bool running_ = false;
};

/// The countdown shown in two labels.
class TnextClock2 : public TnextClock {
 public:
  TnextClock2(TextLabel& clkLabel, TextLabel& clkLabel2, Clock& clock = defaultClock());
  void stop() override;
  void aktualisieren() override;
};

/// The countdown shown in three labels.
class TnextClock3 : public TnextClock2 {
 public:
  TnextClock3(TextLabel& clkLabel, TextLabel& clkLabel2, TextLabel& clkLabel3, Clock& clock = defaultClock());
};

}  // namespace zovo
