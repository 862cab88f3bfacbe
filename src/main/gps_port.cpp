// The GPS receiver's tty.
#include "main/gps_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace zovo {

namespace {

// Maps the configured baud to its termios constant. Any rate other than the five listed falls back
// to B4800, so a configured 2400 opens at 4800.
speed_t speedOf(int baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B4800;
  }
}

// Strips spaces, tabs, CR and LF from both ends, and an all-blank string gives "". For example, "
// /dev/ttyS0\n" becomes "/dev/ttyS0".
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

bool TtyGpsPort::open(const std::string& name) {
  // Any port already held is closed first, so reopening never keeps the previous descriptor.
  close();
  // O_NONBLOCK keeps both the open and later reads from waiting for carrier or data. O_NOCTTY
  // keeps the tty from becoming this process's controlling terminal.
  const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  // Rejects anything that is not a terminal, claims exclusive use so that further opens of the tty
  // fail, and fetches the current settings to change. On any failure the descriptor is closed and
  // fd_ stays -1.
  if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &t) != 0) {
    ::close(fd);
    return false;
  }
  ::cfmakeraw(&t);
  // CLOCAL ignores the modem lines and CREAD enables the receiver. Clearing CSTOPB and PARENB
  // gives one stop bit and no parity, on top of cfmakeraw's 8 data bits.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSTOPB | PARENB);
  ::cfsetispeed(&t, speedOf(baud_));
  ::cfsetospeed(&t, speedOf(baud_));
  if (::tcsetattr(fd, TCSANOW, &t) != 0) {
    ::close(fd);
    return false;
  }
  // fd_ is set only after every step succeeded, so isOpen reports only a fully configured port.
  fd_ = fd;
  return true;
}

void TtyGpsPort::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

size_t TtyGpsPort::read(char* buf, size_t n) {
  if (fd_ < 0) return 0;
  // A closed port, no waiting data (-1 with EAGAIN), end of file and a read error all come back as
  // 0.
  const ssize_t got = ::read(fd_, buf, n);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

std::string ttyUsbProduct(const std::string& devicePath) {
  namespace fs = std::filesystem;
  // Only the last path component counts, so "/dev/ttyUSB0" is looked up as /sys/class/tty/ttyUSB0.
  const std::string base = fs::path(devicePath).filename().string();
  std::error_code ec;
  // The tty's device is the USB interface; the product text is one folder up.
  const fs::path dev = fs::canonical(fs::path("/sys/class/tty") / base / "device", ec);
  // A tty without a sysfs device link gives "".
  if (ec) return {};
  // The first file that opens and yields a line wins, even if that line trims to "". The interface
  // folder is tried before its parent.
  for (const fs::path& p : {dev / "product", dev.parent_path() / "product"}) {
    std::ifstream in(p);
    std::string line;
    if (in && std::getline(in, line)) return trim(line);
  }
  return {};
}

std::vector<std::string> gpsPortCandidates(const std::string& allowed) {
  std::vector<std::string> out;
  std::string item;
  auto take = [&out](const std::string& raw) {
    const std::string name = trim(raw);
    // Keeps only names that begin with "/dev/tty" and contain no "..". An empty item fails the
    // prefix test.
    if (name.rfind("/dev/tty", 0) != 0 || name.find("..") != std::string::npos) return;
    struct stat st {};
    // The path must exist and be a character device, otherwise it is skipped silently.
    if (::stat(name.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return;
    const std::string product = ttyUsbProduct(name);
    if (product == "Vovozuzi" || product == "Light-Meter") return;  // the instrument's own lines
    // A repeated name keeps its first position.
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  };
  // Splits on ',' or ';'. For example, "/dev/ttyS0; /dev/ttyUSB0,,/dev/ttyS0" yields the two names
  // in that order.
  for (char ch : allowed) {
    if (ch == ',' || ch == ';') {
      take(item);
      item.clear();
    } else {
      item += ch;
    }
  }
  // The text after the last separator is the final item.
  take(item);
  return out;
}

}  // namespace zovo
