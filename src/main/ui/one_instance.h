// The single-instance guard: the first start of the program holds a lock file
// in the program folder and listens on a local socket of the user's; a second
// start hands its command line to the first and ends.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

class QLocalServer;

namespace zovo {

/// The guard could not be set up: "OneInstance failed to ..., Error #n",
/// followed by what could not be made and the system's reason where known.
class EOneInstance : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// GUI thread (the first instance's messages arrive through its event loop).
class OneInstance : public QObject {
  Q_OBJECT

 public:
  /// Command lines are cut to this many UTF-16 units, as a second instance
  /// always handed on at most that many.
  static constexpr int kMaxCommandLine = 1021;

  /// The guard of the program folder (one guard per folder and user).
  explicit OneInstance(const std::filesystem::path& programFolder, QObject* parent = nullptr);
  ~OneInstance() override;

  /// True in the first instance (the guard is now active). In a second
  /// instance hands `commandLine` (cut to 1,021 units) to the first and
  /// answers false: the caller ends the process. A lock file whose owner
  /// does not answer (a crash left it, whatever it holds) is replaced.
  /// Throws EOneInstance when the guard cannot be set up (its objects are
  /// released first); when the lock file cannot be made or replaced, or a
  /// running program that does not answer holds it, the message names it
  /// and says why.
  bool checkOneInstance(const QString& commandLine);
  /// Releases the lock and the socket; safe to call more than once.
  void releaseOneInstance();

  /// The first instance: a second one started with this command line.
  std::function<void(const QString& commandLine)> showSecondaryInstance;

  /// The text as a second instance hands it on.
  static QString cutCommandLine(const QString& text);
  /// The local socket's name of a program folder for the current user.
  static QString serverName(const std::filesystem::path& programFolder);

 private:
  /// "<what>, Error #<code>", then ": <detail>" when there is one.
  [[noreturn]] void raiseOneInstanceError(const QString& what, int code, const QString& detail = {});
  void acceptConnection();

  std::filesystem::path folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace zovo
