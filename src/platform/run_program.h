// Running an outside program: by full path with an argument list (never
// through a shell), waiting for its end, its standard output read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace zovo {

/// The program could not be started (or not awaited): the message names the
/// program and the system's reason.
class EProgramStart : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// How an outside program ended.
struct ProgramRun {
  /// The exit status (0..255) when it exited; -1 when a signal ended it.
  int exitStatus = -1;
  /// The signal that ended it, 0 when it exited.
  int signal = 0;
  /// Its standard output, at most the bytes asked for (the rest is read and
  /// dropped, so that the program never blocks on a full pipe).
  std::string output;
};

/// Starts `program` (a full path; no search) with argv[0] = its path and
/// then `args`, each handed on as it stands; standard input from /dev/null,
/// standard output read, standard error inherited; and waits without
/// time-out for its end. Throws EProgramStart when it cannot be started.
/// Any thread.
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      size_t maxOutput = 4096);

}  // namespace zovo
