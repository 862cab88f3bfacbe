// The program as a child process, for tests that start the real binary: its
// own program folder and runtime folder, offscreen, on a simulated instrument
// configured by the test; and a client of its command socket.
#pragma once

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace zovo::test {

/// How long a test waits for the program to come up and offer its channel, in
/// 50 ms polls: the start allocates the program's frame stores, which under
/// the thread checker on a busy machine takes more than a minute.
inline constexpr int kStartPolls = 240 * 20;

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

/// The program `exe` as a child process with the test's environment, its
/// folders and the simulated instrument of `simIni` (an INI text, written
/// beside the program folder); killed when the test leaves it running.
class ProgramProcess {
 public:
  ProgramProcess(const std::string& exe, const RunFolders& run, const std::string& simIni) {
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
    std::string path = exe;
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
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
  std::string ask(const std::string& line) {
    const std::string out = line + "\n";
    if (::write(fd_, out.data(), out.size()) != ssize_t(out.size())) return "<write failed>";
    std::string reply;
    char c;
    while (::read(fd_, &c, 1) == 1) {
      if (c == '\n') return reply;
      reply += c;
    }
    return reply + "<closed>";
  }

 private:
  int fd_ = -1;
};

}  // namespace zovo::test
