// The TCP client of the serial line to the light-source controller.
#include "vedozed/serial_over_ethernet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "vedozed/error_flags.h"
#include "vedozed/log_file.h"

namespace vedozed {

namespace {

// The most connect attempts one open makes, spread across the endpoint's connect time-out.
constexpr int kConnectAttempts = 15;
// How long a read polls for data before reporting nothing.
constexpr int kReadWaitMs = 1;
// The most bytes one read takes from the socket.
constexpr size_t kReadChunk = 1024;

// Uses a monotonic clock, so deadlines are unaffected by changes to the wall clock.
int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Errors that mean the controller's end is gone. They mark the line lost and start reconnecting.
bool peerGone(int err) { return err == ECONNRESET || err == EPIPE || err == ENOTCONN || err == ESHUTDOWN; }

// The storage is large enough for either an IPv4 or an IPv6 address. `length` is what connect is
// given.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET;
};

// Only numeric addresses parse. IPv4 is tried first, then IPv6, and a host name returns false. The
// port is stored in network byte order.
bool makeAddress(const ControllerEndpoint& endpoint, SocketAddress& out) {
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
  if (inet_pton(AF_INET, endpoint.address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(endpoint.port);
    out.length = sizeof(sockaddr_in);
    out.family = AF_INET;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
  if (inet_pton(AF_INET6, endpoint.address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(endpoint.port);
    out.length = sizeof(sockaddr_in6);
    out.family = AF_INET6;
    return true;
  }
  return false;
}

int newSocket(int family) { return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

}  // namespace

// An IPv4 socket is made up front. If that fails, fd_ stays negative, open returns false and the
// read calls return nothing.
SerialOverEthernet::SerialOverEthernet() {
  fd_ = newSocket(AF_INET);
  if (fd_ < 0) logMsg("SerialOverEthernet socket creation failed with error: " + std::to_string(errno));
}

SerialOverEthernet::~SerialOverEthernet() {
  if (fd_ >= 0) {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }
}

// dup3 puts the fresh socket on fd_'s number and closes the old socket in one step. The temporary
// descriptor is then closed, so fd_'s number never changes under other threads.
bool SerialOverEthernet::renewSocket(int family) {
  const int fresh = newSocket(family);
  if (fresh < 0 || ::dup3(fresh, fd_, O_CLOEXEC) < 0) {
    lastError_ = errno;
    logMsg("SerialOverEthernet socket creation failed with error: " + std::to_string(errno));
    if (fresh >= 0) ::close(fresh);
    return false;
  }
  ::close(fresh);
  return true;
}

bool SerialOverEthernet::serialOverEthernetOpen(const ControllerEndpoint& endpoint) {
  if (fd_ < 0) return false;
  // A connected line returns at once, before reconnectMu_ is taken.
  if (connected_) return true;
  std::lock_guard guard(reconnectMu_);
  SocketAddress address;
  // An address that does not parse leaves the line as it was and reports its current state.
  if (!makeAddress(endpoint, address)) return connected_;

  // A socket that was connected before (the controller closed it) or that
  // has the other address family cannot connect again: put a fresh one on
  // the same descriptor, so readers never see the descriptor change.
  int family = AF_INET;
  socklen_t len = sizeof(family);
  ::getsockopt(fd_, SOL_SOCKET, SO_DOMAIN, &family, &len);
  // used_ marks that a connect was tried on this socket before. Such a socket, or one of the other
  // family, is replaced before connecting.
  if ((used_ || family != address.family) && !renewSocket(address.family)) return false;
  used_ = true;

  logMsg("Set non blocking mode.");
  const int mode = ::fcntl(fd_, F_GETFL);
  if (mode < 0 || ::fcntl(fd_, F_SETFL, mode | O_NONBLOCK) < 0) {
    logMsg("serialOverEthernetOpen socket mode control failed with error: " + std::to_string(errno));
    return false;
  }
  logMsg("Connecting to " + endpoint.address + ".");

  // For example, a 1500 ms connect time-out gives 100 ms slices, up to 15 attempts and a 1500 ms
  // overall deadline. A 10 ms time-out still gets 1 ms slices.
  const int64_t deadline = steadyMs() + endpoint.connectTimeoutMs;
  const int slice = std::max(1, endpoint.connectTimeoutMs / kConnectAttempts);
  int attempts = 0;
  while (attempts < kConnectAttempts && !connected_) {
    ++attempts;
    int err = 0;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
      connected_ = true;
    } else if (errno == EISCONN) {
      connected_ = true;
    } else if (errno == EINPROGRESS || errno == EALREADY) {
      // The poll is kept within one slice and within the time left before the overall deadline,
      // and never below zero.
      const int wait = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(slice, deadline - steadyMs())));
      if (isSocketInteractionAvailable(Direction::Write, wait)) {
        socklen_t errLen = sizeof(err);
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &errLen);
        if (err == 0) connected_ = true;
      }
    } else {
      err = errno;
    }
    if (connected_) {
      logMsg("Done!");
      break;
    }
    // The last failure is kept so that serialOverEthernetGetError can report it.
    if (err != 0) lastError_ = err;
    if (steadyMs() >= deadline) break;
    // The pause between attempts goes through the library's default clock, which the simulated
    // backend may set to the bench's clock.
    zovo::defaultClock().sleepMs(2);
  }
  if (connected_) {
    lastError_ = 0;
    // The endpoint and everConnected_ are saved so that reconnect() can use them later without a
    // new open.
    endpoint_ = endpoint;
    everConnected_ = true;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));  // controller bytes go out at once
    logMsg("Tried " + std::to_string(attempts) + " time(s) with success!");
  } else {
    logMsg("Tried " + std::to_string(attempts) + " times without success!");
  }

  logMsg("Set blocking mode.");
  // The flags read before O_NONBLOCK was added are restored, so the socket goes back to blocking
  // unless it was non-blocking before.
  if (::fcntl(fd_, F_SETFL, mode & ~O_NONBLOCK) < 0) {
    logMsg("serialOverEthernetOpen socket mode control failed with error: " + std::to_string(errno));
    return false;
  }
  return connected_;
}

bool SerialOverEthernet::reconnect() {
  if (connected_) return true;
  if (fd_ < 0) return false;
  // try_lock lets readers and writers that find a reconnect under way return at once instead of
  // queuing behind it.
  std::unique_lock guard(reconnectMu_, std::try_to_lock);
  if (!guard.owns_lock()) return connected_;  // another thread is trying right now
  // Nothing is tried before a first successful open. connected_ is checked again because the
  // thread that held the lock may have just connected.
  if (!everConnected_ || connected_) return connected_;
  const int64_t now = steadyMs();
  // Attempts are limited to one per kReconnectIntervalMs. A lastAttemptMs_ of 0 means no attempt
  // has been made yet.
  if (lastAttemptMs_ != 0 && now - lastAttemptMs_ < kReconnectIntervalMs) return false;
  lastAttemptMs_ = now;
  SocketAddress address;
  if (!makeAddress(endpoint_, address) || !renewSocket(address.family)) return false;

  const int mode = ::fcntl(fd_, F_GETFL);
  if (mode < 0 || ::fcntl(fd_, F_SETFL, mode | O_NONBLOCK) < 0) return false;
  bool ok = false;
  int err = 0;
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0 || errno == EISCONN) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    // A single connect attempt, waiting at most the smaller of kReconnectWaitMs and the endpoint's
    // connect time-out.
    if (isSocketInteractionAvailable(Direction::Write, std::min(kReconnectWaitMs, endpoint_.connectTimeoutMs))) {
      socklen_t errLen = sizeof(err);
      ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &errLen);
      ok = err == 0;
    }
  } else {
    err = errno;
  }
  ::fcntl(fd_, F_SETFL, mode & ~O_NONBLOCK);
  if (!ok) {
    if (err != 0) lastError_ = err;
    return false;
  }
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  lastError_ = 0;
  connected_ = true;
  // reconnected_ records that the line came back after a loss.
  reconnected_ = true;
  logMsg("serialOverEthernet: connection to the controller restored (" + endpoint_.address + ":" +
         std::to_string(endpoint_.port) + ").");
  return true;
}

void SerialOverEthernet::lineLost(int err) {
  lastError_ = err;
  // exchange makes only the thread that clears connected_ log the loss, once per loss.
  if (connected_.exchange(false))
    logMsg("serialOverEthernet: connection to the controller lost (error " + std::to_string(err) +
           "); reconnecting.");
}

bool SerialOverEthernet::isSocketInteractionAvailable(Direction direction, int timeoutMs) {
  pollfd p{fd_, static_cast<short>(direction == Direction::Write ? POLLOUT : POLLIN), 0};
  // Polls only fd_. Zero ready descriptors, which means a time-out, gives false.
  const int r = ::poll(&p, 1, timeoutMs);
  if (r < 0) {
    lastError_ = errno;
    logMsg("is_socket_interaction_available Socket error: " + std::to_string(errno));
    return false;
  }
  // A hang-up or error also counts as "ready": the following call reports it.
  return r > 0;
}

void SerialOverEthernet::markClosedIfPeerGone(int err) {
  if (peerGone(err)) lineLost(err);
}

bool SerialOverEthernet::sendAll(const uint8_t* data, size_t size, int64_t deadlineMs, bool oneBytePerSend) {
  size_t sent = 0;
  while (sent < size) {
    // In delay mode each send carries one byte. Otherwise a send carries all that remains.
    const size_t chunk = oneBytePerSend ? 1 : size - sent;
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE. MSG_DONTWAIT keeps the
    // blocking socket from stalling past the deadline.
    const ssize_t n = ::send(fd_, data + sent, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The socket buffer is full: wait for room within the caller's time-out.
      const int64_t left = deadlineMs - steadyMs();
      if (left > 0 && isSocketInteractionAvailable(Direction::Write, static_cast<int>(left))) continue;
      lastError_ = kWriteTimedOut;
      return false;
    }
    // A send that returns 0 is treated as EPIPE. Only errors in the peerGone set mark the line
    // lost.
    lastError_ = n < 0 ? errno : EPIPE;
    markClosedIfPeerGone(lastError_);
    return false;
  }
  return true;
}

bool SerialOverEthernet::write(const std::vector<uint8_t>& data, float timeoutMs, bool oneBytePerSend,
                               const char* failure) {
  if (!connected_ && !reconnect()) {
    // Never connected, or the controller closed the connection and is not back.
    lastError_ = ENOTCONN;
    logMsg("Socket write interaction not available.");
    return false;
  }
  // The float time-out is truncated, so 2.7 ms becomes 2. A zero or negative time-out polls
  // without waiting.
  const int timeout = timeoutMs > 0 ? static_cast<int>(timeoutMs) : 0;
  const int64_t deadline = steadyMs() + timeout;
  if (!isSocketInteractionAvailable(Direction::Write, timeout)) {
    lastError_ = kWriteTimedOut;
    logMsg("Socket write interaction not available.");
    return false;
  }
  if (!sendAll(data.data(), data.size(), deadline, oneBytePerSend)) {
    logMsg(failure);
    return false;
  }
  return true;
}

bool SerialOverEthernet::serialOverEthernetWrite(const std::vector<uint8_t>& data, float timeoutMs) {
  return write(data, timeoutMs, false, "serialOverEthernetWrite error");
}

bool SerialOverEthernet::serialOverEthernetWriteDelay(const std::vector<uint8_t>& data, float timeoutMs) {
  return write(data, timeoutMs, true, "serialOverEthernetWriteDelay error");
}

int SerialOverEthernet::receive(uint8_t* buf, size_t size) {
  // Polls for 1 ms and returns 0 when no data is waiting.
  if (!isSocketInteractionAvailable(Direction::Read, kReadWaitMs)) {
    logMsg("Socket read interaction not available.");
    return 0;
  }
  const ssize_t n = ::recv(fd_, buf, size, MSG_DONTWAIT);
  if (n > 0) return static_cast<int>(n);
  // A recv of 0 is an orderly close by the controller. It is recorded as ENOTCONN and returns -1.
  if (n == 0 || peerGone(errno)) {
    // The controller closed the connection: reads and writes try to connect
    // again from now on.
    logMsg("serialOverEthernetRead error");
    lineLost(n == 0 ? ENOTCONN : errno);
    return -1;
  }
  // An empty non-blocking read is not recorded as an error.
  if (errno != EAGAIN && errno != EWOULDBLOCK) lastError_ = errno;
  return 0;
}

bool SerialOverEthernet::serialOverEthernetRead(std::vector<SerialRxData>& out) {
  if (fd_ < 0) return false;
  if (!connected_ && !reconnect()) return false;
  uint8_t buf[kReadChunk];
  const int n = receive(buf, sizeof(buf));
  if (n < 0) return false;
  // Bytes from TCP carry timestamp 0.
  for (int i = 0; i < n; ++i) out.push_back({buf[i], 0});
  return true;
}

std::vector<uint8_t> SerialOverEthernet::serialOverEthernetReadBytes() {
  if (fd_ < 0) return {};
  if (!connected_ && !reconnect()) return {};
  uint8_t buf[kReadChunk];
  const int n = receive(buf, sizeof(buf));
  if (n <= 0) return {};
  return std::vector<uint8_t>(buf, buf + n);
}

uint32_t SerialOverEthernet::serialOverEthernetGetError() {
  if (fd_ < 0) {
    logMsg("Unable to open ethernet socket.");
    // Each result is kSuccess combined with a flag. A failed socket reports the camera-call-failed
    // flag.
    return internal::kSuccess | internal::kCameraCallFailed;
  }
  if (!connected_) {
    logMsg("Unable to connect to ethernet device for serial over ethernet support.");
    return internal::kSuccess | internal::kSerialLineNotAvailable;
  }
  const int err = lastError_;
  if (err == 0) {
    logMsg("serialOverEthernetGetError: No error.");
    return internal::kSuccess;
  }
  // kWriteTimedOut is the value write and sendAll store when the deadline passes. It is reported
  // as a time-out flag rather than as a socket error.
  if (err == kWriteTimedOut) {
    logMsg("serialOverEthernetGetError: Socket write timed out.");
    return internal::kSuccess | internal::kTimeout;
  }
  if (err == EAGAIN || err == EWOULDBLOCK) {
    logMsg("serialOverEthernetGetError: Socket would block. No data available.");
    return internal::kSuccess | internal::kSerialNoData;
  }
  logMsg("serialOverEthernetGetError: " + std::to_string(err) + "(SOCKET)");
  return internal::kSuccess | internal::kSerialLineNotAvailable;
}

}  // namespace vedozed
