// The loopback TCP endpoint of the controller.
#include "sim/tcp_endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zovo::sim {

TcpEndpoint::TcpEndpoint(const std::string& address, uint16_t port, std::function<void()> arrived)
    : arrived_(std::move(arrived)) {
  const bool v6 = address == "::1";
  if (!v6 && address != "127.0.0.1" && address != "localhost")
    throw std::runtime_error("The controller endpoint listens on loopback only, not " + address);
  listenFd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  int rc;
  if (v6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = htons(port);
    rc = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    rc = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc < 0 || ::listen(listenFd_, 4) < 0) {
    const std::string why = std::strerror(errno);
    ::close(listenFd_);
    throw std::runtime_error("The controller endpoint cannot listen on " + address + ":" + std::to_string(port) +
                             ": " + why);
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len);
  port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::jthread([this](std::stop_token st) { run(st); });
}

TcpEndpoint::~TcpEndpoint() {
  thread_.request_stop();
  wake();
  if (thread_.joinable()) thread_.join();
  if (clientFd_ >= 0) ::close(clientFd_);
  ::close(listenFd_);
  ::close(wakeFd_);
}

void TcpEndpoint::wake() {
  const uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void TcpEndpoint::send(const uint8_t* data, size_t n) {
  {
    std::lock_guard lock(mu_);
    if (clientFd_ < 0) return;
    // Straight onto the wire when nothing waits before it: the client has a
    // frame's status record before the frame.
    if (out_.empty() && !peerClosed_) {
      const ssize_t sent = ::send(clientFd_, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) data += sent, n -= static_cast<size_t>(sent);
    }
    if (n == 0) return;
    out_.insert(out_.end(), data, data + n);
  }
  wake();
}

void TcpEndpoint::acceptLocked() {
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  if (clientFd_ >= 0 && !peerClosed_) {
    // The controller serves one host: the line stays with the client that
    // has it, and a second one is closed at once (it reads the end of the
    // stream before any byte; what it sent is never heard).
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (clientFd_ >= 0) ::close(clientFd_);  // the one that went away
  clientFd_ = fd;
  out_.clear();
  peerClosed_ = false;
  wake();  // the endpoint's thread watches the new client
}

void TcpEndpoint::receiveNow(const Receive& receive) {
  {
    std::lock_guard lock(mu_);
    acceptLocked();  // a host that has connected is heard from its first byte
  }
  for (;;) {
    uint8_t buf[1024];
    ssize_t n;
    {
      std::lock_guard lock(mu_);
      if (clientFd_ < 0 || peerClosed_) return;
      n = ::recv(clientFd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        peerClosed_ = true;  // the endpoint's thread closes it
        wake();
        return;
      }
    }
    if (n < 0) return;
    receive(buf, static_cast<size_t>(n));
  }
}

bool TcpEndpoint::connected() const {
  std::lock_guard lock(mu_);
  return clientFd_ >= 0;
}

void TcpEndpoint::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    int client;
    bool sending, closed;
    {
      std::lock_guard lock(mu_);
      client = clientFd_;
      sending = !out_.empty();
      closed = peerClosed_;
    }
    if (client >= 0 && !closed) {
      pollfd fds[3] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {client, POLLIN, 0}};
      if (sending) fds[2].events |= POLLOUT;
      if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) {
        uint64_t v;
        [[maybe_unused]] auto n = ::read(wakeFd_, &v, sizeof v);
      }
      if (fds[2].revents & POLLIN) arrived_();
      closed = (fds[2].revents & (POLLHUP | POLLERR)) != 0 && !(fds[2].revents & POLLIN);
      std::lock_guard lock(mu_);
      if (clientFd_ != client) continue;  // the bench took a new client over meanwhile
      if (!closed && !peerClosed_ && (fds[2].revents & POLLOUT) && !out_.empty()) {
        const ssize_t n = ::send(client, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) out_.erase(out_.begin(), out_.begin() + n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) closed = true;
      }
      if (closed) peerClosed_ = true;
      if (!(fds[0].revents & POLLIN)) continue;
    } else {
      if (client >= 0) {
        // The client went away: the line waits for the next one.
        std::lock_guard lock(mu_);
        if (clientFd_ != client) continue;
        ::close(clientFd_);
        clientFd_ = -1;
        out_.clear();
        peerClosed_ = false;
      }
      pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) {
        uint64_t v;
        [[maybe_unused]] auto n = ::read(wakeFd_, &v, sizeof v);
      }
      if (!(fds[0].revents & POLLIN)) continue;
    }
    std::lock_guard lock(mu_);
    acceptLocked();
  }
}

}  // namespace zovo::sim
