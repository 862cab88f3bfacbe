// Key names.
#include "widgets/hot_key_names.h"

namespace zovo {

// Maps a hot key name to its key code. One digit or capital letter gives its own character code,
// and "F" with one or two digits gives 111 plus the number ("F12" gives 123). The eight names
// match exactly and case-sensitively; anything else gives 0.
int KeyFromName(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return c;
    return 0;
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    return 111 + n;
  }
  struct Named {
    std::string_view name;
    int code;
  };
  static constexpr Named kNames[] = {{"ESC", 27},   {"PRN", 42},    {"INS", 45},    {"DEL", 46},
                                     {"END", 35},   {"SPACE", 32},  {"RETURN", 13}, {"BACK", 8}};
  for (const Named& n : kNames)
    if (n.name == name) return n.code;
  return 0;
}

}  // namespace zovo
