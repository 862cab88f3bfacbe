// File dialogs that answer from a script of the test and record what they
// showed (choosers, comment editor, progress).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "main/file_dialogs.h"

namespace zovo::test {

// Scripted file dialogs for tests. Both choosers go through next, which records the request and
// takes the front of choices: a queued nullopt, or an empty queue, means cancelled. editText
// records each caption, keeps only the latest lines shown and returns the same editAnswer every
// time. progressBegin clears progressValues, so they hold only the latest run, while labels
// accumulate and progressEnds counts each end.
class AnsweredFileDialogs final : public FileDialogs {
 public:
  std::optional<FileChoice> saveFile(const FileDialogRequest& r) override { return next(r); }
  std::optional<FileChoice> openFile(const FileDialogRequest& r) override { return next(r); }
  std::optional<std::vector<std::string>> editText(const std::string& caption,
                                                   const std::vector<std::string>& lines) override {
    editCaptions.push_back(caption);
    shownLines = lines;
    return editAnswer;
  }
  void progressBegin(const std::string& label, int maximum) override {
    progressLabels.push_back(label);
    progressMax = maximum;
    progressValues.clear();
  }
  void progressSet(int value) override { progressValues.push_back(value); }
  void progressEnd() override { ++progressEnds; }
  void busyCursor(bool on) override { busy = on; }

  /// The answers of the choosers, in order; none left: cancelled.
  std::deque<std::optional<FileChoice>> choices;
  std::vector<FileDialogRequest> requests;
  std::optional<std::vector<std::string>> editAnswer;
  std::vector<std::string> editCaptions;
  std::vector<std::string> shownLines;
  std::vector<std::string> progressLabels;
  std::vector<int> progressValues;
  int progressMax = 0, progressEnds = 0;
  bool busy = false;

 private:
  std::optional<FileChoice> next(const FileDialogRequest& r) {
    requests.push_back(r);
    if (choices.empty()) return std::nullopt;
    auto c = choices.front();
    choices.pop_front();
    return c;
  }
};

}  // namespace zovo::test
