// Countdown clocks.
#include "model/next_clock.h"

#include <chrono>

#include "platform/numerics.h"
#include "platform/text_format.h"

namespace zovo {

TnextClock::TnextClock(TextLabel& clkLabel, Clock& clock) : clockLabel_(clkLabel), clock_(clock) {}

// The label is left alone here, and lastsek_ 0 holds back the first redraw until runtime rounds to
// 1, so the old text stays until then.
void TnextClock::start(int32_t sekunden) {
  startzeit_ = clock_.monotonic();
  Dauer_ = sekunden;
  lastsek_ = 0;
  running_ = true;
}

void TnextClock::stop() {
  running_ = false;
  clockLabel_.setText("0:00");
}

int32_t TnextClock::runtime() const {
  const double seconds = std::chrono::duration<double>(clock_.monotonic() - startzeit_).count();
  return nearest(seconds);
}

void TnextClock::aktualisieren() {
  if (!running_) return;
  const int32_t elapsed = runtime();
  // The end comes before the redraw: with sekunden 0 or less, the first call stops and shows
  // "0:00".
  if (elapsed >= Dauer_) {
    stop();
    return;
  }
  // Example: start(90), then runtime 1 leaves 89 and shows "1:29"; further calls within that
  // second return here.
  if (elapsed <= lastsek_) return;
  lastsek_ = elapsed;
  const int32_t left = Dauer_ - elapsed;
  clockLabel_.setText(formatC("%d:%02d", left / 60, left % 60));
}

void TnextClock::copyToOthers() {
  // Mirrors whatever the first label shows; TnextClock2 calls it after each base stop and redraw,
  // and TnextClock3 only adds its label to others_.
  for (TextLabel* l : others_) l->setText(clockLabel_.text());
}

TnextClock2::TnextClock2(TextLabel& clkLabel, TextLabel& clkLabel2, Clock& clock) : TnextClock(clkLabel, clock) {
  others_.push_back(&clkLabel2);
}

void TnextClock2::stop() {
  TnextClock::stop();
  copyToOthers();
}

void TnextClock2::aktualisieren() {
  TnextClock::aktualisieren();
  copyToOthers();
}

TnextClock3::TnextClock3(TextLabel& clkLabel, TextLabel& clkLabel2, TextLabel& clkLabel3, Clock& clock)
    : TnextClock2(clkLabel, clkLabel2, clock) {
  others_.push_back(&clkLabel3);
}

}  // namespace zovo
