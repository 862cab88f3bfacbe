// The controller's TCP endpoint on loopback: one client at a time; bytes it
// sends go to the controller, the controller's bytes for the network line go
// back to it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zovo::sim {

class TcpEndpoint {
 public:
  using Receive = std::function<void(const uint8_t* data, size_t n)>;

  /// Listens on `address` (127.0.0.1 or ::1) and `port` (0: an ephemeral
  /// port). Throws std::runtime_error when it cannot listen there.
  TcpEndpoint(const std::string& address, uint16_t port, Receive receive);
  /// Closes the connection and the listener and joins the thread.
  ~TcpEndpoint();
  TcpEndpoint(const TcpEndpoint&) = delete;
  TcpEndpoint& operator=(const TcpEndpoint&) = delete;

  uint16_t port() const { return port_; }
  /// Queues bytes for the connected client (dropped when none is). Any thread.
  void send(const uint8_t* data, size_t n);
  /// Whether a client is connected now. Any thread.
  bool connected() const;

 private:
  void run(std::stop_token stop);
  void wake();

  Receive receive_;
  int listenFd_ = -1;
  int wakeFd_ = -1;  // eventfd: new output, or stop
  uint16_t port_ = 0;
  mutable std::mutex mu_;  // guards clientFd_ and out_
  int clientFd_ = -1;
  std::vector<uint8_t> out_;
  std::jthread thread_;
};

}  // namespace zovo::sim
