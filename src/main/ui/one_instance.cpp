// The single-instance guard.
#include "main/ui/one_instance.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/peer_credentials.h"

namespace zovo {

namespace {

constexpr qint64 kMaxMessageBytes = 2 * (OneInstance::kMaxCommandLine + 1);

QByteArray encode(const QString& text) {
  QByteArray bytes;
  for (QChar c : text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  bytes.append('\0').append('\0');
  return bytes;
}

QString decode(const QByteArray& bytes) {
  QString text;
  for (qsizetype i = 0; i + 1 < bytes.size() && text.size() < OneInstance::kMaxCommandLine; i += 2) {
    const char16_t u = char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    if (u == 0) break;
    text.append(QChar(u));
  }
  return text;
}

/// Why the lock file cannot be made, as the system says it: the lock names
/// only a kind of failure. The folder that cannot be made or written, else
/// the lock file that cannot be opened.
std::string lockFileReason(const std::filesystem::path& folder, const std::filesystem::path& lock,
                           const std::error_code& folderError) {
  if (folderError) return folderError.message();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return std::strerror(ec ? ec.value() : ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  if (::access(lock.c_str(), F_OK) == 0 && ::access(lock.c_str(), R_OK | W_OK) != 0) return std::strerror(errno);
  return "reason unknown";
}

}  // namespace

OneInstance::OneInstance(const std::filesystem::path& programFolder, QObject* parent)
    : QObject(parent), folder_(programFolder) {}

OneInstance::~OneInstance() { releaseOneInstance(); }

QString OneInstance::cutCommandLine(const QString& text) { return text.left(kMaxCommandLine); }

QString OneInstance::serverName(const std::filesystem::path& programFolder) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(programFolder, ec);
  const QByteArray key = QByteArray::fromStdString((ec ? programFolder : canonical).string());
  const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
  return QString("Zovozarad-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

void OneInstance::raiseOneInstanceError(const QString& what, int code, const QString& detail) {
  releaseOneInstance();
  QString text = QString("%1, Error #%2").arg(what).arg(code);
  if (!detail.isEmpty()) text += ": " + detail;
  throw EOneInstance(text.toStdString());
}

bool OneInstance::checkOneInstance(const QString& commandLine) {
  std::error_code folderError;
  std::filesystem::create_directories(folder_, folderError);
  const std::filesystem::path lockPath = folder_ / "Zovozarad.lock";
  const QString lockName = QString::fromStdString(lockPath.string());
  lock_ = std::make_unique<QLockFile>(lockName);
  // A lock only goes stale when its process has ended (a crash, kill -9);
  // an old lock of a running program stays valid.
  lock_->setStaleLockTime(0);
  const QString name = serverName(folder_);

  if (!lock_->tryLock(0)) {
    if (lock_->error() != QLockFile::LockFailedError) {
      const int code = int(lock_->error());
      lock_.reset();
      raiseOneInstanceError("OneInstance failed to create file mapping", code,
                            QString::fromStdString("cannot create " + lockPath.string() + ": " +
                                                   lockFileReason(folder_, lockPath, folderError)));
    }
    lock_.reset();
    // A second instance: the first may still be setting up its socket.
    QLocalSocket socket;
    QElapsedTimer t;
    t.start();
    do {
      socket.connectToServer(name);
      if (socket.waitForConnected(500)) break;
      QThread::msleep(50);
    } while (t.elapsed() < 3000);
    if (socket.state() == QLocalSocket::ConnectedState) {
      socket.write(encode(cutCommandLine(commandLine)));
      socket.waitForBytesWritten(2000);
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    }
    // A first instance that no longer listens misses the message; this one
    // ends in any case.
    return false;
  }

  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(name);  // the socket of a crashed first instance
  if (!server_->listen(name)) raiseOneInstanceError("OneInstance failed to create window", int(server_->serverError()));
  connect(server_, &QLocalServer::newConnection, this, [this] { acceptConnection(); });
  return true;
}

void OneInstance::acceptConnection() {
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    if (!peerIsCurrentUser(int(s->socketDescriptor()))) {
      s->abort();
      s->deleteLater();
      continue;
    }
    auto* buffer = new QByteArray;
    connect(s, &QObject::destroyed, [buffer] { delete buffer; });
    connect(s, &QLocalSocket::readyRead, s, [s, buffer] {
      // Untrusted: never more than the longest message.
      buffer->append(s->read(kMaxMessageBytes - buffer->size()));
      if (buffer->size() >= kMaxMessageBytes) s->disconnectFromServer();
    });
    connect(s, &QLocalSocket::disconnected, this, [this, s, buffer] {
      buffer->append(s->readAll().left(kMaxMessageBytes - buffer->size()));
      const QString text = decode(*buffer);
      s->deleteLater();
      // Shown from the event loop, not from inside the socket's signal.
      QTimer::singleShot(0, this, [this, text] {
        if (showSecondaryInstance) showSecondaryInstance(text);
      });
    });
  }
}

void OneInstance::releaseOneInstance() {
  if (server_) {
    server_->close();
    delete server_;
    server_ = nullptr;
  }
  if (lock_) {
    lock_->unlock();
    lock_.reset();
  }
}

}  // namespace zovo
