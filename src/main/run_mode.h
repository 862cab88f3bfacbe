// How the start-up ended: the run modes the rest of the program tests.
#pragma once

#include <string_view>

namespace zovo {

/// Measuring: a camera and the supported controller. Offline: a camera but no
/// controller answered and the user accepted the offline start. Rejected: the
/// controller identified itself with an identity the program does not drive
/// (the hardware is built without camera and controller). Demo: no camera
/// within the search. View: a record file named on the command line, or the
/// user ended the camera search with "View".
enum class RunMode { Measuring, Offline, Rejected, Demo, View };

std::string_view runModeName(RunMode m);

}  // namespace zovo
