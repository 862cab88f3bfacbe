// A stand-in for the 3-D viewer: appends its arguments, one per line and an
// empty line after them, to the file named like itself with ".argv" added.
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (args.empty()) return 2;
  std::ofstream out(args.front() + ".argv", std::ios::app);
  for (size_t i = 1; i < args.size(); ++i) out << args[i] << '\n';
  out << '\n';
  return out ? 0 : 1;
}
