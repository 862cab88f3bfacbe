// The requests outside programs may send the main window on the user's
// session bus: object /Window of the program's service, interface
// org.zovozarad.Window, methods WeedMeasure() (a weed measurement, the Weed
// page) and Measure3D() (a 3-D measurement, the 3-D page). A call is
// answered at once and its work runs afterwards from the event loop, as a
// posted message would; the program's hooks
// (`ProgramEvents::weedMeasureSignal`, `measure3DSignal`) do the work.
#pragma once

#include <QDBusConnection>
#include <QObject>

namespace zovo {

class ProgramContext;

class WindowSignals : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.zovozarad.Window")

 public:
  static constexpr const char* kPath = "/Window";

  explicit WindowSignals(ProgramContext& run, QObject* parent = nullptr);
  ~WindowSignals() override;

  /// Serves the object on `bus` (which carries the program's service
  /// name). False when the path is taken.
  bool serve(QDBusConnection bus);
  void stop();

 public Q_SLOTS:
  Q_SCRIPTABLE void WeedMeasure();
  Q_SCRIPTABLE void Measure3D();

 private:
  ProgramContext& run_;
  QDBusConnection bus_{QString()};
  bool serving_ = false;
};

}  // namespace zovo
