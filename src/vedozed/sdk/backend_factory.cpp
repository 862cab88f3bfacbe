// The one backend factory of the camera-SDK layer.
#include "vedozed/sdk/backend.h"
#include "vedozed/sdk/sim_backend.h"

namespace zovo::sdk {

std::unique_ptr<Backend> makeDefaultBackend() { return makeSimulatedBackend(); }

}  // namespace zovo::sdk
