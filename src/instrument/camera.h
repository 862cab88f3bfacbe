// The camera object: opens the camera through its camera-access object,
// fetches and corrects frames, runs the acquisition thread of the current
// mode, keeps the frame store (Fo, Fm, F, Fm', the parameter images, the
// remission images, the correction frame) and hands out every image kind as
// a 640 x 480 frame.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "instrument/camera_api.h"
#include "instrument/camera_env.h"
#include "instrument/camera_model_table.h"
#include "instrument/device_camera.h"
#include "instrument/frame_sink.h"
#include "io/ctrl_line.h"
#include "model/frames.h"
#include "model/image_kinds.h"
#include "platform/controller_protocol.h"
#include "platform/dib.h"
#include "platform/named_sync.h"

namespace zovo {

class TVovozuzi;
class TPlinkCamera;

/// The kind of an acquisition thread.
enum class TThreadTyp : uint8_t { SnapThread, OverlayThread };

/// An acquisition thread as the camera object sees it. The acquisition
/// module implements the threads; the camera object starts one at a time
/// (run) and reads its accumulators.
class TVideoThread {
 public:
  /// Ends the thread (terminate and join) if it still runs.
  virtual ~TVideoThread() = default;
  virtual TThreadTyp typ() const = 0;
  /// The next frames start the accumulators afresh (any thread).
  virtual void resetFrames() = 0;
  /// The accumulators of frames with (high) and without (low) measuring
  /// light, pixel values times 256; null when the thread keeps none. Read
  /// under "FrameMutex".
  virtual const IntBildfeld* highAccumulator() const = 0;
  virtual const IntBildfeld* lowAccumulator() const = 0;
  /// Every accumulator the thread keeps took a frame since it was last
  /// started afresh (the thread's start, a pulse, the camera's return): an
  /// image made of them now shows frames of now, not of before. Any thread.
  virtual bool accumulatorsCurrent() const { return true; }
  virtual void start() = 0;
  /// Asks the thread to end and waits until it has.
  virtual void terminateAndWait() = 0;
};


/// Frame-error codes of the camera object.
inline constexpr int kFrameErrorIdGap = 14;
inline constexpr int kFrameErrorSyncLost = 8;

/// Names of the synchronisation objects the camera object shares with the
/// acquisition threads.
inline constexpr const char* kFrameMutexName = "FrameMutex";
inline constexpr const char* kCurrentFrameFreeName = "currentFramefree";

/// "FrameMutex": held while the acquisition threads add a frame into their
/// accumulators and while the camera object reads them. Any thread.
HolderMutex& frameMutex();

/// A copy of the accumulators of an acquisition thread, taken under
/// "FrameMutex" so that the image made of it is computed without the lock:
/// the thread waits at most 15 ms for the lock before it drops a frame. One
/// user at a time.
class AccumulatorCopy {
 public:
  /// Copies n elements of each accumulator (a null one stays absent) under
  /// "FrameMutex".
  void take(const IntBildfeld* high, const IntBildfeld* low, size_t n);
  const int32_t* high() const { return hasHigh_ ? high_.data() : nullptr; }
  const int32_t* low() const { return hasLow_ ? low_.data() : nullptr; }
  /// The elements copied by the last take.
  size_t size() const { return n_; }
  /// Makes room for n values of each accumulator, both present, which the
  /// caller then writes through highValues() and lowValues() (values made
  /// elsewhere than in the accumulators, in their scale).
  void hold(size_t n);
  int32_t* highValues() { return high_.data(); }
  int32_t* lowValues() { return low_.data(); }

 private:
  std::vector<int32_t> high_, low_;  // kept between takes: no allocation under the lock
  bool hasHigh_ = false, hasLow_ = false;
  size_t n_ = 0;
};

/// The base of all cameras.
class TCamera {
 public:
  virtual ~TCamera() = default;
  /// A frame of the given resolution (Anz frames), made without a camera.
  virtual void multi_snap_Frame(FrameBuffer& PCFrame, TFrameRes resolution, int Anz) = 0;
};

/// The camera object with its frame store. Build camera objects with
/// makeCamera<T> so that the construction sequence runs on the finished
/// object. Main thread unless an operation says otherwise.
class TPlinkCamera : public TCamera, public DeviceCameraLink {
 public:
  static constexpr int kStoreFrames = 17;

  TPlinkCamera(CameraEnv& env, TFrameRes resolution);
  ~TPlinkCamera() override;
  TPlinkCamera(const TPlinkCamera&) = delete;
  TPlinkCamera& operator=(const TPlinkCamera&) = delete;

  // --- fields -----------------------------------------------------------------
  TCameraTyp Ctyp = TCameraTyp::Unknown;
  bool Zoom = false;
  std::atomic<bool> newSp{false};
  std::atomic<bool> Fo_averaging{false};
  bool Decimation = false;
  bool Camera_OK = false;
  bool validFmFrame = false;
  Bildfeld* data = nullptr;    ///< the current camera frame (8-bit path)
  Bildfeld* data16 = nullptr;  ///< the current camera frame (16-bit path)
  double F_Faktor = 1.0;
  TFrameFeld16 SpFeld{};  ///< the 60 pulse frames (the caller's)
  TFrameStatusFeld SpStatusFeld{};
  TFrameIDFeld SpIdFeld{};
  TFrameQSFeld SpQsFeld{};
  std::atomic<int> SpAnz{0}, AvAnz{0}, iSP{0}, iAv{0};
  TAcqMode AcqMode = TAcqMode::FreeRun;
  TFrameRes CameraResolution = TFrameRes::Res_640_480;
  bool FfiltersMLstatus = false;
  std::atomic<uint8_t> Off{0};
  bool M10Bit = false;
  bool SatWarning = false;
  /// The pixels at the top of the camera's range in the frames the last
  /// pulse combined (markSaturatedPulsePixels: 1 there, else 0) and their
  /// number; 0 and no frame after a pulse that combined none. Main thread.
  FrameBuffer SpSatFrame;
  int SpSatCount = 0;
  TVovozuzi* Owner = nullptr;
  int32_t PulseWidth = 0;
  std::atomic<bool> new_Frame{false};
  std::atomic<int> lostFrames{0};
  std::atomic<int> calledBy{0};
  std::atomic<int> cycle{0};
  std::atomic<uint32_t> lastLost{0};
  std::atomic<uint8_t> lastLostStatusPrev{0}, lastLostStatusNext{0};
  std::atomic<bool> synclost{false};
  /// Frames in a row that came without their status byte while the frames
  /// carry it (through restarts of the acquisition), and whether the
  /// controller's status records are taken to have stopped: the frames can
  /// then be neither sorted nor told from a pulse's (judged anew by every
  /// acquisition that starts). Set and cleared by the acquisition thread;
  /// any thread.
  std::atomic<int> framesWithoutStatus{0};
  std::atomic<bool> statusRecordsMissing{false};
  bool use12Bit = false;
  /// The controller status byte last read by the acquisition thread.
  std::atomic<uint8_t> lastStatusByte{ctrl::status::kNone};

  // The frame store (allocated at creation, freed with the object). Map:
  // FoFrame Fo, FmFrame Fm (dark-adapted); FoStrFrame F (Ft, or Fo') before
  // the last pulse; FsFrame Fm' of the last pulse; calcFostrFrame the computed
  // Fo'; YieldFrame Y(II) (Fv/Fm after the Fo/Fm pulse), NPQFrame, qNFrame,
  // qPFrame, qLFrame, yNOFrame Y(NO), yNPQFrame Y(NPQ), PSFrame ETR; IRFrame
  // and RedFrame the remission images, ChlFrame absorptivity; KorrFrame the
  // image correction.
  FrameBuffer KorrFrame, calcFostrFrame, FoStrFrame, FsFrame, YieldFrame, qLFrame, yNPQFrame, yNOFrame, IRFrame,
      RedFrame, ChlFrame, PSFrame, FoFrame, FmFrame, NPQFrame, qNFrame, qPFrame;

  // --- virtual operations --------------------------------------------------------
  void multi_snap_Frame(FrameBuffer& PCFrame, TFrameRes resolution, int Anz) override;
  virtual void triggerOneShot() {}
  virtual void korrFrameChanged() {}
  virtual bool needsByteSwap() const { return true; }
  virtual void setFramerate(int /*code*/) {}
  virtual void CameraInit(std::string& /*SN*/) { AcqMode = TAcqMode::FreeRun; }
  virtual void CameraFree() {}
  /// A synchronous snap without a thread: Anz (at most 100) pairs of frames.
  virtual void multi_snap_diffFrame(Frametyp ft, FrameBuffer& PCFrame, int Anz, TFrameRes resolution);
  virtual void setDecimation(bool flag) { Decimation = flag; }
  void setPulseWidth(int32_t width) override;
  void setGain(int32_t gain) override;
  virtual void setBright(int /*b*/) {}
  virtual bool OK() const { return Camera_OK; }
  /// 0 on success.
  virtual int startAcquisition() { return 0; }
  virtual int stopAcquisition() { return 0; }
  /// One frame; 0 for a good frame, 1 otherwise. Acquisition thread.
  virtual int Acquire();
  /// Frames that came and wait to be acquired. Acquisition thread.
  virtual uint32_t framesWaiting() { return 0; }
  /// The camera went away and is not back (yet): no frame and no pulse
  /// can come. Any thread.
  virtual bool cameraLost() const { return false; }
  /// It has stayed away longer than its reconnection waits for it.
  virtual bool cameraGivenUp() const { return false; }
  /// Looks whether a lost camera is back and restores it (see
  /// TCameraAPI::pollConnection); true while there is still work.
  virtual bool pollConnection() { return false; }
  virtual int AnzPixel() const;
  virtual void switchLEDs() {}
  virtual int defaultBright() const { return 100; }
  virtual int endAcquisition() { return 0; }
  virtual uint32_t Flags() const { return 0; }
  virtual uint32_t Frame_ID() const { return 0; }
  virtual int Gain20(int i) const = 0;
  virtual int getdefaultIRgain() { return getMaxGain() * 3 / 6; }
  virtual int getMaxGamma() = 0;
  virtual int getMaxGain() { return 62; }
  virtual int getMaxPulseWidth() { return 1950; }
  virtual int getFrameDelay() const { return 24; }
  /// The measuring light was on during the current frame.
  virtual bool ML_Pulse() const { return false; }
  /// The external push button (bit 7 of the last status byte).
  virtual bool extTaster() const { return false; }
  virtual void PostBuffer() {}
  virtual uint32_t RxTime() const { return 0; }

  // DeviceCameraLink.
  void setOwner(TVovozuzi* device) override { Owner = device; }
  bool isDX4_285() const override { return Ctyp == TCameraTyp::DX4_285; }
  int32_t getGain() override { return 0; }
  int32_t calcWindowWidth(int32_t pulse20us) override { return pulse20us; }
  /// The value of a frame's pixel at the top of the camera's range: full
  /// scale, or 4095 where the frames hold the camera's 12-bit values.
  virtual int32_t frameFullScale() const { return fullScale(); }

  // --- other operations -------------------------------------------------------------
  /// Starts the acquisition thread of a mode (stopping the one that runs);
  /// nothing starts before setScreen. A thread the system refuses (or the
  /// memory for it) is noted (threadRefusal), said once in the log and
  /// thrown to the caller.
  void run(TCameraMode Mode);
  /// Why the system refused the last acquisition thread run started ("no
  /// thread could be started: " and the system's reason); empty after one
  /// it started. Main thread.
  const std::string& threadRefusal() const { return threadRefusal_; }
  /// Ends the acquisition thread, if one runs, and waits until it has left
  /// its run. Whoever frees what the thread reads (the device, the camera
  /// object itself) calls this first. Main thread.
  void stopThread();
  /// Where the threads draw the live picture (not owned).
  void setScreen(FrameSink* screen) { Screen = screen; }
  FrameSink* screen() const { return Screen; }
  TVideoThread* thread() const { return CameraThread.get(); }

  /// The image of a kind as a 640 x 480 frame (PCFrame allocated when null).
  /// Without a thread, or with an overlay thread, nothing is produced. 0.
  int currentFrame(Frametyp ft, FrameBuffer& PCFrame, int bits = 16);
  /// One pixel of a stored image; 0 for the kinds without one.
  int getPixel(Frametyp ft, int index) const;
  /// F := the live difference image now.
  void storeFoStr();
  /// Whether the accumulators copied into `taken` make a valid difference
  /// image: their frames with measuring light (less the black offset) are
  /// brighter than those without (validDiffFrame of that moment).
  bool validDiff(const AccumulatorCopy& taken) const;
  /// F := the live difference image as it stood when the acquisition thread
  /// copied its accumulators into `taken` (the frames just before a pulse),
  /// where that image is valid (validDiff). False, F unchanged, where not.
  bool storeFoStr(const AccumulatorCopy& taken);
  void storeFo() { copyFrame(FoStrFrame.get(), FoFrame.get()); }
  void storeFm();
  void calcSPfromFt();
  bool validFm() const { return validFmFrame; }
  void clearSpFrames(bool keepFoFm);
  void clearAllFrames();
  void makeZeroSpFrame() { copyFrame(nullptr, FsFrame.get()); }

  /// Reads a 640 x 480 16-bit grey TIFF into the correction frame. A missing
  /// file resets the correction (the first time in a run with the help text,
  /// unless dialogs are off); a file of another size or depth is refused and
  /// resets it too.
  void loadKorrFrame(const std::filesystem::path& fname);
  void resetKorr();
  /// The correction from a flat-field picture (scaled in place to full scale).
  void setPictureKorr(Bildfeld* pInF);
  /// The radial correction from the image of a kind.
  void calcRadialKorr(Frametyp ft);

  void setDamping(int level);
  int damping() const { return damping_; }
  void resetFrames();
  void setF_Faktor(double f) { F_Faktor = f; }
  double getF_Faktor() const { return F_Faktor; }
  void setOffset(uint8_t O) { Off = O; }
  int getOffsetmV() const;
  void setOffsetmV(int mV);
  void setAcqMode(TAcqMode m) { AcqMode = m; }
  void setZoom(bool z) { Zoom = z; }
  TCameraTyp Typ() const { return Ctyp; }
  int width() const { return CameraResolution == TFrameRes::Res_1280_960 ? 1280 : 640; }
  int height() const { return CameraResolution == TFrameRes::Res_1280_960 ? 960 : 480; }
  bool checkOverload() const;
  bool validDiffFrame() const;
  /// The running thread's accumulators hold frames taken since they were
  /// last started afresh (TVideoThread::accumulatorsCurrent); false
  /// without a thread.
  bool diffFrameCurrent() const { return CameraThread && CameraThread->accumulatorsCurrent(); }
  /// Counts a frame error (any thread).
  void FrameError(int caller, uint32_t FrameId, int Ncycle);
  void updateChl();
  /// Copies the next Anz + 1 frames into Frames (from the snap thread's
  /// frames when one runs).
  void snap_multi_Frames(TFrameFeld& Frames, TFrameRes resolution, int Anz);

  CameraEnv& env() const { return env_; }

 protected:
  /// The construction sequence; each class runs its parent's first.
  virtual void construct();
  template <class T, class... Args>
  friend std::unique_ptr<T> makeCamera(CameraEnv& env, Args&&... args);

  /// Recomputes the parameter images after a pulse.
  void recalcParameterImages();
  /// An image of the accumulators' kind (diff, back, pulse, Sum) from their
  /// values (either may be null) over n pixels.
  void accumulatorImage(Frametyp ft, const int32_t* high, const int32_t* low, size_t n, Bildfeld& out) const;
  /// The stored frame of a kind; null for the kinds computed on request.
  Bildfeld* storedFrame(Frametyp ft) const;

  CameraEnv& env_;
  /// The program's clock: the waits that pace the user interface.
  Clock& clock_;
  /// The waits on the camera itself (its settling after a setting, the next
  /// frame of a snap); see CameraEnv::frameClock.
  Clock& frameClock_;
  std::unique_ptr<TVideoThread> CameraThread;
  std::mutex accumulatorsMutex_;  // guards accumulators_
  AccumulatorCopy accumulators_;  // what currentFrame converts
  FrameSink* Screen = nullptr;
  std::string threadRefusal_;  // see threadRefusal
  FrameBuffer ownData_;  ///< `data` of a camera without frames of its own
  std::atomic<int> damping_{0};
};

/// Stores the pulse width.
class TPlinkCamera232 : public TPlinkCamera {
 public:
  using TPlinkCamera::TPlinkCamera;
  void setPulseWidth(int32_t width) override { PulseWidth = width; }
};

/// The generic camera over the camera-access layer; the camera models derive
/// from it. Also the controller's serial line when the camera has one.
class TDCAMCamera : public TPlinkCamera232, public CameraSerialPort {
 public:
  static constexpr uint32_t kRegisterBase = 0xF0F00000;
  static constexpr uint32_t kRevisionRegister = 0xF0F01F60;

  /// `model`: the constants of the class (the generic row when null).
  TDCAMCamera(CameraEnv& env, TFrameRes resolution, const CameraModel* model = nullptr);
  ~TDCAMCamera() override;

  // --- fields ---
  std::unique_ptr<TCameraAPI> access;  ///< null without a camera library
  bool FcanBinning = false;
  uint32_t Fwidth = 640, Fheight = 480;
  Dib8 FtBild, FsBild, ShadingBild;
  CameraFrame FG_Frame, prevFG_Frame, prepreFG_Frame;
  std::string ModelName;
  int NrFrames = 0;
  /// The image's orientation: set by the user interface, applied by the
  /// acquisition thread to every frame.
  std::atomic<bool> rotate = false, mirror = false;
  std::atomic<int> F_Error = 0;  ///< set by the acquisition thread, read by Error()
  double deltaSum = 0;
  bool MLkorrektur = false;

  // --- overrides ---
  void multi_snap_Frame(FrameBuffer& PCFrame, TFrameRes resolution, int Anz) override;
  void multi_snap_diffFrame(Frametyp ft, FrameBuffer& PCFrame, int Anz, TFrameRes resolution) override;
  void triggerOneShot() override;
  bool needsByteSwap() const override { return model_.byteSwap; }
  void setFramerate(int code) override;
  void CameraInit(std::string& SN) override;
  void CameraFree() override;
  void setDecimation(bool) override {}
  void setPulseWidth(int32_t width) override;
  void setGain(int32_t gain) override;
  void setBright(int b) override;
  bool OK() const override { return !ModelName.empty(); }
  int startAcquisition() override;
  /// startAcquisition for the acquisition thread whose stop request is
  /// `stop`: the start's wait for the first frames ends at that request,
  /// so that the thread's end is not held up by it. Acquisition thread.
  int startAcquisitionFor(std::stop_token stop);
  int stopAcquisition() override;
  int Acquire() override;
  uint32_t framesWaiting() override { return access ? access->framesWaiting() : 0; }
  bool cameraLost() const override { return access && access->connectionLost(); }
  /// Why the system refused the last start of the acquisition, the camera
  /// library's (TCameraAPI::startRefusal) or its thread's (threadRefusal);
  /// empty where it did not. Main thread.
  std::string acquisitionRefusal() const {
    std::string why = access ? access->startRefusal() : std::string();
    return why.empty() ? threadRefusal() : why;
  }
  bool cameraGivenUp() const override { return access && access->connectionGivenUp(); }
  bool pollConnection() override { return access && access->pollConnection(); }
  int AnzPixel() const override;
  int defaultBright() const override { return model_.defaultBright; }
  int endAcquisition() override;
  uint32_t Flags() const override { return FG_Frame.Flags; }
  /// The identifier of the frame Acquire took last; any thread may ask.
  uint32_t Frame_ID() const override { return frameId_; }
  int Gain20(int i) const override { return model_.gain20(i); }
  int getdefaultIRgain() override { return model_.defaultIRgain(getMaxGain()); }
  int getMaxGamma() override;
  int getMaxGain() override;
  int getMaxPulseWidth() override;
  int getFrameDelay() const override { return model_.frameDelay; }
  bool ML_Pulse() const override;
  bool extTaster() const override { return (lastStatusByte & ctrl::status::kButton) != 0; }
  void PostBuffer() override;
  uint32_t RxTime() const override { return FG_Frame.RxTimeLow; }
  int32_t getGain() override;
  int32_t calcWindowWidth(int32_t pulse20us) override { return model_.calcWindowWidth(pulse20us); }

  // --- virtual operations of this class ---
  /// F_Error minus the access object's stored result.
  virtual int Error() const;
  virtual void setPulseWidth_us(int us);
  virtual std::string Name() const { return cameraTypName(Ctyp); }
  virtual void setDataMode(TDataMode mode);
  virtual void setPartialScan(const PSINFO& info);
  /// The 16-bit camera data of the turned types to the program's scale: each
  /// pixel byte-swapped (when needsByteSwap) and shifted right by 4 (12-bit
  /// data) or 6. An 8-bit transfer, which the camera-access layer widens to
  /// the 10-bit scale, does not fit that form: a pixel whose high byte the
  /// shift would drop is held at full scale instead of wrapping round.
  virtual void adjustImage(Bildfeld* frame);
  int32_t frameFullScale() const override;
  virtual uint32_t getFrame(CameraFrame& frame, int timeout);
  virtual int getMaxFramerate() const { return model_.maxFramerate; }
  virtual void getVimbaErrors(int32_t& vimbaError, uint32_t& apiError);
  virtual void setVGA8();
  virtual TFrameRes setdefaultResolution() const { return TFrameRes::Res_640_480; }

  // CameraSerialPort: the controller line through the camera.
  /// Register 0x16000 reads 7; asked once, then kept.
  bool hasSio() override;
  void sendCh(uint8_t b) override;
  void send2Ch(uint8_t b1, uint8_t b2) override;
  std::optional<uint8_t> getRxChar() override;
  uint32_t getRxBytes() override;
  void clearSerin() override;

  // --- other operations ---
  void getFormat(int& w, int& h) const {
    w = width();
    h = height();
  }
  void setResolution(TFrameRes r);
  void setTrigger(bool on);
  void setTriggerDelay(double d);
  void setStatusbyteExtraction(bool on);
  bool isopen();
  bool isrunning() const { return access && access->Frunning; }
  int getGamma();
  void setGamma(int g);
  /// 2015 when the revision register holds 0x0201200E, else 2014.
  int getRevision();
  void setDCAMFormat(int format, int mode, int rateOrColor);
  uint32_t ReadQuad(uint32_t address);
  void WriteQuad(uint32_t address, uint32_t value);
  uint32_t ReadQuadlet(uint32_t offset) { return ReadQuad(kRegisterBase + offset); }
  void WriteQuadlet(uint32_t offset, uint32_t value) { WriteQuad(kRegisterBase + offset, value); }
  void setTilt(bool on) { WriteQuadlet(2184, on ? 0x82000000 : 0x80000000); }
  void setPan(bool on) { WriteQuadlet(2180, on ? 0x82000000 : 0x80000000); }
  void clearVideoBuffer();
  int getInput(int n) { return access ? access->getInput(n) : 0; }
  void postallBuffers();
  /// Up to 31 rounds of counting cameras, 1 s apart while none is there;
  /// the round in which one was counted, or 0.
  int wait4Camera();

  const CameraModel& model() const { return model_; }
  /// The class this object was built as.
  std::string ClassName() const { return model_.className; }

 protected:
  void construct() override;
  /// Creates the camera-access object (none without a library).
  virtual std::unique_ptr<TCameraAPI> makeAccess();
  /// Orientation, measuring-light correction and reference of a good frame.
  void correctFrame();

  const CameraModel& model_;
  std::optional<bool> sio_;
  std::optional<uint32_t> lastFrameId_;
  std::atomic<uint32_t> frameId_{0};  ///< FG_Frame.FrameId, published for other threads
};

/// No camera found: no access object, type Unknown, not OK.
class TnoCamera : public TDCAMCamera {
 public:
  TnoCamera(CameraEnv& env, TFrameRes resolution);
  bool OK() const override { return false; }
  int Error() const override { return 0; }
  void CameraFree() override {}

 protected:
  void construct() override;
  std::unique_ptr<TCameraAPI> makeAccess() override { return nullptr; }
};

/// A camera object of class T as makeCamera builds it: its destructor, the
/// first to run, ends the acquisition thread while every part of the object
/// the thread calls into still exists.
template <class T>
class AssembledCamera final : public T {
 public:
  using T::T;
  ~AssembledCamera() override { this->stopThread(); }
};

/// Builds a camera object of class T (constructor arguments after the
/// environment) and runs its construction sequence, which opens the camera.
template <class T, class... Args>
std::unique_ptr<T> makeCamera(CameraEnv& env, Args&&... args) {
  std::unique_ptr<T> c(new AssembledCamera<T>(env, std::forward<Args>(args)...));
  static_cast<TPlinkCamera*>(c.get())->construct();
  return c;
}

}  // namespace zovo
