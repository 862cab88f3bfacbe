// Crash-safe file writing: what a crashed writer leaves, permission bits,
// symbolic links.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace zovo {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string contents(const fs::path& p) {
  std::string s;
  EXPECT_TRUE(readWholeFile(p, s)) << p;
  return s;
}

// A writer in a child process that dies after writing, before its rename:
// the temporary file it leaves.
fs::path crashedWrite(const fs::path& target) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    AtomicFileWriter w(target);
    w.write(std::string(100000, 'x'));
    const std::string temp = w.tempPath().string();
    (void)!::write(pipeFd[1], temp.data(), temp.size());
    ::_exit(0);  // no commit, no destructor: as if killed
  }
  ::close(pipeFd[1]);
  char buf[4096];
  const ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return n > 0 ? fs::path(std::string(buf, size_t(n))) : fs::path();
}

TEST(AtomicFile, TemporaryFilesOfDeadWritersGoAtTheNextSaveOrSweep) {
  test::TempDir dir;
  const fs::path target = dir / "leaf.xzvk";
  writeFileAtomic(target, "first");
  const fs::path left1 = crashedWrite(target);
  const fs::path otherLeft = crashedWrite(dir / "Zovozarad.ini");
  ASSERT_TRUE(fs::exists(left1) && fs::exists(otherLeft));
  EXPECT_EQ(fs::file_size(left1), 100000u);
  EXPECT_EQ(left1.filename().string().rfind(".leaf.xzvk.tmp.", 0), 0u) << left1;

  // A writer still at work keeps its file; so do the files of other targets.
  AtomicFileWriter live(target);
  live.write("live");
  writeFileAtomic(target, "second");
  EXPECT_FALSE(fs::exists(left1));
  EXPECT_TRUE(fs::exists(live.tempPath()));
  EXPECT_TRUE(fs::exists(otherLeft));
  EXPECT_EQ(contents(target), "second");

  // Files that only look alike stay.
  for (const char* name : {".leaf.xzvk.backup", "leaf.xzvk.tmp.abcdef", ".leaf.xzvk.tmp.abc", ".notes.tmp.abc-ef"})
    writeFileAtomic(dir / name, "user's");
  removeStaleTempFiles(dir.path());
  EXPECT_FALSE(fs::exists(otherLeft));
  EXPECT_TRUE(fs::exists(live.tempPath()));
  live.commit();
  EXPECT_EQ(contents(target), "live");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"leaf.xzvk", ".leaf.xzvk.backup", "leaf.xzvk.tmp.abcdef",
                                                         ".leaf.xzvk.tmp.abc", ".notes.tmp.abc-ef"}));
}

TEST(AtomicFile, TheReplacementKeepsPermissionBitsAndLinks) {
  test::TempDir dir;
  const fs::path target = dir / "Head.cfg";
  for (mode_t mode : {0600, 0640, 0604}) {
    writeFileAtomic(target, "a");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    writeFileAtomic(target, "b");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  // A new file gets the user's default mode.
  const mode_t mask = ::umask(022);
  writeFileAtomic(dir / "new.cfg", "n");
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  // Through a relative link, and a link to a link: the links stay, the file
  // they lead to is replaced.
  fs::create_directory(dir / "real");
  writeFileAtomic(dir / "real" / "data.ini", "old");
  fs::create_symlink("real/data.ini", dir / "data.ini");
  fs::create_symlink(dir / "data.ini", dir / "again.ini");
  writeFileAtomic(dir / "data.ini", "new");
  EXPECT_TRUE(fs::is_symlink(dir / "data.ini"));
  EXPECT_EQ(contents(dir / "real" / "data.ini"), "new");
  writeFileAtomic(dir / "again.ini", "newer");
  EXPECT_TRUE(fs::is_symlink(dir / "again.ini"));
  EXPECT_EQ(contents(dir / "real" / "data.ini"), "newer");
  EXPECT_EQ(namesIn(dir / "real"), std::set<std::string>{"data.ini"});

  // A link in a loop is an error, not a hang.
  fs::create_symlink(dir / "loop2", dir / "loop1");
  fs::create_symlink(dir / "loop1", dir / "loop2");
  EXPECT_THROW(writeFileAtomic(dir / "loop1", "x"), EFileWriteError);
}

// What a settings value may name where a file belongs: only a regular file
// is read; the rest answers false at once, without throwing or blocking.
TEST(AtomicFile, OnlyARegularFileIsRead) {
  test::TempDir dir;
  writeFileAtomic(dir / "table.par", "3,22\r\n");
  fs::create_directory(dir / "Data_TRILB");
  ASSERT_EQ(::mkfifo((dir / "pipe.par").c_str(), 0600), 0);
  fs::create_symlink(dir / "table.par", dir / "link.par");
  struct Case {
    fs::path path;
    bool read;
  };
  for (const Case& c : {Case{dir / "table.par", true}, Case{dir / "link.par", true}, Case{dir / "missing.par", false},
                        Case{dir / "Data_TRILB", false}, Case{dir.path(), false}, Case{dir / "pipe.par", false},
                        Case{"/dev/null", false}, Case{"", false}}) {
    std::string out = "stale";
    bool read = false;
    EXPECT_NO_THROW(read = readWholeFile(c.path, out)) << c.path;
    EXPECT_EQ(read, c.read) << c.path;
    EXPECT_EQ(out, c.read ? "3,22\r\n" : "") << c.path;
  }
}

}  // namespace
}  // namespace zovo
