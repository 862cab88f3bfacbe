// The shared library as delivered: its exported names, and a C client
// streaming frames with status bytes over the camera's port and over TCP.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "support/test_labels.h"
#include "vedozed/loopback_server.h"

// The test process's environment, copied into the child's.
extern char** environ;

namespace {

std::string run(const std::string& command) {
  // pclose is the deleter; if popen fails, the pointer is null and the output stays empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  std::array<char, 4096> buf{};
  while (pipe && fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
  return out;
}

std::set<std::string> headerExports() {
  std::ifstream in(VEDOZED_HEADER);
  // Captures the identifier just before the first '(' on a line that starts with VEDOZED_API, so
  // "VEDOZED_API uint64_t cameraOpen(" gives cameraOpen.
  static const std::regex declaration(R"(^VEDOZED_API [^(]*?\b(\w+)\()");
  std::set<std::string> names;
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, m, declaration)) names.insert(m[1]);
  return names;
}

TEST(SharedLibrary, ExportsExactlyTheFunctionsOfTheHeaderByTheirPlainNames) {
  const std::set<std::string> declared = headerExports();
  // Guards the regex itself: a pattern that matched too few lines would also shrink the expected
  // set.
  EXPECT_EQ(declared.size(), 68u);
  std::set<std::string> exported;
  std::istringstream lines(run(std::string("nm -D --defined-only ") + VEDOZED_LIBRARY));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    // nm -D prints an address, a type letter and a name; --defined-only leaves out the imported
    // symbols.
    fields >> address >> type >> name;
    // Lines with fewer fields leave name empty and are skipped.
    if (name.empty() || type == "A") continue;  // version nodes
    exported.insert(name);
  }
  // Set equality rules out both extra and missing exports, and C++-mangled names would not match
  // the header's plain names.
  EXPECT_EQ(exported, declared);
}

// Runs the C client with a simulated instrument configured by `simIni`.
int runClient(const zovo::test::TempDir& dir, const std::string& simIni, int frames) {
  std::ofstream(dir / "sim.ini") << simIni;
  const std::string home = "ZOVOZARAD_HOME=" + dir.path().string();
  const std::string sim = "ZOVOZARAD_SIM=" + (dir / "sim.ini").string();
  std::vector<std::string> env = {home, sim};
  // The parent's own ZOVOZARAD_HOME and ZOVOZARAD_SIM are dropped so that the child sees only the
  // values set above.
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("ZOVOZARAD_HOME=", 0) != 0 && v.rfind("ZOVOZARAD_SIM=", 0) != 0) env.push_back(v);
  }
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  // The client passes this folder unchanged to use_log_file, so it is given with a trailing '/'.
  std::string logFolder = dir.path().string() + "/";
  std::string count = std::to_string(frames);
  std::string exe = VEDOZED_C_CLIENT;
  char* argv[] = {exe.data(), logFolder.data(), count.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the executable is named by its full path; a spawn failure
  // answers -1.
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal also counts as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The C client runs the library in a process of its own, on the system clock.
ZOVO_TEST_LABELS(SharedLibrary.CClientStreamsFramesWithStatusBytesOverTheCameraPort, "realtime");
ZOVO_TEST_LABELS(SharedLibrary.CClientRunsCleanWithLineFaultsOverBothTransports, "realtime");
ZOVO_TEST_LABELS(SharedLibrary.CClientStreamsFramesWithStatusBytesOverTcp, "realtime");

TEST(SharedLibrary, CClientStreamsFramesWithStatusBytesOverTheCameraPort) {
  zovo::test::TempDir dir;
  // 30 frames at a frame rate of 100.
  EXPECT_EQ(runClient(dir, "[Bench]\r\nFrameRate=100\r\n", 30), 0);
}

// The line faults a client must ride out: records that come late within the
// pairing window, bytes with framing or parity errors, a late echo.
TEST(SharedLibrary, CClientRunsCleanWithLineFaultsOverBothTransports) {
  const std::string faults =
      "[Faults]\r\nStatusJitterMs=10\r\nUartFramingErrors=3\r\nUartParityErrors=3\r\n"
      "LateEchoes=1\r\nLateEchoMs=100\r\n";
  {
    // The inner scope removes the first directory before the TCP run starts with a fresh one.
    zovo::test::TempDir dir;
    EXPECT_EQ(runClient(dir, "[Bench]\r\nFrameRate=100\r\n" + faults, 30), 0) << "camera port";
  }
  zovo::test::TempDir dir;
  // The library's Vedozed.ini and the simulator's [Network] section share this free port, so the
  // library connects to the simulated controller.
  const uint16_t port = vedozed::test::LoopbackServer::unusedPort();
  std::ofstream(dir / "Vedozed.ini") << "[SerialOverEthernet]\r\nPort=" << port << "\r\n";
  EXPECT_EQ(runClient(dir,
                      "[Bench]\r\nFrameRate=100\r\n[Camera]\r\nSerialPort=0\r\n[Network]\r\nPort=" +
                          std::to_string(port) + "\r\n" + faults,
                      30),
            0)
      << "TCP";
}

TEST(SharedLibrary, CClientStreamsFramesWithStatusBytesOverTcp) {
  zovo::test::TempDir dir;
  const uint16_t port = vedozed::test::LoopbackServer::unusedPort();
  std::ofstream(dir / "Vedozed.ini") << "[SerialOverEthernet]\r\nPort=" << port << "\r\n";
  EXPECT_EQ(runClient(dir,
                      "[Bench]\r\nFrameRate=100\r\n[Camera]\r\nSerialPort=0\r\n[Network]\r\nPort=" +
                          std::to_string(port) + "\r\n",
                      30),
            0);
}

}  // namespace
