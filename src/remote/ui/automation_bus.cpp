// The automation service on the session bus.
#include "remote/ui/automation_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QStringDecoder>
#include <QTimer>

#include <functional>
#include <stdexcept>

#include "remote/auto_darov.h"
#include "remote/vexmo.h"

namespace zovo {

namespace {

/// A member refused before it ran (bad arguments).
class BusArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The protocol's texts are Latin-1; the bus carries UTF-8.
std::string toLatin1(const QString& text, const char* what) {
  // Checks every character first, because converting with toLatin1 alone would quietly replace
  // anything above 0xFF. The BusArgumentError becomes an InvalidArgs reply in call. For example
  // "é" (0xE9) passes and "€" (0x20AC) is refused.
  for (QChar c : text)
    if (c.unicode() > 0xFF)
      throw BusArgumentError(std::string(what) + " holds a character outside Latin-1");
  return text.toLatin1().toStdString();
}

// Each byte becomes the character of the same value, so every byte the program produced reaches
// the bus without a decoding error.
QString fromLatin1(const std::string& text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

// Messages are UTF-8, unless they quote a command's Latin-1 bytes.
QString messageText(const char* what) {
  // Tries UTF-8 first and falls back to Latin-1 only when the decoder reports an error, so a
  // message quoting raw command bytes stays readable instead of carrying replacement characters.
  const QByteArray bytes(what);
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(bytes);
  return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// How a member that answers later ends: its result, or the error message.
using BusResult = std::function<void(const QVariant& result, const QString* error)>;

// One row of the dispatch table. call checks the message signature against `in`, introspect builds
// the method description from in, out and argNames, and `delayed` decides whether runAndReply runs
// at once or from the event loop. Each row sets either run or runLater, and runAndReply uses
// runLater whenever it is set.
struct Member {
  const char* name;
  const char* in;        // D-Bus signature of the arguments
  const char* out;       // of the result ("" none)
  const char* argNames;  // blank-separated, in then out
  bool delayed;          // runs from the event loop, answered later
  // Its return value becomes the reply's argument; an invalid QVariant gives a reply without
  // arguments.
  std::function<QVariant(TAutoDarov&, const QVariantList&)> run;
  // Instead of `run`: a member whose result comes when its work ended.
  std::function<void(TAutoDarov&, const QVariantList&, BusResult)> runLater = {};
};

// A function-local static, built on first use. findMember searches it in order, so the first row
// with a name wins.
const std::vector<Member>& members() {
  static const std::vector<Member> table = {
      // A record command is answered once its record is made.
      {"sendCmd", "s", "s", "Sin sOut", true, {},
       [](TAutoDarov& o, const QVariantList& a, BusResult done) {
         // The answer may come after this lambda has returned, so done is captured by value.
         o.sendCmd(toLatin1(a[0].toString(), "Sin"), [done](const VexmoAnswer& r) {
           if (r.ok) {
             done(QVariant(fromLatin1(r.text)), nullptr);
           } else {
             // Goes through messageText because the error text may quote the command's Latin-1
             // bytes.
             const QString message = messageText(r.text.c_str());
             done(QVariant(), &message);
           }
         });
       }},
      {"INIT", "b", "", "value", false, [](TAutoDarov& o, const QVariantList& a) { o.INIT(a[0].toBool()); return QVariant(); }},
      {"CURRENT", "i", "", "value", false, [](TAutoDarov& o, const QVariantList& a) { o.CURRENT(a[0].toInt()); return QVariant(); }},
      {"MEASURING_HEAD", "i", "", "value", false,
       [](TAutoDarov& o, const QVariantList& a) { o.MEASURING_HEAD(a[0].toInt()); return QVariant(); }},
      {"MTP_CODE", "s", "", "value", false,
       [](TAutoDarov& o, const QVariantList& a) { o.MTP_CODE(toLatin1(a[0].toString(), "MTP_CODE")); return QVariant(); }},
      {"ID", "s", "", "value", false,
       [](TAutoDarov& o, const QVariantList& a) { o.ID(toLatin1(a[0].toString(), "ID")); return QVariant(); }},
      {"DEST_DIR", "s", "", "value", false,
       [](TAutoDarov& o, const QVariantList& a) { o.DEST_DIR(toLatin1(a[0].toString(), "DEST_DIR")); return QVariant(); }},
      {"RUN", "b", "", "value", false, [](TAutoDarov& o, const QVariantList& a) { o.RUN(a[0].toBool()); return QVariant(); }},
      {"BUSY", "", "b", "value", false, [](TAutoDarov& o, const QVariantList&) { return QVariant(o.BUSY()); }},
      {"ERROR_NO", "", "i", "value", false, [](TAutoDarov& o, const QVariantList&) { return QVariant(int(o.ERROR_NO())); }},
      {"DO_F0", "b", "", "value", false, [](TAutoDarov& o, const QVariantList& a) { o.DO_F0(a[0].toBool()); return QVariant(); }},
      {"DO_Fm", "b", "", "value", false, [](TAutoDarov& o, const QVariantList& a) { o.DO_Fm(a[0].toBool()); return QVariant(); }},
      {"DO_FvFm", "b", "", "value", false, [](TAutoDarov& o, const QVariantList& a) { o.DO_FvFm(a[0].toBool()); return QVariant(); }},
      {"DO_NIR", "b", "", "value", false, [](TAutoDarov& o, const QVariantList& a) { o.DO_NIR(a[0].toBool()); return QVariant(); }},
      // Answered once the close ended: success only from a program that is
      // ending, else an error reply with the reason.
      {"STOP", "b", "", "value", true, {},
       [](TAutoDarov& o, const QVariantList& a, BusResult done) {
         // An empty refusal means the close went through; any other text becomes the error reply.
         o.STOP(a[0].toBool(), [done](const std::string& refusal) {
           if (refusal.empty()) {
             done(QVariant(), nullptr);
           } else {
             const QString message = messageText(refusal.c_str());
             done(QVariant(), &message);
           }
         });
       }},
      {"Cmdset", "", "", "", true, [](TAutoDarov& o, const QVariantList&) { o.Cmdset(); return QVariant(); }},
      {"scriptCmd", "ss", "i", "cmd Param result", true,
       [](TAutoDarov& o, const QVariantList& a) {
         // Cast to int to match the "i" out signature.
         return QVariant(int(o.scriptCmd(toLatin1(a[0].toString(), "cmd"), toLatin1(a[1].toString(), "Param"))));
       }},
      {"scriptPrc", "ss", "", "cmd Param", true,
       [](TAutoDarov& o, const QVariantList& a) {
         o.scriptPrc(toLatin1(a[0].toString(), "cmd"), toLatin1(a[1].toString(), "Param"));
         return QVariant();
       }},
      {"sOut", "", "s", "value", false, [](TAutoDarov& o, const QVariantList&) { return QVariant(fromLatin1(o.sOut())); }},
      {"CmdsetStr", "", "s", "cmds", false, [](TAutoDarov& o, const QVariantList&) { return QVariant(fromLatin1(o.CmdsetStr())); }},
      {"VALID", "", "b", "value", false, [](TAutoDarov& o, const QVariantList&) { return QVariant(o.VALID()); }},
  };
  return table;
}

// Returns a pointer into the static table, valid for the program's life. Null means an unknown
// name, which call answers with UnknownMethod.
const Member* findMember(const QString& name) {
  for (const Member& m : members())
    if (name == QLatin1String(m.name)) return &m;
  return nullptr;
}

// Names the argument by its position in argNames, counting the in arguments first and then the out
// ones. When the names run short it falls back to arg<index>, so index 2 with two names gives
// "arg2".
QString argXml(const QStringList& names, int index, char type, const char* direction) {
  return QString("      <arg name=\"%1\" type=\"%2\" direction=\"%3\"/>\n")
      .arg(index < names.size() ? names[index] : QString("arg%1").arg(index), QChar(type), direction);
}

}  // namespace

AutomationBus::AutomationBus(AutomationHost& host, QObject* parent) : QDBusVirtualObject(parent), host_(host) {}

AutomationBus::~AutomationBus() { stop(); }

// Calls stop first so that a repeated start begins clean. The order is connection, then object,
// then name. The watcher and the shared object are made only after both registrations succeeded.
bool AutomationBus::start(QString* error) {
  stop();
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  bus_ = QDBusConnection::sessionBus();
  if (!bus_.isConnected()) return fail("no session bus: " + bus_.lastError().message());
  // SubPath routes calls for /AutoDarov/<n> to this same virtual object, which is how per-client
  // paths reach handleMessage without registering each one.
  if (!bus_.registerVirtualObject(kFactoryPath, this, QDBusConnection::SubPath))
    return fail(QString("cannot serve %1: %2").arg(kFactoryPath, bus_.lastError().message()));
  if (!bus_.registerService(kService)) {
    // Undoes the path registration so a failed start leaves nothing behind on the bus.
    bus_.unregisterObject(kFactoryPath, QDBusConnection::UnregisterTree);
    return fail(QString("cannot take the name %1: %2").arg(kService, bus_.lastError().message()));
  }
  watcher_ = new QDBusServiceWatcher(this);
  watcher_->setConnection(bus_);
  // Only departures matter. When a client's unique name leaves the bus, clientLeft drops its
  // objects.
  watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) { clientLeft(name); });
  // The shared object of one-shot callers (a shell's gdbus calls): it lives
  // as long as the service and makes no automation client.
  objects_[kFactoryPath] = Client{QString(), std::make_unique<TAutoDarov>(host_, false)};
  // objectCount subtracts one for this shared entry while serving_ is set.
  serving_ = true;
  return true;
}

// Returns at once when not serving, so the destructor and start can always call it. Clearing
// objects_ last destroys every TAutoDarov, the shared one included.
void AutomationBus::stop() {
  if (!serving_) return;
  serving_ = false;
  bus_.unregisterService(kService);
  bus_.unregisterObject(kFactoryPath, QDBusConnection::UnregisterTree);
  delete watcher_;
  watcher_ = nullptr;
  objects_.clear();
}

// Unknown paths get an empty description. The factory path also describes Create and lists the
// client objects by their last segment, so /AutoDarov/3 shows as node "3". Every served path gets
// all table members plus Release.
QString AutomationBus::introspect(const QString& path) const {
  const bool factory = path == QLatin1String(kFactoryPath);
  if (!factory && !objects_.count(path)) return {};
  QString xml;
  if (factory) {
    xml += QString("  <interface name=\"%1\">\n    <method name=\"Create\">\n"
                   "      <arg name=\"object\" type=\"o\" direction=\"out\"/>\n    </method>\n  </interface>\n")
               .arg(kFactoryInterface);
    for (const auto& [p, client] : objects_)
      if (p != path) xml += QString("  <node name=\"%1\"/>\n").arg(p.section('/', -1));
  }
  xml += QString("  <interface name=\"%1\">\n").arg(kInterface);
  for (const Member& m : members()) {
    const QStringList names = QString(m.argNames).split(' ', Qt::SkipEmptyParts);
    xml += QString("    <method name=\"%1\">\n").arg(m.name);
    // i runs across the in arguments and then the out ones; for sendCmd, "Sin sOut" names the in
    // "Sin" and the out "sOut".
    int i = 0;
    for (const char* t = m.in; *t; ++t) xml += argXml(names, i++, *t, "in");
    for (const char* t = m.out; *t; ++t) xml += argXml(names, i++, *t, "out");
    xml += "    </method>\n";
  }
  xml += "    <method name=\"Release\"/>\n  </interface>\n";
  return xml;
}

// Non-calls, and calls on other interfaces such as introspection, return false and are left to Qt.
// Create counts only on the factory path. Create sent to a client path reaches call, which answers
// UnknownMethod because the table has no such row.
bool AutomationBus::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString path = message.path();
  const QString iface = message.interface();
  if (path == QLatin1String(kFactoryPath) && message.member() == "Create" &&
      (iface.isEmpty() || iface == QLatin1String(kFactoryInterface))) {
    create(message, connection);
    return true;
  }
  if (!iface.isEmpty() && iface != QLatin1String(kInterface)) return false;
  call(path, message, connection);
  return true;
}

void AutomationBus::create(const QDBusMessage& message, const QDBusConnection& connection) {
  // Create takes nothing, so any non-empty signature is refused.
  if (!message.signature().isEmpty()) {
    connection.send(message.createErrorReply(QDBusError::InvalidArgs, "Create takes no arguments"));
    return;
  }
  // nextId_ only grows, so a released path is never handed to another client; the first client
  // gets /AutoDarov/1.
  const QString path = QString("%1/%2").arg(kFactoryPath).arg(nextId_++);
  // The owner is the caller's unique bus name, which the watcher reports when that connection
  // ends.
  Client client{message.service(), std::make_unique<TAutoDarov>(host_, true)};
  objects_[path] = std::move(client);
  // The object ends with its client.
  if (watcher_ && !watcher_->watchedServices().contains(message.service())) watcher_->addWatchedService(message.service());
  connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
}

// An unknown path does nothing. The owner's watch is removed only when it releases its last
// object.
void AutomationBus::release(const QString& path) {
  auto it = objects_.find(path);
  if (it == objects_.end()) return;
  const QString owner = it->second.owner;
  objects_.erase(it);
  for (const auto& [p, c] : objects_)
    if (c.owner == owner) return;
  if (watcher_) watcher_->removeWatchedService(owner);
}

void AutomationBus::clientLeft(const QString& owner) {
  for (auto it = objects_.begin(); it != objects_.end();)
    it = (!owner.isEmpty() && it->second.owner == owner) ? objects_.erase(it) : std::next(it);
  if (watcher_) watcher_->removeWatchedService(owner);
}

// Checks in order: the object exists, Release, a known member, an exact signature. Only after all
// of these does a member run.
void AutomationBus::call(const QString& path, const QDBusMessage& message, const QDBusConnection& connection) {
  auto it = objects_.find(path);
  if (it == objects_.end()) {
    connection.send(message.createErrorReply(QDBusError::UnknownObject, "No automation object " + path));
    return;
  }
  const QString name = message.member();
  if (name == "Release") {
    if (path == QLatin1String(kFactoryPath)) {
      connection.send(message.createErrorReply(kErrorName, "The shared automation object stays"));
      return;
    }
    release(path);
    connection.send(message.createReply());
    return;
  }
  const Member* m = findMember(name);
  if (!m) {
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, "No member " + name));
    return;
  }
  // An exact match, so scriptCmd sent one string ("s" for "ss") is refused before a[1] is read.
  // This is what lets the table's lambdas index the arguments without checking.
  if (message.signature() != QLatin1String(m->in)) {
    connection.send(message.createErrorReply(
        QDBusError::InvalidArgs, QString("%1 takes (%2), not (%3)").arg(name, m->in, message.signature())));
    return;
  }
  // Runs the member on the object if it still exists, and answers.
  auto runAndReply = [this, path, m, message, connection] {
    auto found = objects_.find(path);
    if (found == objects_.end()) {
      connection.send(message.createErrorReply(QDBusError::UnknownObject, "The automation object was released"));
      return;
    }
    TAutoDarov& object = *found->second.object;
    if (m->runLater) {
      // The reply goes out when the work ended, whatever became of the object.
      auto sent = std::make_shared<bool>(false);
      // Holds only the message and connection, so it can still answer after the object is gone.
      BusResult done = [message, connection, sent](const QVariant& result, const QString* error) {
        if (*sent) return;
        *sent = true;
        if (error)
          connection.send(message.createErrorReply(kErrorName, *error));
        else
          connection.send(result.isValid() ? message.createReply(result) : message.createReply());
      };
      try {
        m->runLater(object, message.arguments(), done);
      } catch (const BusArgumentError& e) {
        if (!*sent) {
          *sent = true;
          connection.send(message.createErrorReply(QDBusError::InvalidArgs, messageText(e.what())));
        }
      } catch (const std::exception& e) {
        // Other exceptions go through done, which ignores a second answer.
        const QString text = messageText(e.what());
        done(QVariant(), &text);
      }
      return;
    }
    // Each outcome, including non-standard exceptions, maps to exactly one reply.
    QDBusMessage reply;
    try {
      const QVariant result = m->run(object, message.arguments());
      reply = result.isValid() ? message.createReply(result) : message.createReply();
    } catch (const BusArgumentError& e) {
      reply = message.createErrorReply(QDBusError::InvalidArgs, messageText(e.what()));
    } catch (const std::exception& e) {
      reply = message.createErrorReply(kErrorName, messageText(e.what()));
    } catch (...) {
      reply = message.createErrorReply(kErrorName, "unknown error");
    }
    connection.send(reply);
  };
  if (m->delayed) {
    // Stops Qt from sending an automatic empty reply when handleMessage returns. The zero-delay
    // timer, with this as its context, runs the member from the event loop and is dropped if the
    // bus object is destroyed first.
    message.setDelayedReply(true);
    QTimer::singleShot(0, this, runAndReply);
  } else {
    runAndReply();
  }
}

}  // namespace zovo
