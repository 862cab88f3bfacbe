// The bench driven only through its three ways in: the camera-SDK layer
// (frames and the controller over the camera's serial port), the FTDI layer
// (controller line and light meter) and the TCP endpoint; the same seed
// gives the same transcript.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "io/ftdi_d2xx.h"
#include "sim/light_meter.h"
#include "sim_test_support.h"

namespace zovo {
namespace {

using namespace zovo::ftdi;

/// A TCP client of the controller's endpoint; reads wait at most 10 s.
class Client {
 public:
  explicit Client(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  bool connected() const { return connected_; }
  void send(std::vector<uint8_t> b) { ASSERT_EQ(::send(fd_, b.data(), b.size(), 0), ssize_t(b.size())); }
  std::vector<uint8_t> read(size_t n) {
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }

 private:
  int fd_;
  bool connected_ = false;
};

bool waitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string hex(const std::vector<uint8_t>& b) {
  std::ostringstream o;
  for (uint8_t v : b) o << std::hex << int(v) << ' ';
  return o.str();
}

/// Runs the whole scenario and returns what the three ways in saw.
std::string transcript(uint64_t seed) {
  sim::BenchConfig cfg;
  cfg.seed = seed;
  test::SdkOverBench s(cfg);
  sim::setProcessBench(s.bench);
  std::ostringstream out;

  // Camera-SDK layer: list, open, stream, controller over the serial registers.
  sdk::CameraPtrVector cams;
  s.system.getCameras(cams);
  std::string id;
  cams.at(0)->getId(id);
  out << "camera " << id << "\n";
  auto cam = s.openFirst();
  sdk::FeaturePtr f;
  cam->getFeatureByName("PixelFormat", f);
  f->setValue("Mono12Packed");
  cam->getFeatureByName("ChunkModeActive", f);
  f->setValue(true);
  auto reg = [&](uint64_t a, uint32_t v) { cam->writeRegisters({a}, {v}); };
  auto rx = [&] {
    std::vector<uint64_t> n;
    cam->readRegisters({0x1614C}, n);
    std::vector<uint8_t> data(n.at(0) & 0xFFFF);
    uint32_t done;
    cam->readMemory(0x16800, data, done);
    reg(0x1614C, static_cast<uint32_t>(data.size()));
    return data;
  };
  reg(0x16104, 0xC09);
  reg(0x16128, 3);
  reg(0x16148, 7);
  uint32_t done;
  cam->writeMemory(0x16400, {224 + 1, 165, 4, 3, 85}, done);
  reg(0x1612C, 5);
  out << "uart replies " << hex(rx()) << "\n";
  auto frames = std::make_shared<test::FrameCollector>();
  cam->startContinuousImageAcquisition(12, frames);
  s.bench->advanceFrames(6);
  for (int i = 0; i < 6; ++i) {
    auto fr = frames->take();
    if (!fr) return "no frame";
    uint64_t fid;
    uint32_t size;
    uint8_t* data;
    fr->getFrameId(fid);
    fr->getImageSize(size);
    fr->getImage(data);
    uint64_t sum = 0;
    for (uint32_t k = 0; k < size; ++k) sum = sum * 31 + data[k];
    out << "frame " << fid << " " << sum << "\n";
    cam->queueFrame(fr);
  }
  out << "uart records " << hex(rx()) << "\n";

  // FTDI layer: the controller line and the light meter.
  FT_HANDLE line = nullptr, meter = nullptr;
  FT_OpenEx("Vovozuzi", kFtOpenByDescription, &line);
  FT_SetBaudRate(line, 115200);
  FT_SetDataCharacteristics(line, kFtBits8, kFtStopBits2, kFtParityNone);
  FT_SetTimeouts(line, 100, 100);
  uint32_t n;
  const uint8_t usbCmds[] = {8, 206, 50, 224 + 3};
  FT_Write(line, usbCmds, sizeof usbCmds, &n);
  // Battery (echo and two bytes), the actinic register's echo, the LED switch's.
  std::vector<uint8_t> usb(5);
  FT_Read(line, usb.data(), 5, &n);
  usb.resize(n);
  out << "usb " << hex(usb) << "\n";
  FT_OpenEx("Light-Meter", kFtOpenByDescription, &meter);
  FT_SetBaudRate(meter, 115200);
  const std::string feo = sim::lightMeterFrame("FEO");
  FT_Write(meter, feo.data(), static_cast<uint32_t>(feo.size()), &n);
  std::string reading(56, '\0');
  FT_Read(meter, reading.data(), 56, &n);
  out << "meter " << reading.substr(0, n) << "\n";
  FT_Close(line);
  FT_Close(meter);

  // TCP endpoint: identification, then the records move to the network line.
  Client c(s.bench->startTcpEndpoint(0));
  if (!c.connected()) return "no connection";
  c.send({1});
  out << "tcp " << hex(c.read(2)) << "\n";
  c.send({3, 0xCC});
  out << "tcp echo " << hex(c.read(1)) << "\n";
  s.bench->advanceFrames(2);
  out << "tcp records " << hex(c.read(10)) << "\n";
  out << "uart after " << rx().size() << "\n";
  for (int i = 0; i < 2; ++i)
    if (auto fr = frames->take()) cam->queueFrame(fr);
  cam->stopContinuousImageAcquisition();
  s.bench->stopTcpEndpoint();
  sim::setProcessBench(nullptr);
  return out.str();
}

TEST(EndToEnd, ThreeWaysInGiveTheSameTranscriptForTheSameSeed) {
  const std::string a = transcript(5);
  EXPECT_NE(a.find("uart replies 0 0 0 0 3b 9a ca 0 e1 0 0 0 0 3b 9a ca 0 a5 "), std::string::npos)
      << "echoes stamped with the camera time of one second:\n" << a;
  EXPECT_NE(a.find("usb 8 "), std::string::npos) << a;
  EXPECT_NE(a.find("meter FEO"), std::string::npos) << a;
  EXPECT_NE(a.find("tcp 1 86 \n"), std::string::npos) << a;
  EXPECT_NE(a.find("tcp records 7c 8b 0 8 "), std::string::npos) << "frame 7 has record 8:\n" << a;
  EXPECT_NE(a.find("uart after 0\n"), std::string::npos) << a;
  EXPECT_EQ(transcript(5), a);
  EXPECT_NE(transcript(6), a);
}

TEST(TcpEndpoint, AcquisitionSequencesSwitchTheRecordsAndASecondClientIsRefused) {
  test::SdkOverBench s;
  const uint16_t port = s.bench->startTcpEndpoint(0);
  auto cam = s.openFirst();
  auto frames = std::make_shared<test::FrameCollector>();
  Client first(port);
  ASSERT_TRUE(first.connected());
  // The camera library's sequences around the start of streaming.
  first.send({0x03, 0xAA});
  EXPECT_EQ(first.read(1), std::vector<uint8_t>{0x03});
  cam->startContinuousImageAcquisition(8, frames);
  first.send({0x55, 0x80, 0x03, 0xCC});
  EXPECT_EQ(first.read(2), (std::vector<uint8_t>{0x55, 0x03}));
  s.bench->advanceFrames(1);
  EXPECT_EQ(first.read(5), (std::vector<uint8_t>{0x7C, 0x8B, 0x00, 0x02, 0x00})) << "frame 1, record 2";
  {
    Client second(port);
    EXPECT_EQ(second.read(1), std::vector<uint8_t>{}) << "closed at once, before any byte";
    ::send(second.fd(), "\x03\xAA", 2, MSG_NOSIGNAL);
  }
  EXPECT_EQ(s.bench->controllerState().triggerMode, 0xCC) << "nothing of the second client reached the controller";
  s.bench->advanceFrames(1);
  EXPECT_EQ(first.read(5), (std::vector<uint8_t>{0x7C, 0x8B, 0x00, 0x03, 0x00})) << "the line stays with the first";

  // Once the first client has gone, the next one gets the line.
  first.close();
  ASSERT_TRUE(waitFor([&] { return !s.bench->tcpClientConnected(); }));
  Client third(port);
  third.send({0x01});
  EXPECT_EQ(third.read(2), (std::vector<uint8_t>{0x01, 0x86}));
  cam->stopContinuousImageAcquisition();
}

TEST(TcpEndpoint, TheHostsBytesComeBeforeItsNextCameraCallAndARecordBeforeItsFrame) {
  test::SdkOverBench s;
  const uint16_t port = s.bench->startTcpEndpoint(0);
  auto cam = s.openFirst();
  auto frames = std::make_shared<test::FrameCollector>();
  // The library switches the trigger off and starts the camera at once,
  // without waiting for the echo: the controller has the switch first,
  // however late the endpoint's own thread runs.
  Client c(port);
  ASSERT_TRUE(c.connected());
  c.send({0x03, 0xAA});
  cam->startContinuousImageAcquisition(8, frames);
  EXPECT_EQ(s.bench->controllerState().triggerMode, 0xAA);
  c.send({0x03, 0xCC});
  EXPECT_EQ(c.read(2), (std::vector<uint8_t>{0x03, 0x03}));
  // When the frame is delivered its record already waits on the line.
  s.bench->advanceFrames(1);
  std::vector<uint8_t> record(5);
  EXPECT_EQ(::recv(c.fd(), record.data(), record.size(), MSG_DONTWAIT), 5);
  EXPECT_EQ(record, (std::vector<uint8_t>{0x7C, 0x8B, 0x00, 0x02, 0x00})) << "frame 1, record 2";
  cam->stopContinuousImageAcquisition();
}

}  // namespace
}  // namespace zovo
