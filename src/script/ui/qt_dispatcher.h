// The dispatcher over Qt's event loop: work from the script thread is
// queued to the GUI thread and waited for.
#pragma once

#include <memory>

#include "script/dispatcher.h"

class QObject;

namespace zovo {

/// Work goes to `context`'s thread (the GUI thread) as a queued call; a
/// caller on that thread runs it directly. `context` must outlive the
/// dispatcher's use; shut the dispatcher down before joining a thread that
/// may wait in it. GUI thread.
std::unique_ptr<QueuedDispatcher> makeQtDispatcher(QObject* context);

}  // namespace zovo
