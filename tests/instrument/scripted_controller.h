// Test helper: a scripted light-source controller that speaks the byte
// protocol (register pairs echoed, commands answered) and records what it got,
// reachable over the fake USB driver or a fake of the camera's serial calls.
#pragma once

#include <array>
#include <optional>
#include <tuple>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "instrument/device_camera.h"
#include "instrument/device.h"
#include "io/usb_port.h"
#include "io/vedozed_serial.h"
#include "support/fake_usb_driver.h"

namespace zovo::test {

class ScriptedController {
 public:
  /// What arrived: "R<reg>=<value>" for register writes, "C<cmd>" for commands.
  std::vector<std::string> log;
  uint8_t typeByte = 86;
  std::deque<uint8_t> typeBytes;  ///< answers to command 1 before typeByte
  int dropEchoes = 0;        ///< the next n register writes get no echo
  bool silent = false;
  uint8_t batteryHigh = 200, batteryLow = 5;
  std::deque<std::pair<uint8_t, uint8_t>> batteryReadings;  ///< consumed first
  std::array<uint8_t, 256> eeprom{};
  std::array<uint8_t, 4> runtime{1, 2, 5, 0};  ///< hours high, low, minutes, extra
  std::array<uint8_t, 256> regs{};
  uint8_t option = 0;          ///< answer to command 2 (register 14 writes it)
  uint8_t servoPosition = 24;  ///< answer to command 11 (register 4 moves it)
  uint8_t loadHigh = 200, loadLow = 5;  ///< answer to command 9
  bool servoStuck = false;     ///< register 4 does not move the servo
  int optionJunk = 0;          ///< stray bytes before the echo of command 2

  /// Feeds one received byte; the reply bytes are appended to `out`.
  void feed(uint8_t b, std::vector<uint8_t>& out) {
    if (pendingReg_) {
      uint8_t r = *pendingReg_;
      pendingReg_.reset();
      regs[r] = b;
      lastReg_ = r;
      log.push_back("R" + std::to_string(r) + "=" + std::to_string(b));
      // Register 189 = 14 enables one EEPROM write (register 10) or option write (14).
      if ((r == 10 || r == 14) && eepromWrite_) {
        if (r == 10) eeprom[regs[5]] = b;
        if (r == 14) option = b;
        eepromWrite_ = false;
      }
      if (r == 189) eepromWrite_ = b == 14;
      if (r == 4 && b < 253 && !servoStuck) servoPosition = b;
      if (silent) return;
      if (dropEchoes > 0) {
        --dropEchoes;
        return;
      }
      out.push_back(r);
      return;
    }
    // Byte 11 is the servo command except right after register 10 (running time).
    if (isRegister(b) && !(b == 11 && lastReg_ != 10)) {
      pendingReg_ = b;
      return;
    }
    log.push_back("C" + std::to_string(b));
    if (silent) return;
    if (b == 1) {
      uint8_t t = typeByte;
      if (!typeBytes.empty()) {
        t = typeBytes.front();
        typeBytes.pop_front();
      }
      out.insert(out.end(), {1, t});
    } else if (b == 2) {
      out.insert(out.end(), size_t(optionJunk), uint8_t{0});
      out.insert(out.end(), {2, option});
    } else if (b == 9) {
      out.insert(out.end(), {9, loadHigh, loadLow});
    } else if (b == 11) {
      out.insert(out.end(), {11, servoPosition});
    } else if (b == 6) {
      out.insert(out.end(), {6, eeprom[regs[5]]});
    } else if (b == 7) {
      out.push_back(7);
      out.insert(out.end(), runtime.begin(), runtime.end());
    } else if (b == 8) {
      uint8_t h = batteryHigh, l = batteryLow;
      if (!batteryReadings.empty()) {
        std::tie(h, l) = batteryReadings.front();
        batteryReadings.pop_front();
      }
      out.insert(out.end(), {8, h, l});
    } else if (b >= 224) {
      out.push_back(b & 31);
    } else if (b >= 48 && b != 223) {
      out.push_back(b);
    }
  }

  /// Over the fake USB driver: the device answers at once.
  void attach(FakeUsbDevice& dev) {
    dev.onByte = [this](FakeUsbDevice& d, uint8_t b) {
      std::vector<uint8_t> out;
      feed(b, out);
      d.reply(out);
    };
  }

 private:
  static bool isRegister(uint8_t b) {
    static const std::set<uint8_t> kRegs = {3, 4, 5, 10, 11, 12, 13, 14, 85, 99, 165, 168, 169, 170, 172, 189, 191, 196};
    return kRegs.count(b) > 0 || (b >= 200 && b <= 223);
  }
  std::optional<uint8_t> pendingReg_;
  bool eepromWrite_ = false;
  int lastReg_ = -1;
};

/// The camera side of the device link, recording what the device asked.
class FakeDeviceCamera : public DeviceCameraLink {
 public:
  TVovozuzi* owner = nullptr;
  bool dx4 = false;
  int32_t gain = 7;
  int32_t pulseWidth = 0;
  void setOwner(TVovozuzi* d) override { owner = d; }
  bool isDX4_285() const override { return dx4; }
  int32_t getGain() override { return gain; }
  void setGain(int32_t g) override { gain = g; }
  int32_t calcWindowWidth(int32_t p) override { return p + 5; }
  void setPulseWidth(int32_t w) override { pulseWidth = w; }
};

/// The camera access library's serial calls in front of a scripted controller.
class FakeVedozedSerial : public VedozedSerialCalls {
 public:
  explicit FakeVedozedSerial(ScriptedController* c = nullptr) : controller(c) {}
  /// The controller behind the line; none: written bytes vanish.
  ScriptedController* controller;
  std::vector<uint32_t> writeSizes;
  uint32_t serialWrite(const uint8_t* data, uint32_t length, float) override {
    writeSizes.push_back(length);
    std::vector<uint8_t> out;
    if (controller)
      for (uint32_t i = 0; i < length; ++i) controller->feed(data[i], out);
    rx_.insert(rx_.end(), out.begin(), out.end());
    return 0;
  }
  uint32_t serialRead(uint8_t* buffer, uint32_t& length) override {
    uint32_t n = 0;
    while (n < length && !rx_.empty()) {
      buffer[n++] = rx_.front();
      rx_.pop_front();
    }
    length = n;
    return n == 0 ? kNoData : 0;
  }
  uint32_t serialReadAvailableBytes(uint32_t& count) override {
    count = static_cast<uint32_t>(rx_.size());
    return 0;
  }
  uint32_t readRegister(uint32_t address, uint32_t& value) override {
    value = address == 0x16000 ? 7 : 0;
    return 0;
  }
  static constexpr uint32_t kNoData = 0x10000;

 private:
  std::deque<uint8_t> rx_;
};

/// A scripted controller on the camera's serial line.
struct ScriptedCameraLine {
  ScriptedCameraLine() { line.setCameraSerial(&cam); }
  FakeClock clock;
  ScriptedController ctrl;
  FakeVedozedSerial calls{&ctrl};
  VedozedSerialPort cam{calls, clock};
  ControllerLine line{clock};
};

/// A scripted controller on the USB line, with a camera to link devices to.
struct ScriptedUsbLine {
  ScriptedUsbLine() {
    ctrl.attach(dev);
    port.setLocation(dev.location);
    port.Open();
    line.setUsbPort(&port);
  }
  /// A device of class T with the log of its construction dropped.
  template <class T>
  std::unique_ptr<T> make() {
    auto d = makeDevice<T>(line, &cam);
    ctrl.log.clear();
    return d;
  }
  FakeClock clock;
  FakeUsbDriver drv{clock};
  FakeUsbDevice& dev = drv.add();
  TUSBPort port{drv, clock};
  ControllerLine line{clock};
  ScriptedController ctrl;
  FakeDeviceCamera cam;
};

}  // namespace zovo::test
