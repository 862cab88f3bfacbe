// What the window (or a test) hands the program of one run: the clocks, the
// dialogs, the way to the GUI thread, the program folder and the command
// line, and the questions of the start-up that the window asks.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fit_core/message_pump.h"
#include "main/picture_thread.h"
#include "platform/clock.h"

namespace zovo {

class Dialogs;
class TVovozuzi;
class VedozedApi;

/// The camera library of the build (libVedozed), its log in the folder.
std::unique_ptr<VedozedApi> openBuildCameraLibrary(const std::filesystem::path& logFolder);

struct ProgramEnv {
  /// The clock of the program's own waits (camera search, identification,
  /// timed waits). Tests give a FakeClock.
  Clock* clock = &defaultClock();
  /// The clock of the threads that run with the instrument in real time (the
  /// acquisition threads' pacing, the controller line's polls). Null: `clock`.
  Clock* liveClock = nullptr;
  /// The shared dialogs (must outlive the program).
  Dialogs* dialogs = nullptr;
  /// Processes pending GUI events once (the camera search keeps the window
  /// alive with it). Main thread.
  ProcessMessages processMessages;
  /// Runs a function on the GUI thread later. Any thread.
  PostToGui post;
  /// Ends the message loop (the user declined the offline start, Exit).
  std::function<void()> terminate;
  /// The program folder (settings, logs, the head data folders).
  std::filesystem::path programFolder;
  /// The program's file name without folder and extension ("Zovozarad").
  std::string exeName = "Zovozarad";
  /// The command-line parameters (without the program itself).
  std::vector<std::string> params;
  /// Opens the camera library with its log in the folder: the camera
  /// library of the build (libVedozed); a factory answering null runs
  /// without a camera library.
  std::unique_ptr<VedozedApi> (*openCameraLibrary)(const std::filesystem::path& logFolder) = openBuildCameraLibrary;
  /// The head choice "Select Unit" (modal); empty: the bootstrap's default.
  std::function<void(TVovozuzi&)> chooseHead;
  /// An automation client answered the head question while `chooseHead`
  /// shows it: its windows close, and the choice applies nothing.
  std::function<void()> closeHeadChoice;
  /// A client chose the actinic-light table while the start-up asks the user
  /// for it: the question's box and the table's form close.
  std::function<void()> closeParTableQuestion;
  /// The camera choice "Select Camera"; empty: the first camera.
  std::function<int(const std::vector<std::string>& models)> chooseCamera;
  /// The folder of the libraries loaded at run time and of the outside
  /// programs. Empty: the folder of the executable.
  std::filesystem::path libraryFolder;
};

}  // namespace zovo
