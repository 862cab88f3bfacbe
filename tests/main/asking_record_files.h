// The window's record files with the question before a set is left answered
// by a test: it takes their place while it lives. A save goes to the record
// files it stands before (none: nothing is written); the comment file's
// editor is only counted.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "main/program_events.h"

namespace zovo::test {

class AskingRecordFiles final : public RecordSetFiles {
 public:
  AskingRecordFiles(ProgramEvents& events, std::function<int()> answer)
      : events_(events), before_(events.recordFiles), answer_(std::move(answer)) {
    events_.recordFiles = this;
  }
  ~AskingRecordFiles() { events_.recordFiles = before_; }
  AskingRecordFiles(const AskingRecordFiles&) = delete;
  AskingRecordFiles& operator=(const AskingRecordFiles&) = delete;

  int askSaveRecordSet() override { return answer_(); }
  bool saveRecordAs(const std::string& file) override { return before_ && before_->saveRecordAs(file); }
  void openCommentFile() override { ++commentFilesOpened; }

  int commentFilesOpened = 0;

 private:
  ProgramEvents& events_;
  RecordSetFiles* before_;
  std::function<int()> answer_;
};

}  // namespace zovo::test
