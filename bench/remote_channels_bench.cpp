// The command socket's round trip: the version query "i" through the server
// and the decoder (a connected partner), beside a bare line echo over a
// socket of the same kind. The difference is what the program adds to a
// remote command. Each server runs on its own thread; the benchmark thread
// is the client.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "remote/ebrin.h"
#include "remote/fake_host.h"
#include "remote/ui/command_socket.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

fs::path socketFolder() {
  std::string tmpl = (fs::temp_directory_path() / "zovo-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

int connectTo(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  return fd;
}

// One request line out, its reply line back.
std::string roundTrip(int fd, const std::string& request) {
  if (::write(fd, request.data(), request.size()) != ssize_t(request.size())) std::abort();
  std::string reply;
  char buf[256];
  while (reply.empty() || reply.back() != '\n') {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) std::abort();
    reply.append(buf, size_t(n));
  }
  return reply;
}

// The command server over the decoder, with its own event loop.
class CommandServerThread : public QThread {
 public:
  explicit CommandServerThread(fs::path path) : path_(std::move(path)) {}
  std::future<bool> listening() { return ready_.get_future(); }

 protected:
  void run() override {
    test::FakeHost host;
    TEbrin decoder(host);
    decoder.handleVexocmd("HiVode");
    CommandSocketServer server(
        [&decoder](const std::string& line, CommandSocketServer::Answer answer) {
          decoder.handleVexocmd(line, [answer](const VexmoAnswer& a) { answer(a.ok, a.text); });
        },
        {});
    ready_.set_value(server.listen(QString::fromStdString(path_.string())));
    exec();
  }

 private:
  fs::path path_;
  std::promise<bool> ready_;
};

// Event loops need an application object.
void ensureApp() {
  static int argc = 1;
  static char name[] = "zovo_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);  // lives to the end of the run
}

void BM_CommandSocketVersion(benchmark::State& state) {
  ensureApp();
  const fs::path dir = socketFolder();
  CommandServerThread server(dir / "Zovozarad");
  auto ready = server.listening();
  server.start();
  if (!ready.get()) std::abort();
  const int fd = connectTo(dir / "Zovozarad");
  if (roundTrip(fd, "i\n") != "+2.56va\n") std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(roundTrip(fd, "i\n"));
  ::close(fd);
  server.quit();
  server.wait();
  fs::remove_all(dir);
}
BENCHMARK(BM_CommandSocketVersion);

// Baseline: a bare server that reads a line and writes it back.
void BM_BareSocketEcho(benchmark::State& state) {
  const fs::path dir = socketFolder();
  const fs::path path = dir / "echo";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0)
    std::abort();
  std::thread echo([listener] {
    const int c = ::accept(listener, nullptr, nullptr);
    char buf[256];
    for (;;) {
      const ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      if (::write(c, buf, size_t(n)) != n) break;
    }
    ::close(c);
  });
  const int fd = connectTo(path);
  for (auto _ : state) benchmark::DoNotOptimize(roundTrip(fd, "i\n"));
  ::close(fd);
  echo.join();
  ::close(listener);
  fs::remove_all(dir);
}
BENCHMARK(BM_BareSocketEcho);

}  // namespace
}  // namespace zovo
