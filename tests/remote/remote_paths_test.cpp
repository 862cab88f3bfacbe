// The path policy of the remote channels.
#include "remote/remote_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace zovo::test {
namespace {

TEST(RemotePaths, NamesResolveBelowTheDataFolder) {
  TempDir data;
  std::filesystem::create_directory(data / "sub");
  const std::filesystem::path base = std::filesystem::canonical(data.path());
  EXPECT_EQ(resolveRemoteName(data.path(), "Plant3"), base / "Plant3");
  EXPECT_EQ(resolveRemoteName(data.path(), "sub/a.prg"), base / "sub" / "a.prg");
  EXPECT_EQ(resolveRemoteName(data.path(), "sub\\a"), base / "sub" / "a");
  EXPECT_EQ(resolveRemoteName(data.path(), "./sub//a"), base / "sub" / "a");
  EXPECT_EQ(resolveRemoteName(data.path(), "new/a"), base / "new" / "a");  // need not exist yet
  EXPECT_EQ(resolveRemoteName(data.path(), "Bl\xE4tter"), base / "Bl\xC3\xA4tter");  // Latin-1 to UTF-8
  EXPECT_EQ(resolveRemoteFolder(data.path(), "sub"), base / "sub");
  EXPECT_EQ(resolveRemoteFolder(data.path(), ".\\"), base);
  EXPECT_EQ(resolveRemoteFolder(data.path(), ""), base);
  EXPECT_EQ(checkRemoteNamePart("P12", "MTP_CODE"), "P12");
}

TEST(RemotePaths, RefusesWhatWouldLeaveTheDataFolder) {
  TempDir data, outside;
  std::filesystem::create_directory(data / "sub");
  std::filesystem::create_directory_symlink(outside.path(), data / "away");
  std::ofstream(data / "file.txt") << "x";
  struct Row {
    const char* kind;
    std::string name;
    const char* reason;
  };
  const std::vector<Row> rows = {
      {"name", "", "no file name"},
      {"name", "./", "no file name"},
      {"name", "/etc/passwd", "absolute"},
      {"name", "\\\\server\\share\\x", "absolute"},
      {"name", "C:\\Data\\x", "absolute"},
      {"name", "C:x", "absolute"},
      {"name", "..", "\"..\""},
      {"name", "../x", "\"..\""},
      {"name", "sub/../../x", "\"..\""},
      {"name", "sub\\..\\..\\x", "\"..\""},
      {"name", "a\nb", "control"},
      {"name", "a\tb", "control"},
      {"name", std::string("a\0b", 3), "control"},
      {"name", "a\x7F", "control"},
      {"name", "away/x", "leaves the data folder"},
      {"name", "away", "leaves the data folder"},
      // A part longer than the file system takes (also once its Latin-1
      // letters are UTF-8): its own word, not the folder's.
      {"name", std::string(256, 'a'), "refused: File name too long"},
      {"name", "sub/" + std::string(300, 'b') + "/c", "refused: File name too long"},
      {"name", std::string(200, '\xE4'), "refused: File name too long"},
      {"folder", std::string(256, 'a'), "refused: File name too long"},
      {"folder", "missing", "no such folder"},
      {"folder", "file.txt", "no such folder"},
      {"folder", "away", "leaves the data folder"},
      {"folder", "/tmp", "absolute"},
      {"folder", "..", "\"..\""},
      {"part", "", "empty"},
      {"part", "a/b", "single name part"},
      {"part", "a\\b", "single name part"},
      {"part", "..", "single name part"},
      {"part", ".", "single name part"},
      {"part", "C:", "single name part"},
      {"part", "a\rb", "control"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.kind) + " " + r.name);
    try {
      const std::string kind = r.kind;
      if (kind == "name")
        resolveRemoteName(data.path(), r.name);
      else if (kind == "folder")
        resolveRemoteFolder(data.path(), r.name);
      else
        checkRemoteNamePart(r.name, "ID");
      ADD_FAILURE() << "accepted";
    } catch (const RemotePathError& e) {
      EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << e.what();
    }
  }
}

// A writer adds its extension or suffix to the name and follows a link it
// finds there: a link out of the data folder that the name could become
// refuses it; a link that stays inside, or that the name cannot become, not.
TEST(RemotePaths, RefusesNamesThatWouldBecomeALinkOutOfTheDataFolder) {
  TempDir data, outside;
  namespace fs = std::filesystem;
  fs::create_directory(data / "sub");
  std::ofstream(data / "inside.dat") << "x";
  fs::create_symlink(outside / "v.tif", data / "evil.tif");          // dangling: the file is yet to be made
  fs::create_symlink(outside / "w.tif", data / "sub" / "away.tif");
  fs::create_symlink(outside / "k.csv", data / "rep_kinetic.csv");
  fs::create_symlink(outside / "n.tif", data / "sub" / "leaf0001.tif");
  fs::create_symlink(outside.path(), data / "store-2024");           // no writer makes this of "store"
  fs::create_symlink(data / "inside.dat", data / "ok.tif");          // stays inside
  struct Row {
    std::string name;
    bool refused;
  };
  const std::vector<Row> rows = {
      {"evil", true},        {"evil.tif", true},      {"sub/away.tif", true},
      {"evil.jpg", true},  // the record file cuts the name at "."
      {"rep", true},         {"sub/leaf", true},      {"sub\\leaf", true},
      {"evilx", false},      {"store", false},        {"ok", false},
      {"sub/leaf2", false},  {"leaf", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.refused) {
      try {
        resolveRemoteName(data.path(), r.name);
        ADD_FAILURE() << "accepted";
      } catch (const RemotePathError& e) {
        EXPECT_NE(std::string(e.what()).find("data folder"), std::string::npos) << e.what();
      }
    } else {
      EXPECT_NO_THROW(resolveRemoteName(data.path(), r.name));
    }
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

}  // namespace
}  // namespace zovo::test
