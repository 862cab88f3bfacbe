// The FTDI USB serial port.
#include "io/usb_port.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/program_state.h"

namespace zovo {

namespace {

// Indexed by EUSBPort code minus one: code 1 reads the first text and code 14 the last.
const char* const kCodeTexts[] = {
    "Unable to open com port",
    "WriteFile function failed",
    "ReadFile function failed",
    "Invalid Async parameter",
    "PurgeComm function failed",
    "Unable to get async status",
    "SetCommState function failed",
    "SetCommTimeouts failed",
    "SetupComm function failed",
    "ClearCommError function failed",
    "GetCommModemStatus function failed",
    "EscapeCommFunction function failed",
    "TransmitCommChar function failed",
    "Cannot set SyncMethod while connected",
};

// Indexed by a failed D2XX status minus one, with 17 entries. Each is appended directly after the
// operation name, so it carries its own leading separator.
const char* const kStatusWords[] = {
    " - Invalid handle...",          " - Device not found...",
    " - Device not opened...",       " - General IO error...",
    " - Insufficient resources...",  " - Invalid parameter...",
    " - Invalid baud rate...",       " Device not opened for erase...",
    " Device not opened for write...", " - Failed to write...",
    " - EEPROM read failed...",      " - EEPROM write failed...",
    " - EEPROM erase failed...",     " - EEPROM not present...",
    " - EEPROM not programmed...",   " - Invalid arguments...",
    " - Other error ...",
};

// The last failure of any port (a part of the program state).
struct LastUsbError {
  // Only the text is guarded. lastErrorText returns a copy, so callers never hold the lock.
  std::mutex mu;  // guards text
  std::string text;
};

std::string message(int code, int winCode) {
  // 48 bytes hold the fixed text plus any int, sign included.
  char tail[48];
  std::snprintf(tail, sizeof tail, " (win error code: %d)", winCode);
  return EUSBPort::codeText(code) + tail;
}

}  // namespace

EUSBPort::EUSBPort(int code, int winCode)
    : std::runtime_error(message(code, winCode)), FCode(code), FWinCode(winCode) {}

std::string EUSBPort::codeText(int code) {
  // Codes outside 1..14 give an empty text, so the exception message is then only the win-code
  // suffix.
  return code >= 1 && code <= 14 ? kCodeTexts[code - 1] : "";
}

std::string TUSBPort::errorText(const char* operation, FtStatus status) {
  std::string s = operation;
  // For example, ("FT_Read", 4) gives "FT_Read - General IO error...". Status 0 or a status above
  // 17 leaves the operation name alone.
  if (status >= 1 && status <= 17) s += kStatusWords[status - 1];
  return s;
}

std::string TUSBPort::lastErrorText() {
  LastUsbError& e = programPart<LastUsbError>();
  std::lock_guard lk(e.mu);
  return e.text;
}

void TUSBPort::note(const char* operation, FtStatus status) {
  // Successes never overwrite, so lastErrorText keeps the latest failure until another failure
  // replaces it.
  if (status == kFtOk) return;
  // The text is built before the lock is taken, which keeps the critical section down to a move.
  std::string text = errorText(operation, status);
  LastUsbError& e = programPart<LastUsbError>();
  std::lock_guard lk(e.mu);
  e.text = std::move(text);
}

// Both transfer buffers are allocated once here and reused by every Read and Write.
TUSBPort::TUSBPort(UsbSerialDriver& driver, Clock& clock)
    : driver_(driver), clock_(clock), inBuffer_(kInBufferSize), outBuffer_(kOutBufferSize) {}

// Releases a still-open driver handle when the port is destroyed.
TUSBPort::~TUSBPort() { Close(); }

FtStatus TUSBPort::GetFTDeviceCount(UsbSerialDriver& drv, uint32_t& count) {
  count = 0;
  return drv.listDeviceCount(count);
}

FtStatus TUSBPort::GetFTDeviceDescription(UsbSerialDriver& drv, uint32_t index, std::string& desc) {
  return drv.listDeviceDescription(index, desc);
}

void TUSBPort::Open() {
  if (FConnected) return;
  FtHandle h = 0;
  // A nonzero location wins. The kept serial number is used only when the location is 0.
  FtStatus s = FLocation != 0 ? driver_.openEx(std::to_string(FLocation), FtOpenBy::Location, h)
                              : driver_.openEx(serial_, FtOpenBy::SerialNumber, h);
  note(FLocation != 0 ? "Open_USB_Device_By_Device_Location" : "Open_USB_Device_By_Serial_Number", s);
  if (s != kFtOk) return;
  // The port counts as open from here even if a setting below fails. Those failures are only
  // recorded in the last error text.
  FT_HANDLE = h;
  FConnected = true;
  note("FT_SetFlowControl", driver_.setFlowControl(h, kFtFlowNone, 17, 19));
  note("FT_SetUSBParameters ", driver_.setUSBParameters(h, 4096, 4096));
  note("FT_SetTimeouts", driver_.setTimeouts(h, 100, 100));
  note("Set_USB_Device_DataCharacteristics ",
       driver_.setDataCharacteristics(h, kFtBits8, kFtStopBits1, kFtParityNone));
  note("FT_SetBaudRate", driver_.setBaudRate(h, 921600));
  // OnOpen runs after the settings, so a handler sees the configured line. Find_FTDevice reads
  // CommFailed after Open returns, and the handler may have cleared it.
  if (OnOpen) OnOpen(*this);
}

void TUSBPort::Close() {
  // The driver is called only for a port this object opened. The handle and the flag are reset
  // either way.
  if (FConnected) driver_.close(FT_HANDLE);
  FT_HANDLE = 0;
  FConnected = false;
}

// FT_HANDLE and FConnected are left untouched, so the port still reports itself connected
// afterwards.
void TUSBPort::Close_USB_Device() { driver_.close(FT_HANDLE); }

void TUSBPort::SetPort(int16_t value) {
  if (value == FPort) return;
  FPort = value;
  // Reopening goes through Open, which picks the device by location or serial number. The new
  // value is only stored in FPort.
  if (FConnected) {
    Close();
    Open();
  }
}

uint32_t TUSBPort::InputCount() {
  uint32_t n = 0;
  FtStatus s = driver_.getQueueStatus(FT_HANDLE, n);
  note("FT_GetQueueStatus", s);
  if (s != kFtOk) throw EUSBPort(10, static_cast<int>(s));
  // Kept for Q_Bytes, so the last count can be read without another driver query.
  qBytes_ = n;
  return n;
}

uint32_t TUSBPort::OutputCount() {
  uint32_t rx = 0, tx = 0, ev = 0;
  FtStatus s = driver_.getStatus(FT_HANDLE, rx, tx, ev);
  note("FT_GetStatus", s);
  if (s != kFtOk) throw EUSBPort(10, static_cast<int>(s));
  return tx;
}

bool TUSBPort::NotEmpty(bool input, bool output) {
  uint32_t rx = 0, tx = 0, ev = 0;
  FtStatus s = driver_.getStatus(FT_HANDLE, rx, tx, ev);
  note("FT_GetStatus", s);
  if (s != kFtOk) throw EUSBPort(10, static_cast<int>(s));
  // For example, NotEmpty(true, false) with 0 bytes received and 5 waiting to send is false.
  return (input && rx > 0) || (output && tx > 0);
}

void TUSBPort::ClearBuffer(bool input, bool output) {
  // Skips the driver call when the named buffers are already empty. A failed status query throws
  // EUSBPort 10 from NotEmpty before any purge.
  if (!NotEmpty(input, output)) return;
  // Both flags give Rx|Tx in one purge. Neither flag would give mask 0, but NotEmpty(false, false)
  // is always false, so that case has already returned.
  uint32_t mask = (input ? kFtPurgeRx : 0) | (output ? kFtPurgeTx : 0);
  FtStatus s = driver_.purge(FT_HANDLE, mask);
  note(output && !input ? "FT_Purge TX" : "FT_Purge RX", s);
  if (s != kFtOk) throw EUSBPort(5, static_cast<int>(s));
}

uint32_t TUSBPort::Write(const uint8_t* buffer, uint32_t count) {
  // The transfer buffer holds 4,096 bytes: longer writes go in pieces.
  uint32_t total = 0;
  // For example, 10000 bytes go out as 4096, 4096 and 1808. An error or a short write stops the
  // loop, and the bytes accepted so far are returned.
  while (total < count) {
    uint32_t chunk = std::min(count - total, kOutBufferSize);
    std::copy_n(buffer + total, chunk, outBuffer_.data());
    uint32_t written = 0;
    FtStatus s = driver_.write(FT_HANDLE, outBuffer_.data(), chunk, written);
    note("FT_Write", s);
    // Clamped so that a driver count above the chunk cannot overstate the total.
    total += std::min(written, chunk);
    if (s != kFtOk || written < chunk) break;
  }
  return total;
}

uint32_t TUSBPort::Read(uint8_t* buffer, uint32_t count) {
  // Requests beyond kInBufferSize are cut to one buffer's worth, so larger reads take repeated
  // calls.
  uint32_t want = std::min(count, kInBufferSize);
  uint32_t got = 0;
  FtStatus s = driver_.read(FT_HANDLE, inBuffer_.data(), want, got);
  // A failed read is only recorded. Whatever count the driver left is still clamped, copied and
  // returned.
  note("FT_Read", s);
  got = std::min(got, want);  // never trust the driver's count past our buffer
  std::copy_n(inBuffer_.data(), got, buffer);
  return got;
}

bool TUSBPort::GetComPortNumber(int32_t& n) {
  FtStatus s = driver_.getComPortNumber(FT_HANDLE, n);
  note("FT_GetComPortNumber", s);
  return s == kFtOk;
}

FtStatus TUSBPort::setBaudrate(uint32_t baud) {
  FtStatus s = driver_.setBaudRate(FT_HANDLE, baud);
  note("FT_SetBaudRate", s);
  return s;
}

FtStatus TUSBPort::setSioParameter(uint8_t dataBits, uint8_t stopBits, uint8_t parity) {
  FtStatus s = driver_.setDataCharacteristics(FT_HANDLE, dataBits, stopBits, parity);
  note("Set_USB_Device_DataCharacteristics ", s);
  return s;
}

bool TUSBPort::Get_USB_LatencyTime(uint8_t& latency) {
  FtStatus s = driver_.getLatencyTimer(FT_HANDLE, latency);
  note("FT_GetLatencyTimer ", s);
  return s == kFtOk;
}

bool TUSBPort::Set_USB_LatencyTime(uint8_t latency) {
  FtStatus s = driver_.setLatencyTimer(FT_HANDLE, latency);
  note("FT_SetLatencyTimer ", s);
  return s == kFtOk;
}

FtStatus TUSBPort::Open_USB_Device_By_Device_Location(uint32_t location, FtHandle& handle) {
  FtStatus s = driver_.openEx(std::to_string(location), FtOpenBy::Location, handle);
  note("Open_USB_Device_By_Device_Location", s);
  return s;
}

void TUSBPort::Open_By_Device_Description(const std::string& description) {
  FtHandle h = 0;
  // The description is cut to 49 characters before opening. Unlike Open, a refusal throws, and the
  // setup resets the device and sets 4096/64 transfer sizes and a 1 ms latency, but no baud rate
  // or data format.
  FtStatus s = driver_.openEx(description.substr(0, 49), FtOpenBy::Description, h);
  if (s != kFtOk) throw EUSBPort(1, static_cast<int>(s));
  FT_HANDLE = h;
  FConnected = true;
  note("FT_ResetDevice", driver_.resetDevice(h));
  note("FT_SetUSBParameters ", driver_.setUSBParameters(h, 4096, 64));
  note("FT_SetTimeouts", driver_.setTimeouts(h, 100, 100));
  note("FT_SetLatencyTimer ", driver_.setLatencyTimer(h, 1));
}

bool TUSBPort::Find_FTDevice(TFT_LogRec& log) {
  uint32_t count = 0;
  FtStatus s = GetFTDeviceCount(driver_, count);
  note("GetFTDeviceCount", s);
  // Each log field records the result of its step, so the caller can see how far the search got.
  log.Device_count_ok = s == kFtOk;
  log.Device_count = count;
  if (s != kFtOk || count == 0) {
    // With no device, every connection field is reset, so the log carries nothing over from an
    // earlier search.
    log.Create_Device_List_ok = log.Device_List_ok = log.Connected = log.Commfailed = false;
    log.Location = 0;
    log.PortNumber = 0;
    log.Latency_time = 0;
    log.FirmwareVersion.clear();
    return false;
  }
  std::vector<FtDeviceNode> nodes;
  // The list is fetched up to four times, each after a 100 ms pause, until the first node has a
  // nonzero location. A failed list creation ends the search at once.
  for (int attempt = 0; attempt < 4; ++attempt) {
    clock_.sleepMs(100);
    uint32_t listed = 0;
    s = driver_.createDeviceInfoList(listed);
    note("FT_CreateDeviceInfoList", s);
    log.Create_Device_List_ok = s == kFtOk;
    if (s != kFtOk) return false;
    nodes.clear();
    s = driver_.getDeviceInfoList(nodes);
    note("FT_GetDeviceInfoList", s);
    log.Device_List_ok = s == kFtOk;
    if (s == kFtOk && !nodes.empty() && nodes[0].LocId != 0) break;
  }
  // Clamped to the nodes actually listed, so the count from the earlier query cannot index past
  // the list.
  count = std::min<uint32_t>(count, static_cast<uint32_t>(nodes.size()));

  bool result = false;
  // Set before any candidate is opened. The loop goes on only while it stays set, so the first
  // open whose OnOpen handler clears it ends the search.
  CommFailed = true;
  for (uint32_t j = 0; CommFailed && j < count; ++j) {
    // The light meter is an FTDI device too; it is never the controller line.
    if (nodes[j].Description == "Light-Meter") continue;
    // FLocation keeps the last device tried, so a later Open reaches that device directly.
    FLocation = nodes[j].LocId;
    log.Location = FLocation;
    FtDeviceNode detail;
    s = driver_.getDeviceInfoDetail(j, detail);
    note("FT_GetDeviceInfoListDetail", s);
    // The serial number comes from the detail query for index j. If that query fails, the serial
    // number kept from before remains.
    if (s == kFtOk) serial_ = detail.SerialNumber.substr(0, 16);
    Open();
    log.Connected = FConnected;
    log.Commfailed = CommFailed;
    if (FConnected && !CommFailed) {
      int32_t n = 0;
      // A device that answers but gives no COM port number counts as a failure, and the search
      // stops there.
      if (!GetComPortNumber(n)) {
        log.PortNumber = -1;
        Close();  // nothing keeps a half-found device open
        return false;
      }
      log.PortNumber = n;
      SetPort(static_cast<int16_t>(n));
      result = true;
    } else if (FConnected) {
      // Opened but CommFailed is still set: this device is not taken, and the next one is tried.
      result = false;
    }
    // Every candidate is closed, the found one too, so the search leaves the port closed on every
    // path.
    Close();
  }
  return result;
}

}  // namespace zovo
