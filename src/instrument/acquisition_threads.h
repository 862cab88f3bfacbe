// The acquisition threads of the camera object: the snap thread, the
// fluorescence threads that sort frames by measuring light and capture
// saturation pulses (one for controllers without EEPROM, one for the GigE3
// controllers with a status byte in every frame), the overlay threads and the
// display thread of the difference overlay.
//
// Each thread has one owner (the camera object), a name, a stop token and a
// join: terminateAndWait asks it to end and joins it. Threads are built by
// Acquisition::threadFactory and started by the camera object's run. An
// exception on a thread ends it and goes to the program's exception handler.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "instrument/acquisition.h"
#include "instrument/camera.h"
#include "instrument/frame_classification.h"

namespace zovo {

/// What every acquisition thread has: the camera object, its screen, the
/// shared state, the previous-frame copy and the thread itself.
class AcquisitionThread : public TVideoThread {
 public:
  ~AcquisitionThread() override;
  AcquisitionThread(const AcquisitionThread&) = delete;
  AcquisitionThread& operator=(const AcquisitionThread&) = delete;

  TThreadTyp typ() const override { return typ_; }
  void resetFrames() override {}
  const IntBildfeld* highAccumulator() const override { return nullptr; }
  const IntBildfeld* lowAccumulator() const override { return nullptr; }
  /// Starts the thread (once). Main thread.
  void start() override;
  /// Asks the thread to end and joins it; nothing when it never started.
  /// Main thread.
  void terminateAndWait() override;

  /// The thread was asked to end. Any thread.
  bool terminated() const { return stop_.stop_requested(); }
  /// A frame is being handled. Any thread.
  bool inProgress() const { return inProgress_.load(); }
  /// The thread has left its run (ended by itself, by a stop or an exception).
  bool finished() const { return finished_.load(); }
  const std::string& name() const { return name_; }
  /// Hands an exception that ended a thread of this run to the program's
  /// handler. The thread that caught it.
  void handOver(std::exception_ptr e) const;

 protected:
  AcquisitionThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition, TThreadTyp typ, std::string name);

  /// The thread's run; returns when it is done or `stop` was requested.
  virtual void execute(std::stop_token stop) = 0;
  /// Before the run, on the thread: the buffers the run writes get their
  /// memory now, not page by page while frames come (prepareFrame).
  virtual void prepareBuffers();
  /// The pause before every frame of the snap threads: `ms` on the clock
  /// (none when pacing is off). False once a stop was requested.
  bool pace(std::stop_token stop, int ms);
  /// The camera object's device (null without a controller).
  TVovozuzi* device() const { return MyCamera.Owner; }
  /// Pixels of the current camera format, at most a frame.
  size_t pixels() const;
  /// Until a stop: the pause, then a frame and every further frame that
  /// waits already; a good frame goes through `step` and is released.
  void frameLoop(std::stop_token stop, int paceMs, const std::function<void()>& step);
  /// Acquires and releases n frames.
  void skipFrames(int n);
  /// A look for a frame found none (the camera is there). Acquisition thread.
  virtual void noFrame() {}
  /// The status byte of the current frame: the frame's own when the frames
  /// carry it, else one byte read from the controller and its input cleared
  /// (under "SioMutex" when `sioLock`). Kept as the camera's last status byte.
  uint8_t takeStatusByte(bool sioLock);
  void frameError(int code);
  /// A frame that broke the rhythm of high and low frames: the frames are
  /// not in step until kInStepFrames in a row are again; while they settle
  /// (after a start or the camera's return) the accumulators start afresh.
  void lostStep();

  /// The run ends at its next frame: it cannot go on as it is, and the
  /// program starts the acquisition again. Acquisition thread.
  bool endOwnRun_ = false;

  TDCAMCamera& MyCamera;
  FrameSink& OverlayScreen;
  Acquisition& acquisition_;
  AcquisitionState& state_;
  Clock& clock_;
  /// Copy of the previous frame (the image vote compares against it).
  FrameBuffer P16alt;
  std::atomic<bool> inProgress_{false};
  /// When the last frame came, the frame loop began or the camera was last
  /// seen away: the time without frames counts from there.
  Clock::Duration lastFrameAt_{};

 private:
  void body(std::stop_token stop);

  // This thread only: the current frame broke the rhythm; the frames settle
  // (after the start or the camera's return) until kInStepFrames in a row.
  bool stepBroken_ = false;
  bool settling_ = true;

  const TThreadTyp typ_;
  const std::string name_;
  std::stop_source stop_;
  std::atomic<bool> finished_{false};
  std::jthread thread_;
};

/// Frames per second from frame identifiers over a number of frames.
class FrameRateMeter {
 public:
  explicit FrameRateMeter(int every) : every_(every) {}
  /// Counts a frame; every `every` frames stores the rate in `state`.
  void frame(uint32_t id, Clock::Duration now, AcquisitionState& state);

 private:
  int every_;
  int count_ = 0;
  uint32_t lastId_ = 0;
  Clock::Duration lastTime_{};
};

/// The plain overlay thread (mode Overlay): draws every frame into the
/// screen; with the infrared or red light on it also keeps the frame, shifted
/// to display values, as the NIR or red remission image.
class TOverlayThread : public AcquisitionThread {
 public:
  TOverlayThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition);
  ~TOverlayThread() override;

 protected:
  void execute(std::stop_token stop) override;
};

/// The snap thread (mode Snap): every frame is accumulated as high, no
/// classification.
class TSnapFrameThread : public AcquisitionThread {
 public:
  TSnapFrameThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition);
  ~TSnapFrameThread() override;

  /// The next high frame is dropped and the one after starts the
  /// accumulator afresh. Any thread.
  void resetFrames() override { first_high = true; }
  bool accumulatorsCurrent() const override { return !first_high; }
  /// Any thread; takes "FrameMutex" to bring the 32-bit values up to date.
  const IntBildfeld* highAccumulator() const override;

  /// Starts an Fo average over the next frames. Acquisition thread.
  void startFoAveraging();
  /// Keeps the average as it is. Acquisition thread.
  void haltFoAveraging() { AverageHalted = true; }

  std::atomic<bool> averageFo{false};
  std::atomic<bool> AverageHalted{false};
  std::atomic<int> avFoNr{0};
  std::atomic<bool> first_high{true};

 protected:
  TSnapFrameThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition, TThreadTyp typ, std::string name);
  void execute(std::stop_token stop) override;
  /// Folds a frame into the high accumulator (pixel minus the black offset).
  /// False when the frame was dropped as the first high frame after a reset.
  virtual bool accumulateHighFrame(const Bildfeld& frame);
  void prepareBuffers() override;
  /// Takes "FrameMutex" for at most 15 ms around an accumulation; false when
  /// it was not had (nothing accumulated).
  template <class F>
  bool underFrameMutex(F accumulate);

  std::unique_ptr<FrameAccumulator> highFrame256;
};

/// The fluorescence thread (mode diffSnap, controllers without EEPROM): sorts
/// frames into high and low by the image vote or, after 20 frames without a
/// vote, by the controller's status byte; captures the frames of a requested
/// saturation pulse and collects frames after it.
class TFlSnapFrameThread : public TSnapFrameThread {
 public:
  TFlSnapFrameThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition);
  ~TFlSnapFrameThread() override;

  void resetFrames() override {
    first_high = true;
    first_low = true;
  }
  bool accumulatorsCurrent() const override { return !first_high && !first_low; }
  /// Any thread; takes "FrameMutex" to bring the 32-bit values up to date.
  const IntBildfeld* lowAccumulator() const override;

  /// Handles the camera object's current frame: frame rate, pulse capture,
  /// status byte, post-pulse collection, classification and accumulation,
  /// Fo average, previous-frame copy. Acquisition thread (or a caller that
  /// drives a thread object that was never started).
  virtual void frameStep();

  std::atomic<bool> first_low{true};
  uint32_t highQs = 0, lowQs = 0;
  hlFrame lastFrame = hlFrame::lowTyp;
  int lowNr = 0;

 protected:
  TFlSnapFrameThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition, TThreadTyp typ,
                     std::string name);
  void execute(std::stop_token stop) override;
  /// Before the acquisition starts (the GigE3 thread switches the trigger
  /// and the status bytes on).
  virtual void prepareStart() {}
  /// Whether the run goes on waiting for frames where its first frame did
  /// not come (else it ends).
  virtual bool waitsForFrames() { return false; }
  /// Ends the acquisition at the end of the run.
  virtual void endRun();

  bool accumulateHighFrame(const Bildfeld& frame) override;
  void accumulateLowFrame(const Bildfeld& frame);
  /// Accumulates by the image vote's type (high, or low right after a high
  /// frame); the mutex time-outs count as error `errorBase` + 1 or + 2.
  void voteAccumulate(const Bildfeld& frame, hlFrame typ, int errorBase);
  /// Accumulates by a decision: low, or high unless the low quick sum is
  /// more than 5 % above the high one; errors `errorBase` + 3, 4, 5.
  void decideAccumulate(const Bildfeld& frame, bool low, int errorBase);
  /// Post-pulse collection running with fewer than 17 frames.
  bool earlyAfterPulse();
  /// Counts (and with `copy` stores) a frame after a pulse.
  void collectAfterPulse(const Bildfeld& frame, bool copy);
  /// Ends a pulse: resets the accumulators, starts the post-pulse collection.
  void pulseDone();
  /// Fo average progress: the camera object's count follows the thread's.
  void foAverageProgress();
  /// Starts the Fo average the camera object asks for.
  void foAverageRequest();
  /// Stores a frame into pulse slot k (nothing outside 0..59); `withIds`:
  /// also its status byte, identifier and check value.
  void storePulseFrame(int k, const Bildfeld* frame, uint8_t status, uint32_t id, uint16_t mlPulse, bool withIds);
  /// At the end of a run in the middle of a pulse: the pulse request ends
  /// (and a pulse this thread started is stopped where the controller does
  /// not end it by itself).
  void abandonPulse();
  /// Keeps the live difference image's frames for the capture
  /// (AcquisitionState::preTrigger) once they hold the last frame before the
  /// pulse's light: the plain mean of the last pairs of high and low frames,
  /// as many as the damping level stands for (2^level), fewer where fewer
  /// came since the accumulators started afresh or where older pairs show a
  /// leaf whose fluorescence has moved since (steadyRecentPairs); none where
  /// they hold no frame since. The damped mean would lag the leaf while its
  /// F changes, as it does in the seconds after a pulse. Also after the
  /// frame that follows a record's ask for them (framesOfNowAsk), which
  /// it answers.
  void keepPreTrigger();
  /// After each frame: with the measuring light on and no pulse under way,
  /// frames that keep coming while none with the light, or none without it,
  /// is taken into the live image for kStaleLiveMs end the run, which the
  /// program then starts again: a stream, a controller or a classification
  /// out of order is set up afresh, where the live image would otherwise
  /// stay without F (or with an F of before) for good.
  void watchLiveImage();
  void prepareBuffers() override;

  std::unique_ptr<FrameAccumulator> lowFrame256;
  int untyped_ = 0;
  bool pulseStarted_ = false;
  /// The frame being handled is the last before the pulse's light: the
  /// accumulators are copied once it is in them.
  bool preTriggerDue_ = false;
  AccumulatorCopy preTrigger_;
  /// The high and low frames the accumulators took since they started afresh.
  RecentFrames recentHigh_, recentLow_;
  /// When the live image last took a frame with the measuring light, and
  /// one without it (or nothing was owed); the frames that came since the
  /// older of the two is too old.
  std::optional<Clock::Duration> lastHighAt_, lastLowAt_;
  int staleFrames_ = 0;
  FrameRateMeter rate_{20};
};

/// The GigE3 fluorescence thread (mode diffSnap with an EEPROM controller):
/// the controller triggers the camera and every frame carries its status
/// byte; frames are sorted by their measuring-light flag, the pulse frames
/// are those the status marks, and the controller ends the pulse itself.
class TFlSnapFrameThreadGigE3 : public TFlSnapFrameThread {
 public:
  TFlSnapFrameThreadGigE3(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition);
  ~TFlSnapFrameThreadGigE3() override;

  void frameStep() override;

 protected:
  void prepareStart() override;
  void endRun() override;
  /// With status records in the frames, the camera library hands out no
  /// frame until the controller's records pair with the frames: the run
  /// waits for them (and says they do not come), and goes on once they do.
  bool waitsForFrames() override;
  void noFrame() override;
  void pulseFrame(const Bildfeld& frame, uint8_t status, uint32_t id);
  /// Counts a frame with (true) or without its status byte.
  void statusRecord(bool came);

  bool capturing_ = false;
  bool darkModeDone_ = false;
  hlFrame lastVote_ = hlFrame::noTyp;
  bool haveRxTime_ = false;
  uint32_t lastRxTime_ = 0;
};

class TdiffOverlayAnzeigeThread;

/// The difference-overlay thread (modes diffOverlay and monoOverlay):
/// alternating frames by the measuring-light flag, errors 6 and 7 for two
/// alike in a row; its display thread draws the difference images.
class TdiffOverlayThread : public TFlSnapFrameThread {
 public:
  TdiffOverlayThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition);
  ~TdiffOverlayThread() override;

  void start() override;
  void terminateAndWait() override;

  /// The NIR or red remission image from the accumulators, for the lights
  /// that are on: max(0, high - low) div 256. Display thread.
  virtual void calcDiffImages();
  /// Draws the images when a new high frame came. Display thread.
  void updatediffScreen();

  double RedFaktor = 1.0;

 protected:
  TdiffOverlayThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition, std::string name);
  void execute(std::stop_token stop) override;
  void overlayStep();

  std::unique_ptr<TdiffOverlayAnzeigeThread> AnzeigeThread;
  FrameRateMeter overlayRate_{1};
  AccumulatorCopy accumulators_;  // the display thread's
};

/// The mono overlay: max(0, high + low) div 512 into the red image when the
/// red light is on, else into the NIR image.
class TmonoOverlayThread : public TdiffOverlayThread {
 public:
  TmonoOverlayThread(TDCAMCamera& camera, FrameSink& screen, Acquisition& acquisition);
  ~TmonoOverlayThread() override;
  void calcDiffImages() override;
};

/// The display thread of the difference overlay: waits for "newhighFrame"
/// (200 ms at most), updates the screen, resets the event.
class TdiffOverlayAnzeigeThread {
 public:
  explicit TdiffOverlayAnzeigeThread(TdiffOverlayThread& owner) : owner_(owner) {}
  ~TdiffOverlayAnzeigeThread() { terminateAndWait(); }
  TdiffOverlayAnzeigeThread(const TdiffOverlayAnzeigeThread&) = delete;
  TdiffOverlayAnzeigeThread& operator=(const TdiffOverlayAnzeigeThread&) = delete;

  void start();
  void terminateAndWait();
  bool terminated() const { return stop_.stop_requested(); }

 private:
  void body(std::stop_token stop);
  TdiffOverlayThread& owner_;
  std::stop_source stop_;
  std::jthread thread_;
};

}  // namespace zovo
