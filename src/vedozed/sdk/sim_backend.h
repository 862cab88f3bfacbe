// The simulated backend of the camera-SDK layer: the cameras of the
// simulated instrument bench.
#pragma once

#include <memory>

#include "vedozed/sdk/backend.h"

namespace zovo::sim {
class Bench;
}

namespace zovo::sdk {

/// A backend over `bench`; null: the process's bench (sim::processBench),
/// taken when the backend starts.
std::unique_ptr<Backend> makeSimulatedBackend(std::shared_ptr<sim::Bench> bench = nullptr);

}  // namespace zovo::sdk
