// The USB light meter.
#include "io/zezeva.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/numerics.h"

namespace zovo {

namespace {

// Any character that is not a hex digit counts as 0.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Payload byte k (from 1) of hex text `hex`; 0 when the text is too short.
int payloadByte(std::string_view hex, size_t k) {
  // For example, hex "0A1B" with k=2 gives i=2 and the byte 0x1B = 27. k=0 is rejected before i is
  // used.
  size_t i = 2 * (k - 1);
  if (k == 0 || i + 1 >= hex.size()) return 0;
  return hexValue(hex[i]) * 16 + hexValue(hex[i + 1]);
}

// Characters from..to (counted from 1) of s, empty when out of range.
std::string_view chars(std::string_view s, size_t from, size_t to) {
  // Positions are 1-based and inclusive, with to clamped to the end: chars("ABCDEFG", 4, 5) is
  // "DE" and chars("ABC", 2, 9) is "BC".
  if (from < 1 || to < from || from > s.size()) return {};
  to = std::min(to, s.size());
  return s.substr(from - 1, to - from + 1);
}

}  // namespace

uint8_t crc8Dallas(std::string_view text) {
  uint8_t crc = 0;
  // Each byte is taken least significant bit first. An empty text gives 0.
  for (char ch : text) {
    uint8_t b = static_cast<uint8_t>(ch);
    for (int i = 0; i < 8; ++i) {
      bool mix = (crc ^ b) & 1;
      crc >>= 1;
      if (mix) crc ^= 0x8C;
      b >>= 1;
    }
  }
  return crc;
}

std::string TZezeva::frame(std::string_view command) {
  char crc[3];
  // Writes two uppercase hex digits, which exactly fill the three-byte buffer with its NUL. A CRC
  // of 0x0B makes the frame the command followed by "0B\r".
  std::snprintf(crc, sizeof crc, "%02X", crc8Dallas(command));
  return std::string(command) + crc + "\r";
}

TZezeva::TZezeva(UsbSerialDriver& driver, Clock& clock)
    : clock_(clock), MyUSB(std::make_unique<TUSBPort>(driver, clock)) {}

TZezeva::~TZezeva() { MyUSB->Close(); }

void TZezeva::sendCommand(std::string_view command) {
  // The command is cut to kMaxReply - 3 characters, so with the two CRC digits and the CR the
  // frame is at most kMaxReply bytes.
  std::string f = frame(command.substr(0, kMaxReply - 3));
  MyUSB->Write(reinterpret_cast<const uint8_t*>(f.data()), static_cast<uint32_t>(f.size()));
}

uint32_t TZezeva::readWaiting() {
  // Never asks for more than kMaxReply bytes of what is queued. InputCount can throw EUSBPort
  // here.
  uint32_t n = std::min<uint32_t>(MyUSB->InputCount(), kMaxReply);
  return MyUSB->Read(Buffer.data(), n);
}

bool TZezeva::waitFor(uint32_t atLeast) {
  // 21 polls, 5 ms apart, so at least about 105 ms before giving up. It returns as soon as the
  // queue holds atLeast bytes.
  for (int i = 0; i < 21; ++i) {
    clock_.sleepMs(5);
    if (MyUSB->InputCount() >= atLeast) return true;
  }
  return false;
}

void TZezeva::noteSilence() {
  // Counts exchanges in a row without an answer. The kMaxSilentExchanges-th one marks the meter
  // disconnected and restarts the count.
  if (++silentExchanges_ >= kMaxSilentExchanges) {
    Fconnected = false;
    silentExchanges_ = 0;
  }
}

void TZezeva::dropWaiting() {
  // At most 100 reads, so a meter that keeps sending cannot hold the caller.
  for (int i = 0; i < 100 && MyUSB->InputCount() > 0; ++i) readWaiting();
}

std::string TZezeva::readReply(uint32_t minimum) {
  if (!waitFor(1)) {
    noteSilence();
    return {};
  }
  silentExchanges_ = 0;
  // Up to 11 rounds, 10 ms apart. The loop stops once more than minimum bytes are queued and the
  // count stayed the same over one round.
  for (int round = 0; round < 11; ++round) {
    uint32_t before = MyUSB->InputCount();
    clock_.sleepMs(10);
    if (before > minimum && MyUSB->InputCount() == before) break;
  }
  uint32_t n = readWaiting();
  // Fewer than 4 bytes give an empty reply; otherwise the last three bytes are dropped.
  if (n < 4) return {};
  return std::string(reinterpret_cast<const char*>(Buffer.data()), n - 3);
}

bool TZezeva::connect() {
  Fconnected = false;
  uint32_t count = 0;
  if (TUSBPort::GetFTDeviceCount(MyUSB->driver(), count) != kFtOk) return false;
  for (uint32_t i = 0; i < count && !Fconnected; ++i) {
    std::string desc;
    // Only devices described exactly as "Light-Meter" are tried. Open_By_Device_Description throws
    // out of connect when the driver refuses.
    if (TUSBPort::GetFTDeviceDescription(MyUSB->driver(), i, desc) != kFtOk || desc != "Light-Meter") continue;
    MyUSB->Close();  // a meter that did not answer gives way to the next
    MyUSB->Open_By_Device_Description(desc);
    MyUSB->setBaudrate(115200);
    for (int attempt = 0; attempt < kMaxSilentExchanges; ++attempt) {
      // Set before measuring, because messePAR answers 0 without taking a reading when
      // disconnected, and that 0 would pass the test below.
      Fconnected = true;
      silentExchanges_ = 0;
      const double par = messePAR();
      clock_.sleepMs(500);
      // A negative value means no reading. Each attempt waits the 500 ms whether it succeeds or
      // not.
      if (par >= 0) break;
      Fconnected = false;
    }
  }
  if (Fconnected) {
    // The settings are read, and damping off and autorange on are applied, only after a meter has
    // answered.
    readSettings();
    setDamping(false);
    setAutoRange(true);
  }
  return Fconnected;
}

double TZezeva::messePAR() {
  // A disconnected meter yields 0, not -1.
  if (!Fconnected) return 0;
  try {
    const double par = readPAR();
    if (par >= 0) {
      silentExchanges_ = 0;
      return par;
    }
  } catch (const EUSBPort&) {
    // The port itself fails: the meter is gone (unplugged).
    Fconnected = false;
    // Resetting the count here means a later connect starts from a clean silence tally.
    silentExchanges_ = 0;
    return -1;
  }
  // Reached on a negative reading. Repeated negative readings disconnect the meter through
  // noteSilence.
  noteSilence();
  return -1;
}

double TZezeva::readPAR() {
  if (!Autorange) setAutoRange(true);
  dropWaiting();  // a late or cut reply to an earlier command
  sendCommand("FEO");
  // Returns -1 unless at least kParReplyLength bytes arrive within waitFor's polls.
  if (!waitFor(kParReplyLength)) return -1;
  uint32_t n = 0;
  // Reads repeat until one read returns exactly kParReplyLength bytes. An empty read gives -1.
  do {
    n = readWaiting();
    if (n == 0) return -1;
  } while (n != kParReplyLength);
  std::string_view reply(reinterpret_cast<const char*>(Buffer.data()), n);
  std::string_view payload = chars(reply, 4, n - 3);
  // Payload bytes 10 to 12 form a 24-bit value in tenths: bytes 00 01 F4 give 500, so 50.0.
  return (payloadByte(payload, 10) * 65536.0 + payloadByte(payload, 11) * 256.0 + payloadByte(payload, 12)) / 10.0;
}

void TZezeva::readSettings() {
  sendCommand("feSR");
  // Waits for at least 76 bytes. Silence counts toward disconnecting, and the calibration query is
  // then skipped.
  if (!waitFor(76)) {
    noteSilence();
    return;
  }
  silentExchanges_ = 0;
  uint32_t n = 0;
  do {
    n = readWaiting();
  } while (n != 0 && n <= 16);
  if (n > 16) {
    std::string_view reply(reinterpret_cast<const char*>(Buffer.data()), n);
    std::string_view payload = chars(reply, 5, n - 3);
    Profil = payloadByte(payload, 4);
    damping = payloadByte(payload, 25) == 1;
    Range = static_cast<uint8_t>(payloadByte(payload, 26));
  }
  sendCommand("feXR01");
  std::string r = readReply(1);
  // The calibration starts at character 7 of the reply; bytes 00 10 00 give 4096. A reply of 6 or
  // fewer characters leaves Calib unchanged.
  std::string_view cal = r.size() > 6 ? std::string_view(r).substr(6) : std::string_view();
  if (!cal.empty()) Calib = payloadByte(cal, 1) * 65536 + payloadByte(cal, 2) * 256 + payloadByte(cal, 3);
}

void TZezeva::setDamping(bool on) {
  damping = on;
  sendCommand(on ? "feSW1501" : "feSW1500");
  readReply(1);
}

void TZezeva::setAutoRange(bool on) {
  Autorange = on;
  sendCommand(on ? "feSW1a01" : "feSW1a00");
  readReply(1);
}

void TZezeva::setRange(uint8_t i) {
  Range = i;
  // Only the last decimal digit is sent: setRange(12) sends "feSW1902" while Range becomes 12.
  std::string cmd = "feSW190" + std::to_string(i % 10);
  sendCommand(cmd);
  readReply(1);
}

void TZezeva::restartSPchart() {
  setAutoRange(false);
  setRange(2);
  clock_.sleepMs(100);
  sendCommand("FEKC");
  readReply(1);
  // The start tick for messePARSP, which waits until 12 ticks past it before asking for the chart.
  ChartStartTime = clock_.tick();
}

double TZezeva::messePARSP() {
  if (!Fconnected) return 0;
  const uint32_t due = ChartStartTime + 12;
  while (clock_.tick() < due) clock_.sleepMs(10);
  sendCommand("feKC");
  std::string r = readReply(500);
  const size_t L = r.size();
  // Fewer than 8 characters hold no sample: no answer rather than a
  // meaningless difference of the start values.
  if (L < 8) return -1;
  // Range 1 to 5 selects the factors 10000 down to 1.
  static constexpr double kRangeFactor[] = {10000, 1000, 100, 10, 1};
  if (Range < 1 || Range > 5) return -1;
  std::string_view samples = chars(r, 5, L - 3);
  // For example, with L=20, L/4-2 is 3, and the sample text (characters 5 to 17) holds 13
  // characters, so there are 3 four-digit words.
  const size_t words = std::min(L / 4 - 2, samples.size() / 4);
  if (words == 0) return -1;
  // mn starts above any four-hex-digit word (at most 65535), so the first sample always lowers it.
  int64_t mx = 0, mn = 100000;
  for (size_t k = 0; k < words; ++k) {
    int64_t w = 0;
    for (size_t j = 0; j < 4; ++j) w = w * 16 + hexValue(samples[4 * k + j]);
    mx = std::max(mx, w);
    mn = std::min(mn, w);
  }
  // For example, range 2, a max minus min of 100 and Calib 4096 give 100*1000*2.5*4096/409600 =
  // 2500.
  const double par = (mx - mn) * kRangeFactor[Range - 1] * 2.5 * Calib / 409600.0;
  // A calibration factor out of all measure (a garbled settings answer) gives
  // no reading, rather than a range error.
  if (!(par < 2147483647.0)) return -1;
  return nearest(par);
}

}  // namespace zovo
