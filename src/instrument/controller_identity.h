// Identification of the light-source controller: command 1 answers a type
// byte, which names the controller's firmware; the start-up maps the name to
// the controller kind and drives only the supported one.
#pragma once

#include <cstdint>
#include <string>

#include "instrument/device_types.h"
#include "io/ctrl_line.h"

namespace zovo {

/// The one identity the program drives.
inline constexpr const char* kSupportedControllerIdentity = " ORBIX GigE3b";
/// The identity of a controller that did not answer (or answered a code
/// that is not in the table).
inline constexpr const char* kUnknownControllerIdentity = "unknown";

/// The identity text of a type byte; "unknown" for codes not in the table.
std::string controllerIdentityText(uint8_t code);

/// Clears the input, sends command 1, reads up to 11 bytes until one is the
/// echo 1, then reads the type byte. A silent controller gives "unknown".
/// Any thread that may talk to the controller (the start-up's main thread).
std::string identifyController(ControllerLine& line);

/// The controller kind the start-up assigns to an identity text (exact
/// comparison): noDarov for "unknown" and every text not known.
TDarovTyp controllerTypeOf(const std::string& identity);

/// Whether the program drives a controller with that identity.
inline bool isSupportedController(const std::string& identity) { return identity == kSupportedControllerIdentity; }

}  // namespace zovo
