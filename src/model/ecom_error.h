// The communication exception: a failed exchange with the instrument.
#pragma once

#include <stdexcept>
#include <string>

namespace zovo {

/// Raised by the controller byte layer ("Communication Error"); the
/// application's exception handler recognises it by its exact class.
class EcomError : public std::runtime_error {
 public:
  explicit EcomError(const std::string& msg = "Communication Error") : std::runtime_error(msg) {}
};

}  // namespace zovo
