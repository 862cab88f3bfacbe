// The serial port of the GPS receiver: a tty the user allows in the program
// configuration, read without waiting.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zovo {

/// The Weed page's GPS port. Main thread.
class GpsPort {
 public:
  virtual ~GpsPort() = default;
  /// Opens the named port; false when it cannot be opened.
  virtual bool open(const std::string& name) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  /// Reads what is waiting, at most n bytes, without waiting; the count.
  virtual size_t read(char* buf, size_t n) = 0;
};

/// A tty at 4800 baud (the NMEA-0183 rate; `baud` from the configuration),
/// 8 data bits, no parity, one stop bit, raw, opened for exclusive use.
class TtyGpsPort final : public GpsPort {
 public:
  explicit TtyGpsPort(int baud = 4800) : baud_(baud) {}
  ~TtyGpsPort() override { close(); }
  bool open(const std::string& name) override;
  void close() override;
  bool isOpen() const override { return fd_ >= 0; }
  size_t read(char* buf, size_t n) override;

 private:
  int baud_;
  int fd_ = -1;
};

/// The ports the search may open: the entries of `allowed` (a list the user
/// wrote into the configuration, separated by "," or ";") that name a
/// character device below /dev called tty..., in their order, without
/// duplicates and without the instrument's own lines (a USB serial adapter
/// that describes itself as the controller "Vovozuzi" or the "Light-Meter").
std::vector<std::string> gpsPortCandidates(const std::string& allowed);

/// The USB product text of a tty ("" when it has none), read from sysfs.
std::string ttyUsbProduct(const std::string& devicePath);

}  // namespace zovo
