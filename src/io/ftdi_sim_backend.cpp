// The simulated instrument's USB serial devices behind the FTDI layer.
#include "io/ftdi_backend.h"
#include "sim/bench.h"

namespace zovo::ftdi {

namespace {

/// A device of a bench; it holds the bench weakly, so a handle that
/// outlives its bench (a test's) finds the device gone: writes vanish, reads
/// give nothing.
class SimDevice final : public Device {
 public:
  SimDevice(const std::shared_ptr<sim::Bench>& bench, sim::Bench::UsbDevice which, sim::UsbDeviceInfo info)
      : bench_(bench), which_(which), info_(std::move(info)) {}

  DeviceIdentity identity() const override {
    return {info_.description, info_.serial, info_.location, info_.comPort, info_.type, info_.id};
  }
  void write(const uint8_t* data, size_t n) override {
    if (auto b = bench_.lock()) b->usbWrite(which_, data, n);
  }
  size_t read(uint8_t* out, size_t max) override {
    auto b = bench_.lock();
    return b ? b->usbRead(which_, out, max) : 0;
  }
  size_t pending() const override {
    auto b = bench_.lock();
    return b ? b->usbPending(which_) : 0;
  }
  void purgeReceive() override {
    if (auto b = bench_.lock()) b->usbPurge(which_);
  }
  void setLine(uint32_t baud, uint8_t dataBits, uint8_t stopBits, uint8_t parity) override {
    if (auto b = bench_.lock()) b->usbSetLine(which_, {baud, dataBits, stopBits, parity});
  }
  Clock& clock() override {
    auto b = bench_.lock();
    return b ? b->clock() : systemClock();
  }

 private:
  std::weak_ptr<sim::Bench> bench_;
  sim::Bench::UsbDevice which_;
  sim::UsbDeviceInfo info_;
};

class SimBackend final : public Backend {
 public:
  std::vector<std::shared_ptr<Device>> devices() override {
    // The bench is looked up on every enumeration, so a bench a test put in
    // place is the one listed.
    std::shared_ptr<sim::Bench> bench = sim::processBench();
    std::vector<std::shared_ptr<Device>> out;
    for (auto& [which, info] : bench->usbDevices()) out.push_back(std::make_shared<SimDevice>(bench, which, info));
    return out;
  }
};

}  // namespace

std::unique_ptr<Backend> makeDefaultBackend() { return std::make_unique<SimBackend>(); }

}  // namespace zovo::ftdi
