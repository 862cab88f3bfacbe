/*
 * Tests the INI file: reading and writing keys without regard to case, keeping the file's order
 * and text, typed reads and writes, Windows-1252 bytes on disk read as UTF-8, and removal. A
 * path-only IniFile writes each change straight to disk. Text given by setText can be read and
 * changed, but updateFile cannot write it to a folder that does not exist.
 */
#include "platform/ini_file.h"

#include "platform/atomic_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace zovo;

// Lookups ignore case, and a read value is trimmed ("x = spaced value " reads as "spaced value").
// The line on disk is still written back byte for byte.
TEST(IniFile, KeepsOrderAppendsNewKeysAndIgnoresCase) {
  test::TempDir dir;
  const auto path = dir / "a.ini";
  writeFileAtomic(path, "; top\r\n[Main]\r\nAlpha=1\r\n\r\n[Other]\r\nx = spaced value \r\n");
  IniFile ini(path);
  EXPECT_EQ(ini.readString("main", "ALPHA", "d"), "1");
  EXPECT_EQ(ini.readString("OTHER", "X", "d"), "spaced value");
  EXPECT_EQ(ini.readString("Main", "missing", "def"), "def");

  ini.writeString("MAIN", "beta", "2");    // new key after the section's last entry
  ini.writeString("main", "alpha", "10");  // existing key keeps its place and spelling
  ini.writeString("New", "k", "v");        // new section at the end
  std::string disk;
  ASSERT_TRUE(readWholeFile(path, disk));
  // Only Alpha's value changes. beta goes before the blank line ending [Main], and [New] is
  // appended with CRLF line ends.
  EXPECT_EQ(disk, "; top\r\n[Main]\r\nAlpha=10\r\nbeta=2\r\n\r\n[Other]\r\nx = spaced value \r\n[New]\r\nk=v\r\n");
  EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"Main", "Other", "New"}));
  EXPECT_EQ(ini.readSection("main"), (std::vector<std::string>{"Alpha", "beta"}));
}

// readInteger accepts hex (0x1F = 31) but returns the default for "12x". readProfileInt takes the
// leading 12 and gives 0 for text, but the default for a missing key. readFloat takes a decimal
// comma: 0,25 reads as 0.25.
TEST(IniFile, NumbersBooleansAndDecimalCommas) {
  IniFile ini("/nonexistent-folder/x.ini", false);
  ini.setText("[S]\nb=1\nz=0\nf1=0,25\nf2=1.5e3\nbad=abc\nhex=0x1F\nlead=12x\nneg=-7\n");
  EXPECT_TRUE(ini.readBool("S", "b", false));
  EXPECT_FALSE(ini.readBool("S", "z", true));
  EXPECT_TRUE(ini.readBool("S", "none", true));
  EXPECT_DOUBLE_EQ(ini.readFloat("S", "f1", 0), 0.25);
  EXPECT_DOUBLE_EQ(ini.readFloat("S", "f2", 0), 1500);
  EXPECT_DOUBLE_EQ(ini.readFloat("S", "bad", 9), 9);
  EXPECT_EQ(ini.readInteger("S", "hex", 0), 31);
  EXPECT_EQ(ini.readInteger("S", "lead", 5), 5);
  EXPECT_EQ(ini.readProfileInt("S", "lead", 5), 12);
  EXPECT_EQ(ini.readProfileInt("S", "bad", 5), 0);
  EXPECT_EQ(ini.readProfileInt("S", "missing", 5), 5);
  EXPECT_EQ(ini.readInteger("S", "neg", 0), -7);
  ini.writeBool("S", "nb", true);
  ini.writeFloat("S", "nf", 0.1);
  EXPECT_EQ(ini.readString("S", "nb", ""), "1");
  EXPECT_EQ(ini.readString("S", "nf", ""), "0.1");
}

// The byte 0xFC on disk reads as UTF-8 ü, and a written ä goes to disk as the single byte 0xE4.
TEST(IniFile, ReadsWindows1252AndWritesItBack) {
  test::TempDir dir;
  const auto path = dir / "w.ini";
  writeFileAtomic(path, std::string("[K]\r\nname=M\xFC") + "ller\r\n");
  IniFile ini(path);
  EXPECT_EQ(ini.readString("k", "name", ""), "M\u00fcller");
  ini.writeString("K", "other", "\u00e4");
  std::string disk;
  ASSERT_TRUE(readWholeFile(path, disk));
  EXPECT_EQ(disk, "[K]\r\nname=M\xFCller\r\nother=\xE4\r\n");
}

// Each value is written by one IniFile, which is destroyed at the end of the inner block, then
// read by a fresh one. It must come back unchanged, even when its Windows-1252 bytes look like
// UTF-8.
TEST(IniFile, ValuesSurviveSaveAndReloadByteForByte) {
  test::TempDir dir;
  const auto path = dir / "r.ini";
  // Texts whose Windows-1252 bytes happen to form UTF-8, beside plain ones.
  const char* values[] = {"\u00c3\u00a4", "\u00c3\u00bc und \u00c3\u0178", "M\u00fcller", "\u00e2\u20ac\u0153",
                          "plain", "\u20ac 5", "\u00c2\u00b0C", "\u65e5\u672c"};
  for (const char* v : values) {
    {
      IniFile ini(path);
      ini.writeString("S", "v", v);
    }
    IniFile again(path);
    EXPECT_EQ(again.readString("S", "v", ""), v) << v;
  }
}

// deleteKey takes the key first, then the section. eraseSection ignores case. updateFile throws
// because the folder does not exist.
TEST(IniFile, EraseAndDelete) {
  IniFile ini("/nonexistent-folder/x.ini", false);
  ini.setText("[A]\na=1\nb=2\n[B]\nc=3\n");
  ini.deleteKey("a", "A");
  ini.eraseSection("b");
  EXPECT_FALSE(ini.valueExists("A", "a"));
  EXPECT_TRUE(ini.valueExists("A", "b"));
  EXPECT_FALSE(ini.sectionExists("B"));
  EXPECT_THROW(ini.updateFile(), EIniFileException);
}
