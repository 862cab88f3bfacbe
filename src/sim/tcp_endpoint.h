// The controller's TCP endpoint on loopback: one client at a time (a second
// one is closed at once while the first holds the line); bytes the client
// sends go to the controller, the controller's bytes for the network line go
// back to it. Both go through at once, in step with the bench: the bench
// takes what the client sent before each of its events and before each
// camera access, and what the controller sends is on the wire before the
// bench goes on.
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
  /// `arrived` is called on the endpoint's thread when the client sent
  /// bytes; it takes them with receiveNow.
  TcpEndpoint(const std::string& address, uint16_t port, std::function<void()> arrived);
  /// Closes the connection and the listener and joins the thread.
  ~TcpEndpoint();
  TcpEndpoint(const TcpEndpoint&) = delete;
  TcpEndpoint& operator=(const TcpEndpoint&) = delete;

  uint16_t port() const { return port_; }
  /// Sends bytes to the connected client (dropped when none is); what the
  /// socket cannot take at once is queued. Any thread.
  void send(const uint8_t* data, size_t n);
  /// Hands every byte the client has sent so far to `receive`, in order.
  /// Callers serialise their calls (the bench holds its lock).
  void receiveNow(const Receive& receive);
  /// Whether a client is connected now. Any thread.
  bool connected() const;

 private:
  void run(std::stop_token stop);
  void wake();
  /// Takes a waiting connection over (mu_ held).
  void acceptLocked();

  std::function<void()> arrived_;
  int listenFd_ = -1;
  int wakeFd_ = -1;  // eventfd: new output, or stop
  uint16_t port_ = 0;
  mutable std::mutex mu_;  // guards clientFd_, out_ and peerClosed_
  int clientFd_ = -1;
  std::vector<uint8_t> out_;
  bool peerClosed_ = false;
  std::jthread thread_;
};

}  // namespace zovo::sim
