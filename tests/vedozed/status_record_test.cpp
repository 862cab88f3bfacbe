// The status-record parser: records and reply bytes separated from one
// byte stream, aborted starts, module parts, records split across reads.
#include "vedozed/status_record.h"

#include <gtest/gtest.h>

namespace vedozed {
namespace {

struct Parsed {
  std::vector<SerialRxData> replies;
  std::deque<StatusByteRecord> records;
};

// Feeds bytes whose timestamps are 100 + their index.
Parsed parse(const std::vector<uint8_t>& bytes, bool moduleMode, StatusRecordParser* parser = nullptr,
             uint64_t firstTimestamp = 100) {
  // A caller-supplied parser carries its state across calls; otherwise each call starts from a
  // fresh one.
  StatusRecordParser own;
  StatusRecordParser& p = parser ? *parser : own;
  Parsed out;
  // Bytes are fed one at a time, each with timestamp firstTimestamp + i.
  for (size_t i = 0; i < bytes.size(); ++i) p.feed({bytes[i], firstTimestamp + i}, moduleMode, out.replies, out.records);
  return out;
}

std::vector<uint8_t> dataOf(const std::vector<SerialRxData>& replies) {
  std::vector<uint8_t> out;
  for (const SerialRxData& r : replies) out.push_back(r.data);
  return out;
}

TEST(StatusRecordParser, SeparatesRepliesAndRecordsAsTheStreamGoes) {
  struct Case {
    const char* name;
    bool moduleMode;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> replies;
    std::vector<uint16_t> ids;
  } cases[] = {
      {"plain record between replies", false, {0x11, 0x7C, 0x8B, 0x12, 0x34, 0x56, 0x22}, {0x11, 0x22}, {0x1234}},
      {"second magic A restarts", false, {0x7C, 0x7C, 0x8B, 0x12, 0x34, 0x56}, {0x7C}, {0x1234}},
      {"aborted start gives both bytes", false, {0x7C, 0x41}, {0x7C, 0x41}, {}},
      {"aborted module start", true, {0x7C, 0x8B, 0x7C}, {0x7C, 0x8B, 0x7C}, {}},
      {"module record without modules", true, {0x7C, 0x8B, 0xE9, 0x00, 0x07, 0x99, 0x00, 0x33, 0x44},
       {0x44}, {7}},
      {"magic bytes inside a record are data", false, {0x7C, 0x8B, 0x7C, 0x8B, 0x7C, 0x01}, {0x01}, {0x7C8B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = parse(c.bytes, c.moduleMode);
    EXPECT_EQ(dataOf(p.replies), c.replies);
    std::vector<uint16_t> ids;
    for (const auto& r : p.records) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(StatusRecordParser, RecordCarriesStatusAndTheTimestampOfItsFirstMagicByte) {
  const Parsed p = parse({0x7C, 0x7C, 0x8B, 0x12, 0x34, 0x56}, false);
  ASSERT_EQ(p.records.size(), 1u);
  EXPECT_EQ(p.records[0].status, 0x56);
  // The first 0x7C, at 100, went out as a reply, so the record takes 101.
  EXPECT_EQ(p.records[0].timestamp, 101u);  // the second 0x7C
  EXPECT_EQ(p.records[0].moduleCount, 0);
  ASSERT_EQ(p.replies.size(), 1u);
  EXPECT_EQ(p.replies[0], (SerialRxData{0x7C, 100}));
}

TEST(StatusRecordParser, AbortedStartsKeepTheTimestampOfTheirMagicByte) {
  const Parsed p = parse({0x7C, 0x8B, 0x41}, true);
  // 0x8B takes the 0x7C's timestamp 100, not its own 101, while 0x41 keeps 102.
  const std::vector<SerialRxData> expected = {{0x7C, 100}, {0x8B, 100}, {0x41, 102}};
  EXPECT_EQ(p.replies, expected);
}

TEST(StatusRecordParser, RecordSplitAcrossReadsIsParsedAsIfWhole) {
  // Reply 0x05, start 7C 8B E9, id 0x0102, status 0x48, flags 0xC0 (voltage and current), one
  // module at address 0x0A with values 0x0102 and 0x0304, then reply 0x06.
  const std::vector<uint8_t> bytes = {0x05, 0x7C, 0x8B, 0xE9, 0x01, 0x02, 0x48, 0xC0, 0x01, 0x0A, 0x01, 0x02, 0x03, 0x04, 0x06};
  const Parsed whole = parse(bytes, true);
  // Every cut from 1 to size-1 is tried, so the parser must carry each intermediate state across
  // the two calls.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    StatusRecordParser parser;
    Parsed first = parse({bytes.begin(), bytes.begin() + static_cast<long>(cut)}, true, &parser);
    // The second half's timestamps continue at 100 + cut, so they match the single run.
    Parsed second = parse({bytes.begin() + static_cast<long>(cut), bytes.end()}, true, &parser, 100 + cut);
    first.replies.insert(first.replies.end(), second.replies.begin(), second.replies.end());
    first.records.insert(first.records.end(), second.records.begin(), second.records.end());
    EXPECT_EQ(first.replies, whole.replies) << cut;
    ASSERT_EQ(first.records.size(), 1u) << cut;
    EXPECT_EQ(first.records[0].id, 0x0102);
    EXPECT_EQ(first.records[0].modules[0].voltage, 0x0102);
    EXPECT_EQ(first.records[0].modules[0].current, 0x0304);
  }
  EXPECT_EQ(dataOf(whole.replies), (std::vector<uint8_t>{0x05, 0x06}));
}

TEST(StatusRecordParser, ModulesCarryAtMostThreeValuesInDescendingBitOrder) {
  // Flags 0xE0, two modules of voltage, current, temperature.
  Parsed p = parse({0x7C, 0x8B, 0xE9, 0x00, 0x01, 0x48, 0xE0, 0x02,
                    0x10, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00,
                    0x11, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x77},
                   true);
  ASSERT_EQ(p.records.size(), 1u);
  const StatusByteRecord& r = p.records[0];
  EXPECT_EQ(r.moduleCount, 2);
  EXPECT_EQ(r.modules[0].address, 0x10);
  // Values are read high byte first: 0x01 0x00 gives 0x0100.
  EXPECT_EQ(r.modules[0].voltage, 0x0100);
  EXPECT_EQ(r.modules[0].current, 0x0200);
  EXPECT_EQ(r.modules[0].temperature, 0x0300);
  EXPECT_EQ(r.modules[1].address, 0x11);
  EXPECT_EQ(r.modules[1].temperature, 0x0600);
  EXPECT_EQ(dataOf(p.replies), (std::vector<uint8_t>{0x77}));

  // Flags 0xF0: still three values a module; the next byte is the next address.
  p = parse({0x7C, 0x8B, 0xE9, 0x00, 0x01, 0x48, 0xF0, 0x02,
             0x10, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03,
             0x20, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06},
            true);
  ASSERT_EQ(p.records.size(), 1u);
  // Bit 4 is not read as a fourth value, so ledTemperature stays 0 and 0x20 becomes the second
  // module's address.
  EXPECT_EQ(p.records[0].modules[0].ledTemperature, 0);
  EXPECT_EQ(p.records[0].modules[1].address, 0x20);
  EXPECT_EQ(p.records[0].modules[1].voltage, 4);
  EXPECT_EQ(p.records[0].modules[1].temperature, 6);

  // Flags 0x81: bit 0 names no value but costs the module one more pair.
  p = parse({0x7C, 0x8B, 0xE9, 0x00, 0x01, 0x48, 0x81, 0x01, 0x10, 0x00, 0x09, 0xAA, 0xBB, 0x55}, true);
  ASSERT_EQ(p.records.size(), 1u);
  // Bit 7 gives voltage 9; the pair 0xAA 0xBB that bit 0 adds is skipped, and 0x55 is a reply.
  EXPECT_EQ(p.records[0].modules[0].voltage, 9);
  EXPECT_EQ(dataOf(p.replies), (std::vector<uint8_t>{0x55}));
}

TEST(StatusRecordParser, ModuleCountsAreBoundedAndAZeroCountEndsTheRecord) {
  // Count 200 reads 127 modules of one value each.
  std::vector<uint8_t> bytes = {0x7C, 0x8B, 0xE9, 0x00, 0x01, 0x48, 0x80, 200};
  // Module m has address m+1 and a voltage written as 0x00 m, so module 126 has address 127 and
  // voltage 126.
  for (int m = 0; m < 127; ++m) bytes.insert(bytes.end(), {static_cast<uint8_t>(m + 1), 0x00, static_cast<uint8_t>(m)});
  bytes.push_back(0x33);
  Parsed p = parse(bytes, true);
  ASSERT_EQ(p.records.size(), 1u);
  EXPECT_EQ(p.records[0].moduleCount, 127);
  EXPECT_EQ(p.records[0].modules[126].address, 127);
  EXPECT_EQ(p.records[0].modules[126].voltage, 126);
  // No module is read past index 126, so entry 127 stays zeroed and 0x33 after the 127th module is
  // a reply.
  EXPECT_EQ(p.records[0].modules[127].address, 0);
  EXPECT_EQ(dataOf(p.replies), (std::vector<uint8_t>{0x33}));

  // Flags set, count 0: the record ends at once; the next byte is a reply.
  p = parse({0x7C, 0x8B, 0xE9, 0x00, 0x02, 0x48, 0xE0, 0x00, 0x44}, true);
  ASSERT_EQ(p.records.size(), 1u);
  EXPECT_EQ(p.records[0].moduleCount, 0);
  EXPECT_EQ(dataOf(p.replies), (std::vector<uint8_t>{0x44}));
}

TEST(StatusRecordParser, ModuleTableOfARecordHoldsOnlyItsOwnModules) {
  StatusRecordParser parser;
  Parsed p = parse({0x7C, 0x8B, 0xE9, 0x00, 0x01, 0x48, 0x80, 0x02, 0x10, 0x00, 0x01, 0x11, 0x00, 0x02}, true, &parser);
  // The same parser as before; its previous record had two modules, but the new record's table is
  // cleared beyond its single module.
  Parsed q = parse({0x7C, 0x8B, 0xE9, 0x00, 0x02, 0x48, 0x80, 0x01, 0x12, 0x00, 0x03}, true, &parser);
  ASSERT_EQ(q.records.size(), 1u);
  EXPECT_EQ(q.records[0].modules[0].address, 0x12);
  EXPECT_EQ(q.records[0].modules[1].address, 0);
  EXPECT_EQ(q.records[0].modules[1].voltage, 0);
}

}  // namespace
}  // namespace vedozed
