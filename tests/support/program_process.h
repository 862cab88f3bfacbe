// The program as a child process, for tests that start the real binary: its
// own program folder and runtime folder, offscreen, on a simulated instrument
// configured by the test; and a client of its command socket.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace zovo::test {

/// How long a test waits for the program to come up and offer its channel, in
/// 50 ms polls: the start allocates the program's frame stores, which under
/// the thread checker on a busy machine takes more than a minute.
inline constexpr int kStartPolls = 240 * 20;

/// While it lives, programs started under a limit on their threads end
/// without the leak checker's last look (AddressSanitizer): it needs a
/// thread of its own, which the limit refuses, and would fail their end.
class NoLeakCheckUnderAThreadLimit {
 public:
  NoLeakCheckUnderAThreadLimit() {
#if defined(__SANITIZE_ADDRESS__)
    if (const char* old = std::getenv("ASAN_OPTIONS")) old_ = old, hadOld_ = true;
    ::setenv("ASAN_OPTIONS", (old_ + (old_.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
#endif
  }
  ~NoLeakCheckUnderAThreadLimit() {
#if defined(__SANITIZE_ADDRESS__)
    if (hadOld_)
      ::setenv("ASAN_OPTIONS", old_.c_str(), 1);
    else
      ::unsetenv("ASAN_OPTIONS");
#endif
  }
  NoLeakCheckUnderAThreadLimit(const NoLeakCheckUnderAThreadLimit&) = delete;
  NoLeakCheckUnderAThreadLimit& operator=(const NoLeakCheckUnderAThreadLimit&) = delete;

 private:
  [[maybe_unused]] std::string old_;
  [[maybe_unused]] bool hadOld_ = false;
};

/// The folders of one run: the program folder and a private runtime folder.
struct RunFolders {
  TempDir dir;
  std::filesystem::path home = dir.path() / "home";
  std::filesystem::path runtime = dir.path() / "run";
  RunFolders() {
    std::filesystem::create_directories(home);
    ::mkdir(runtime.c_str(), 0700);
  }
  /// The program's command socket.
  std::filesystem::path socket() const { return runtime / "Zovozarad"; }
};

/// A loopback port nobody listens on (bound, then released).
inline uint16_t unusedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

/// The simulated controller on a loopback port of the run's own, and the
/// camera library of the run pointed at it ("Vedozed.ini" in the program
/// folder): the INI lines to add to the simulator's configuration.
inline std::string controllerOnOwnPort(const RunFolders& run) {
  const uint16_t port = unusedLoopbackPort();
  std::ofstream(run.home / "Vedozed.ini", std::ios::binary) << "[SerialOverEthernet]\r\nPort=" << port << "\r\n";
  return "[Network]\r\nPort=" + std::to_string(port) + "\r\n";
}

/// How a program process is started beyond its folders.
struct Launch {
  /// Where its standard error output goes (empty: the test's).
  std::filesystem::path errors;
  /// A command it is started through, its path first: `exe` and the
  /// arguments follow it (a user to run as, limits).
  std::vector<std::string> through;
};

/// The program `exe` as a child process with the test's environment, its
/// folders and the simulated instrument of `simIni` (an INI text, written
/// beside the program folder), with the command-line arguments `args`;
/// killed when the test leaves it running.
class ProgramProcess {
 public:
  ProgramProcess(const std::string& exe, const RunFolders& run, const std::string& simIni,
                 std::vector<std::string> args = {}, Launch launch = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("ZOVOZARAD_HOME=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
          v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 || v.rfind("ZOVOZARAD_SIM=", 0) == 0)
        continue;
      env.push_back(v);
    }
    env.push_back("ZOVOZARAD_HOME=" + run.home.string());
    env.push_back("XDG_RUNTIME_DIR=" + run.runtime.string());
    env.push_back("XDG_DATA_HOME=" + (run.dir.path() / "xdg").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    const std::filesystem::path sim = run.dir.path() / "sim.ini";
    std::ofstream(sim, std::ios::binary) << simIni;
    env.push_back("ZOVOZARAD_SIM=" + sim.string());
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = launch.through;
    words.push_back(exe);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!launch.errors.empty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, launch.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ProgramProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  bool started() const { return pid_ > 0; }
  /// The process (that of the command it was started through, which
  /// becomes the program when it executes it).
  pid_t pid() const { return pid_; }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = status;
      return false;
    }
    return true;
  }
  /// The exit code once the program ended by itself within `seconds`, else
  /// -1 (also when a signal ended it).
  int waitExit(int seconds) {
    for (int i = 0; i < seconds * 20 && running(); ++i) ::usleep(50'000);
    if (running()) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  /// The raw wait status once it ended.
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

/// The program `exe` on the partner edition of the controller: its head
/// needs no choice at start, so the program comes up with nobody at it. Its
/// simulated controller listens on a port of its own, so that runs beside
/// each other do not meet.
class PartnerProgram : public ProgramProcess {
 public:
  PartnerProgram(const std::string& exe, const RunFolders& run, Launch launch = {})
      : ProgramProcess(exe, run, "[Controller]\r\nOptionByte=21\r\n" + controllerOnOwnPort(run), {},
                       std::move(launch)) {}
};

/// The first file called `name` below `folder`; empty where there is none.
inline std::filesystem::path findFile(const std::filesystem::path& folder, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename() == name) return it->path();
  return {};
}

/// One connection to the command socket: a line out, a line back.
class LineClient {
 public:
  bool connect(const std::filesystem::path& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  /// Connects once the program offers its socket (while it runs).
  bool connectWhenUp(ProgramProcess& program, const std::filesystem::path& path) {
    for (int i = 0; i < kStartPolls && program.running(); ++i) {
      if (std::filesystem::exists(path) && connect(path)) return true;
      ::usleep(50'000);
    }
    return false;
  }
  ~LineClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  /// A reply that does not come within `seconds` ends as "<closed>" (a
  /// program that no longer answers does not hold the test).
  void replyWithin(int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  /// Sends bytes as they are (no line end added); false once the program
  /// is gone (no signal ends the test then).
  bool send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }
  /// The next reply line ("<closed>" at the end).
  std::string line() {
    std::string reply;
    char c;
    while (::read(fd_, &c, 1) == 1) {
      if (c == '\n') return reply;
      reply += c;
    }
    return reply + "<closed>";
  }
  std::string ask(const std::string& line) {
    if (!send(line + "\n")) return "<write failed>";
    return this->line();
  }

 private:
  int fd_ = -1;
};

/// A partner's start of the program `exe`: the partner edition in run
/// folders of its own (files for its start go to `run.home` before
/// `start`), and one client of its command socket.
class PartnerStart {
 public:
  explicit PartnerStart(std::string exe) : exe_(std::move(exe)) {}

  /// Starts the program, its standard error in the run's "errors.txt" with
  /// `errorsToFile` (else the test's), and connects the client once the
  /// program offers its socket: false where either failed.
  bool start(bool errorsToFile = false) {
    Launch launch;
    if (errorsToFile) launch.errors = errorsFile();
    program.emplace(exe_, run, std::move(launch));
    return program->started() && client.connectWhenUp(*program, run.socket());
  }
  /// The reply to "i" once the program's start is through: it answers
  /// "+busy" until then.
  std::string startEnded() {
    std::string r;
    for (int i = 0; i < kStartPolls && (r = client.ask("i")) == "+busy"; ++i) ::usleep(50'000);
    return r;
  }
  /// The data folder, where the remote frame buffer's TIFF goes: found by
  /// "_saveTiff_first" there (empty where it wrote none).
  std::filesystem::path dataFolder() {
    if (client.ask("_saveTiff_first") != "+_saveTiff_first") return {};
    const std::filesystem::path first = findFile(run.home, "first.tif");
    return first.empty() ? first : first.parent_path();
  }
  /// What the program wrote to its standard error (start(true)).
  std::string errors() const {
    std::ifstream in(errorsFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  RunFolders run;
  std::optional<PartnerProgram> program;
  LineClient client;

 private:
  std::filesystem::path errorsFile() const { return run.dir.path() / "errors.txt"; }

  std::string exe_;
};

}  // namespace zovo::test
