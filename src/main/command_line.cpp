// The program's command line.
#include "main/command_line.h"

namespace zovo {

// Only these two exact spellings count; a later parameter is never looked at here.
bool isServerSwitch(std::string_view param) { return param == "/regserver" || param == "/unregserver"; }

// Only the first parameter is read: {"a.rec", "x"} gives "a.rec", {"/regserver"} gives "", and {}
// gives "".
std::string viewFileOf(const std::vector<std::string>& params) {
  if (params.empty() || isServerSwitch(params.front())) return {};
  return params.front();
}

std::string commandLineText(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& a : argv) {
    if (!text.empty()) text += ' ';
    // An empty argument becomes "" so it is not lost between blanks; an argument such as a b
    // becomes "a b".
    if (a.empty() || a.find_first_of(" \t") != std::string::npos)
      text += '"' + a + '"';
    else
      text += a;
  }
  return text;
}

}  // namespace zovo
