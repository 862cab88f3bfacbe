// A program that only runs the single-instance guard of a program folder
// (the tests start it twice): the first instance prints "first" and then
// every command line handed to it, the second prints "second" and ends.
// Usage: one_instance_probe <program folder> [arguments...]
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

#include "main/command_line.h"
#include "main/ui/one_instance.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  zovo::OneInstance guard(argv[1]);
  std::vector<std::string> args(argv, argv + argc);
  try {
    if (!guard.checkOneInstance(QString::fromStdString(zovo::commandLineText(args)))) {
      std::printf("second\n");
      return 0;
    }
  } catch (const zovo::EOneInstance& e) {
    std::printf("error %s\n", e.what());
    return 1;
  }
  std::printf("first\n");
  std::fflush(stdout);
  guard.showSecondaryInstance = [](const QString& text) {
    std::printf("message %zu %s\n", size_t(text.size()), text.toStdString().c_str());
    std::fflush(stdout);
  };
  // Ends after a minute at the latest (the test kills it sooner).
  QTimer::singleShot(60000, &app, &QCoreApplication::quit);
  return QCoreApplication::exec();
}
