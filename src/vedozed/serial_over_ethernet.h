// The TCP client of the serial line to the light-source controller.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vedozed/controller_endpoint.h"
#include "vedozed/status_record.h"

namespace vedozed {

/// One TCP connection to the controller's network interface, owned by the
/// handle. Writes run on client threads under the handle mutex; reads run
/// there or on the status-record worker, so the flags and the last error are
/// atomics and the socket descriptor never changes while the object lives
/// (a new connection is moved onto the same descriptor).
///
/// A connection that the controller drops is logged once and comes back by
/// itself: every read and write while it is down tries one new connection
/// to the endpoint of the last open (at most one try per
/// kReconnectIntervalMs, each bounded by kReconnectWaitMs).
class SerialOverEthernet {
 public:
  /// Creates the IPv4 socket (failure only logged).
  SerialOverEthernet();
  /// Shuts the connection down in both directions and closes the socket.
  ~SerialOverEthernet();
  SerialOverEthernet(const SerialOverEthernet&) = delete;
  SerialOverEthernet& operator=(const SerialOverEthernet&) = delete;

  /// Connects to the endpoint, trying up to 15 times within the endpoint's
  /// connection time-out. True when connected (also when it already was).
  bool serialOverEthernetOpen(const ControllerEndpoint& endpoint);

  /// Sends all bytes within `timeoutMs` (truncated to whole ms); a partial
  /// send is completed or reported as a failure.
  bool serialOverEthernetWrite(const std::vector<uint8_t>& data, float timeoutMs);
  /// The same, one byte per send.
  bool serialOverEthernetWriteDelay(const std::vector<uint8_t>& data, float timeoutMs);

  /// Appends what arrived within 1 ms (at most 1024 bytes), each byte with
  /// timestamp 0. False when the controller closed the connection (the
  /// connected flag is then cleared).
  bool serialOverEthernetRead(std::vector<SerialRxData>& out);
  /// The same bytes without timestamps (draining the line).
  std::vector<uint8_t> serialOverEthernetReadBytes();

  /// The internal error word of the last failure (logged): 0x10 no socket,
  /// 0x400 not connected or a socket error, 0x100 a write that timed out,
  /// 0x2000 nothing to read, 0x1 no error.
  uint32_t serialOverEthernetGetError();

  bool socketCreated() const { return fd_ >= 0; }
  bool connected() const { return connected_.load(); }

  /// Tries to connect again after the connection was lost (see the class
  /// note); true when connected. Never connects a line that no open has
  /// connected. Any thread.
  bool reconnect();
  /// Whether the connection came back since the last call; clears the note.
  bool takeReconnected() { return reconnected_.exchange(false); }

  static constexpr int kReconnectIntervalMs = 250;
  static constexpr int kReconnectWaitMs = 50;

 private:
  enum class Direction { Write, Read };
  /// Waits until the socket can be written or read; false on time-out or error.
  bool isSocketInteractionAvailable(Direction direction, int timeoutMs);
  /// Reads once; -1 closed, 0 nothing, n bytes.
  int receive(uint8_t* buf, size_t size);
  bool sendAll(const uint8_t* data, size_t size, int64_t deadlineMs, bool oneBytePerSend);
  bool write(const std::vector<uint8_t>& data, float timeoutMs, bool oneBytePerSend, const char* failure);
  void markClosedIfPeerGone(int err);
  /// The connection is gone: clears the connected flag, logs the loss once.
  void lineLost(int err);
  /// Puts a fresh socket of `family` on the descriptor; false (logged) on failure.
  bool renewSocket(int family);

  static constexpr int kWriteTimedOut = -1;  // lastError_ marker of a write time-out

  int fd_ = -1;
  std::atomic<bool> connected_ = false;
  std::atomic<bool> used_ = false;  // a connection was attempted on fd_
  std::atomic<int> lastError_ = 0;  // errno of the last failure, or kWriteTimedOut
  std::mutex reconnectMu_;          // guards endpoint_, everConnected_ and lastAttemptMs_; one attempt at a time
  ControllerEndpoint endpoint_;     // of the last open
  bool everConnected_ = false;      // an open connected to endpoint_
  int64_t lastAttemptMs_ = 0;
  std::atomic<bool> reconnected_ = false;
};

}  // namespace vedozed
