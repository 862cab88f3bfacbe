/* Vedozed: the camera access library's C interface (one camera, its features,
 * continuous acquisition and the serial line to the light-source controller).
 *
 * Conventions shared by every function below:
 * - Results are 64-bit flag masks (VEDOZED_* below): the high half is always
 *   0, 0 means success, every set bit names one failure.
 * - `hnd` is the handle that getHnd returned. A null handle answers
 *   VEDOZED_CAMERA_HANDLE_INVALID.
 * - Every call writes a line to the library log (use_log_file); a line that
 *   repeats (each frame's, each poll's) is written at the start of its run
 *   and then counted in a summary line a minute. No C++
 *   exception ever leaves a function; an unexpected failure answers
 *   VEDOZED_EXCEPTION.
 * - Thread context: any thread. Calls of one handle are serialised by the
 *   handle's mutex; the functions marked "lost test" answer
 *   VEDOZED_CAMERA_HANDLE_INVALID from the unplugging of the camera until
 *   resetCameraReconnectFlag, even once the camera is back.
 * - Output buffers carry their capacity; a buffer too small answers
 *   VEDOZED_OUT_OF_MEMORY with as much as fits written. Output pointers other
 *   than those documented as optional must be valid.
 */
#ifndef VEDOZED_VEDOZED_H
#define VEDOZED_VEDOZED_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define VEDOZED_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Error flags -------------------------------------------------------- */
#define VEDOZED_FUNCTION_NOT_SUPPORTED 0x1ull
#define VEDOZED_CAMERA_HANDLE_INVALID 0x2ull
#define VEDOZED_FEATURE_INVALID 0x4ull
#define VEDOZED_INTERNAL_ERROR 0x8ull
#define VEDOZED_FRAME_INVALID 0x10ull
#define VEDOZED_CALL_RELEASE_FRAME 0x20ull
#define VEDOZED_GET_CAMERA_LIST 0x40ull
#define VEDOZED_TIMEOUT 0x80ull
#define VEDOZED_NOT_STREAMING 0x100ull
#define VEDOZED_INVALID_PATH_OR_FILENAME 0x200ull
#define VEDOZED_PARAMETER_INVALID 0x400ull
#define VEDOZED_OUT_OF_MEMORY 0x800ull /* also: the caller's buffer was too small; a thread refused */
#define VEDOZED_CAMERA_LIST_IS_EMPTY 0x1000ull
#define VEDOZED_SERIAL_LINE_NOT_AVAILABLE 0x2000ull
#define VEDOZED_SERIAL_TIMESTAMP_MODE_NOT_AVAILABLE 0x4000ull
#define VEDOZED_SERIAL_NOT_OPEN 0x8000ull
#define VEDOZED_SERIAL_NO_DATA_AVAILABLE 0x10000ull
#define VEDOZED_SERIAL_BUFFER_OVERRUN 0x20000ull
#define VEDOZED_SERIAL_FRAMING_ERROR 0x40000ull
#define VEDOZED_SERIAL_PARITY_ERROR 0x80000ull
#define VEDOZED_CAMERA_SYNC_IN_NOT_AVAILABLE 0x100000ull
#define VEDOZED_EXCEPTION 0x200000ull

/* Size of one camera identifier field of getCameraList and cameraOpen. */
#define VEDOZED_CAMERA_ID_FIELD 16
/* Entries of the controller module table that FGFRAME.System points to. */
#define VEDOZED_MODULE_COUNT 128
/* FGFRAME.Flags when no controller status byte belongs to the frame. */
#define VEDOZED_NO_STATUS_BYTE 255u

/* ---- Types -------------------------------------------------------------- */

/* The handle: opaque, one per getHnd. */
typedef struct VedozedHnd* VedozedHandle;

/* One measuring module of the light-source controller, as the last matched
 * status record described it (values 0 where the record did not carry them). */
typedef struct ModuleInfo {
  uint8_t address;
  uint8_t reserved;
  uint16_t voltage;
  uint16_t current;
  uint16_t temperature;
  uint16_t ledTemperature;
  uint16_t fanSpeed;
  uint16_t ledTemperatureRealMeasurement;
  uint16_t ledTemperatureForML;
} ModuleInfo;

typedef struct UINT32HL {
  uint32_t low;
  uint32_t high;
} UINT32HL;

/* The frame record that getFrame fills. Field order and meaning are fixed;
 * the pointers have the platform's native width. */
typedef struct FGFRAME {
  /* Status-byte mode: set on every frame to the library's table of
   * VEDOZED_MODULE_COUNT modules, whatever the caller passed (the table
   * describes the modules of this frame's record). Otherwise left as passed. */
  ModuleInfo* System;
  /* The controller status byte of this frame; VEDOZED_NO_STATUS_BYTE = none.
   * Bit 0x08: measuring-light mode on; 0x40: frame taken with measuring light. */
  uint32_t Flags;
  /* Bit 0: the measuring light was on during the frame. Bits 1-15: the frame
   * check value modulo 32768 when the pixel format is Mono12Packed, else 0. */
  uint16_t ML_Pulse;
  uint16_t padding;
  /* The pixel data inside the library's frame buffer; valid until releaseFrame. */
  uint8_t* pData;
  /* Size of the pixel data in bytes. */
  uint32_t Length;
  /* Caller-owned fields: the library writes 0 in status-byte mode and leaves
   * them untouched otherwise. */
  UINT32HL RxTime;
  uint16_t wordID;
  uint16_t free;
  /* The camera's acquisition counter. */
  uint32_t Accquisitioncount;
  /* Low 32 bits of the frame id and of the camera timestamp (camera ticks). */
  uint32_t FrameId;
  uint32_t TimeStamp;
} FGFRAME;

#ifdef __cplusplus
#define VEDOZED_STATIC_ASSERT static_assert
#else
#define VEDOZED_STATIC_ASSERT _Static_assert
#endif
VEDOZED_STATIC_ASSERT(sizeof(ModuleInfo) == 16, "ModuleInfo is 16 bytes");
#if UINTPTR_MAX == 0xFFFFFFFFu
VEDOZED_STATIC_ASSERT(sizeof(FGFRAME) == 44, "FGFRAME is 44 bytes with 32-bit pointers");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, Flags) == 4, "FGFRAME.Flags");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, ML_Pulse) == 8, "FGFRAME.ML_Pulse");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, pData) == 12, "FGFRAME.pData");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, Length) == 16, "FGFRAME.Length");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, RxTime) == 20, "FGFRAME.RxTime");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, wordID) == 28, "FGFRAME.wordID");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, free) == 30, "FGFRAME.free");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, Accquisitioncount) == 32, "FGFRAME.Accquisitioncount");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, FrameId) == 36, "FGFRAME.FrameId");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, TimeStamp) == 40, "FGFRAME.TimeStamp");
#else
VEDOZED_STATIC_ASSERT(sizeof(FGFRAME) == 56, "FGFRAME is 56 bytes with 64-bit pointers");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, Flags) == 8, "FGFRAME.Flags");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, ML_Pulse) == 12, "FGFRAME.ML_Pulse");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, pData) == 16, "FGFRAME.pData");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, Length) == 24, "FGFRAME.Length");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, RxTime) == 28, "FGFRAME.RxTime");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, wordID) == 36, "FGFRAME.wordID");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, free) == 38, "FGFRAME.free");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, Accquisitioncount) == 40, "FGFRAME.Accquisitioncount");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, FrameId) == 44, "FGFRAME.FrameId");
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, TimeStamp) == 48, "FGFRAME.TimeStamp");
#endif
VEDOZED_STATIC_ASSERT(offsetof(FGFRAME, System) == 0, "FGFRAME.System");

/* ---- Handle and log ----------------------------------------------------- */

/* Creates the handle: starts the camera system and the controller's TCP
 * transport. Failures there are only logged; the functions report them
 * later. Answers null only when memory runs out. */
VEDOZED_API VedozedHandle getHnd(void);
/* Stops acquisition (joining the library's threads), closes the camera and
 * destroys the handle. A null handle does nothing. */
VEDOZED_API void releaseHnd(VedozedHandle hnd);
/* Writes the code of the last camera-system call of the handle (0 success,
 * negative codes as the log's bracketed texts describe them). */
VEDOZED_API uint64_t getLastVimbaError(VedozedHandle hnd, int32_t* code);

/* Switches the library log to directory + fileName (the caller supplies the
 * separator at the end of `directory`); the file is appended to and a session
 * banner written. At 8 MB the file becomes fileName + ".1" (older parts one
 * up, three kept) and the log goes on in a new file. PARAMETER_INVALID for a
 * null pointer, INVALID_PATH_OR_FILENAME when a text is empty or the file
 * cannot be opened (logging is then off). */
VEDOZED_API uint64_t use_log_file(const char* directory, const char* fileName);
/* Writes the caller's text as one log line. `text` points to a std::string of
 * the library's own C++ runtime (libstdc++); C clients use writeToLogFileCStr.
 * Always 0. */
VEDOZED_API uint64_t writeToLogFile(const void* text);
/* Writes `length` bytes of `text` (no terminating zero needed) as one log
 * line. INTERNAL_ERROR when that failed. */
VEDOZED_API uint64_t writeToLogFileCStr(const char* text, uint32_t length);

/* ---- Cameras ------------------------------------------------------------ */

/* Discovers the cameras. identifiers null: *count = number of cameras.
 * Else *count is the capacity on entry (1..255 fields of 16 bytes; other
 * values answer PARAMETER_INVALID) and the number of fields written on return;
 * an identifier shorter than 16 bytes is followed by a zero byte.
 * GET_CAMERA_LIST when no camera is found. */
VEDOZED_API uint64_t getCameraList(VedozedHandle hnd, uint32_t* count, char* identifiers);
/* Opens the camera whose identifier is in the 16-byte field (compared up to
 * its first zero byte), or the first camera for null, then selects and opens
 * the serial line to the controller: the camera's own port when it has one,
 * else TCP to the configured endpoint. CAMERA_LIST_IS_EMPTY when no listed
 * camera has that identifier. */
VEDOZED_API uint64_t cameraOpen(VedozedHandle hnd, const char* identifier);
/* Stops acquisition and closes the camera; CAMERA_HANDLE_INVALID when none is open. */
VEDOZED_API uint64_t cameraClose(VedozedHandle hnd);
/* The model or serial-number text of a listed camera (identifier as for
 * cameraOpen). *length: capacity in, characters written out; no terminating
 * zero. CAMERA_LIST_IS_EMPTY for an identifier that is not listed,
 * GET_CAMERA_LIST before any discovery. */
VEDOZED_API uint64_t getCameraModelString(VedozedHandle hnd, const char* identifier, char* text,
                                          uint32_t* length);
VEDOZED_API uint64_t getCameraSerialString(VedozedHandle hnd, const char* identifier, char* text,
                                           uint32_t* length);
/* Whether the open camera is a FireWire camera. */
VEDOZED_API uint64_t isFirewire(VedozedHandle hnd, bool* result);
/* Whether a camera is open. */
VEDOZED_API uint64_t isConnectedToCamera(VedozedHandle hnd, bool* result);
/* Whether the open camera has a serial transmitter and receiver. Lost test. */
VEDOZED_API uint64_t isWithSerialTransmitter(VedozedHandle hnd, bool* result);
/* Whether an unplugged camera has been found and opened again. */
VEDOZED_API uint64_t getCameraReconnectFlag(VedozedHandle hnd, bool* result);
/* Acknowledges a reconnection: clears the reconnected and camera-lost flags. */
VEDOZED_API uint64_t resetCameraReconnectFlag(VedozedHandle hnd);

/* ---- Feature history ---------------------------------------------------- */

/* Writes every feature value written so far to the camera again, in order
 * (after a reconnection). The answer is the OR of every failed write's flags. */
VEDOZED_API uint64_t reinitializeCameraParameters(VedozedHandle hnd);
/* Forgets the feature history. */
VEDOZED_API uint64_t resetCameraParameterList(VedozedHandle hnd);

/* ---- Features and registers (all: lost test) ---------------------------- */

VEDOZED_API uint64_t getGainMinValue(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t getGainMaxValue(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t getGain(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t setGain(VedozedHandle hnd, double value);
VEDOZED_API uint64_t getGammaMinValue(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t getGammaMaxValue(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t getGamma(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t setGamma(VedozedHandle hnd, double value);
/* Exposure in microseconds. */
VEDOZED_API uint64_t getExposureMinValue(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t getExposureMaxValue(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t getExposure(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t setExposure(VedozedHandle hnd, double value);
VEDOZED_API uint64_t getBlackLevelMinValue(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t getBlackLevelMaxValue(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t getBlackLevel(VedozedHandle hnd, double* value);
VEDOZED_API uint64_t setBlackLevel(VedozedHandle hnd, double value);
/* 0 "Off", 1 "On_HighQuality", 2 "On_Fast"; other modes FUNCTION_NOT_SUPPORTED. */
VEDOZED_API uint64_t setNIRMode(VedozedHandle hnd, int32_t mode);
/* Packet size and bandwidth: Ethernet cameras only (else FEATURE_INVALID). */
VEDOZED_API uint64_t setPacketSize(VedozedHandle hnd, int32_t bytes);
VEDOZED_API uint64_t getPacketSize(VedozedHandle hnd, int32_t* bytes);
VEDOZED_API uint64_t getMaxPacketSize(VedozedHandle hnd, int32_t* bytes);
/* Lets the camera find its largest packet size; TIMEOUT after 5 s. */
VEDOZED_API uint64_t setMaxPacketSize(VedozedHandle hnd);
VEDOZED_API uint64_t setStreamBytesPerSecond(VedozedHandle hnd, int32_t bytesPerSecond);
VEDOZED_API uint64_t getMaxStreamBytesPerSecond(VedozedHandle hnd, int32_t* bytesPerSecond);
/* Selector 0..12: frame rate, frames delivered, dropped, rescued, shoved,
 * underrun, local rate, packet errors, missed, received, requested, resent,
 * time elapsed. Other selectors FEATURE_INVALID. */
VEDOZED_API uint64_t getStatistics(VedozedHandle hnd, int32_t selector, double* value);
VEDOZED_API uint64_t setImageBinning(VedozedHandle hnd, int32_t horizontal, int32_t vertical);
/* Writes width and height, then the offsets; the answer is the OR of both steps. */
VEDOZED_API uint64_t setImageSize(VedozedHandle hnd, int32_t offsetX, int32_t offsetY, int32_t width,
                                  int32_t height);
VEDOZED_API uint64_t getImageSizeMax(VedozedHandle hnd, int32_t* width, int32_t* height);
/* External trigger on rising edges of line 1; off: free run, or the rate of
 * setFramerate when one is stored. */
VEDOZED_API uint64_t setTrigger(VedozedHandle hnd, bool on);
/* Trigger delay in microseconds. */
VEDOZED_API uint64_t setTriggerDelay(VedozedHandle hnd, double delay);
/* Stores the frame rate that setTrigger(off) applies; no camera access. */
VEDOZED_API uint64_t setFramerate(VedozedHandle hnd, double framesPerSecond);
VEDOZED_API uint64_t getFramerateMaxValue(VedozedHandle hnd, double* value);
/* Degrees Celsius; both outputs are 0.0 first. */
VEDOZED_API uint64_t getCameraTemperature(VedozedHandle hnd, double* mainTemperature,
                                          double* sensorTemperature);
VEDOZED_API uint64_t readRegister(VedozedHandle hnd, uint32_t address, uint32_t* value);
VEDOZED_API uint64_t writeRegister(VedozedHandle hnd, uint32_t address, uint32_t value);

/* ---- Acquisition -------------------------------------------------------- */

/* Number of frame buffers (at least 5) from the next start on. Lost test. */
VEDOZED_API uint64_t setAcquisitionFramebufferSize(VedozedHandle hnd, uint32_t n);
/* 0 Mono8, 1 Mono12, 2 Mono12Packed; other depths FUNCTION_NOT_SUPPORTED. Lost test. */
VEDOZED_API uint64_t setFramebufferDepth(VedozedHandle hnd, int32_t depth);
/* Starts continuous acquisition; with status-byte extraction on, also the
 * worker that pairs every frame with the controller's status record.
 * OUT_OF_MEMORY when the system refused a thread the acquisition needs (the
 * frame delivery, the worker) or memory: nothing of the start is left
 * running, and errno holds the system's reason (ENOMEM for memory, else the
 * thread's refusal, EAGAIN where the user's threads are at their limit). */
VEDOZED_API uint64_t startAcquisition(VedozedHandle hnd);
/* Stops the worker (joined) and the acquisition. */
VEDOZED_API uint64_t stopAcquisition(VedozedHandle hnd);
/* Hands out the oldest complete frame without copying it. The frame stays
 * lent until releaseFrame; a second getFrame before that answers
 * CALL_RELEASE_FRAME. FRAME_INVALID when no frame waits. While the camera is
 * lost (until resetCameraReconnectFlag) it answers CAMERA_HANDLE_INVALID. */
VEDOZED_API uint64_t getFrame(VedozedHandle hnd, FGFRAME* frame);
/* Gives the frame of the last getFrame back. Lost test. */
VEDOZED_API uint64_t releaseFrame(VedozedHandle hnd);
/* Number of complete frames waiting. Lost test. */
VEDOZED_API uint64_t getCurrentFrameCount(VedozedHandle hnd, uint32_t* count);
/* Drops every waiting frame; TIMEOUT when frames keep coming faster. */
VEDOZED_API uint64_t clearFramebuffer(VedozedHandle hnd);

/* ---- Serial line to the controller (all: lost test) --------------------- */
/* Over TCP (cameras without a serial port; endpoint in Vedozed.ini), a
 * connection that the controller drops is logged and tried again on every
 * serial call and status-byte cycle until the controller is back; meanwhile
 * serialWrite, serialRead and serialReadAvailableBytes answer
 * SERIAL_LINE_NOT_AVAILABLE and frames keep coming with
 * VEDOZED_NO_STATUS_BYTE. Once back, a running status-byte acquisition tells
 * the controller again to trigger and send its records. */

/* Sends `length` bytes; `timeoutMs` bounds the wait for the transmitter. */
VEDOZED_API uint64_t serialWrite(VedozedHandle hnd, const uint8_t* data, uint32_t length, float timeoutMs);
/* Gives the oldest received bytes. *length: capacity in, bytes given out.
 * SERIAL_NO_DATA_AVAILABLE when nothing was received; OUT_OF_MEMORY when
 * more bytes wait than fit (they stay for the next call). */
VEDOZED_API uint64_t serialRead(VedozedHandle hnd, uint8_t* buffer, uint32_t* length);
/* Collects newly received bytes and tells how many wait. */
VEDOZED_API uint64_t serialReadAvailableBytes(VedozedHandle hnd, uint32_t* count);
/* true: serialWrite sends a block in one transfer; false (default): byte by byte.
 * Process-wide. Always 0. */
VEDOZED_API uint64_t setNonDelaySerialMode(bool on);

/* ---- Controller status records ------------------------------------------ */

/* Status-byte extraction for the next startAcquisition; INTERNAL_ERROR while
 * streaming. */
VEDOZED_API uint64_t setStatusByteExtraction(VedozedHandle hnd, bool on);
/* Status records carry the module part (module marker, flags, modules).
 * Process-wide, from the next record on. Always 0. */
VEDOZED_API uint64_t setStatusByteWithModuleInformationMode(bool on);
/* Whether the worker has learnt the offset between frame ids and record ids. */
VEDOZED_API uint64_t isStatusByteSynchronized(VedozedHandle hnd, bool* result);
/* Finds how far the controller's servo moves (positions 0..47). Needs
 * status-byte extraction (else FUNCTION_NOT_SUPPORTED); blocks for tens of
 * seconds. *low and *high are written only on success. */
VEDOZED_API uint64_t servoGetLimits(VedozedHandle hnd, int32_t* low, int32_t* high);

#ifdef __cplusplus
}
#endif

#endif /* VEDOZED_VEDOZED_H */
