// Running an outside program with an argument list (never through a shell)
// and waiting for its end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zovo {

/// Starts `program` (a full path, never searched) with `args` as its
/// arguments and waits without time-out for it to end. Answers its exit
/// code (128 + the signal when a signal ended it). Throws std::system_error
/// when the program cannot be started. Any thread.
int runProgramAndWait(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace zovo
