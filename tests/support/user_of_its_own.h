// Test helper for a death test's child that runs under a limit on the user's
// threads: it becomes a user of its own, whose threads the limit then counts
// alone, and reports its failures, which reach nobody else from the child,
// on the standard error output that the death test shows.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <iterator>
#include <system_error>
#include <vector>

// A test of limits on the user's threads: skipped under the sanitizers,
// whose own threads count against the limit, and where the test cannot
// become a user of its own (not root).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZOVO_SKIP_UNLESS_THREAD_LIMITS_COUNT() GTEST_SKIP() << "the sanitizers' own threads count against the limit"
#else
#define ZOVO_SKIP_UNLESS_THREAD_LIMITS_COUNT() \
  if (::geteuid() != 0) GTEST_SKIP() << "a user of its own, whose threads the limit counts, needs root"
#endif

namespace zovo::test {

/// Death tests in fresh processes ("threadsafe" style) while it lives: the
/// child of a fork starts the test anew, with none of the parent's threads.
class ThreadsafeDeathTests {
 public:
  ThreadsafeDeathTests() : style_(GTEST_FLAG_GET(death_test_style)) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  ~ThreadsafeDeathTests() { GTEST_FLAG_SET(death_test_style, style_); }
  ThreadsafeDeathTests(const ThreadsafeDeathTests&) = delete;
  ThreadsafeDeathTests& operator=(const ThreadsafeDeathTests&) = delete;

 private:
  std::string style_;
};

/// The threads of this process.
inline size_t threadsOfThisProcess() {
  std::error_code ec;
  return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task", ec), {}));
}

/// Makes the process the user `uid` (group alike, no other groups), which
/// first becomes the owner of `folders` and everything below them. Needs
/// root; false where it could not.
inline bool becomeUserOfItsOwn(uid_t uid, const std::vector<std::filesystem::path>& folders = {}) {
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
      if (::lchown(entry.path().c_str(), uid, uid) != 0) return false;
    if (ec || ::chown(folder.c_str(), uid, uid) != 0) return false;
  }
  return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

/// Runs `part`, writes its failures to the standard error output and ends
/// the process at once (what `part` left running, a program and its
/// threads, is not taken down): status 0 where it failed nothing, else 1.
[[noreturn]] inline void runAndExit(const std::function<void()>& part) {
  ::testing::TestPartResultArray failures;
  {
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
    part();
  }
  for (int i = 0; i < failures.size(); ++i) {
    const ::testing::TestPartResult& r = failures.GetTestPartResult(i);
    std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "", r.line_number(), r.summary());
  }
  std::fflush(stderr);
  ::_exit(failures.size() == 0 ? 0 : 1);
}

}  // namespace zovo::test
