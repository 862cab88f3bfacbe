// The program's messages: one logger that every area of the program hands
// its lines to, each line with the category of its area. A notice goes to
// the standard error output as "Zovozarad: [category] text" and to the
// program's log as "[category] text"; an info line only to the program's
// log. The log file is kept by a layer above (model/text_log.h), which
// attaches it here while it is open: without it a line goes to the standard
// error output only (a notice) or nowhere (an info line).
//
// A line that cannot be written to the log file is not written there; the
// caller's work goes on (a notice is on the standard error output all the
// same).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace zovo {

/// The area a message comes from.
enum class LogCategory : uint8_t {
  Camera,    ///< "camera": the camera object and its picture files
  Curves,    ///< "curves": the light and induction curves
  Records,   ///< "records": the record set, its AOI values, its plant detection
  Remote,    ///< "remote": the command socket, the automation service
  Script,    ///< "script": the script language's runs
  Settings,  ///< "settings": the settings files and the program configuration
  Start,     ///< "start": the program's start that cannot go on
};

/// "camera", "curves", "records", "remote", "script", "settings", "start".
const char* categoryName(LogCategory category);

/// A notice nobody has to close: the program's log and the standard error
/// output. Any thread.
void logNotice(LogCategory category, std::string_view text);
/// A line of the program's log only. Any thread.
void logInfo(LogCategory category, std::string_view text);

/// Where the program log's lines go (the line without its time; empty:
/// nowhere). The layer that keeps the log file attaches it while it is
/// open. Any thread.
void attachLogFile(std::function<void(std::string_view line)> file);

/// The words for a resource the program could not get.
inline constexpr const char* kNoMemory = "not enough memory";
inline constexpr const char* kNoThread = "no thread could be started";

/// The text of an exception caught as a pointer: its what(), or `unknown`
/// for one that is no std::exception. Memory and threads the system refused
/// are named: kNoMemory, and kNoThread with the system's reason.
std::string exceptionText(const std::exception_ptr& e, const char* unknown);

}  // namespace zovo
