// Where the controller's TCP endpoint is: a setting, loopback by default.
#include "vedozed/controller_endpoint.h"

#include <arpa/inet.h>

#include <filesystem>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "vedozed/log_file.h"

namespace vedozed {

namespace {
// This section name is used both to read the keys and in the log line of a bad value.
constexpr const char* kSection = "SerialOverEthernet";

bool isNumericAddress(const std::string& text) {
  unsigned char buf[16];
  return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

void logBadValue(const char* key, const std::string& value) {
  logMsg(std::string("Invalid setting [") + kSection + "] " + key + "=" + value + " in " + kSettingsFileName +
         "; using the default.");
}
}  // namespace

ControllerEndpoint loadControllerEndpoint() {
  ControllerEndpoint endpoint;
  const std::filesystem::path path = zovo::programFolder() / kSettingsFileName;
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, keeps every default and logs
  // nothing.
  if (!std::filesystem::exists(path, ec)) return endpoint;
  const zovo::IniFile ini(path, false);

  // A missing Address key reads back the default, which passes the check; a present but
  // non-numeric one is logged and the default kept.
  const std::string address = ini.readString(kSection, "Address", endpoint.address);
  if (isNumericAddress(address))
    endpoint.address = address;
  else
    logBadValue("Address", address);

  // The key's presence is tested first, so only a key that is there but out of range is logged;
  // the fallback -1 lies outside the range. Port=70000 logs and keeps 20108.
  if (ini.valueExists(kSection, "Port")) {
    const int32_t port = ini.readInteger(kSection, "Port", -1);
    if (port >= 1 && port <= 65535)
      endpoint.port = static_cast<uint16_t>(port);
    else
      logBadValue("Port", ini.readString(kSection, "Port", ""));
  }
  if (ini.valueExists(kSection, "ConnectTimeoutMs")) {
    // The same pattern as Port: ConnectTimeoutMs=0 or 90000 is logged and keeps 1000.
    const int32_t timeout = ini.readInteger(kSection, "ConnectTimeoutMs", -1);
    if (timeout >= 1 && timeout <= 60000)
      endpoint.connectTimeoutMs = timeout;
    else
      logBadValue("ConnectTimeoutMs", ini.readString(kSection, "ConnectTimeoutMs", ""));
  }
  return endpoint;
}

}  // namespace vedozed
