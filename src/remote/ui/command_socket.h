// The command server of the remote-command protocol: a Unix-domain socket of
// the user's, one request line in, one reply line out. Bytes are Latin-1 as
// the protocol has them.
//
// Request: one line ended by LF (a CR before it is dropped), at most 4,096
// bytes. An empty line reads the item. Any other line is one remote command.
// Reply: "+" and the item text, or "-" and the error message, ended by LF.
// The item holds the reply of the last command that succeeded, less its
// last character (the end mark); at first it is "Hallo client".
//
// A connection's lines are answered one after the other: a line that comes
// while the connection's command is still being answered (a record command
// is answered when its record is made) waits its turn. A longer line is
// refused at once and the connection closed, also while a command runs. A
// connection that has nothing to answer and sends nothing for the idle time
// is closed; at most 16 are served at a time. "EXIT" is answered once the
// window's close ended: "+" only when the program is ending. An "EXIT" the
// busy program answers "busy" (as every command while it is busy) closes
// nothing: the peer asks again.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/clock.h"

class QLocalServer;
class QLocalSocket;

namespace zovo {

class CommandSocketServer : public QObject {
  Q_OBJECT

 public:
  /// How a command ended: `ok` with the complete reply and its end mark,
  /// else the error message. Call it once, on the GUI thread, now or later.
  using Answer = std::function<void(bool ok, const std::string& text)>;
  /// Runs one command line (Latin-1 bytes) and answers it through `answer`.
  using CommandHandler = std::function<void(const std::string& latin1Line, Answer answer)>;
  /// How the window's close after an "EXIT" ended: an empty text once the
  /// program is ending, else why it stays open (one line). Call it once, on
  /// the GUI thread, now or later.
  using Closed = std::function<void(const std::string& refusal)>;
  /// Closes the window and tells through `closed` how that ended.
  using CloseWindow = std::function<void(Closed closed)>;

  /// The longest request line; a longer one is answered with an error and
  /// the connection closed.
  static constexpr qsizetype kMaxLine = 4096;
  /// The bytes of complete lines a connection may have waiting; beyond them
  /// the server reads no further until it has answered some.
  static constexpr qsizetype kMaxWaiting = 4 * kMaxLine;
  /// Connections served at the same time; further ones are closed at once.
  static constexpr int kMaxConnections = 16;
  static constexpr const char* kInitialItem = "Hallo client";
  /// How long a connection may sit idle (nothing to answer, nothing sent)
  /// before it is closed, unless set otherwise.
  static constexpr std::chrono::minutes kDefaultIdleTime{10};

  /// `closeWindow` runs from the event loop once an "EXIT" ran; its reply
  /// waits for the close: "+" and the item when the program is ending, "-"
  /// and the reason when it stays open. Without it "EXIT" is answered as
  /// any command and ends only its connection.
  CommandSocketServer(CommandHandler handler, CloseWindow closeWindow, QObject* parent = nullptr);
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

  /// The idle time after which a connection is closed (at least 1 ms).
  /// Applies to the connections made after. GUI thread.
  void setIdleTime(std::chrono::milliseconds idle);
  std::chrono::milliseconds idleTime() const { return idle_; }
  /// The clock the idle time passes on (the system clock unless set): a
  /// connection is closed once it has been idle that long on this clock.
  /// GUI thread, before the connections it applies to are made.
  void setClock(Clock& clock) { clock_ = &clock; }

  /// The program ends without serving (its start failed): every connection
  /// is answered "-" and `reason` for each line it sent, or once where it
  /// sent none yet (the answer to the line it is sending), and closed; one
  /// whose command is still being answered gets that answer first, then the
  /// others from the handler. Connections the peers made while the event
  /// loop did not run are taken first. GUI thread.
  void refuseAll(const std::string& reason);

  /// The protocol step of the server without the socket: answers one
  /// request line through `reply` with the reply line (without LF) and
  /// whether the program is ending (an "EXIT" whose close went through).
  void answer(const std::string& line, std::function<void(const std::string& replyLine, bool ending)> reply);

 private:
  struct Connection;
  void acceptConnections();
  /// Takes what the peer sent, as far as there is room for it.
  void readFrom(QLocalSocket* socket, Connection& state);
  void serveLines(QLocalSocket* socket, const std::shared_ptr<Connection>& state);
  /// Refuses an overlong line and closes the connection.
  void refuseOverlong(QLocalSocket* socket, Connection& state);
  /// The connection did something: its idle time starts again.
  void restartIdle(Connection& state);

  CommandHandler handler_;
  CloseWindow closeWindow_;
  QLocalServer* server_ = nullptr;
  QString path_;
  std::string item_ = kInitialItem;
  int connections_ = 0;
  /// The connections being served and what they received.
  std::map<QLocalSocket*, std::shared_ptr<Connection>> open_;
  std::chrono::milliseconds idle_ = kDefaultIdleTime;
  Clock* clock_ = &systemClock();
};

}  // namespace zovo
