// A window with the command server over a stand-in decoder, for the socket
// client tests: "HiVode"/"ByVode" answer the connect and disconnect marks, a
// command beginning with "fail" fails, "hold" is answered only once another
// connection sends "release" (as a record command is answered once its
// record is made), "spin" waits in an event loop of its own until then (as
// a measurement does), "keep" makes the window refuse its next close (as a
// user's Cancel does), any other is echoed with the end mark.
// Usage: command_socket_probe [path [idle ms]]. Prints "listening <path>"
// once it serves; ends when its window closes. With an idle time, the idle
// time passes on a clock of the probe's that stands still until a line
// "pass <ms>" on its input moves it; "passed" on its output tells that it has.
#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QWidget>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"

#include "remote/ui/command_socket.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("probe");
  window.show();
  std::vector<zovo::CommandSocketServer::Answer> held;
  QEventLoop* spinning = nullptr;
  bool keep = false;
  zovo::CommandSocketServer server(
      [&held, &spinning, &keep](const std::string& line, zovo::CommandSocketServer::Answer answer) {
        if (line == "keep") keep = true;
        if (line == "HiVode") return answer(true, "\xD6");
        if (line == "ByVode") return answer(true, "\xDF");
        if (line.rfind("fail", 0) == 0) throw std::runtime_error("command failed:" + line.substr(4));
        if (line == "hold") {
          held.push_back(std::move(answer));
          return;
        }
        if (line == "spin") {
          // Waits in an event loop of its own, as a measurement does.
          QEventLoop loop;
          spinning = &loop;
          loop.exec();
          spinning = nullptr;
        }
        if (line == "release") {
          auto waiting = std::move(held);
          held.clear();
          for (auto& a : waiting) a(true, "hold\x13");
          if (spinning) spinning->quit();
        }
        answer(true, line + '\x13');
      },
      [&window, &keep](const zovo::CommandSocketServer::Closed& closed) {
        if (keep) {
          keep = false;
          return closed("the window stays open");
        }
        window.close();
        closed(std::string());
      });
  const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : zovo::CommandSocketServer::defaultSocketPath("probe");
  zovo::FakeClock idleClock;
  std::string input;
  QSocketNotifier stdinReader(STDIN_FILENO, QSocketNotifier::Read);
  stdinReader.setEnabled(false);
  if (argc > 2) {
    server.setIdleTime(std::chrono::milliseconds(std::atoi(argv[2])));
    server.setClock(idleClock);
    QObject::connect(&stdinReader, &QSocketNotifier::activated, [&] {
      char buf[256];
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {
        stdinReader.setEnabled(false);
        return;
      }
      input.append(buf, size_t(n));
      for (size_t nl; (nl = input.find('\n')) != std::string::npos;) {
        const std::string line = input.substr(0, nl);
        input.erase(0, nl + 1);
        if (line.rfind("pass ", 0) != 0) continue;
        idleClock.advanceMs(std::atoll(line.c_str() + 5));
        std::printf("passed\n");
        std::fflush(stdout);
      }
    });
    stdinReader.setEnabled(true);
  }
  QString error;
  if (!server.listen(path, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  std::printf("listening %s\n", qPrintable(server.path()));
  std::fflush(stdout);
  return QApplication::exec();
}
