// Test helper: a TCP listener on an ephemeral loopback port that accepts one
// client at a time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vedozed::test {

class LoopbackServer {
 public:
  LoopbackServer() {
    // SOCK_CLOEXEC keeps this descriptor from being inherited by any process that the test process
    // starts.
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free ephemeral port; getsockname below reads back which one it
    // chose.
    a.sin_port = 0;
    // A failed socket() short-circuits the chain, so bind and listen never receive -1; the backlog
    // of 4 lets clients connect before accept() is called.
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) < 0 || ::listen(listen_, 4) < 0)
      throw std::runtime_error("loopback listener");
    socklen_t len = sizeof(a);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~LoopbackServer() {
    closeClient();
    if (listen_ >= 0) ::close(listen_);
  }
  // Copies would close the same descriptors twice, so copying is deleted.
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t port() const { return port_; }

  /// Accepts the next client within `timeout` (real time).
  bool accept(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    pollfd p{listen_, POLLIN, 0};
    // Both a timeout (0) and a poll error (-1) answer false and leave the current client
    // untouched.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    // The previous client is closed before it is replaced, so only one accepted descriptor is ever
    // held.
    closeClient();
    client_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }
  /// Reads until `n` bytes arrived or `timeout` passed.
  std::vector<uint8_t> read(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::vector<uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
      pollfd p{client_, POLLIN, 0};
      // Polling in 10 ms slices lets the loop recheck the overall deadline between waits.
      if (::poll(&p, 1, 10) <= 0) continue;
      uint8_t buf[65536];
      // Only the bytes still missing are requested, so the result never exceeds n; for example,
      // with n = 6 and 4 bytes already read, at most 2 are asked for.
      const ssize_t got = ::recv(client_, buf, std::min(sizeof(buf), n - out.size()), 0);
      // recv returns 0 when the peer has closed and -1 on error; the bytes read so far are
      // returned, possibly fewer than n.
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }
  void send(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; the loop
      // resends whatever a partial send left.
      const ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("loopback send");
      sent += static_cast<size_t>(n);
    }
  }
  void closeClient() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }
  void closeListener() {
    if (listen_ >= 0) ::close(listen_);
    listen_ = -1;
  }
  /// A loopback port on which nothing listens (bound, then released).
  static uint16_t unusedPort() {
    // s is destroyed when this returns, which closes its listener, so nothing listens on the
    // returned port any more.
    LoopbackServer s;
    const uint16_t port = s.port();
    return port;
  }

 private:
  int listen_ = -1;
  int client_ = -1;
  uint16_t port_ = 0;
};

}  // namespace vedozed::test
