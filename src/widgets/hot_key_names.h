// Key names of the hot keys ("F1", "ESC", "A", ...) and their key codes.
#pragma once

#include <string_view>

namespace zovo {

/// "0".."9" and "A".."Z": their own code; "F" and one or two digits: 111 +
/// the number (F1 = 112); "ESC" 27, "PRN" 42, "INS" 45, "DEL" 46, "END" 35,
/// "SPACE" 32, "RETURN" 13, "BACK" 8; anything else 0 (no key).
int KeyFromName(std::string_view name);

}  // namespace zovo
