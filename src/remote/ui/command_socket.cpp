// The command server on a local socket.
#include "remote/ui/command_socket.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/peer_credentials.h"

namespace zovo {

namespace {

// A reply is one line: line breaks inside a text become blanks.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// The reply of a command the program did not take because it is busy.
constexpr const char* kBusyReply = "busy\x13";

bool isExit(const std::string& line) {
  if (line.size() != 4) return false;
  std::string upper = line;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return upper == "EXIT";
}

void discardInput(QLocalSocket& s) {
  char sink[16384];
  while (s.bytesAvailable() > 0 && s.read(sink, sizeof sink) > 0) {
  }
}

// A line (complete, or the last one still coming) longer than the limit.
bool holdsOverlongLine(const QByteArray& bytes) {
  qsizetype start = 0;
  for (;;) {
    const qsizetype nl = bytes.indexOf('\n', start);
    const qsizetype end = nl < 0 ? bytes.size() : nl;
    if (end - start > CommandSocketServer::kMaxLine) return true;
    if (nl < 0) return false;
    start = nl + 1;
  }
}

}  // namespace

// How long a closing connection waits for its peer to close its side.
constexpr std::chrono::milliseconds kClosingTime{2000};

// What a connection has received and not yet answered.
struct CommandSocketServer::Connection {
  QByteArray pending;
  bool running = false;  // a command of this connection is being answered
  bool serving = false;  // serveLines is on the stack
  bool scheduled = false;  // serveLines is to run from the event loop
  bool ended = false;    // no further line is answered (after EXIT, an overlong line, the idle time)
  // The idle time, or the closing time once ended. The timer runs on real
  // time; the idle time is counted on the server's clock, from activeAt.
  QTimer* idle = nullptr;
  std::chrono::milliseconds idleTime{0};
  Clock* clock = nullptr;
  Clock::Duration activeAt{0};
};

CommandSocketServer::CommandSocketServer(CommandHandler handler, CloseWindow closeWindow, QObject* parent)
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

void CommandSocketServer::setIdleTime(std::chrono::milliseconds idle) {
  idle_ = std::max(idle, std::chrono::milliseconds(1));
}

void CommandSocketServer::acceptConnections() {
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    if (!peerIsCurrentUser(int(s->socketDescriptor())) || connections_ >= kMaxConnections) {
      s->abort();
      s->deleteLater();
      continue;
    }
    ++connections_;
    // What the peer sends beyond what is waiting stays with the system (the
    // peer's writes wait) until lines have been answered.
    s->setReadBufferSize(kMaxLine + 1);
    auto state = std::make_shared<Connection>();
    state->idle = new QTimer(s);
    state->idle->setSingleShot(true);
    state->idleTime = idle_;
    state->clock = clock_;
    connect(state->idle, &QTimer::timeout, s, [s, state] {
      if (state->ended) {
        s->abort();  // a closing connection whose peer does not close its side
        return;
      }
      if (state->running) return;  // a command is being answered: not idle
      const Clock::Duration left = state->idleTime - (state->clock->monotonic() - state->activeAt);
      if (left > Clock::Duration::zero()) {
        // Not yet idle that long on the clock: the rest of the time.
        state->idle->start(std::chrono::ceil<std::chrono::milliseconds>(left));
        return;
      }
      state->ended = true;
      s->disconnectFromServer();
      state->idle->start(kClosingTime);
    });
    restartIdle(*state);
    connect(s, &QLocalSocket::readyRead, this, [this, s, state] {
      if (state->ended) {
        // Closing: what still comes is read and dropped, so that the peer
        // reads the last reply and then the end rather than a reset.
        discardInput(*s);
        return;
      }
      readFrom(s, *state);
      if (state->ended) return;
      if (!state->running) restartIdle(*state);
      // The commands run from the event loop, not inside this signal: a
      // command that waits lets the events in, and the socket does not
      // signal again while its signal is being handled.
      if (state->running || state->scheduled) return;
      state->scheduled = true;
      QMetaObject::invokeMethod(
          this,
          [this, sp = QPointer<QLocalSocket>(s), state] {
            state->scheduled = false;
            if (sp) serveLines(sp, state);
          },
          Qt::QueuedConnection);
    });
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QObject::destroyed, this, [this, s] {
      --connections_;
      open_.erase(s);
    });
    open_[s] = state;
  }
}

void CommandSocketServer::refuseAll(const std::string& reason) {
  if (!server_) return;
  for (;;) {
    server_->waitForNewConnection(0);
    if (!server_->hasPendingConnections()) break;
    acceptConnections();
  }
  const std::string out = "-" + oneLine(reason) + "\n";
  for (const auto& [socket, state] : open_) {
    if (state->ended || state->running) continue;
    // What the peer sent and the event loop did not read yet.
    socket->waitForReadyRead(0);
    readFrom(socket, *state);
    if (state->ended) continue;
    const qsizetype lines = std::max<qsizetype>(1, state->pending.count('\n'));
    for (qsizetype i = 0; i < lines; ++i) socket->write(out.data(), qint64(out.size()));
    state->pending.clear();
    state->ended = true;
    // Nothing the peer sent stays unread, so that it reads the replies and
    // then the end, not a reset.
    discardInput(*socket);
    socket->flush();
    if (socket->bytesToWrite() > 0) socket->waitForBytesWritten(1000);
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
  }
}

void CommandSocketServer::restartIdle(Connection& state) {
  state.activeAt = state.clock->monotonic();
  state.idle->start(state.idleTime);
}

void CommandSocketServer::readFrom(QLocalSocket* socket, Connection& state) {
  // At most what may wait plus one line in progress.
  const qsizetype room = kMaxWaiting + kMaxLine + 1 - state.pending.size();
  if (room > 0 && socket->bytesAvailable() > 0) state.pending.append(socket->read(room));
  // The limit holds whatever else goes on, also while a command of this
  // connection is being answered.
  if (holdsOverlongLine(state.pending)) refuseOverlong(socket, state);
}

void CommandSocketServer::refuseOverlong(QLocalSocket* socket, Connection& state) {
  state.ended = true;
  state.pending.clear();
  discardInput(*socket);
  socket->write("-command line too long\n");
  socket->flush();
  // The peer may still be sending: this side closes its direction only, so
  // that the peer reads the reply and then the end; what it sends is
  // dropped until it closes, for a short while at most.
  if (socket->bytesToWrite() == 0 && ::shutdown(int(socket->socketDescriptor()), SHUT_WR) == 0)
    state.idle->start(kClosingTime);
  else
    socket->disconnectFromServer();
}

void CommandSocketServer::serveLines(QLocalSocket* socket, const std::shared_ptr<Connection>& state) {
  // One command at a time: the lines that arrive meanwhile are answered
  // after it, in order.
  if (state->running || state->ended || state->serving) return;
  state->serving = true;
  QPointer<QLocalSocket> s(socket);
  while (s && !state->ended && !state->running) {
    const qsizetype nl = state->pending.indexOf('\n');
    if (nl < 0) break;
    QByteArray line = state->pending.left(nl);
    state->pending.remove(0, nl + 1);
    if (line.endsWith('\r')) line.chop(1);
    // There is room again for what the peer sent meanwhile.
    readFrom(s, *state);
    if (state->ended) break;
    state->running = true;
    state->idle->stop();
    answer(line.toStdString(), [this, s, state, guard = QPointer<CommandSocketServer>(this)](
                                   const std::string& reply, bool ending) {
      state->running = false;
      if (!guard) return;
      if (s && !state->ended) {
        const std::string out = reply + '\n';
        s->write(out.data(), qint64(out.size()));
        s->flush();
        // The program ends next: the reply leaves before the socket goes.
        if (ending && s->bytesToWrite() > 0) s->waitForBytesWritten(1000);
      }
      // After an "EXIT" that goes through the connection takes no further line.
      if (ending) state->ended = true;
      if (!s || state->ended) return;
      restartIdle(*state);
      // An answer that came later goes on with the lines that waited.
      if (!state->serving) serveLines(s, state);
    });
  }
  state->serving = false;
}

void CommandSocketServer::answer(const std::string& line,
                                 std::function<void(const std::string& replyLine, bool ending)> reply) {
  if (line.empty()) {
    reply("+" + oneLine(item_), false);
    return;
  }
  auto answered = std::make_shared<bool>(false);
  Answer done = [guard = QPointer<CommandSocketServer>(this), line, reply, answered](bool ok, const std::string& text) {
    if (*answered) return;
    *answered = true;
    if (!guard) return;
    if (!ok) {
      reply("-" + oneLine(text), false);
      return;
    }
    // The item drops the reply's last character, the end mark.
    std::string item = text.empty() ? text : text.substr(0, text.size() - 1);
    // An "EXIT" the busy program did not take is answered "busy" as any
    // such command, and nothing is done: the peer asks again.
    if (!isExit(line) || !guard->closeWindow_ || text == kBusyReply) {
      guard->item_ = item;
      reply("+" + oneLine(guard->item_), isExit(line) && text != kBusyReply);
      return;
    }
    // "EXIT": the window closes first, from the event loop (the close may
    // ask the user); the reply says how that ended, so that a peer reads
    // "+" only from a program that is ending.
    QMetaObject::invokeMethod(
        guard,
        [guard, item = std::move(item), reply] {
          if (!guard) return;
          guard->closeWindow_([guard, item, reply, closed = std::make_shared<bool>(false)](const std::string& refusal) {
            if (*closed) return;
            *closed = true;
            if (!guard) return;
            if (!refusal.empty()) {
              reply("-" + oneLine(refusal), false);
              return;
            }
            guard->item_ = item;
            reply("+" + oneLine(item), true);
          });
        },
        Qt::QueuedConnection);
  };
  try {
    if (handler_)
      handler_(line, done);
    else
      done(true, std::string(1, '\x13'));
  } catch (const std::exception& e) {
    done(false, e.what());
  } catch (...) {
    done(false, "unknown error");
  }
}

}  // namespace zovo
