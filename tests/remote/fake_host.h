// A program for the remote-command decoder that writes down what it is asked.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "remote/vexmo.h"

namespace zovo::test {

// Logs every request as one text entry in calls. Measuring requests end at once with recordEnd or
// wait in pending, and the script and save results come from the public fields the tests set.
class FakeHost : public VexmoHost {
 public:
  // Saved file names are logged relative to this folder, and dataFolder returns it.
  explicit FakeHost(std::filesystem::path data = {}) : data_(std::move(data)) {}

  /// What was asked, one entry per call ("satPulse", "setPAR 100", ...).
  std::vector<std::string> calls;
  /// Record requests end at once (as `recordEnd` says) unless held; held
  /// ones wait in `pending`.
  bool holdRecords = false;
  // How a record that is not held ends: made, with an empty second part.
  RecordEnd recordEnd{RecordEnd::Made, {}};
  std::vector<RecordEnded> pending;
  // What scriptRunning answers; tests switch it to make "_status" report busy.
  bool script = false;
  /// What scriptRunError and scriptRunsStarted answer.
  std::string runError;
  int runs = 0;
  /// The script "Load Script" finds; why "Run Script" cannot run (empty: it runs).
  bool scriptThere = true;
  // When this is set, runScript logs the call and then throws this text as a RemoteCommandError.
  std::string runRefusal;
  /// saveRecord fails with this message (empty: it saves).
  std::string saveFailure;
  // The messages of the exceptions passed to reportError, in order.
  std::vector<std::string> errors;
  FrameBuffer ir;

  // The comma operator logs the call first and then returns the fixed text.
  std::string getRecordResult() override { return note("getRecordResult"), "REC"; }
  std::string getLiveResult() override { return note("getLiveResult"), "LIVE"; }
  std::string getTimeString() override { return "134501"; }
  void measureFoFm(RecordEnded done) override { record("measureFoFm", std::move(done)); }
  void satPulse(RecordEnded done) override { record("satPulse", std::move(done)); }
  void measureFt(RecordEnded done) override { record("measureFt", std::move(done)); }
  void newRecord(bool keep) override { note("newRecord " + std::to_string(keep)); }
  void saveRecord(const std::string& file) override {
    note("saveRecord " + std::filesystem::path(file).lexically_relative(data_).string());
    // The call is logged before the failure is thrown, so a failed save still appears in calls.
    if (!saveFailure.empty()) throw std::runtime_error(saveFailure);
  }
  void measureAbs() override { note("measureAbs"); }
  void measureNIR(int c) override { note("measureNIR " + std::to_string(c)); }
  void setActinicLight(int v) override { note("setActinicLight " + std::to_string(v)); }
  void setPAR(int v) override { note("setPAR " + std::to_string(v)); }
  void enablePARsensor(bool on) override { note("enablePARsensor " + std::to_string(on)); }
  void disableDialog(bool on) override { note("disableDialog " + std::to_string(on)); }
  void switchML(bool on) override { note("switchML " + std::to_string(on)); }
  void setMLIntens(int v) override { note("setMLIntens " + std::to_string(v)); }
  void setMLFrequencyItem(int v) override { note("setMLFrequencyItem " + std::to_string(v)); }
  void switchAL(bool on) override { note("switchAL " + std::to_string(on)); }
  void setALIntens(int v) override { note("setALIntens " + std::to_string(v)); }
  void setALWidth(int v) override { note("setALWidth " + std::to_string(v)); }
  void setSPIntens(int v) override { note("setSPIntens " + std::to_string(v)); }
  void setSPCount(int v) override { note("setSPCount " + std::to_string(v)); }
  void setSPInterval(int v) override { note("setSPInterval " + std::to_string(v)); }
  // Each kind gets its own fill value, 100 + kind, so a test can tell which frame was copied: kind
  // 2 gives 102.
  void currentFrame(RemoteImage kind, Bildfeld& frame) override {
    note("currentFrame " + std::to_string(int(kind)));
    frame.fill(uint16_t(100 + int(kind)));
  }
  void showPicture(int t) override { note("showPicture " + std::to_string(t)); }
  void showLiveVideo() override { note("showLiveVideo"); }
  void savePicture(const Bildfeld&, const std::string& file) override {
    note("savePicture " + std::filesystem::path(file).lexically_relative(data_).string());
  }
  bool loadScript() override {
    note("loadScript");
    // The call is logged even when the script is missing and false is returned.
    return scriptThere;
  }
  void runScript() override {
    note("runScript");
    if (!runRefusal.empty()) throw RemoteCommandError(runRefusal);
  }
  bool scriptRunning() override { return script; }
  std::string scriptRunError() override { return runError; }
  int scriptRunsStarted() override { return runs; }
  void shutdown() override { note("shutdown"); }
  std::string dataFolder() override { return data_.string(); }
  const Bildfeld* headerIRFrame() override { return ir.get(); }
  void reportError(std::exception_ptr e) override {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(x.what());
    }
  }

  /// Ends the held record requests.
  void endRecords(const RecordEnd& end = {RecordEnd::Made, {}}) {
    // The list is moved out before the callbacks run, so a callback that makes a new held request
    // adds it to a fresh pending rather than to the list being walked.
    auto p = std::move(pending);
    pending.clear();
    for (auto& d : p) d(end);
  }

 private:
  void note(const std::string& s) { calls.push_back(s); }
  // Logs the request, then holds the callback when holdRecords is set, or otherwise ends it at
  // once with recordEnd.
  void record(const std::string& what, RecordEnded done) {
    note(what);
    if (holdRecords)
      pending.push_back(std::move(done));
    else
      done(recordEnd);
  }
  std::filesystem::path data_;
};

}  // namespace zovo::test
