// Result codes, enumerations and shared-pointer names of the camera-SDK layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zovo::sdk {

/// Result of every SDK call: 0 is success, the negative values name the failure.
/// The numbers are fixed; the camera library logs and reports them as they are.
enum ErrorCode : int32_t {
  kSuccess = 0,
  kUnexpectedFault = -1,      ///< unexpected fault in the SDK or the driver
  kNotStarted = -2,           ///< the system was not started before the call
  kNotFound = -3,             ///< the camera, feature or other instance does not exist
  kInvalidHandle = -4,        ///< the object is not valid (any more)
  kNotOpened = -5,            ///< the camera was not opened
  kInvalidAccess = -6,        ///< not allowed in the current access mode or state
  kInvalidParameter = -7,     ///< an argument is invalid
  kInvalidStructSize = -8,    ///< a record has the wrong size for this version
  kMoreData = -9,             ///< more data available than room was given
  kWrongFeatureType = -10,    ///< the feature has another type than the call needs
  kInvalidValue = -11,        ///< out of range, or not on the increment
  kTimeout = -12,             ///< a wait ran out
  kOtherError = -13,          ///< any other failure
  kNoResources = -14,         ///< resources (memory, buffers) not available
  kInvalidCallContext = -15,  ///< not allowed here (for example inside a callback)
  kNoTransportLayer = -16,    ///< no transport layer was found
  kNotImplemented = -17,      ///< not implemented
  kNotSupported = -18,        ///< not supported by this camera
  kPartialAccess = -19,       ///< a multiple register access was done only in part
};

/// Interface kinds as the SDK reports them (the camera library maps them to its own codes).
enum class InterfaceType : int32_t { Unknown = 0, FireWire = 1, Ethernet = 2, Usb = 3 };

/// Reasons of a camera-list change.
enum class CameraListChange : int32_t { PluggedIn = 0, PluggedOut = 1 };

/// Receive status of a delivered frame.
enum class FrameStatus : int32_t { Complete = 0, Incomplete = -1, TooSmall = -2, Invalid = -3 };

/// Access modes of `Camera::open`.
enum class AccessMode : int32_t { None = 0, Full = 1, Read = 2 };

/// Data types of a feature.
enum class FeatureType : int32_t { Integer, Float, Enumeration, String, Boolean, Command };

/// The SDK's version.
struct VersionInfo {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t patch = 0;
};

class Camera;
class Feature;
class Frame;
class AncillaryData;
class Interface;
class CameraListObserver;
class FrameObserver;

using CameraPtr = std::shared_ptr<Camera>;
using FeaturePtr = std::shared_ptr<Feature>;
using FramePtr = std::shared_ptr<Frame>;
using AncillaryDataPtr = std::shared_ptr<AncillaryData>;
using InterfacePtr = std::shared_ptr<Interface>;
using CameraListObserverPtr = std::shared_ptr<CameraListObserver>;
using FrameObserverPtr = std::shared_ptr<FrameObserver>;
using CameraPtrVector = std::vector<CameraPtr>;
using InterfacePtrVector = std::vector<InterfacePtr>;

}  // namespace zovo::sdk
