// Fuzz target: the controller's serial line as the camera library reads it:
// the camera port's time-stamped receive memory, and the record parser that
// separates status records from reply bytes.
// Input: one flag byte (1: records with the module part, 2: the bytes come
// with time stamps), then the received bytes.
#include <deque>
#include <vector>

#include "fuzz_support.h"
#include "vedozed/status_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vedozed;
  zovo::fuzz::Input input(data, size);
  const uint8_t flags = input.byte();
  const std::string_view bytes = input.rest();
  std::vector<SerialRxData> line;
  if (flags & 2) {
    decodeTimestampedBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), line);
  } else {
    uint64_t t = 0;
    for (char c : bytes) line.push_back({static_cast<uint8_t>(c), ++t});
  }
  StatusRecordParser parser;
  std::vector<SerialRxData> replies;
  std::deque<StatusByteRecord> records;
  for (const SerialRxData& b : line) parser.feed(b, (flags & 1) != 0, replies, records);
  // Every byte is either a reply or part of a record.
  if (replies.size() > line.size()) __builtin_trap();
  return 0;
}
