// The FTDI D2XX driver calls that the USB port and the light meter make, with
// their statuses, over the devices of the FTDI backend (the simulated
// instrument's controller line and light meter).
#pragma once

#include <cstdint>

namespace zovo::ftdi {

/// Status of every call; 0 is success.
using FT_STATUS = uint32_t;
/// An open device; null is never a valid handle.
using FT_HANDLE = void*;

enum : FT_STATUS {
  kFtOk = 0,
  kFtInvalidHandle = 1,
  kFtDeviceNotFound = 2,
  kFtDeviceNotOpened = 3,
  kFtIoError = 4,
  kFtInsufficientResources = 5,
  kFtInvalidParameter = 6,
  kFtInvalidBaudRate = 7,
  kFtDeviceNotOpenedForErase = 8,
  kFtDeviceNotOpenedForWrite = 9,
  kFtFailedToWriteDevice = 10,
  kFtEepromReadFailed = 11,
  kFtEepromWriteFailed = 12,
  kFtEepromEraseFailed = 13,
  kFtEepromNotPresent = 14,
  kFtEepromNotProgrammed = 15,
  kFtInvalidArgs = 16,
  kFtOtherError = 17,
};

/// Selectors of FT_ListDevices and FT_OpenEx (this layer's own values).
inline constexpr uint32_t kFtOpenBySerialNumber = 0x1;
inline constexpr uint32_t kFtOpenByDescription = 0x2;
inline constexpr uint32_t kFtOpenByLocation = 0x4;
inline constexpr uint32_t kFtListNumberOnly = 0x100;
inline constexpr uint32_t kFtListByIndex = 0x200;

/// FT_Purge masks.
inline constexpr uint32_t kFtPurgeRx = 0x1;
inline constexpr uint32_t kFtPurgeTx = 0x2;
/// FT_SetDataCharacteristics values.
inline constexpr uint8_t kFtBits8 = 8;
inline constexpr uint8_t kFtBits7 = 7;
inline constexpr uint8_t kFtStopBits1 = 0;
inline constexpr uint8_t kFtStopBits2 = 2;
inline constexpr uint8_t kFtParityNone = 0;
inline constexpr uint8_t kFtParityOdd = 1;
inline constexpr uint8_t kFtParityEven = 2;
/// FT_SetFlowControl values.
inline constexpr uint16_t kFtFlowNone = 0x0000;
inline constexpr uint16_t kFtFlowRtsCts = 0x0100;
inline constexpr uint16_t kFtFlowXonXoff = 0x0400;
/// Device flag bit of an info node: the device is open (by anyone).
inline constexpr uint32_t kFtFlagOpened = 0x1;

/// One entry of the driver's device-information list.
struct FtDeviceInfoNode {
  uint32_t flags = 0;
  uint32_t type = 0;
  uint32_t id = 0;             ///< vendor id << 16 | product id
  uint32_t locId = 0;          ///< location identifier, never 0 for a present device
  char serialNumber[16] = {};  ///< zero-terminated when shorter
  char description[64] = {};   ///< zero-terminated
  FT_HANDLE handle = nullptr;  ///< the handle when opened through this layer
};

// Every call may come from any thread; calls on one handle are serialised by
// the layer. A handle stays valid until FT_Close, also when its device is
// unplugged (its calls then answer kFtIoError).

/// kFtListNumberOnly: *(uint32_t*)arg1 = number of devices (arg2 unused).
/// kFtListByIndex | kFtOpenByDescription (or kFtOpenBySerialNumber): arg1 is
/// the index cast to a pointer, arg2 a char buffer of 64 bytes that receives
/// the zero-terminated description (serial number). Unknown index:
/// kFtDeviceNotFound. Other flags: kFtInvalidParameter.
FT_STATUS FT_ListDevices(void* arg1, void* arg2, uint32_t flags);
/// Builds the device-information list; *numDevices = its length.
FT_STATUS FT_CreateDeviceInfoList(uint32_t* numDevices);
/// Copies the list built last into `list` (room for *numDevices entries).
FT_STATUS FT_GetDeviceInfoList(FtDeviceInfoNode* list, uint32_t* numDevices);
/// One entry of the list built last; any output pointer may be null;
/// `serialNumber` takes 16 bytes, `description` 64.
FT_STATUS FT_GetDeviceInfoDetail(uint32_t index, uint32_t* flags, uint32_t* type, uint32_t* id, uint32_t* locId,
                                 char* serialNumber, char* description, FT_HANDLE* handle);
/// Opens by serial number or description (arg: a zero-terminated text) or by
/// location (arg: the location identifier cast to a pointer).
/// kFtDeviceNotFound when no device matches, kFtDeviceNotOpened when it is
/// open already.
FT_STATUS FT_OpenEx(const void* arg, uint32_t flags, FT_HANDLE* handle);
FT_STATUS FT_Close(FT_HANDLE handle);
/// Waits until `toRead` bytes came or the read time-out (FT_SetTimeouts; 0 =
/// wait without limit) ran out; *returned = bytes given (kFtOk either way).
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t toRead, uint32_t* returned);
FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t toWrite, uint32_t* written);
/// Drops the receive and/or transmit buffer (kFtPurgeRx, kFtPurgeTx).
FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask);
/// Bytes waiting in the receive queue.
FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes);
/// Receive and transmit queue counts and the event status.
FT_STATUS FT_GetStatus(FT_HANDLE handle, uint32_t* rxBytes, uint32_t* txBytes, uint32_t* eventStatus);
/// kFtInvalidBaudRate outside 300 .. 3,000,000.
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baud);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity);
FT_STATUS FT_SetFlowControl(FT_HANDLE handle, uint16_t flowControl, uint8_t xon, uint8_t xoff);
FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs);
/// Transfer sizes: multiples of 64 from 64 to 65536, else kFtInvalidParameter.
FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, uint32_t inTransferSize, uint32_t outTransferSize);
/// Latency 1 .. 255 ms; 0 is kFtInvalidParameter.
FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latencyMs);
FT_STATUS FT_GetLatencyTimer(FT_HANDLE handle, uint8_t* latencyMs);
/// Resets the device's line settings and empties its queues.
FT_STATUS FT_ResetDevice(FT_HANDLE handle);
/// The number of the device's virtual COM port; -1 when it has none.
FT_STATUS FT_GetComPortNumber(FT_HANDLE handle, int32_t* comPortNumber);

}  // namespace zovo::ftdi
