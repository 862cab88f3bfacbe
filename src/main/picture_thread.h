// The picture thread: waits for "newFrame" and has the GUI thread redraw the
// live picture, one refresh at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/named_sync.h"

namespace zovo {

/// Runs a function on the GUI thread later. Any thread.
using PostToGui = std::function<void(std::function<void()>)>;

/// Created suspended. Each time "newFrame" is set and the thread is resumed,
/// it posts `refresh` to the GUI thread (when the display gate is open),
/// waits until it ran, and resets "newFrame"; ticks that come meanwhile fold
/// into one. The refresh therefore never runs on this thread. `stop` (also
/// the destructor) ends the thread without waiting for a refresh that the
/// GUI thread has not run yet; that refresh is then dropped.
class TPictureThread {
 public:
  /// `newFrame`, `gate` and whatever `refresh` uses must outlive the thread.
  TPictureThread(Event& newFrame, const std::atomic<bool>& gate, PostToGui post, std::function<void()> refresh);
  ~TPictureThread();
  TPictureThread(const TPictureThread&) = delete;
  TPictureThread& operator=(const TPictureThread&) = delete;

  /// Any thread.
  void resume();
  void suspend();
  bool suspended() const;
  /// Asks the thread to end, wakes it and joins it. Any thread but the
  /// picture thread; safe to call more than once.
  void stop();
  /// Refreshes run so far (any thread).
  int refreshes() const { return refreshes_.load(); }

 private:
  void execute(std::stop_token stop);

  Event& newFrame_;
  const std::atomic<bool>& gate_;
  PostToGui post_;
  std::function<void()> refresh_;
  mutable std::mutex mu_;  // guards suspended_
  std::condition_variable_any resumed_;
  bool suspended_ = true;
  std::atomic<int> refreshes_{0};
  std::jthread thread_;
};

}  // namespace zovo
