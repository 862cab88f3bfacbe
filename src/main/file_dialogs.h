// The dialogs and displays of the program's file operations (record files,
// settings files, export): the file choosers, the comment editor of a text
// file, the progress of long work and the hourglass cursor. The Qt window
// implements them; tests answer them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zovo {

/// What a file chooser shows.
struct FileDialogRequest {
  std::string title;
  /// "Text (*.ext)|*.ext|..." pairs.
  std::string filter;
  /// Without the dot ("xzvk").
  std::string defaultExt;
  std::filesystem::path initialFolder;
  /// The proposed name (without folder).
  std::string fileName;
  bool overwritePrompt = false;
};

/// The user's choice: the file and the filter (from 1) in effect.
struct FileChoice {
  std::filesystem::path file;
  int filterIndex = 1;
};

/// GUI thread.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  /// Save and open choosers; nullopt when cancelled.
  virtual std::optional<FileChoice> saveFile(const FileDialogRequest& r) = 0;
  virtual std::optional<FileChoice> openFile(const FileDialogRequest& r) = 0;
  /// The comment dialog over the lines of a text file: the lines as the user
  /// left them when they were changed and confirmed, else nullopt.
  virtual std::optional<std::vector<std::string>> editText(const std::string& caption,
                                                           const std::vector<std::string>& lines) = 0;
  /// The progress of a long file operation: shown, moved (0 .. maximum), closed.
  virtual void progressBegin(const std::string& label, int maximum) = 0;
  virtual void progressSet(int value) = 0;
  virtual void progressEnd() = 0;
  /// The hourglass cursor on or off.
  virtual void busyCursor(bool on) = 0;
};

/// Answers no dialog at all (cancels every chooser) and shows nothing: the
/// file operations of a program without a window.
class NoFileDialogs final : public FileDialogs {
 public:
  std::optional<FileChoice> saveFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<FileChoice> openFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::vector<std::string>> editText(const std::string&, const std::vector<std::string>&) override {
    return std::nullopt;
  }
  void progressBegin(const std::string&, int) override {}
  void progressSet(int) override {}
  void progressEnd() override {}
  void busyCursor(bool) override {}
};

/// Shows the progress for as long as it lives; the cursor is the hourglass.
class FileWorkDisplay {
 public:
  FileWorkDisplay(FileDialogs& d, const std::string& label, int maximum) : d_(d) {
    d_.busyCursor(true);
    d_.progressBegin(label, maximum);
  }
  ~FileWorkDisplay() {
    d_.progressEnd();
    d_.busyCursor(false);
  }
  FileWorkDisplay(const FileWorkDisplay&) = delete;
  FileWorkDisplay& operator=(const FileWorkDisplay&) = delete;
  void set(int value) { d_.progressSet(value); }

 private:
  FileDialogs& d_;
};

}  // namespace zovo
