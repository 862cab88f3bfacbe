// The camera-access layer: every camera operation of the camera object goes
// through one camera-access object. TVimbaAPIstatic maps them onto the camera
// library, keeps the 20-frame ring the fetched frames are copied into,
// unpacks 12-bit packed pixels, bins 2 x 2 in software and reconnects a lost
// camera.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "instrument/camera_env.h"
#include "instrument/vedozed_api.h"
#include "io/vedozed_serial.h"
#include "model/frames.h"

namespace zovo {

/// A frame as the camera-access layer hands it on: the fields of the
/// library's frame record that the program reads, and the ring frame that
/// holds the pixels.
struct CameraFrame {
  uint32_t Flags = 0;  ///< controller status byte, 255 = none
  uint16_t ML_Pulse = 0;
  Bildfeld* pData = nullptr;
  uint32_t Length = 0;
  uint32_t RxTimeLow = 0;  ///< the time stamp, copied by the layer
  uint32_t RxTimeHigh = 0;
  uint16_t wordID = 0;     ///< low 16 bits of FrameId
  uint32_t Accquisitioncount = 0;
  uint32_t FrameId = 0;
  uint32_t TimeStamp = 0;
};

/// The start of the camera's acquisition that the system refused a thread
/// or memory: the words before the reason (TCameraAPI::startRefusal).
inline constexpr const char* kAcquisitionRefused = "The camera's acquisition could not start";
/// The camera refused the controller's trigger (a feature of it could not be
/// set; the camera library's log names it): TCameraAPI::startRefusal.
inline constexpr const char* kTriggerRefused = "the camera refused the controller's trigger";

/// The partial-scan setting.
struct PSINFO {
  uint8_t Mode = 0;  ///< 0 = no binning; with binning the camera's binning mode
  int32_t XPos = 0, YPos = 0, XSize = 0, YSize = 0;
  uint8_t ColorMode = 0;  ///< 5 = 12-bit data, else 8-bit
};

/// The abstract camera-access class. Its serial operations work over the
/// camera's serial-interface registers (for a camera without a library serial
/// line); its other operations answer 0, false or nothing. Main thread or
/// acquisition thread, as the camera object calls it.
class TCameraAPI {
 public:
  static constexpr uint32_t kSerialTxReady = 0x16124;
  static constexpr uint32_t kSerialTxData = 0x16400;
  static constexpr uint32_t kSerialTxGo = 0x1612C;
  static constexpr uint32_t kSerialRxData = 0x16800;
  static constexpr uint32_t kSerialRxCount = 0x1614C;
  static constexpr uint32_t kSerialControl = 0x16148;

  explicit TCameraAPI(Clock& clock) : clock_(clock) {}
  virtual ~TCameraAPI() = default;
  TCameraAPI(const TCameraAPI&) = delete;
  TCameraAPI& operator=(const TCameraAPI&) = delete;

  virtual void CameraFree() {}
  virtual bool Camera_isopen() { return false; }
  virtual void clearSerin();
  virtual void clearVideoBuffer() {}
  /// Finds and opens a camera; true when one is open. Modelname and SN are
  /// in and out (SN: the wanted serial number, "0" for any).
  virtual bool init(std::string& /*Modelname*/, std::string& /*SN*/) { return false; }
  virtual void setDCAMFormat(int Format, int Mode, int RateOrColor);
  virtual void getFormat7_CSR() {}
  /// The next frame; 0 when one came, else the library's flags.
  virtual uint32_t getFrame(CameraFrame& /*frame*/, int /*timeout*/) { return 0; }
  virtual uint32_t getFrame16(CameraFrame& frame, int timeout) { return getFrame(frame, timeout); }
  /// Frames that came and wait to be taken (0 when the query fails).
  virtual uint32_t framesWaiting() { return 0; }
  virtual int getGain() { return 0; }
  virtual int getGamma() { return 0; }
  virtual int getMaxGain() { return 0; }
  virtual int getMaxGamma() { return 0; }
  /// In units of 20 us.
  virtual int getMaxPulseWidth() { return 0; }
  virtual void SetFixedVideoFormat(int /*format*/, int /*mode*/) {}
  virtual void SetGain(int /*value*/) {}
  virtual void setGamma(int /*value*/) {}
  virtual void SetBrightness(int /*value*/) {}
  virtual void SetFrameRate(int value) { frameRateCode_ = value; }
  /// In units of 20 us.
  virtual void SetShutter(int /*value*/) {}
  virtual void setTrigger(bool /*on*/) {}
  virtual void SetTriggerDelay(double /*delay*/) {}
  virtual void setStatusbyteExtraction(bool /*on*/) {}
  /// 0 on success, else the low byte of the library's result.
  virtual int startAcquisition() { return 0; }
  /// The stop request of the acquisition thread that starts the
  /// acquisition: a start that waits for the first frames gives up their
  /// wait once it is made (the stream then ends with the thread's run).
  /// Empty: the wait is never given up. Set around the start by
  /// TDCAMCamera::startAcquisitionFor, on the thread that starts.
  void setStartStop(std::stop_token stop) { startStop_ = std::move(stop); }
  /// Why the system refused the last start of the acquisition what it
  /// needs, in the program's words for it ("no thread could be started: "
  /// and the system's reason, or "not enough memory"), or the camera's
  /// refusal of the controller's trigger (kTriggerRefused) until a trigger
  /// is set; empty where neither was refused. Any thread.
  virtual std::string startRefusal() const { return {}; }
  virtual int endAcquisition() { return 0; }
  virtual void releaseFrame(CameraFrame& /*frame*/) {}
  virtual uint32_t getRegister(uint32_t address, uint32_t& value) = 0;
  virtual uint32_t setRegister(uint32_t address, uint32_t value) = 0;
  virtual void setPartialScan(const PSINFO& info) { APIpsinfo = info; }
  virtual void setPacketsize(int /*bytes*/) {}
  virtual void DiscardFrames() {}
  virtual uint32_t error() const { return 0; }
  /// The camera was lost and is not back (yet). Any thread.
  virtual bool connectionLost() const { return false; }
  /// The camera has stayed away longer than the reconnection waits for it.
  virtual bool connectionGivenUp() const { return false; }
  /// For a camera that nothing else asks (given up, nothing acquires):
  /// one call asks a camera that nothing acquires from whether it is still
  /// there, and a lost camera's reconnection is moved on. Answers whether
  /// the reconnection still has work (the camera away, or its notice still
  /// open).
  virtual bool pollConnection() { return false; }
  virtual int getInput(int /*n*/) { return 0; }
  /// Number of controller bytes waiting (0 when none or the query failed).
  virtual uint32_t getRxBytes();
  /// One byte from the controller; nullopt when none came.
  virtual std::optional<uint8_t> getRxChar();
  virtual void getVimbaErrors(int32_t& vimbaError, uint32_t& apiError) {
    vimbaError = 0;
    apiError = error();
  }
  virtual void sendCh(uint8_t ch);
  virtual void send2Ch(uint8_t ch1, uint8_t ch2);
  virtual void setNIRmode(int /*mode*/) {}
  virtual void setMaxPacketSize() {}
  virtual int startDMAacquisition() { return startAcquisition(); }

  /// XSize x YSize of the partial scan.
  int AnzPixel() const { return APIpsinfo.XSize * APIpsinfo.YSize; }
  int frameRateCode() const { return frameRateCode_; }
  int dcamFormat() const { return dcamFormat_; }
  int dcamMode() const { return dcamMode_; }
  /// Milliseconds of the most recent one-byte receive.
  int64_t lastReceiveMs() const { return lastReceiveMs_; }

  uint8_t Firewire = 0;
  /// Set by the acquisition thread that starts and ends the stream, read by
  /// the user interface.
  std::atomic<bool> Frunning = false;
  PSINFO APIpsinfo;

 protected:
  /// Waits until the transmitter is free: at most 5 reads, 1 ms apart.
  void waitTxReady();
  Clock& clock_;
  int frameRateCode_ = 0;
  int dcamFormat_ = 0, dcamMode_ = 0, colorCoding_ = 0;
  std::atomic<int64_t> lastReceiveMs_ = 0;  // the serial line is used from several threads
  std::stop_token startStop_;
};

/// The GigE Vision side of the layer.
class TGigE_API : public TCameraAPI {
 public:
  using TCameraAPI::TCameraAPI;
  virtual void determine_maxPacketsize() { maxPacketsize = 1500; }
  int startDMAacquisition() override { return startAcquisition(); }

  int32_t CameraID = 0;  ///< 1-based number of the open camera in the list, 0 = none
  uint8_t FireWireFlag = 0;
  bool packed12 = true;
  /// Written by the thread that opens the camera, read by the one that
  /// finds it lost.
  std::atomic<bool> CameraReady = false;
  uint32_t Frame_ID = 0;
  uint32_t maxPacketsize = 1500;
};

/// The layer over the camera library. The library handle and the
/// remembered camera number belong to the environment (one per run).
class TVimbaAPIstatic : public TGigE_API {
 public:
  static constexpr int kRingSize = 20;
  static constexpr int kDiagnosticSize = 63;
  static constexpr int kTries = 51;  ///< list, open and model reads, 100 ms apart
  static constexpr uint32_t kFrameIdOffset = 65000;

  /// `env.api` must be set and outlive the object.
  explicit TVimbaAPIstatic(CameraEnv& env);
  ~TVimbaAPIstatic() override;

  void CameraFree() override;
  bool Camera_isopen() override;
  void clearSerin() override;
  /// Waits 200 ms, then drops the waiting frames under "VimbaMutex".
  void clearVideoBuffer() override;
  bool init(std::string& Modelname, std::string& SN) override;
  /// Copies the next frame into the ring (see getFrame in the source).
  /// Acquisition thread; holds "VimbaMutex".
  uint32_t getFrame(CameraFrame& frame, int timeout) override;
  uint32_t framesWaiting() override;
  int getGain() override;
  int getGamma() override;
  int getMaxGain() override;
  int getMaxGamma() override;
  int getMaxPulseWidth() override;
  void SetFixedVideoFormat(int format, int mode) override;
  void SetGain(int value) override;
  void setGamma(int value) override;
  void SetBrightness(int value) override;
  void SetShutter(int value) override;
  void setTrigger(bool on) override;
  void SetTriggerDelay(double delay) override;
  void setStatusbyteExtraction(bool on) override;
  int startAcquisition() override;
  std::string startRefusal() const override;
  int endAcquisition() override;
  uint32_t getRegister(uint32_t address, uint32_t& value) override;
  uint32_t setRegister(uint32_t address, uint32_t value) override;
  void setPartialScan(const PSINFO& info) override;
  void setPacketsize(int bytes) override;
  uint32_t error() const override { return VmbError; }
  bool connectionLost() const override { return lost_; }
  bool connectionGivenUp() const override { return givenUp_; }
  bool pollConnection() override;
  uint32_t getRxBytes() override { return serial_.getRxBytes(); }
  std::optional<uint8_t> getRxChar() override;
  void getVimbaErrors(int32_t& vimbaError, uint32_t& apiError) override;
  void sendCh(uint8_t ch) override { serial_.sendCh(ch); }
  void send2Ch(uint8_t ch1, uint8_t ch2) override { serial_.send2Ch(ch1, ch2); }
  void setNIRmode(int mode) override;
  void setMaxPacketSize() override;

  /// The result of the most recent serial call.
  uint32_t lastSerialResult() const { return serial_.lastSerialResult(); }
  /// The frame identifier, check value and status byte of a fetched frame
  /// (diagnostics; nothing reads them).
  struct Diagnostic {
    uint32_t id = 0, check = 0, status = 0;
  };
  const std::array<Diagnostic, kDiagnosticSize>& diagnostics() const { return diag_; }

  std::string IDstr;
  /// The result of the last camera call, from whichever thread made it.
  std::atomic<uint32_t> VmbError = 0;
  VedozedFrame FrameRec;
  bool mono8 = false;
  int nextI = 0;
  std::string currentID;
  bool start_with_Statusbyte_extraction = false;

  /// The reconnection's times: "Trying to reconnect..." follows "Camera
  /// connection lost" after this long; a fetch that finds the camera away
  /// pauses this long before it looks at the library's reconnect flag; the
  /// reconnection gives up (the program then tells the user that the camera
  /// is gone) after this long without it; "Camera reconnected" shows this
  /// long before the box closes.
  static constexpr int kTryingAfterMs = 1000;
  static constexpr int kReconnectPollMs = 100;
  static constexpr int kReconnectGiveUpMs = 2000 + 101 * kReconnectPollMs;
  static constexpr int kReconnectedShownMs = 500;

 private:
  /// Makes a library call and stores its result. A result that says the
  /// camera is lost starts the reconnection; while the camera is lost every
  /// guarded call moves the reconnection on (it never waits itself).
  template <class F>
  uint32_t guarded(F call);
  /// Notes a result of a call made while the link was in `generation`.
  uint32_t checkConnection(uint32_t result, uint64_t generation);
  /// Tells the user that the camera is lost (once per loss).
  void markLost();
  /// One step of the reconnection: the user's messages when due, one look
  /// at the library's reconnect flag, and the camera restored once it is
  /// back. One thread at a time; another finds it busy and goes on.
  void moveReconnectionOn();
  /// Stops the library's stream without the clean-up of endAcquisition (a
  /// stream that no acquisition owns, or one whose start failed).
  void stopStream();
  /// The library's startAcquisition; a refusal of the system is noted for
  /// startRefusal and said once (the standard error output), a start it did
  /// not refuse clears it.
  uint32_t startLibraryAcquisition();
  /// Up to 51 tries, 100 ms apart, until `call` answers 0; its last result.
  template <class F>
  uint32_t retry(F call);
  /// Unpacks the 12-bit packed pixels of ring frame `frame` in place.
  void unpackMono12(Bildfeld& frame, uint32_t length);

  CameraEnv& env_;
  /// The waits on the camera itself (see CameraEnv::frameClock).
  Clock& frameClock_;
  VedozedApi& api_;
  VedozedSerialPort serial_;
  std::array<FrameBuffer, kRingSize> ring_;
  FrameBuffer unpack_;
  std::array<Diagnostic, kDiagnosticSize> diag_{};
  uint32_t diagIndex_ = 0;

  // The lost camera's reconnection.
  std::atomic<bool> lost_ = false;
  std::atomic<bool> givenUp_ = false;
  std::atomic<bool> infoPending_ = false;  // "Camera reconnected" waits to close
  /// Counts the restorations: a call that started before the latest one and
  /// answers "lost" speaks of the loss that is over.
  std::atomic<uint64_t> generation_ = 0;
  std::mutex reconnectMutex_;  // guards the members below
  int64_t lostAtMs_ = 0;
  bool tryingShown_ = false;
  std::optional<int64_t> closeInfoAtMs_;  // "Camera reconnected" closes then

  mutable std::mutex refusalMutex_;  // guards refusal_ and triggerRefusal_
  std::string refusal_;              // see startRefusal
  std::string triggerRefusal_;       // the last setTrigger(true) refused (kTriggerRefused), see startRefusal
};

/// The number of cameras the library lists (room for 4); 0 without a library
/// or when the listing fails. Main thread.
int cameraCount(VedozedApi* api);

/// Unpacks n pixels of 12-bit packed data (3 bytes per 2 pixels) into words
/// of the camera's 16-bit form: the pixel shifted left by 4, byte-swapped.
void unpackMono12Pixels(const uint8_t* packed, size_t n, uint16_t* out);

/// Bins a 1280-wide image of words in that form 2 x 2 into 640 x 480: each
/// output is the sum of the four pixel values, at most 64,000, shifted right
/// by 2 (their mean), in the same form (with two fractional bits).
void binFrame2x2(const uint16_t* wide, uint16_t* out);

/// Widens `length` bytes of 8-bit pixels in place into the program's words:
/// each pixel on the 10-bit scale of full scale 1023 (the byte shifted left
/// by 2). Answers the length of the words in bytes.
uint32_t expandMono8(Bildfeld& frame, uint32_t length);

}  // namespace zovo
