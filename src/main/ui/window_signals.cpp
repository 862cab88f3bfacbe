// Outside programs' requests to the main window.
#include "main/ui/window_signals.h"

#include <QTimer>

#include "main/program_context.h"

namespace zovo {

WindowSignals::WindowSignals(ProgramContext& run, QObject* parent) : QObject(parent), run_(run) {}

WindowSignals::~WindowSignals() { stop(); }

bool WindowSignals::serve(QDBusConnection bus) {
  stop();
  bus_ = bus;
  serving_ = bus_.isConnected() && bus_.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots);
  return serving_;
}

void WindowSignals::stop() {
  if (!serving_) return;
  serving_ = false;
  bus_.unregisterObject(kPath);
}

// The caller is answered first; the work follows from the event loop.
void WindowSignals::WeedMeasure() {
  QTimer::singleShot(0, this, [this] { run_.events().weedMeasureSignal(); });
}

void WindowSignals::Measure3D() {
  QTimer::singleShot(0, this, [this] { run_.events().measure3DSignal(); });
}

}  // namespace zovo
