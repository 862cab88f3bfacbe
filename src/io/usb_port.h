// The FTDI USB serial port: the abstract instrument port, the USB port, the
// port exceptions and the device search.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/usb_driver.h"
#include "platform/clock.h"

namespace zovo {

/// Errors of the port; the message is the code's text, then
/// " (win error code: %d)".
class EUSBPort : public std::runtime_error {
 public:
  EUSBPort(int code, int winCode);
  int Code() const { return FCode; }
  int WinCode() const { return FWinCode; }
  /// The text of a code 1..14 ("" for others).
  static std::string codeText(int code);

 private:
  int FCode;
  int FWinCode;
};

/// The output-count query of the command writer failed (no message).
class EusbOutputError : public std::runtime_error {
 public:
  EusbOutputError() : std::runtime_error("") {}
};

/// What the device search found, for the caller's diagnostics.
struct TFT_LogRec {
  bool AdminPermission = false;
  std::string WindowsVersion;
  bool Device_count_ok = false;
  uint32_t Device_count = 0;
  bool Create_Device_List_ok = false;
  bool Device_List_ok = false;
  uint32_t Location = 0;
  bool Connected = false;
  bool Commfailed = false;
  int32_t PortNumber = 0;
  int32_t Latency_time = 0;
  int32_t BT_PortAnz = 0;
  std::string BT_ports;
  bool BT_connected = false;
  std::string FirmwareVersion;
  bool FullTimeBlock_Usage = false;
  bool Detector2_Usage = false;
};

/// The abstract instrument port.
class TIOPort {
 public:
  using OpenEvent = std::function<void(TIOPort& sender)>;

  virtual ~TIOPort() = default;

  virtual void SetPort(int16_t value) = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual uint32_t InputCount() = 0;
  virtual uint32_t OutputCount() = 0;
  virtual void ClearBuffer(bool input, bool output) = 0;
  virtual bool Find_FTDevice(TFT_LogRec& log) = 0;
  /// Writes `count` bytes; the number written.
  virtual uint32_t Write(const uint8_t* buffer, uint32_t count) = 0;
  /// Reads up to `count` bytes into `buffer`; the number read.
  virtual uint32_t Read(uint8_t* buffer, uint32_t count) = 0;
  virtual bool GetComPortNumber(int32_t& n) = 0;

  bool Connected() const { return FConnected; }
  int16_t Port() const { return FPort; }
  uint32_t Location() const { return FLocation; }
  void setLocation(uint32_t loc) { FLocation = loc; }
  bool Bluetooth() const { return FBluetooth; }
  int32_t Opendelay = 2000;  ///< kept for the settings; nothing reads it

  /// Fired after every successful Open (on the opening thread).
  OpenEvent OnOpen;

  /// Set by the device search before it opens candidates; the open handler's
  /// USB reset clears it (see ControllerLine::ctrlUsbReset).
  std::atomic<bool> CommFailed{false};

 protected:
  std::atomic<bool> FConnected{false};
  bool FBluetooth = false;
  int16_t FPort = 1;
  uint32_t FLocation = 0;
};

/// The FTDI USB serial port. Reads and writes run on the caller's thread,
/// which asks the receive queue when it waits for bytes; the port runs no
/// thread of its own.
class TUSBPort : public TIOPort {
 public:
  static constexpr uint32_t kInBufferSize = 32800;
  static constexpr uint32_t kOutBufferSize = 4096;

  explicit TUSBPort(UsbSerialDriver& driver = defaultUsbDriver(), Clock& clock = defaultClock());
  ~TUSBPort() override;
  TUSBPort(const TUSBPort&) = delete;
  TUSBPort& operator=(const TUSBPort&) = delete;

  void SetPort(int16_t value) override;
  /// Nothing when connected. Opens by Location (or the kept serial number
  /// when Location is 0); a refusal leaves the port closed. Then 921600 baud
  /// 8N1, no flow control, 4096-byte transfers, 100 ms time-outs, OnOpen.
  void Open() override;
  void Close() override;
  /// Closes the driver handle only.
  void Close_USB_Device();
  /// Receive-queue count (EUSBPort 10 on a driver failure).
  uint32_t InputCount() override;
  /// Transmit-queue count (EUSBPort 10 on a driver failure).
  uint32_t OutputCount() override;
  /// One status query: (input and bytes received) or (output and bytes to send).
  bool NotEmpty(bool input, bool output);
  /// Purges the named buffers when they hold bytes (EUSBPort 5 on failure).
  void ClearBuffer(bool input, bool output) override;
  bool Find_FTDevice(TFT_LogRec& log) override;
  /// Writes at most kOutBufferSize bytes a call; the count the driver wrote.
  uint32_t Write(const uint8_t* buffer, uint32_t count) override;
  /// Reads at most min(count, kInBufferSize) bytes; the count received.
  uint32_t Read(uint8_t* buffer, uint32_t count) override;
  bool GetComPortNumber(int32_t& n) override;

  FtStatus setBaudrate(uint32_t baud);
  /// Driver codes: 8 data bits; stop bits 0 = one, 2 = two; parity 0 = none.
  FtStatus setSioParameter(uint8_t dataBits, uint8_t stopBits, uint8_t parity);
  bool Get_USB_LatencyTime(uint8_t& latency);
  bool Set_USB_LatencyTime(uint8_t latency);
  /// Opens a second driver handle by location without settings (for the
  /// latency routine); the status. The handle is closed by Close_Location_Handle.
  FtStatus Open_USB_Device_By_Device_Location(uint32_t location, FtHandle& handle);
  /// Opens by description (the light meter): EUSBPort 1 on a refusal. No
  /// OnOpen.
  void Open_By_Device_Description(const std::string& description);
  /// Keeps the serial number that Open uses when Location is 0.
  void setSerialNumber(const std::string& serial) { serial_ = serial.substr(0, 16); }

  UsbSerialDriver& driver() { return driver_; }
  Clock& clock() { return clock_; }
  FtHandle handle() const { return FT_HANDLE; }
  uint32_t Q_Bytes() const { return qBytes_; }

  /// Device count through the list query (FTDI wrapper routine).
  static FtStatus GetFTDeviceCount(UsbSerialDriver& drv, uint32_t& count);
  static FtStatus GetFTDeviceDescription(UsbSerialDriver& drv, uint32_t index, std::string& desc);
  /// The last driver error text of any port ("operation - status words"),
  /// "" when none; kept in the program state. Any thread.
  static std::string lastErrorText();
  /// The text formed for a failed call (exposed for diagnostics).
  static std::string errorText(const char* operation, FtStatus status);

 private:
  void note(const char* operation, FtStatus status);

  UsbSerialDriver& driver_;
  Clock& clock_;
  FtHandle FT_HANDLE = 0;
  std::atomic<uint32_t> qBytes_{0};
  std::string serial_;
  std::vector<uint8_t> inBuffer_;
  std::vector<uint8_t> outBuffer_;
};

}  // namespace zovo
