// The dispatcher over Qt's event loop.
#include "script/ui/qt_dispatcher.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace zovo {

std::unique_ptr<QueuedDispatcher> makeQtDispatcher(QObject* context) {
  auto post = [context](std::function<void()> f) {
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
  };
  auto onMain = [context] { return QThread::currentThread() == context->thread(); };
  return std::make_unique<QueuedDispatcher>(post, onMain);
}

}  // namespace zovo
