// Where the controller's TCP endpoint is: a setting, loopback by default.
#pragma once

#include <cstdint>
#include <string>

namespace vedozed {

/// The controller's network endpoint and the bound of one connection attempt.
struct ControllerEndpoint {
  static constexpr const char* kDefaultAddress = "127.0.0.1";
  static constexpr uint16_t kDefaultPort = 20108;
  static constexpr int kDefaultConnectTimeoutMs = 1000;

  std::string address = kDefaultAddress;  // numeric IPv4 or IPv6 address
  uint16_t port = kDefaultPort;
  int connectTimeoutMs = kDefaultConnectTimeoutMs;
};

/// The settings file of the library in the program folder.
inline constexpr const char* kSettingsFileName = "Vedozed.ini";

/// Reads section [SerialOverEthernet] of "Vedozed.ini" in the program folder:
/// Address (numeric, default 127.0.0.1), Port (1..65535, default 20108),
/// ConnectTimeoutMs (1..60000, default 1000). A missing file or key gives
/// the default; a bad value is logged with its key and gives the default.
/// Read at every opening of the TCP line, so a change holds from the next
/// cameraOpen on.
ControllerEndpoint loadControllerEndpoint();

}  // namespace vedozed
