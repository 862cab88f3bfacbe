// The command server of the remote-command protocol: a Unix-domain socket of
// the user's, one request line in, one reply line out. Bytes are Latin-1 as
// the protocol has them.
//
// Request: one line ended by LF (a CR before it is dropped). An empty line
// reads the item. Any other line is one remote command.
// Reply: "+" and the item text, or "-" and the error message, ended by LF.
// The item holds the reply of the last command that succeeded, less its
// last character (the end mark); at first it is "Hallo client".
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace zovo {

class CommandSocketServer : public QObject {
  Q_OBJECT

 public:
  /// Runs one command line (Latin-1 bytes) and answers the complete reply
  /// with its end mark; throws (any std::exception) when the command failed.
  using CommandHandler = std::function<std::string(const std::string& latin1Line)>;

  /// The longest request line; a longer one is answered with an error and
  /// the connection closed.
  static constexpr qsizetype kMaxLine = 4096;
  /// Connections served at the same time; further ones are closed at once.
  static constexpr int kMaxConnections = 16;
  static constexpr const char* kInitialItem = "Hallo client";

  /// `closeWindow` runs from the event loop after an "EXIT" was answered.
  CommandSocketServer(CommandHandler handler, std::function<void()> closeWindow, QObject* parent = nullptr);
  ~CommandSocketServer() override;

  /// The socket of a program: the user's runtime folder ($XDG_RUNTIME_DIR,
  /// or Qt's private per-user fallback) + the program's name.
  static QString defaultSocketPath(const QString& programName);

  /// Listens on `path` (user-only access, mode 0600). A stale socket of an
  /// ended program is replaced; a socket another program still serves, or a
  /// file that is no socket, is left alone and the answer is false with the
  /// reason in `error`. GUI thread.
  bool listen(const QString& path, QString* error = nullptr);
  /// Stops listening, closes every connection and removes the socket.
  void close();
  bool isListening() const;
  QString path() const { return path_; }

  /// The item text (Latin-1 bytes).
  const std::string& item() const { return item_; }

  /// The reply line (without LF) to one request line: the whole protocol
  /// step of the server, without the socket. Sets `exitAfter` when the
  /// window is to close after the reply went out.
  std::string answer(const std::string& line, bool& exitAfter);

 private:
  struct Connection;
  void acceptConnections();
  void serveLines(QLocalSocket* socket, const std::shared_ptr<Connection>& state);

  CommandHandler handler_;
  std::function<void()> closeWindow_;
  QLocalServer* server_ = nullptr;
  QString path_;
  std::string item_ = kInitialItem;
  int connections_ = 0;
};

}  // namespace zovo
