// The single-instance guard.
#include "main/ui/one_instance.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>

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
  // A folder that may be written but takes no content (a full disk): the
  // lock's own write failed there, and a file of the same size says why.
  const std::filesystem::path probe = folder / (".Zovozarad.lock.probe." + std::to_string(::getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::strerror(errno);
  const char bytes[64] = {};
  const ssize_t written = ::write(fd, bytes, sizeof bytes);
  const int writeError = written < 0 ? errno : written < ssize_t(sizeof bytes) ? ENOSPC : 0;
  const int closeError = ::close(fd) != 0 ? errno : 0;
  ::unlink(probe.c_str());
  if (writeError != 0) return std::strerror(writeError);
  if (closeError != 0) return std::strerror(closeError);
  return "reason unknown";
}

/// What stands in the lock file's place when it is no file (a folder, a
/// symbolic link, a pipe, a device, a socket): the lock class would open it,
/// and a pipe's open waits for a writer. Null where the place is free or
/// holds a file.
const char* notALockFile(const std::filesystem::path& lock) {
  struct stat st {};
  if (::lstat(lock.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "a device";
}

/// How long a start waits for the owner of a lock to answer (a first
/// instance sets up its socket right after it took the lock).
constexpr qint64 kAnswerMs = 3000;
/// A lock file younger than this may belong to a start that has made it and
/// not yet locked it: it is left alone until it is older.
constexpr int64_t kYoungLockMs = 1000;

/// What became of a lock file whose owner did not answer.
struct StaleLock {
  enum Outcome { Removed, Held, Young, Failed };
  StaleLock(Outcome o, int e = 0, std::string r = {}) : outcome(o), error(e), reason(std::move(r)) {}
  Outcome outcome;
  int error;           ///< Failed: the system's error
  std::string reason;  ///< Failed: why it cannot be replaced
  long pid = 0;        ///< Held: the holding process where the system names it
};

StaleLock failed(int error, std::string reason = {}) {
  return {StaleLock::Failed, error, reason.empty() ? std::string(std::strerror(error)) : std::move(reason)};
}

int64_t millisecondsBetween(const timespec& a, const timespec& b) {
  return std::llabs((int64_t(a.tv_sec) - int64_t(b.tv_sec)) * 1000 +
                    (int64_t(a.tv_nsec) - int64_t(b.tv_nsec)) / 1000000);
}

/// Removes the lock file when no process holds it, whatever it contains:
/// a running owner keeps the file's lock (flock) from making it to its end,
/// so a file without it was left by a program that ended (a crash or a
/// power cut may leave it empty or garbled). The file is removed while this
/// process holds that lock itself and only when it is still the file at the
/// path, so that a start that replaced it meanwhile keeps its own.
StaleLock replaceStaleLock(const std::filesystem::path& lock) {
  const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? StaleLock(StaleLock::Removed) : failed(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return failed(errno);
  if (!S_ISREG(opened.st_mode)) return failed(S_ISDIR(opened.st_mode) ? EISDIR : EINVAL, "it is no lock file");
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return failed(errno);
    StaleLock held(StaleLock::Held);
    struct ::flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) held.pid = long(probe.l_pid);
    return held;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (millisecondsBetween(now, opened.st_mtim) < kYoungLockMs) return StaleLock::Young;
  struct stat atPath {};
  if (::lstat(lock.c_str(), &atPath) != 0) return errno == ENOENT ? StaleLock(StaleLock::Removed) : failed(errno);
  if (atPath.st_dev != opened.st_dev || atPath.st_ino != opened.st_ino) return StaleLock::Young;
  if (::unlink(lock.c_str()) != 0) return failed(errno);
  return StaleLock::Removed;
}

/// Hands the command line to a first instance that answers on its socket.
bool handOver(const QString& name, const QString& commandLine) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(500)) return false;
  socket.write(encode(OneInstance::cutCommandLine(commandLine)));
  socket.waitForBytesWritten(2000);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
  // A first instance that ends meanwhile misses the message; this start
  // ends in any case.
  return true;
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
  // A lock is not stale for its age: an old lock of a running program stays
  // valid. One that names a process that ended is replaced by the lock
  // itself, any other whose owner does not answer below.
  lock_->setStaleLockTime(0);
  const QString name = serverName(folder_);

  // Whatever is in the lock file's place and is no file stays there: the
  // program replaces only lock files.
  if (const char* kind = notALockFile(lockPath)) {
    lock_.reset();
    raiseOneInstanceError("OneInstance failed to create file mapping", EEXIST,
                          QString::fromStdString("cannot replace the stale lock file " + lockPath.string() +
                                                 ": it is no lock file but " + kind));
  }

  // A lock the program cannot take: a first instance that answers on its
  // socket gets the command line and this start ends. A lock whose owner
  // does not answer is stale whatever it contains and is replaced; where
  // that is not possible the start ends with the reason.
  QElapsedTimer waited;
  waited.start();
  while (!lock_->tryLock(0)) {
    if (lock_->error() != QLockFile::LockFailedError) {
      const int code = int(lock_->error());
      lock_.reset();
      raiseOneInstanceError("OneInstance failed to create file mapping", code,
                            QString::fromStdString("cannot create " + lockPath.string() + ": " +
                                                   lockFileReason(folder_, lockPath, folderError)));
    }
    if (handOver(name, commandLine)) {
      lock_.reset();
      return false;
    }
    // The lock of the removal, as the lock class's own removal of a stale
    // lock takes it: one start at a time replaces the file.
    QLockFile removing(lockName + ".rmlock");
    removing.setStaleLockTime(int(kYoungLockMs));
    const bool others = !removing.tryLock(0) && removing.error() == QLockFile::LockFailedError;
    const StaleLock stale = others ? StaleLock(StaleLock::Young) : replaceStaleLock(lockPath);
    removing.unlock();
    if (stale.outcome == StaleLock::Removed) continue;
    if (stale.outcome == StaleLock::Failed) {
      lock_.reset();
      raiseOneInstanceError("OneInstance failed to create file mapping", stale.error,
                            QString::fromStdString("cannot replace the stale lock file " + lockPath.string() +
                                                   ": " + stale.reason));
    }
    if (waited.elapsed() >= kAnswerMs) {
      lock_.reset();
      const std::string holder = stale.pid > 0 ? " (process " + std::to_string(stale.pid) + ")" : std::string();
      raiseOneInstanceError("OneInstance failed to create file mapping", int(QLockFile::LockFailedError),
                            QString::fromStdString(lockPath.string() + " is held by a running program" + holder +
                                                   " that does not answer"));
    }
    QThread::msleep(50);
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
