// The head of record files: signature, version rules and their messages.
#include "model/record_file_head.h"

#include <gtest/gtest.h>

#include "model/filer.h"
#include "model/zlib_stream.h"
#include "model/date_hex.h"
#include "platform/numerics.h"

namespace zovo {
namespace {

// VersionNumber reads the characters at positions 0, 2 and 3 as digits and ignores anything after
// the fourth, so "2.56va" gives 256 and "2.29" gives 2, 2, 9 → 229. A string shorter than four
// characters throws ERangeError. A non-digit in one of the taken places throws EConvertError.
TEST(VersionNumber, TakesTheFirstThirdAndFourthCharacters) {
  EXPECT_EQ(VersionNumber("2.56va"), 256);
  EXPECT_EQ(VersionNumber("2.29"), 229);
  EXPECT_EQ(VersionNumber("2.52"), 252);
  EXPECT_THROW(VersionNumber("2.5"), ERangeError);
  EXPECT_THROW(VersionNumber(""), ERangeError);
  EXPECT_THROW(VersionNumber("2.x6"), EConvertError);
  EXPECT_THROW(VersionNumber("a.56"), EConvertError);
}

// The version alone decides which blocks the layout has, while frames16 is passed through as the
// caller's judgment from the extension. From the rows: 2.53 and later carry device texts, 2.52 and
// earlier carry old records, and 2.29 also has short series.
TEST(RecordFileLayout, FollowsTheVersionAndTheExtension) {
  const struct {
    const char* version;
    bool frames16;
    bool deviceTexts, oldRecords, shortSeries;
  } cases[] = {
      {"2.56va", true, true, false, false},
      {"2.56", false, true, false, false},
      {"2.53", true, true, false, false},
      {"2.52", true, false, true, false},
      {"2.29", false, false, true, true},
      {"2.29b", true, false, true, true},
  };
  // Streaming the version into every expectation names the row that failed.
  for (const auto& c : cases) {
    const RecordFileLayout l = recordFileLayout(c.version, c.frames16);
    EXPECT_EQ(l.deviceTexts, c.deviceTexts) << c.version;
    EXPECT_EQ(l.oldRecords, c.oldRecords) << c.version;
    EXPECT_EQ(l.shortSeries, c.shortSeries) << c.version;
    EXPECT_EQ(l.frames16, c.frames16) << c.version;
  }
  // The try with ADD_FAILURE checks both that the call throws and the exact message, which
  // EXPECT_THROW alone cannot check.
  try {
    recordFileLayout("2.57", true);
    ADD_FAILURE();
  } catch (const EwrongFileTyp& e) {
    EXPECT_STREQ(e.what(), "File version unknown.");
  }
}

// Only the last extension counts, compared without regard to case and with or without a folder, so
// ".xzvk.bak" and a bare name are both false.
TEST(RecordFileLayout, OnlyXzvkNamesHoldSixteenBitFrames) {
  EXPECT_TRUE(hasXzvkExtension("/data/leaf.xzvk"));
  EXPECT_TRUE(hasXzvkExtension("LEAF.XZVK"));
  EXPECT_FALSE(hasXzvkExtension("leaf.vuv"));
  EXPECT_FALSE(hasXzvkExtension("leaf.xzvk.bak"));
  EXPECT_FALSE(hasXzvkExtension("leaf"));
}

// Builds expected bytes by writing each string through the same FilerWriter string encoding the
// reader uses, instead of hand-written bytes.
std::string texts(std::initializer_list<const char*> items) {
  std::string out;
  StringSink sink(out);
  FilerWriter w(sink);
  for (const char* t : items) w.writeString(t);
  return out;
}

// The writer emits four strings in order: signature, the current version "2.56va", serial number
// and running time. Reading them back yields version number 256 and consumes exactly those bytes.
TEST(RecordFileHead, WritesSignatureVersionAndTheInstrumentTexts) {
  std::string out;
  StringSink sink(out);
  writeRecordFileHead(sink, "XXXXNNNNX", "00000");
  EXPECT_EQ(out, texts({"Vovozuzi", "2.56va", "XXXXNNNNX", "00000"}));

  MemorySource src(out);
  RecordFileHead head;
  const RecordFileLayout l = readRecordFileHead(src, true, &head);
  EXPECT_EQ(l.versionNumber, 256);
  EXPECT_EQ(head.version, "2.56va");
  EXPECT_EQ(head.serialNumber, "XXXXNNNNX");
  EXPECT_EQ(head.runningTime, "00000");
  EXPECT_TRUE(src.atEnd());
}

// For 2.52 the reader stops after the version: the following string "next" is still there to read,
// and serialNumber stays empty.
TEST(RecordFileHead, OldVersionsHaveNoInstrumentTexts) {
  const std::string data = texts({"Vovozuzi", "2.52", "next"});
  MemorySource src(data);
  RecordFileHead head;
  readRecordFileHead(src, false, &head);
  EXPECT_EQ(head.serialNumber, "");
  EXPECT_EQ(FilerReader(src).readString(), "next");
}

// Each refusal is an EwrongFileTyp. A wrong signature, too few bytes, no bytes, data that is not
// zlib, and an empty compressed stream all give the signature message. A right signature with
// version 2.57 or 3.00va gives "File version unknown."
TEST(RecordFileHead, RefusesWhatIsNoRecordFileOrOfAnUnknownVersion) {
  std::string notZlib = "plain text";
  std::string emptyZ;
  {
    // The empty deflate stream is finished inside its own scope, so the writers are gone before
    // emptyZ is used.
    StringSink sink(emptyZ);
    DeflateSink d(sink);
    d.finish();
  }
  const struct {
    std::string data;
    bool compressed;
    const char* message;
  } cases[] = {
      {texts({"Vovozazi", "2.56va"}), false, "No Vovozuzi file."},
      {std::string("\x02\x05", 2), false, "No Vovozuzi file."},
      {"", false, "No Vovozuzi file."},
      {notZlib, true, "No Vovozuzi file."},
      {emptyZ, true, "No Vovozuzi file."},
      {texts({"Vovozuzi", "2.57", "X", "Y"}), false, "File version unknown."},
      {texts({"Vovozuzi", "3.00va", "X", "Y"}), false, "File version unknown."},
  };
  for (const auto& c : cases) {
    // An InflateSource is built over raw in every pass but only read from when the row is
    // compressed. The static_cast gives the conditional a common type.
    MemorySource raw(c.data);
    InflateSource z(raw);
    ByteSource& src = c.compressed ? static_cast<ByteSource&>(z) : raw;
    try {
      readRecordFileHead(src, true);
      ADD_FAILURE() << c.message;
    } catch (const EwrongFileTyp& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Once signature and version pass, a head that ends where the running time should be is a read
// error, not a file-type refusal.
TEST(RecordFileHead, ACutHeadAfterTheSignatureIsAReadError) {
  const std::string data = texts({"Vovozuzi", "2.56va", "XXXXNNNNX"});
  MemorySource src(data);
  EXPECT_THROW(readRecordFileHead(src, true), EReadError);
}

}  // namespace
}  // namespace zovo
