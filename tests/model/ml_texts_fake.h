// The measuring-light texts of the standard controller, for the light-curve
// editor's tests (the program hands in its device's).
#pragma once

#include <string>

#include "model/light_editor.h"

namespace zovo::test {

class StandardMLTexts : public MeasuringLightTexts {
 public:
  // The intensity codes 0 through -5 and -7 have names of their own; every other code, -6
  // included, shows as MF2.
  std::string MLIndextoMLstr(int32_t value) const override {
    switch (value) {
      case 0: return "MF128";
      case -1: return "MF64";
      case -2: return "MF32";
      case -3: return "MF16";
      case -4: return "MF8";
      case -5: return "MF4";
      case -7: return "MF1";
      default: return "MF2";
    }
  }
  // The first two characters are dropped whatever they are, and up to nine digits are parsed, so
  // stoi stays within int. No digits count as 2, which, like any unlisted number, gives -6.
  int32_t MLstrtoMLIndex(const std::string& text) const override {
    const std::string rest = text.size() > 2 ? text.substr(2) : "";
    const bool digits = !rest.empty() && rest.size() < 10 && rest.find_first_not_of("0123456789") == std::string::npos;
    switch (digits ? std::stoi(rest) : 2) {
      case 1: return -7;
      case 4: return -5;
      case 8: return -4;
      case 16: return -3;
      case 32: return -2;
      case 64: return -1;
      case 128: return 0;
      default: return -6;
    }
  }
};

}  // namespace zovo::test
