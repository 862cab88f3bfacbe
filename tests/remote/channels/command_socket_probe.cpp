// A window with the command server over a stand-in decoder, for the socket
// client tests: "HiVode"/"ByVode" answer the connect and disconnect marks, a
// command beginning with "fail" fails, any other is echoed with the end mark.
// Prints "listening <path>" once it serves; ends when its window closes.
#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <stdexcept>

#include "remote/ui/command_socket.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("probe");
  window.show();
  zovo::CommandSocketServer server(
      [](const std::string& line) -> std::string {
        if (line == "HiVode") return "\xD6";
        if (line == "ByVode") return "\xDF";
        if (line.rfind("fail", 0) == 0) throw std::runtime_error("command failed:" + line.substr(4));
        return line + '\x13';
      },
      [&window] { window.close(); });
  const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : zovo::CommandSocketServer::defaultSocketPath("probe");
  QString error;
  if (!server.listen(path, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  std::printf("listening %s\n", qPrintable(server.path()));
  std::fflush(stdout);
  return QApplication::exec();
}
