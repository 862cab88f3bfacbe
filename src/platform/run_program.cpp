// Outside programs through posix_spawn.
#include "platform/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace zovo {

namespace {

std::string reason(int err) { return std::strerror(err); }

}  // namespace

ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      size_t maxOutput) {
  const std::string path = program.string();
  // argStore owns the argument strings while posix_spawn runs, and argv points into them.
  // posix_spawn needs non-const char pointers and a closing nullptr.
  std::vector<std::string> argStore;
  argStore.reserve(args.size() + 1);
  argStore.push_back(path);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFd[2];
  // Both pipe ends are close-on-exec. The child still gets the write end, because the dup2 copy
  // onto descriptor 1 does not carry that flag.
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) throw EProgramStart("Cannot start " + path + ": " + reason(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFd[1]);
  if (err != 0) {
    ::close(pipeFd[0]);
    throw EProgramStart("Cannot start " + path + ": " + reason(err));
  }

  ProgramRun run;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The room left under maxOutput. For example, with 4096 allowed and 4000 kept, a read of 4096
    // bytes appends 96 and drops the rest. Reading goes on, so the pipe keeps draining.
    const size_t room = maxOutput - std::min(maxOutput, run.output.size());
    run.output.append(buf, std::min(room, static_cast<size_t>(n)));
  }
  ::close(pipeFd[0]);
  int status = 0;
  // A wait cut short by a signal is retried.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw EProgramStart("Cannot wait for " + path + ": " + reason(errno));
  }
  if (WIFEXITED(status)) {
    run.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  return run;
}

}  // namespace zovo
