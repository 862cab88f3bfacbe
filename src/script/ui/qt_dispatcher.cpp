// The dispatcher over Qt's event loop.
#include "script/ui/qt_dispatcher.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "widgets/gui_post.h"

namespace zovo {

std::unique_ptr<QueuedDispatcher> makeQtDispatcher(QObject* context) {
  // The queue is the context's child: it lives as long as the context.
  auto* queue = new GuiPost(context);
  auto post = [queue](std::function<void()> f) { queue->post(std::move(f)); };
  auto onMain = [context] { return QThread::currentThread() == context->thread(); };
  return std::make_unique<QueuedDispatcher>(post, onMain);
}

}  // namespace zovo
