// The automation service on the session bus: a client calls Create() on
// /AutoDarov and gets a path of its own (/AutoDarov/<n>) with the members of
// the automation interface as methods of the same names, and Release(). The
// object ends on Release() or when the client that created it leaves the
// bus; AutomationClient is set while any such object exists. One-shot
// callers (a shell's gdbus calls, whose connection ends with each call) use
// the shared object at /AutoDarov itself, which lives with the service and
// makes no automation client. Any caller on the user's session bus may call
// any object. Errors come back as error replies
// ("org.zovozarad.AutoDarov.Error") with the message. Members that may run
// long (remote and script commands) answer with a delayed reply once they
// ran from the event loop; sendCmd with a record command once its record is
// made. Texts travel as Latin-1 inside the bus's UTF-8.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

#include <map>
#include <memory>

class QDBusServiceWatcher;

namespace zovo {

class AutomationHost;
class TAutoDarov;

class AutomationBus : public QDBusVirtualObject {
  Q_OBJECT

 public:
  static constexpr const char* kService = "org.zovozarad.Zovozarad";
  static constexpr const char* kFactoryPath = "/AutoDarov";
  static constexpr const char* kFactoryInterface = "org.zovozarad.AutoDarovFactory";
  static constexpr const char* kInterface = "org.zovozarad.AutoDarov";
  static constexpr const char* kErrorName = "org.zovozarad.AutoDarov.Error";

  explicit AutomationBus(AutomationHost& host, QObject* parent = nullptr);
  ~AutomationBus() override;

  /// Takes the service name on the session bus and serves. False with the
  /// reason when there is no session bus or another program has the name.
  /// GUI thread.
  bool start(QString* error = nullptr);
  /// Leaves the bus; the client objects end.
  void stop();
  /// The client objects (not the shared one).
  int objectCount() const { return int(objects_.size()) - (serving_ ? 1 : 0); }

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  struct Client {
    QString owner;
    std::unique_ptr<TAutoDarov> object;
  };
  void create(const QDBusMessage& message, const QDBusConnection& connection);
  void call(const QString& path, const QDBusMessage& message, const QDBusConnection& connection);
  void release(const QString& path);
  void clientLeft(const QString& owner);

  AutomationHost& host_;
  QDBusConnection bus_{QString()};
  bool serving_ = false;
  std::map<QString, Client> objects_;
  quint64 nextId_ = 1;
  QDBusServiceWatcher* watcher_ = nullptr;
};

}  // namespace zovo
