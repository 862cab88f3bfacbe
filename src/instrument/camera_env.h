// What the camera objects need of the program: the camera library, the
// clock, the settings they read and keep, and the dialogs and messages they
// show (injected; empty callbacks show nothing).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fit_core/message_pump.h"
#include "model/frames.h"
#include "model/image_kinds.h"
#include "platform/clock.h"

namespace zovo {

class VedozedApi;
class TPlinkCamera;
class TVideoThread;
class FrameSink;

/// Builds the acquisition thread of a camera mode (never asked for None);
/// null: no thread for that mode. Main thread.
using VideoThreadFactory =
    std::function<std::unique_ptr<TVideoThread>(TPlinkCamera& camera, TCameraMode mode, FrameSink& screen)>;

/// Dialogs and messages of the camera layer.
struct CameraUi {
  /// The camera choice "Select Camera": the model texts of the listed
  /// cameras; answers the selected index (whichever button closed it).
  /// Main thread. Empty: the first camera.
  std::function<int(const std::vector<std::string>& models)> chooseCamera;
  /// An error box with an OK button. Main thread.
  std::function<void(const std::string& text)> errorBox;
  /// The non-modal info box of a camera reconnection: show a text / close.
  /// Called on whatever thread found the lost camera (often the acquisition
  /// thread): the program posts to the GUI thread and returns at once.
  std::function<void(const std::string& text)> infoShow;
  std::function<void()> infoClose;
  /// The comment dialog with a caption and lines (the correction-file help).
  std::function<void(const std::string& caption, const std::vector<std::string>& lines)> commentDialog;
  std::function<void()> beep;
  /// True while dialogs are switched off by the remote-control layer.
  std::function<bool()> noDialog;
  /// Keeps the user interface alive during long waits on the main thread.
  ProcessMessages processMessages;
};

/// The environment of the camera objects; it outlives them. The fields are
/// written by the main thread.
struct CameraEnv {
  /// The camera library with its one handle; null: no library (no camera).
  VedozedApi* api = nullptr;
  Clock* clock = &defaultClock();
  /// The clock of the camera-access layer's waits on the camera itself (the
  /// start's settling and first frame, the next frame of a fetch, the replies
  /// on the camera's serial line): the camera answers in its own time,
  /// whatever clock the program's waits run on, and the acquisition threads
  /// wait on it too. Null: `clock`.
  Clock* frameClock = nullptr;
  CameraUi ui;
  /// Folder of "Ft.bmp" and "Fs.bmp".
  std::filesystem::path programFolder;
  /// The camera serial number of the settings ("0": take what is found); the
  /// camera's initialization replaces it with the serial of the open camera.
  std::string serialNumber = "0";
  /// 1-based position in the camera list of the camera chosen last, 0 = none;
  /// kept for the whole run so that a second open takes the same camera.
  int rememberedCamera = 0;
  /// The PS limit of the ETR image (the main window's setting).
  std::atomic<double> PSLimit{50.0};
  /// The acquisition threads (the acquisition module's factory).
  VideoThreadFactory threadFactory;
  /// The help on a missing correction file was shown in this run.
  bool korrHelpShown = false;
  /// The refusals of the program folder's pictures said in this run (each
  /// camera object reads them again): each is said once.
  std::set<std::string> pictureRefusalsSaid;
};

}  // namespace zovo
