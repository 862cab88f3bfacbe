// The virtual clock that moves when every thread sleeps on it.
#include "support/virtual_time.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zovo::test {

namespace {

// The clocks alive, so that a thread ending after its clock does not reach
// a freed one.
std::mutex gClocksMu;
std::map<uint64_t, VirtualTime*>& clocks() {
  static std::map<uint64_t, VirtualTime*> m;
  return m;
}
std::atomic<uint64_t> gNextId{1};

// A thread of the process as the system sees it: whether it could run, and
// how long it ran so far.
struct Task {
  pid_t tid;
  char state;
  uint64_t ranNs;
  bool operator==(const Task&) const = default;
};

// The start of a file of /proc (at most what fits, zero-terminated).
bool readProc(const char* path, char* buf, size_t size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, buf, size - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  return true;
}

// The threads of the process but `except` (into `out`, where given); false
// as soon as one could run.
bool quietTasks(pid_t except, std::vector<Task>* out) {
  if (out) out->clear();
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return false;
  bool quiet = true;
  char path[64], buf[512];
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const pid_t tid = static_cast<pid_t>(std::atol(e->d_name));
    if (tid == except) continue;
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
    if (!readProc(path, buf, sizeof buf)) continue;  // ended meanwhile
    const char* close = std::strrchr(buf, ')');
    if (!close || !close[1] || !close[2]) continue;
    Task t{tid, close[2], 0};
    if (t.state != 'S' && t.state != 'Z' && t.state != 'X') {
      quiet = false;
      break;
    }
    if (!out) continue;
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", int(tid));
    if (readProc(path, buf, sizeof buf)) t.ranNs = std::strtoull(buf, nullptr, 10);
    out->push_back(t);
  }
  ::closedir(dir);
  if (out) std::sort(out->begin(), out->end(), [](const Task& a, const Task& b) { return a.tid < b.tid; });
  return quiet;
}

// Whether a thread of the process but `except` could run now (only the
// states are read: cheap enough for every step).
bool othersRunnable(pid_t except) { return !quietTasks(except, nullptr); }

// No thread but the caller could run, and none ran between two looks; the
// threads as seen.
bool processIdle(pid_t self, std::vector<Task>& seen) {
  std::vector<Task> first;
  if (!quietTasks(self, &first)) return false;
  std::this_thread::sleep_for(std::chrono::microseconds(50));
  return quietTasks(self, &seen) && seen == first;
}

// The state and the time run of one thread ('?' when it ended).
Task task(pid_t tid) {
  Task t{tid, '?', 0};
  char path[64], buf[512];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", int(tid));
  if (!readProc(path, buf, sizeof buf)) return t;
  const char* close = std::strrchr(buf, ')');
  if (!close || !close[1] || !close[2]) return t;
  t.state = close[2];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", int(tid));
  if (readProc(path, buf, sizeof buf)) t.ranNs = std::strtoull(buf, nullptr, 10);
  return t;
}

// The process's threads (from /proc/self/stat, kept open).
int threadCount(int statFd) {
  char buf[1024];
  const ssize_t n = ::pread(statFd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  buf[n] = 0;
  const char* p = std::strrchr(buf, ')');
  // Fields after the name: state (3) ... num_threads (20).
  for (int field = 2; p && field < 20; ++field) p = std::strchr(p + 1, ' ');
  return p ? std::atoi(p + 1) : 0;
}

std::string threadName(pid_t tid) {
  char path[64], name[64] = "?";
  std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", int(tid));
  readProc(path, name, sizeof name);
  if (char* nl = std::strchr(name, '\n')) *nl = 0;
  return name;
}

int reportLevel() {
  const char* v = std::getenv("ZOVO_VIRTUAL_TIME");
  if (!v) return 0;
  if (std::strcmp(v, "trace") == 0) return 2;
  return std::strcmp(v, "stats") == 0 ? 1 : 0;
}

}  // namespace

bool othersWait(std::chrono::milliseconds realLimit) {
  const pid_t self = static_cast<pid_t>(::gettid());
  const auto end = std::chrono::steady_clock::now() + realLimit;
  std::vector<Task> seen;
  while (!processIdle(self, seen)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// Takes a thread out of the clocks it took part in when it ends.
struct VirtualTime::ThreadExit {
  ~ThreadExit() {
    for (uint64_t id : joined) {
      std::lock_guard l(gClocksMu);
      auto it = clocks().find(id);
      if (it != clocks().end()) it->second->leave(std::this_thread::get_id());
    }
  }
  std::vector<uint64_t> joined;
};

VirtualTime::VirtualTime(WallTime wallStart) : report_(reportLevel()), id_(gNextId++) {
  wallAtZero_ = wallStart - std::chrono::duration_cast<WallTime::duration>(now_);
  {
    std::lock_guard l(gClocksMu);
    clocks()[id_] = this;
  }
  {
    std::lock_guard l(mu_);
    enlistLocked(std::this_thread::get_id());
  }
  statFd_ = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  watcher_ = std::jthread([this](std::stop_token st) { watch(st); });
  std::lock_guard l(mu_);
  knownThreads_ = threadCount(statFd_);
}

VirtualTime::~VirtualTime() {
  watcher_.request_stop();
  stopWatching_.notify_all();
  watcher_.join();
  if (statFd_ >= 0) ::close(statFd_);
  {
    std::lock_guard l(gClocksMu);
    clocks().erase(id_);
  }
  if (report_ > 0)
    std::fprintf(stderr, "virtual time: %.3f s in %llu steps, %llu by the watcher\n",
                 std::chrono::duration<double>(now_ - std::chrono::hours(1)).count(),
                 static_cast<unsigned long long>(steps_), static_cast<unsigned long long>(idleSteps_));
}

Clock::Duration VirtualTime::monotonic() const {
  std::lock_guard l(mu_);
  return now_;
}

Clock::WallTime VirtualTime::wallNow() const {
  std::lock_guard l(mu_);
  return wallAtZero_ + std::chrono::duration_cast<WallTime::duration>(now_);
}

VirtualTime::Member& VirtualTime::enlistLocked(std::thread::id self) {
  auto [it, added] = members_.try_emplace(self);
  if (added) {
    it->second.tid = static_cast<pid_t>(::gettid());
    ++awake_;
    thread_local ThreadExit exit;
    exit.joined.push_back(id_);
  }
  return it->second;
}

void VirtualTime::leave(std::thread::id self) {
  std::lock_guard l(mu_);
  auto it = members_.find(self);
  if (it == members_.end()) return;
  Member& m = it->second;
  if (report_ > 0)
    std::fprintf(stderr, "  thread %d %s slept %llu times\n", int(m.tid), threadName(m.tid).c_str(),
                 static_cast<unsigned long long>(m.sleeps));
  if (m.blocked) --blocked_;
  if (!m.asleep) --awake_;
  // Until it is gone the process still counts it: a thread started in its
  // place (the next acquisition thread after a join) would keep the count
  // as it was, and the time would not wait for the newcomer's first sleep.
  exiting_.push_back(m.tid);
  members_.erase(it);
  ++changes_;
  quiet_.notify_all();
  // Not after blocked ones: a thread that joins this one is woken only
  // after it has left.
  if (awake_ == 0) stepOrDeferLocked();
}

void VirtualTime::unblockLocked(Member& m) {
  if (!m.blocked) return;
  m.blocked = false;
  --blocked_;
}

bool VirtualTime::stillBlockedLocked() {
  bool still = true;
  for (auto& [id, m] : members_) {
    if (!m.blocked) continue;
    const Task t = task(m.tid);
    if (t.state != 'S' || t.ranNs != m.ranNs) {
      unblockLocked(m);
      still = false;
    }
  }
  return still;
}

bool VirtualTime::sleepFor(Duration d, std::stop_token stop) {
  std::unique_lock l(mu_);
  if (stop.stop_requested()) return false;
  Member& m = enlistLocked(std::this_thread::get_id());
  unblockLocked(m);
  if (d <= Duration::zero()) return true;
  m.asleep = true;
  m.until = now_ + d;
  m.order = ++sleepOrder_;
  ++m.sleeps;
  --awake_;
  ++changes_;
  if (awake_ - blocked_ <= 1) quiet_.notify_all();
  if (awake_ == 0 || (awake_ == blocked_ && stillBlockedLocked())) stepOrDeferLocked();
  m.wake.wait(l, stop, [&] { return !m.asleep; });
  if (!m.asleep) return true;  // whoever moved the time woke it
  m.asleep = false;            // stopped
  ++awake_;
  ++changes_;
  return false;
}

int VirtualTime::presentExitingLocked() {
  char path[64];
  std::erase_if(exiting_, [&](pid_t tid) {
    std::snprintf(path, sizeof path, "/proc/self/task/%d", int(tid));
    return ::access(path, F_OK) != 0;
  });
  return static_cast<int>(exiting_.size());
}

void VirtualTime::stepOrDeferLocked() {
  const int threads = threadCount(statFd_) - presentExitingLocked();
  // A thread that does not take part but could run (the camera library's
  // delivery thread that a frame just woke, say) holds the time too: on a
  // loaded machine it may get the processor only after a while, and the
  // members must not sleep through seconds meanwhile.
  if (threads <= knownThreads_ && !othersRunnable(static_cast<pid_t>(::gettid()))) {
    knownThreads_ = threads;
    stepLocked();
    return;
  }
  deferred_ = true;
  stopWatching_.notify_all();
}

void VirtualTime::stepLocked() {
  Member* next = nullptr;
  for (auto& [id, m] : members_)
    if (m.asleep && (!next || m.until < next->until || (m.until == next->until && m.order < next->order))) next = &m;
  if (!next) return;
  now_ = std::max(now_, next->until);
  ++steps_;
  ++changes_;
  next->asleep = false;
  ++awake_;
  next->wake.notify_all();
}

bool VirtualTime::waitUntil(const std::function<bool()>& done, Duration limit, Duration step,
                            const std::function<void()>& between) {
  const Duration end = monotonic() + limit;
  while (!done()) {
    if (monotonic() >= end) return false;
    sleepFor(step);
    if (between) between();
  }
  return true;
}

bool VirtualTime::quiesce(std::chrono::milliseconds realLimit) {
  std::unique_lock l(mu_);
  unblockLocked(enlistLocked(std::this_thread::get_id()));
  ++quiescing_;
  const bool quiet = quiet_.wait_for(l, realLimit, [&] { return awake_ - blocked_ <= 1; });
  --quiescing_;
  return quiet;
}

void VirtualTime::watch(std::stop_token stop) {
  // Steps that wait for new threads; and after 2 ms without any change, a
  // look whether the members that are awake wait on something else: after a
  // step for them, soon again, since what that step woke may have let
  // another thread go on to a wait of its own.
  using std::chrono::microseconds;
  constexpr microseconds kQuick{100}, kSlow{2000};
  const pid_t self = static_cast<pid_t>(::gettid());
  microseconds interval = kSlow;
  std::vector<Task> seen;
  std::unique_lock l(mu_);
  while (!stop.stop_requested()) {
    const uint64_t before = changes_;
    stopWatching_.wait_for(l, interval, [&] { return stop.stop_requested() || deferred_; });
    if (deferred_) {
      // A step waits for threads the process did not have: once no thread
      // of the process runs, they have gone to their first sleep or wait.
      if (awake_ - blocked_ > 0) {
        deferred_ = false;  // a member runs again: it will step in time
        continue;
      }
      l.unlock();
      const bool idle = processIdle(self, seen);
      l.lock();
      if (!idle || !deferred_) {
        interval = kQuick;
        continue;
      }
      deferred_ = false;
      knownThreads_ = static_cast<int>(seen.size()) + 1 - presentExitingLocked();  // and the watcher
      if (awake_ - blocked_ == 0) stepLocked();
      interval = kSlow;
      continue;
    }
    const bool someoneSleeps = awake_ < static_cast<int>(members_.size());
    if (awake_ == 0 || !someoneSleeps || (interval == kSlow && changes_ != before)) {
      interval = kSlow;  // moving by itself, or nobody to wake
      continue;
    }
    l.unlock();
    const bool idle = processIdle(self, seen);
    l.lock();
    if (!idle || awake_ == 0) {
      interval = std::min(kSlow, interval * 2);
      continue;
    }
    knownThreads_ = static_cast<int>(seen.size()) + 1 - presentExitingLocked();  // and the watcher
    for (auto& [id, m] : members_) {
      if (m.asleep) continue;
      auto t = std::find_if(seen.begin(), seen.end(), [&](const Task& x) { return x.tid == m.tid; });
      if (t == seen.end()) continue;
      if (!m.blocked) ++blocked_;
      m.blocked = true;
      m.ranNs = t->ranNs;
      if (report_ > 1) std::fprintf(stderr, "virtual time: %d %s waits\n", int(m.tid), threadName(m.tid).c_str());
    }
    if (quiescing_ > 0) {  // someone looks at a still picture: no step
      quiet_.notify_all();
      interval = kSlow;
      continue;
    }
    ++idleSteps_;
    stepLocked();
    interval = kQuick;
  }
}

}  // namespace zovo::test
