// Keeping the user interface alive during long fits: an injected handler that
// processes pending window messages, guarded against re-entry.
#pragma once

#include <functional>

namespace zovo {

/// Processes the program's pending window messages (the main window hands in a
/// handler that runs its event loop once). Empty = nothing to process.
using ProcessMessages = std::function<void()>;

/// Runs `handler` unless it is empty or a call of this function is already
/// running on this thread: a message handler that ends up in a fit that
/// processes messages again does not recurse into the event loop.
/// Main thread.
void processPendingMessages(const ProcessMessages& handler);

}  // namespace zovo
