// Test helper: a scripted USB serial driver. Each device has a peer that is
// told every byte written and may queue reply bytes, visible from a time on
// the test's clock.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "io/usb_driver.h"
#include "platform/clock.h"

namespace zovo::test {

// A scripted USB serial driver for tests. Devices are added with add(), owned by the driver and
// opened by serial, description or location, giving handle index+1; every driver call takes the
// one mutex. Each written byte is recorded and passed to the device's onByte, which may queue
// reply bytes stamped with a due time on the test's clock. read, getQueueStatus, getStatus and
// purge act only on bytes that are already due. Failure flags make opening, status, purge and
// COM-port queries fail, and dev() checks only a handle's range, so a handle still resolves after
// close.
class FakeUsbDriver;

// Every member has an initialiser, so that tests can name just the fields
// they set ({.serial = "A", .location = 0x21}) without GCC's warning about
// missing initialisers.
struct FakeUsbDevice {
  std::string description = "Vovozuzi";
  std::string serial = "FT000001";
  uint32_t location = 0x11;
  int32_t comPort = 3;
  // When set, openEx still finds the device but returns kFtDeviceNotOpened before counting an
  // open.
  bool refuseOpen = false;
  bool failComPort = false;
  bool failStatus = false;
  bool failPurge = false;
  uint32_t txPending = 0;  ///< bytes reported in the transmit queue
  uint8_t latency = 16;
  /// Called for each byte written; may call reply().
  std::function<void(FakeUsbDevice&, uint8_t)> onByte{};
  /// Called at the start of each status query (a byte "arriving just now").
  std::function<void(FakeUsbDevice&)> onStatus{};

  // Recorded by the driver.
  std::vector<uint8_t> written{};
  // One entry per write call holding the count passed, including zero.
  std::vector<uint32_t> writeSizes{};
  // One mask per purge call; a call refused by failPurge is not recorded.
  std::vector<uint32_t> purges{};
  uint32_t baud = 0;
  uint8_t bits = 0, stopBits = 0, parity = 0;
  // opens and closes are counted per call, while open holds only the latest state.
  int opens = 0, closes = 0;
  bool open = false;

  /// Queues reply bytes that become visible `delayMs` from now.
  void reply(std::initializer_list<uint8_t> bytes, int64_t delayMs = 0) { reply(std::vector<uint8_t>(bytes), delayMs); }
  // Each byte is stamped now() + delayMs and appended. visible() stops at the first byte not yet
  // due, so a later short delay waits behind an earlier long one: reply({1}, 50) then reply({2})
  // at t=0 shows nothing until t=50.
  void reply(const std::vector<uint8_t>& bytes, int64_t delayMs = 0) {
    for (uint8_t b : bytes) rx.push_back({now() + delayMs, b});
  }
  void replyText(const std::string& s, int64_t delayMs = 0) { reply(std::vector<uint8_t>(s.begin(), s.end()), delayMs); }

  // Internal.
  struct Pending {
    // Due time in the clock's monotonic milliseconds.
    int64_t at;
    uint8_t b;
  };
  std::deque<Pending> rx{};
  // Set by add(); while null, now() is 0, so bytes queued with a delay of zero or less are due at
  // once.
  Clock* clock = nullptr;
  int64_t now() const { return clock ? clock->monotonicMs() : 0; }
  // Counts the leading run of due bytes, the only part read or purge may take.
  uint32_t visible() const {
    uint32_t n = 0;
    for (auto& p : rx) {
      if (p.at > now()) break;
      ++n;
    }
    return n;
  }
};

class FakeUsbDriver final : public UsbSerialDriver {
 public:
  explicit FakeUsbDriver(Clock& clock) : clock_(clock) {}

  // Each device sits behind a unique_ptr, so the returned reference stays valid when later adds
  // grow the vector.
  FakeUsbDevice& add(FakeUsbDevice d = {}) {
    std::lock_guard lk(mu_);
    devices_.push_back(std::make_unique<FakeUsbDevice>(std::move(d)));
    devices_.back()->clock = &clock_;
    return *devices_.back();
  }
  // Takes no lock and throws std::out_of_range for a bad index; mutex() lets a test hold mu_ while
  // it changes device fields.
  FakeUsbDevice& device(size_t i) { return *devices_.at(i); }
  std::mutex& mutex() { return mu_; }

  FtStatus listDeviceCount(uint32_t& count) override {
    std::lock_guard lk(mu_);
    count = static_cast<uint32_t>(devices_.size());
    return kFtOk;
  }
  FtStatus listDeviceDescription(uint32_t index, std::string& d) override {
    std::lock_guard lk(mu_);
    if (index >= devices_.size()) return kFtDeviceNotFound;
    d = devices_[index]->description;
    return kFtOk;
  }
  FtStatus createDeviceInfoList(uint32_t& count) override { return listDeviceCount(count); }
  FtStatus getDeviceInfoList(std::vector<FtDeviceNode>& nodes) override {
    std::lock_guard lk(mu_);
    nodes.clear();
    for (auto& d : devices_) nodes.push_back(node(*d));
    return kFtOk;
  }
  FtStatus getDeviceInfoDetail(uint32_t index, FtDeviceNode& n) override {
    std::lock_guard lk(mu_);
    if (index >= devices_.size()) return kFtDeviceNotFound;
    n = node(*devices_[index]);
    return kFtOk;
  }
  // The first device in add order that matches wins. A location is compared as its decimal text,
  // so location 0x11 matches "17".
  FtStatus openEx(const std::string& name, FtOpenBy by, FtHandle& h) override {
    std::lock_guard lk(mu_);
    for (size_t i = 0; i < devices_.size(); ++i) {
      auto& d = *devices_[i];
      bool match = (by == FtOpenBy::SerialNumber && d.serial == name) ||
                   (by == FtOpenBy::Description && d.description == name) ||
                   (by == FtOpenBy::Location && std::to_string(d.location) == name);
      if (!match) continue;
      if (d.refuseOpen) return kFtDeviceNotOpened;
      ++d.opens;
      d.open = true;
      // Index 0 becomes handle 1, leaving 0 as never valid.
      h = i + 1;
      return kFtOk;
    }
    return kFtDeviceNotFound;
  }
  FtStatus close(FtHandle h) override {
    std::lock_guard lk(mu_);
    auto* d = dev(h);
    if (!d) return kFtInvalidHandle;
    ++d->closes;
    d->open = false;
    return kFtOk;
  }
  FtStatus read(FtHandle h, uint8_t* buf, uint32_t count, uint32_t& got) override {
    std::lock_guard lk(mu_);
    got = 0;
    auto* d = dev(h);
    if (!d) return kFtInvalidHandle;
    // Takes at most count bytes, and only due ones; got is 0 when none are due.
    uint32_t n = std::min(count, d->visible());
    for (; got < n; ++got) {
      buf[got] = d->rx.front().b;
      d->rx.pop_front();
    }
    return kFtOk;
  }
  FtStatus write(FtHandle h, const uint8_t* buf, uint32_t count, uint32_t& written) override {
    // onByte runs while mu_ is held, so a hook that calls a driver method that locks mu_ deadlocks
    // on the non-recursive mutex. reply() takes no lock and is fine.
    std::unique_lock lk(mu_);
    written = 0;
    auto* d = dev(h);
    if (!d) return kFtInvalidHandle;
    d->writeSizes.push_back(count);
    for (uint32_t i = 0; i < count; ++i) {
      d->written.push_back(buf[i]);
      if (d->onByte) d->onByte(*d, buf[i]);
    }
    written = count;
    return kFtOk;
  }
  FtStatus purge(FtHandle h, uint32_t mask) override {
    std::lock_guard lk(mu_);
    auto* d = dev(h);
    if (!d) return kFtInvalidHandle;
    // Fails before the mask is recorded or anything is dropped.
    if (d->failPurge) return kFtIoError;
    d->purges.push_back(mask);
    if (mask & kFtPurgeRx) {
      // Only what has arrived is purged; later bytes are still on the way.
      uint32_t n = d->visible();
      d->rx.erase(d->rx.begin(), d->rx.begin() + n);
    }
    if (mask & kFtPurgeTx) d->txPending = 0;
    return kFtOk;
  }
  FtStatus getQueueStatus(FtHandle h, uint32_t& n) override {
    std::lock_guard lk(mu_);
    auto* d = dev(h);
    n = 0;
    // An unknown handle also gives kFtIoError here, not kFtInvalidHandle, and n is already 0.
    if (!d || d->failStatus) return kFtIoError;
    n = d->visible();
    return kFtOk;
  }
  FtStatus getStatus(FtHandle h, uint32_t& rx, uint32_t& tx, uint32_t& ev) override {
    std::lock_guard lk(mu_);
    auto* d = dev(h);
    rx = tx = ev = 0;
    if (!d || d->failStatus) return kFtIoError;
    // The hook runs before counting, so bytes it queues with no delay are included in rx at once.
    if (d->onStatus) d->onStatus(*d);
    rx = d->visible();
    tx = d->txPending;
    return kFtOk;
  }
  FtStatus setBaudRate(FtHandle h, uint32_t baud) override {
    return with(h, [&](FakeUsbDevice& d) { d.baud = baud; });
  }
  FtStatus setDataCharacteristics(FtHandle h, uint8_t b, uint8_t s, uint8_t p) override {
    return with(h, [&](FakeUsbDevice& d) { d.bits = b, d.stopBits = s, d.parity = p; });
  }
  // These settings only check the handle; nothing is recorded.
  FtStatus setFlowControl(FtHandle h, uint16_t, uint8_t, uint8_t) override { return with(h, [](FakeUsbDevice&) {}); }
  FtStatus setTimeouts(FtHandle h, uint32_t, uint32_t) override { return with(h, [](FakeUsbDevice&) {}); }
  FtStatus setUSBParameters(FtHandle h, uint32_t, uint32_t) override { return with(h, [](FakeUsbDevice&) {}); }
  FtStatus setLatencyTimer(FtHandle h, uint8_t ms) override { return with(h, [&](FakeUsbDevice& d) { d.latency = ms; }); }
  FtStatus getLatencyTimer(FtHandle h, uint8_t& ms) override { return with(h, [&](FakeUsbDevice& d) { ms = d.latency; }); }
  FtStatus resetDevice(FtHandle h) override { return with(h, [](FakeUsbDevice&) {}); }
  FtStatus getComPortNumber(FtHandle h, int32_t& port) override {
    std::lock_guard lk(mu_);
    auto* d = dev(h);
    if (!d || d->failComPort) return kFtIoError;
    port = d->comPort;
    return kFtOk;
  }

 private:
  FakeUsbDevice* dev(FtHandle h) {
    // Handles 0 and beyond the device count resolve to null; the open flag is not consulted.
    if (h == 0 || h > devices_.size()) return nullptr;
    return devices_[h - 1].get();
  }
  // Runs f under mu_ for a valid handle, otherwise returns kFtInvalidHandle without calling it.
  FtStatus with(FtHandle h, const std::function<void(FakeUsbDevice&)>& f) {
    std::lock_guard lk(mu_);
    auto* d = dev(h);
    if (!d) return kFtInvalidHandle;
    f(*d);
    return kFtOk;
  }
  // Only the location, serial and description are filled; the node's other fields keep their
  // defaults.
  static FtDeviceNode node(const FakeUsbDevice& d) {
    FtDeviceNode n;
    n.LocId = d.location;
    n.SerialNumber = d.serial;
    n.Description = d.description;
    return n;
  }

  Clock& clock_;
  std::mutex mu_;  // guards devices_ and their contents
  std::vector<std::unique_ptr<FakeUsbDevice>> devices_;
};

}  // namespace zovo::test
