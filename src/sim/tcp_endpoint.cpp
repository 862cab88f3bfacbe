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

TcpEndpoint::TcpEndpoint(const std::string& address, uint16_t port, Receive receive) : receive_(std::move(receive)) {
  const bool v6 = address == "::1";
  if (!v6 && address != "127.0.0.1" && address != "localhost")
    throw std::runtime_error("The controller endpoint listens on loopback only, not " + address);
  listenFd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    out_.insert(out_.end(), data, data + n);
  }
  wake();
}

bool TcpEndpoint::connected() const {
  std::lock_guard lock(mu_);
  return clientFd_ >= 0;
}

void TcpEndpoint::run(std::stop_token stop) {
  std::vector<uint8_t> pending;
  while (!stop.stop_requested()) {
    int client;
    {
      std::lock_guard lock(mu_);
      client = clientFd_;
      pending.insert(pending.end(), out_.begin(), out_.end());
      out_.clear();
    }
    pollfd fds[3] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {client, POLLIN, 0}};
    if (client >= 0 && !pending.empty()) fds[2].events |= POLLOUT;
    if (::poll(fds, client >= 0 ? 3 : 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {
      uint64_t v;
      [[maybe_unused]] auto n = ::read(wakeFd_, &v, sizeof v);
    }
    if (fds[0].revents & POLLIN) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A new client takes the line over, as a controller serves one host.
        std::lock_guard lock(mu_);
        if (clientFd_ >= 0) ::close(clientFd_);
        clientFd_ = fd;
        out_.clear();
        pending.clear();
        continue;
      }
    }
    if (client < 0) continue;
    bool closed = (fds[2].revents & (POLLHUP | POLLERR)) != 0 && !(fds[2].revents & POLLIN);
    if (fds[2].revents & POLLIN) {
      uint8_t buf[1024];
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n > 0) receive_(buf, static_cast<size_t>(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR)) closed = true;
    }
    if (!closed && (fds[2].revents & POLLOUT) && !pending.empty()) {
      const ssize_t n = ::send(client, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) pending.erase(pending.begin(), pending.begin() + n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) closed = true;
    }
    if (closed) {
      std::lock_guard lock(mu_);
      if (clientFd_ == client) {
        ::close(clientFd_);
        clientFd_ = -1;
        out_.clear();
      }
      pending.clear();
    }
  }
}

}  // namespace zovo::sim
