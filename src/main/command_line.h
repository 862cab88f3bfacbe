// The program's command line: the automation server's switches and the record
// file that starts the program in view mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zovo {

/// "/regserver" and "/unregserver", compared exactly.
bool isServerSwitch(std::string_view param);

/// The record file that the first parameter names (view mode), else empty.
/// Any first parameter that is not a server switch names a file; on this
/// system file paths contain "/" themselves.
std::string viewFileOf(const std::vector<std::string>& params);

/// The command line as one text, as a second instance hands it on: the
/// program path and the parameters, separated by blanks, each one that holds
/// a blank or is empty in double quotes.
std::string commandLineText(const std::vector<std::string>& argv);

}  // namespace zovo
