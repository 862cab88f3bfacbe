// Re-entrancy guard of the message processing during fits.
#include "fit_core/message_pump.h"

namespace zovo {

void processPendingMessages(const ProcessMessages& handler) {
  thread_local bool running = false;
  if (!handler || running) return;
  running = true;
  struct Reset {
    ~Reset() { running = false; }
  } reset;
  handler();
}

}  // namespace zovo
