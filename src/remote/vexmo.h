// The remote-command decoder: the partner's short text commands ("HiVode",
// "a3064", "r", ...), the busy counter, the file name of the next save and
// the link state. The program's side of each command is a VexmoHost; the
// channels (the command socket, the D-Bus service) hand every command line to
// handleVexocmd and read the reply back from Antwort. Qt-free.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "model/frames.h"

namespace zovo {

/// A remote command failed: the message (UTF-8, one line) says why. The
/// reply (`Antwort`) is then unchanged; the channel answers with the message.
class RemoteCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The image kinds the remote commands fetch from the camera.
enum class RemoteImage : uint8_t { F, FmStrich, FvFm, IR };

/// How a record request ended.
struct RecordEnd {
  enum Status : uint8_t {
    Made,    ///< the record was appended
    Busy,    ///< too many requests waited: this one was dropped
    Failed,  ///< no record (Measure off, the set full, the pulse missed, an error)
  };
  Status status = Failed;
  /// Why no record was made (Failed): one line.
  std::string why;
};
using RecordEnded = std::function<void(const RecordEnd&)>;

/// The answer to one remote command: the reply exactly as handed over (with
/// its end mark, also left in `Antwort`), or why the command failed (UTF-8,
/// one line; `Antwort` is then unchanged).
struct VexmoAnswer {
  bool ok = true;
  std::string text;
};
using VexmoAnswered = std::function<void(const VexmoAnswer&)>;

/// What the program does for the remote commands (the main window's side).
/// Every operation runs on the GUI thread and may throw; the decoder turns
/// what it throws into a RemoteCommandError.
class VexmoHost {
 public:
  virtual ~VexmoHost() = default;

  // ---- Results ------------------------------------------------------------------
  /// The record result text of "r" (26 characters, or the 32-character zero text).
  virtual std::string getRecordResult() = 0;
  /// The live result text of "g".
  virtual std::string getLiveResult() = 0;
  /// The current time of day as hhnnss.
  virtual std::string getTimeString() = 0;

  // ---- Records ------------------------------------------------------------------
  /// Asks for a record: "Fo, Fm" (`measureFoFm`), a saturation pulse
  /// (`satPulse`) or an Ft record (`measureFt`). `done` runs exactly once,
  /// when the request ended, with how it ended (at once when it was refused
  /// at once); an operation that throws has not called it and will not.
  virtual void measureFoFm(RecordEnded done) = 0;
  virtual void satPulse(RecordEnded done) = 0;
  virtual void measureFt(RecordEnded done) = 0;
  /// "New Record", keeping the Fo and Fm of the set when asked.
  virtual void newRecord(bool keepFoFm) = 0;
  /// Saves the record set without dialogs as `file` (a path below the data
  /// folder, without extension, already checked by the remote path policy).
  virtual void saveRecord(const std::string& file) = 0;
  /// The absorptivity measurement ("Measure Abs.").
  virtual void measureAbs() = 0;
  /// The NIR image of the NIR duration class into the record-set header.
  virtual void measureNIR(int durationClass) = 0;

  // ---- Lights and PAR ---------------------------------------------------------------
  /// value < 0: measuring-light frequency item -value; > 0: AL intensity and
  /// AL on; 0: AL off. The AL width becomes 0 first.
  virtual void setActinicLight(int value) = 0;
  /// The PAR the partner measured.
  virtual void setPAR(int value) = 0;
  /// PAR from the partner (true) or from the local sensor.
  virtual void enablePARsensor(bool vodeSensor) = 0;
  /// NoDialog.
  virtual void disableDialog(bool noDialog) = 0;

  // ---- Underscore commands --------------------------------------------------------------
  virtual void switchML(bool on) = 0;
  virtual void setMLIntens(int value) = 0;
  /// The frequency radio group's item (0 "8" .. 3 "1").
  virtual void setMLFrequencyItem(int item) = 0;
  virtual void switchAL(bool on) = 0;
  virtual void setALIntens(int value) = 0;
  virtual void setALWidth(int value) = 0;
  virtual void setSPIntens(int value) = 0;
  virtual void setSPCount(int value) = 0;
  virtual void setSPInterval(int value) = 0;
  /// The camera's current image of that kind into `frame` (a black image
  /// when there is none).
  virtual void currentFrame(RemoteImage kind, Bildfeld& frame) = 0;
  /// Fluorescence video, then "Select type of Image" := type.
  virtual void showPicture(int type) = 0;
  /// The NIR live video with the NIR window's measurement.
  virtual void showLiveVideo() = 0;
  /// Draws the frame into the main image box and writes that as JPEG to
  /// <file>.jpg.
  virtual void savePicture(const Bildfeld& frame, const std::string& fileWithoutExtension) = 0;
  /// "Load Script" under NoDialog with the remote file name (without
  /// ".prg"); answers false when there is no such script to load; throws
  /// RemoteCommandError with the reason when it did not load it whole or a
  /// run lasts.
  virtual bool loadScript() = 0;
  /// "Run Script" for the script loaded; throws RemoteCommandError with the
  /// reason when it cannot run (none loaded, Measure off for good, a run
  /// lasts) or did not start.
  virtual void runScript() = 0;
  /// A script runs.
  virtual bool scriptRunning() = 0;
  /// Why the last script run ended before its end (the script, the line
  /// and the error, or its stop at the window); empty when it ran to its
  /// end, while a run lasts, and before the first.
  virtual std::string scriptRunError() { return {}; }
  /// The script runs started since the program started.
  virtual int scriptRunsStarted() { return 0; }
  /// The partner edition's shut-down (the window's closing work, the window
  /// stays open).
  virtual void shutdown() = 0;

  // ---- Files ------------------------------------------------------------------------
  /// The data folder that remote names resolve below.
  virtual std::string dataFolder() = 0;
  /// The record-set header's IR frame (null when there is none).
  virtual const Bildfeld* headerIRFrame() = 0;
  /// An error that no reply can carry any more (a command given through the
  /// plain entry whose record ended after it returned): the program's
  /// exception handler.
  virtual void reportError(std::exception_ptr e) = 0;
  /// A command begins and ends (also when it failed; a record command ends
  /// when its record and the save after it ended): a remote command never
  /// opens a dialog, so the program keeps its dialogs shut between.
  virtual void beginCommand() {}
  virtual void endCommand() {}
  /// The reply was handed over (the window shows the file name, the link menu item).
  virtual void answerSent(const std::string& /*reply*/, bool /*connected*/) {}
};

/// The decoder. GUI thread: every channel calls it there.
class TVexmo {
 public:
  /// The version "i" answers.
  static constexpr const char* kVersion = "2.56va";
  /// The end mark of every reply but the link replies.
  static constexpr char kEndMark = '\x13';
  /// The link replies (Latin-1 bytes of U+00D6 and U+00DF).
  static constexpr const char* kConnected = "\xD6";
  static constexpr const char* kDisconnected = "\xDF";

  explicit TVexmo(VexmoHost& host);
  virtual ~TVexmo();
  TVexmo(const TVexmo&) = delete;
  TVexmo& operator=(const TVexmo&) = delete;

  /// The one entry of every remote command (one line, Latin-1 bytes, no
  /// line end). Answers "busy" while the busy counter is above 0, else
  /// decodes the command; the reply, with the end mark U+0013 except for the
  /// link replies, is left in `Antwort` and handed to `answered`. A record
  /// command ("a", "f", "_measureFoFm", "_measureFt") is answered once its
  /// record is made and the save after it is done, or with the failure when
  /// either failed; the busy counter is raised until then, so that the
  /// commands of others are answered "busy" meanwhile. Every other command
  /// is answered before this returns. A command that fails is answered with
  /// its message; `Antwort` and the file name are then unchanged.
  /// `answered` runs exactly once, on the GUI thread.
  void handleVexocmd(const std::string& latin1Line, VexmoAnswered answered);
  /// The same for a caller that reads `Antwort` after it: throws
  /// RemoteCommandError when the command failed at once. The answer of a
  /// record command may come later: its reply lands in `Antwort` then, and
  /// its failure goes to the host's reportError.
  void handleVexocmd(const std::string& latin1Line);

  /// The busy counter: true while above 0.
  bool isBusy() const { return busy > 0; }
  /// true adds 1, false takes 1 away (never below 0).
  void setBusy(bool isBusy);
  /// `Name1` + `Name2`; `setFilename` sets Name1 and clears Name2.
  std::string getFilename() const { return Name1 + Name2; }
  void setFilename(const std::string& s);
  /// The current time as hhnnss.
  std::string getTimeString() { return host_.getTimeString(); }

  /// The NIR image of the current record as a TIFF: the data folder + the
  /// file name + NIRnr (4 digits or more) + ".tif". Throws.
  virtual void saveNIR();
  /// A new record restarts the NIR count.
  virtual void newRecord(bool keepFoFm);

  VexmoHost& host() { return host_; }

  /// The last reply exactly as handed over (with its end mark).
  std::string Antwort;
  int32_t busy = 0;
  std::string Name1, Name2;
  int32_t PAR = 0;
  bool PARmeasured = false;
  /// The partner has connected ("HiVode").
  bool connected = false;
  /// The file name came from a remote peer (the "A", "B", "C" commands and
  /// the underscore file names); `setFilename` of a local caller clears it.
  /// Whoever takes the file name for a file must then put it through the
  /// remote path policy.
  bool nameFromRemote = false;
  /// NIR images saved since the last new record.
  int32_t NIRnr = 0;

 protected:
  /// Decodes one command into the reply `v`. Throws on a malformed command.
  virtual void decodeCmd(const std::string& s, std::string& v);
  /// A record request held under the busy counter: the counter goes up now
  /// and back down when the record's request ended and, when `saveAfter`
  /// and Name1 is set, the record set was saved. The command in progress is
  /// answered then. Only from decodeCmd.
  void recordThenSave(void (VexmoHost::*request)(RecordEnded), bool saveAfter);
  /// The file the record set is saved to after a record (Name1 set): the
  /// file name put through the path policy. Throws when it is refused.
  std::string saveAfterFile();
  /// The NIR file of that number: the file name and the number (4 digits or
  /// more) below the data folder, without ".tif". Throws when refused.
  std::filesystem::path nirFile(int number);
  /// A decimal number of a command; throws with the platform's conversion text.
  static int toInt(std::string_view text);
  /// The three hexadecimal PAR digits; anything else is refused.
  static int parDigits(std::string_view text);

 private:
  /// A command that is being decoded or waits for its record.
  struct Pending {
    VexmoAnswered answered;
    bool decoded = false;       ///< decodeCmd has returned
    bool awaitsRecord = false;  ///< a record was asked for
    bool recordEnded = false;
    std::string reply;          ///< the reply, without its end mark
    std::string failure;        ///< why the record or its save failed
    bool failed = false;
    bool busyReply = false;     ///< the road had no room for the record
  };
  void sendAnswer(const std::string& s);
  /// Hands over the answer of a command whose decoding and record ended.
  void complete(Pending& p);

  VexmoHost& host_;
  /// Lets a record request that ends after this object went do nothing.
  std::shared_ptr<bool> alive_;
  /// The command being decoded (null outside decodeCmd).
  std::shared_ptr<Pending> decoding_;
};

}  // namespace zovo
