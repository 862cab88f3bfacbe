// The controller's status records and the byte-by-byte parser that separates
// them from the reply bytes on the serial line.
#include "vedozed/status_record.h"

#include <string>

#include "vedozed/log_file.h"

namespace vedozed {

namespace {

// Bit 0x01 in the flags byte names no value, yet it still stays in pending_, so with flags 0x81
// each module carries the voltage and then two more bytes that are read and dropped.
constexpr uint8_t kValueBits = 0xFE;  // bits 0x80..0x02 name values; 0x01 names none
// With flags 0xF0 (four values) only voltage, current and temperature are read; the next byte is
// then taken as the following module's address.
constexpr int kMaxValuesPerModule = 3;
// A count byte above 127 is read as 127 modules; any further module bytes then reach the parser in
// Idle and go out as reply bytes.
constexpr uint8_t kMaxModules = 127;

struct ValueName {
  uint8_t bit;
  uint16_t ModuleInfo::*field;
  const char* label;
};
// Ordered from the highest bit down, so values are read in that order: flags 0x48 give current
// first, then fan speed.
constexpr std::array<ValueName, 7> kValues = {{
    {0x80, &ModuleInfo::voltage, " VOLTAGE: "},
    {0x40, &ModuleInfo::current, " CURRENT: "},
    {0x20, &ModuleInfo::temperature, " TEMPERATURE: "},
    {0x10, &ModuleInfo::ledTemperature, " LED TEMPERATURE: "},
    {0x08, &ModuleInfo::fanSpeed, " FANSPEED: "},
    {0x04, &ModuleInfo::ledTemperatureRealMeasurement, " LED TEMPERATURE REAL MEASUREMENT: "},
    {0x02, &ModuleInfo::ledTemperatureForML, " LED TEMPERATURE FOR ML: "},
}};

// The first listed entry whose bit is set, which is the highest pending bit; null when no value
// bit is left.
const ValueName* highestPending(uint8_t pending) {
  for (const ValueName& v : kValues)
    if (pending & v.bit) return &v;
  return nullptr;
}

void workerLog(const std::string& text) { logMsg("! " + text); }

}  // namespace

// Example: the group 00 00 00 00 00 00 01 00 41 gives the byte 0x41 with timestamp 256.
bool decodeTimestampedBytes(const std::vector<uint8_t>& raw, std::vector<SerialRxData>& out) {
  constexpr size_t kGroup = 9;
  for (size_t i = 0; i + kGroup <= raw.size(); i += kGroup) {
    uint64_t timestamp = 0;
    for (size_t k = 0; k < 8; ++k) timestamp = timestamp << 8 | raw[i + k];
    out.push_back({raw[i + 8], timestamp});
  }
  // The bytes of an incomplete last group are dropped here and not kept for the next call.
  return raw.size() % kGroup == 0;
}

// record_ is copied, not cleared: moduleCount and modules are reset at the status, flags or count
// byte of the next record.
void StatusRecordParser::complete(std::deque<StatusByteRecord>& records) {
  records.push_back(record_);
  state_ = State::Idle;
}

void StatusRecordParser::feed(const SerialRxData& in, bool moduleMode, std::vector<SerialRxData>& replies,
                              std::deque<StatusByteRecord>& records) {
  const uint8_t b = in.data;
  const bool logging = LogFile::instance().active();
  switch (state_) {
    case State::Idle:
      if (b == kMagicA) {
        record_.timestamp = in.timestamp;
        state_ = State::AfterMagicA;
      } else {
        replies.push_back(in);
        if (logging)
          workerLog("COMMAND OR RESPONSE BYTE: " + std::to_string(b) + " " + std::to_string(in.timestamp));
      }
      break;
    case State::AfterMagicA:
      // Without module mode the id follows the second magic byte directly.
      if (b == kMagicB) {
        state_ = moduleMode ? State::AfterMagicB : State::IdHigh;
      } else if (b == kMagicA) {
        replies.push_back({kMagicA, record_.timestamp});
        record_.timestamp = in.timestamp;
        if (logging) workerLog("COMMAND OR RESPONSE BYTE (STORAGE 2): MAGIC_A");
      } else {
        replies.push_back({kMagicA, record_.timestamp});
        replies.push_back(in);
        state_ = State::Idle;
        if (logging)
          workerLog("COMMAND OR RESPONSE BYTE (STORAGE): MAGIC_A + " + std::to_string(b) + " " +
                    std::to_string(in.timestamp));
      }
      break;
    case State::AfterMagicB:
      if (b == kModuleMarker) {
        state_ = State::IdHigh;
      } else {
        // The byte after an aborted start is never read as a new start.
        replies.push_back({kMagicA, record_.timestamp});
        replies.push_back({kMagicB, record_.timestamp});
        replies.push_back(in);
        state_ = State::Idle;
        if (logging)
          workerLog("COMMAND OR RESPONSE BYTE (STORAGE): MAGIC_B + " + std::to_string(b) + " " +
                    std::to_string(in.timestamp));
      }
      break;
    case State::IdHigh:
      idHigh_ = b;
      state_ = State::IdLow;
      break;
    case State::IdLow:
      // The id arrives high byte first: 0x01 then 0x2C give 300.
      record_.id = static_cast<uint16_t>(idHigh_ << 8 | b);
      state_ = State::StatusByte;
      break;
    case State::StatusByte:
      record_.status = b;
      record_.moduleCount = 0;
      if (logging)
        workerLog("STATUS BYTE: " + std::to_string(b) + " " + std::to_string(record_.timestamp) +
                  " id: " + std::to_string(record_.id));
      if (moduleMode) {
        state_ = State::FlagsByte;
      } else {
        // Without module mode the record ends at its status byte with an empty module table.
        record_.modules = {};
        complete(records);
      }
      break;
    case State::FlagsByte:
      record_.modules = {};
      flags_ = b;
      // Zero flags mean no module part: one more byte follows and is consumed without being read.
      state_ = b == 0 ? State::Trailer : State::ModuleCount;
      break;
    case State::Trailer:
      complete(records);  // the count byte of a record without modules
      break;
    case State::ModuleCount:
      if (logging) workerLog("MODULE_CNT: " + std::to_string(b));
      record_.moduleCount = b > kMaxModules ? kMaxModules : b;
      moduleIndex_ = 0;
      // Flags that name values but no module: the record ends here.
      if (record_.moduleCount == 0)
        complete(records);
      else
        state_ = State::ModuleAddress;
      break;
    case State::ModuleAddress:
      // Each module starts zeroed, so values its flags do not name read 0.
      record_.modules[moduleIndex_] = ModuleInfo{};
      record_.modules[moduleIndex_].address = b;
      if (logging) workerLog("MODULE_ADDR: " + std::to_string(b));
      pending_ = flags_;
      budget_ = kMaxValuesPerModule;
      state_ = State::ValueHigh;
      break;
    case State::ValueHigh:
      if (const ValueName* v = highestPending(pending_ & kValueBits))
        record_.modules[moduleIndex_].*(v->field) = static_cast<uint16_t>(b << 8);
      state_ = State::ValueLow;
      break;
    case State::ValueLow: {
      if (const ValueName* v = highestPending(pending_ & kValueBits)) {
        ModuleInfo& m = record_.modules[moduleIndex_];
        m.*(v->field) = static_cast<uint16_t>(m.*(v->field) | b);
        pending_ = static_cast<uint8_t>(pending_ & ~v->bit);
        --budget_;
        if (logging)
          workerLog("MODULE[" + std::to_string(moduleIndex_) + "] " + std::to_string(m.address) + v->label +
                    std::to_string(m.*(v->field)));
        // The module ends when its named values are read or three values have been taken.
        if (pending_ != 0 && budget_ > 0) {
          state_ = State::ValueHigh;
          break;
        }
      }
      // Leftover flag bits are cleared so they cannot reach the next module, which takes flags_
      // again at its address byte.
      pending_ = 0;
      ++moduleIndex_;
      if (moduleIndex_ >= record_.moduleCount)
        complete(records);
      else
        state_ = State::ModuleAddress;
      break;
    }
  }
}

}  // namespace vedozed
