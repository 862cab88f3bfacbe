// The command server on a local socket.
#include "remote/ui/command_socket.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zovo {

namespace {

// The peer of a local connection runs as this program's user.
bool sameUser(const QLocalSocket& s) {
  ucred cred{};
  socklen_t len = sizeof cred;
  const auto fd = s.socketDescriptor();
  if (fd < 0 || getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

// A reply is one line: line breaks inside a text become blanks.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

bool isExit(const std::string& line) {
  if (line.size() != 4) return false;
  std::string upper = line;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return upper == "EXIT";
}

}  // namespace

// What a connection has received and not yet answered.
struct CommandSocketServer::Connection {
  QByteArray pending;
  bool running = false;  // a command of this connection is being answered
  bool ended = false;    // no further line is answered (after EXIT or an overlong line)
};

CommandSocketServer::CommandSocketServer(CommandHandler handler, std::function<void()> closeWindow, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), closeWindow_(std::move(closeWindow)) {}

CommandSocketServer::~CommandSocketServer() { close(); }

QString CommandSocketServer::defaultSocketPath(const QString& programName) {
  // Qt checks XDG_RUNTIME_DIR (owner, mode 0700) and otherwise makes a
  // private folder of the user's.
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return QDir(dir).filePath(programName);
}

bool CommandSocketServer::isListening() const { return server_ && server_->isListening(); }

bool CommandSocketServer::listen(const QString& path, QString* error) {
  close();
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  const QByteArray native = QFile::encodeName(path);
  struct stat st{};
  if (::lstat(native.constData(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail(path + " exists and is not a socket");
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(200)) {
      probe.abort();
      return fail(path + " is served by another program");
    }
    // The socket of a program that has ended.
    if (::unlink(native.constData()) != 0) return fail(path + " cannot be replaced");
  }
  // The socket is made in a private folder beside its place, given mode
  // 0600 there and only then moved into place: no client ever sees it with
  // other rights.
  sockaddr_un addr{};
  QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath() + "/.command-XXXXXX");
  if (native.size() >= qsizetype(sizeof addr.sun_path) || folder.size() + 2 >= qsizetype(sizeof addr.sun_path))
    return fail(path + " is too long for a socket");
  if (!::mkdtemp(folder.data())) return fail(path + ": no private folder beside it");
  const QByteArray bound = folder + "/s";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, bound.constData(), size_t(bound.size()));
  const bool made = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::chmod(bound.constData(), S_IRUSR | S_IWUSR) == 0 && ::listen(fd, kMaxConnections) == 0 &&
                    ::rename(bound.constData(), native.constData()) == 0;
  const QString why = QString::fromLocal8Bit(std::strerror(errno));
  ::unlink(bound.constData());
  ::rmdir(folder.constData());
  if (!made) {
    if (fd >= 0) ::close(fd);
    return fail(path + ": " + why);
  }
  server_ = new QLocalServer(this);
  server_->setMaxPendingConnections(kMaxConnections);
  if (!server_->listen(qintptr(fd))) {
    const QString err = server_->errorString();
    delete server_;
    server_ = nullptr;
    ::close(fd);
    ::unlink(native.constData());
    return fail(err);
  }
  path_ = path;
  connect(server_, &QLocalServer::newConnection, this, [this] { acceptConnections(); });
  return true;
}

void CommandSocketServer::close() {
  if (!server_) return;
  server_->close();
  ::unlink(QFile::encodeName(path_).constData());
  for (QLocalSocket* s : server_->findChildren<QLocalSocket*>()) s->abort();
  delete server_;
  server_ = nullptr;
  path_.clear();
}

void CommandSocketServer::acceptConnections() {
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    if (!sameUser(*s) || connections_ >= kMaxConnections) {
      s->abort();
      s->deleteLater();
      continue;
    }
    ++connections_;
    auto state = std::make_shared<Connection>();
    connect(s, &QLocalSocket::readyRead, this, [this, s, state] {
      state->pending.append(s->readAll());
      serveLines(s, state);
    });
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QObject::destroyed, this, [this] { --connections_; });
  }
}

void CommandSocketServer::serveLines(QLocalSocket* socket, const std::shared_ptr<Connection>& state) {
  // A command may run the event loop while it waits; the lines that arrive
  // meanwhile are answered after it, in order.
  if (state->running || state->ended) return;
  state->running = true;
  QPointer<QLocalSocket> s(socket);
  while (s && !state->ended) {
    const qsizetype nl = state->pending.indexOf('\n');
    if (nl < 0 ? state->pending.size() > kMaxLine : nl > kMaxLine) {
      state->ended = true;
      s->write("-command line too long\n");
      s->flush();
      s->disconnectFromServer();
      break;
    }
    if (nl < 0) break;
    QByteArray line = state->pending.left(nl);
    state->pending.remove(0, nl + 1);
    if (line.endsWith('\r')) line.chop(1);
    bool exitAfter = false;
    const std::string reply = answer(line.toStdString(), exitAfter) + '\n';
    if (exitAfter) state->ended = true;
    if (s) {
      s->write(reply.data(), qint64(reply.size()));
      s->flush();
    }
    if (exitAfter)
      QMetaObject::invokeMethod(
          this, [this] { if (closeWindow_) closeWindow_(); }, Qt::QueuedConnection);
  }
  state->running = false;
}

std::string CommandSocketServer::answer(const std::string& line, bool& exitAfter) {
  exitAfter = false;
  if (line.empty()) return "+" + oneLine(item_);
  try {
    const std::string reply = handler_ ? handler_(line) : std::string(1, '\x13');
    // The item drops the reply's last character, the end mark.
    item_ = reply.empty() ? reply : reply.substr(0, reply.size() - 1);
    exitAfter = isExit(line);
    return "+" + oneLine(item_);
  } catch (const std::exception& e) {
    return "-" + oneLine(e.what());
  } catch (...) {
    return "-unknown error";
  }
}

}  // namespace zovo
