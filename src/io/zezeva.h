// The USB light meter: ASCII commands with a CRC-8, hexadecimal replies.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "io/usb_port.h"
#include "model/light_meter.h"
#include "platform/clock.h"

namespace zovo {

/// The Dallas 1-Wire CRC-8 (x^8 + x^5 + x^4 + 1, reflected, initial 0) over
/// the low byte of each character.
uint8_t crc8Dallas(std::string_view text);

/// The light meter on its own USB port (opened by the description
/// "Light-Meter"). Main thread.
class TZezeva final : public LightMeter {
 public:
  static constexpr size_t kBufferSize = 1004;
  static constexpr size_t kMaxReply = 1000;
  static constexpr uint32_t kParReplyLength = 56;
  /// Exchanges in a row without an answer after which the meter counts as
  /// lost (as many as connect tries).
  static constexpr int kMaxSilentExchanges = 6;

  explicit TZezeva(UsbSerialDriver& driver = defaultUsbDriver(), Clock& clock = defaultClock());
  ~TZezeva() override;

  /// Opens the first answering device described "Light-Meter", reads its
  /// settings, switches damping off and automatic range on. EUSBPort 1 when
  /// the driver refuses a matching device.
  bool connect() override;
  /// False once the port failed (the meter was unplugged) or six exchanges
  /// in a row went unanswered.
  bool connected() const override { return Fconnected; }
  /// PAR; 0 when not connected, -1 when the meter does not answer (one
  /// silent exchange; the meter stays connected until the sixth in a row or
  /// a port failure).
  double messePAR() override;
  /// Starts the pulse chart (range 2, automatic range off).
  void restartSPchart() override;
  /// The light of the last pulse in the PAR scale; 0 when not connected,
  /// -1 when the meter gives no usable chart.
  double messePARSP() override;

  void readSettings();
  void setDamping(bool on);
  void setAutoRange(bool on);
  void setRange(uint8_t i);

  int32_t Calib = 10;
  uint32_t ChartStartTime = 0;
  bool damping = false;
  bool Autorange = false;
  uint8_t Range = 0;
  int32_t Profil = 0;

  TUSBPort& port() { return *MyUSB; }

  /// The framed command: letters, CRC as two upper-case hex digits, CR.
  static std::string frame(std::string_view command);

 private:
  void sendCommand(std::string_view command);
  /// One PAR reading; -1 without an answer. Port failures are thrown.
  double readPAR();
  /// Counts an unanswered exchange; the last one allowed disconnects.
  void noteSilence();
  /// Reads and drops what waits.
  void dropWaiting();
  std::string readReply(uint32_t minimum);
  /// Polls (5 ms apart, up to 21 times) until more than `atLeast` - 1 bytes
  /// wait; false when they did not come.
  bool waitFor(uint32_t atLeast);
  /// Reads what waits into Buffer (at most kMaxReply bytes); the count.
  uint32_t readWaiting();

  Clock& clock_;
  std::unique_ptr<TUSBPort> MyUSB;
  std::array<uint8_t, kBufferSize> Buffer{};
  bool Fconnected = false;
  int silentExchanges_ = 0;
};

}  // namespace zovo
