// The controller's status records and the byte-by-byte parser that separates
// them from the reply bytes on the serial line.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/controller_protocol.h"
#include "vedozed/vedozed.h"

namespace vedozed {

/// One received controller byte with the camera timestamp of its reception
/// (camera clock ticks; 0 when the line gives none).
struct SerialRxData {
  uint8_t data = 0;
  uint64_t timestamp = 0;
  bool operator==(const SerialRxData&) const = default;
};

using ModuleTable = std::array<ModuleInfo, VEDOZED_MODULE_COUNT>;

/// One parsed status record.
struct StatusByteRecord {
  uint8_t status = 0;
  uint64_t timestamp = 0;  // of its first magic byte
  uint16_t id = 0;
  uint8_t moduleCount = 0;
  ModuleTable modules{};  // entries beyond moduleCount are zero
};

/// Decodes the camera port's receive memory with timestamps: 9 bytes a
/// received byte, 8 bytes of timestamp (most significant first), then the
/// byte. Appends one record per whole group; false when bytes of an
/// incomplete last group were left over.
bool decodeTimestampedBytes(const std::vector<uint8_t>& raw, std::vector<SerialRxData>& out);

using zovo::ctrl::record::kMagicA;
using zovo::ctrl::record::kMagicB;
using zovo::ctrl::record::kModuleMarker;

/// The record parser: fed every received byte in order; its state and the
/// partial record carry over from one read to the next. Reply bytes (anything
/// that is not part of a record, aborted starts included) go to `replies` in
/// arrival order, completed records to `records`. Every byte is logged.
/// One owner thread.
class StatusRecordParser {
 public:
  /// `moduleMode`: records carry the module marker and the module part; read
  /// at the second magic byte and at the status byte.
  void feed(const SerialRxData& byte, bool moduleMode, std::vector<SerialRxData>& replies,
            std::deque<StatusByteRecord>& records);
  void reset() { *this = StatusRecordParser{}; }
  /// No record is half read.
  bool idle() const { return state_ == State::Idle; }

 private:
  enum class State {
    Idle, AfterMagicA, AfterMagicB, IdHigh, IdLow, StatusByte, FlagsByte, Trailer,
    ModuleCount, ModuleAddress, ValueHigh, ValueLow
  };
  void complete(std::deque<StatusByteRecord>& records);

  State state_ = State::Idle;
  StatusByteRecord record_;
  uint8_t idHigh_ = 0;
  uint8_t flags_ = 0;
  uint8_t pending_ = 0;  // flag bits not yet read for the current module
  int budget_ = 0;       // values the current module may still carry
  uint8_t moduleIndex_ = 0;
};

}  // namespace vedozed
