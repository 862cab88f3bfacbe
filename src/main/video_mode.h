// The video mode of the main window: the NIR / fluorescence switch
// ("Fluorescence" / "NIR Video") and the NIR live video with its gain and
// NIR duration class, drawn into the image box by the live-video screen.
// Below the absorptivity measurement and the image views, which both switch
// it. Qt-free; GUI thread.
#pragma once

#include <functional>
#include <memory>

#include "instrument/frame_sink.h"

namespace zovo {

class LiveVideoScreen;
class ProgramContext;
struct MeasureControls;

/// GUI thread. The run context and the controls it takes must outlive it.
class VideoMode {
 public:
  /// `measure`: the battery timer (stopped while the live video runs) and
  /// the damping the fluorescence picture returns to.
  VideoMode(ProgramContext& run, MeasureControls& measure);
  ~VideoMode();
  VideoMode(const VideoMode&) = delete;
  VideoMode& operator=(const VideoMode&) = delete;

  void VideoModeClick();
  void IR_VideoClick();
  void F_VideoClick();
  /// The "Live Video" window, shown modally until closed (the window sets it).
  std::function<void()> showLiveVideo;
  /// The live-video window is closed (F_VideoClick).
  std::function<void()> closeLiveVideo;
  /// The NIR duration class the camera's damping takes in live video.
  int nirDurationClass = 1;
  /// Where the camera draws while the live video runs: the image box, with
  /// the NIR picture shown as the fluorescence picture is (the zoom window,
  /// clipped at full scale, in the display's palette). Asking for it hands
  /// it the zoom window as it is now (GUI thread); it draws on any thread.
  FrameSink& liveVideoScreen();
  /// The zoom window moved or changed: the live video follows it.
  void followZoom();

  /// The window's save button (Live Video disables it for its duration).
  std::function<bool()> saveButtonEnabled;
  std::function<void(bool)> setSaveButtonEnabled;
  /// The red gain the "Live Video" form starts the camera with: the NIR
  /// live video takes it (unset: the camera keeps its gain; the
  /// absorptivity measurement sets it).
  std::function<int()> liveVideoRedGain;
  /// The NIR light at the "Live Video" form's intensity, and the camera's
  /// exposure window to match: the live video without its window (no
  /// dialogs: a peer holds the program) takes it at once.
  std::function<void()> lightLiveVideoNir;

 private:
  ProgramContext& run_;
  MeasureControls& measure_;
  std::unique_ptr<LiveVideoScreen> liveVideo_;
};

}  // namespace zovo
