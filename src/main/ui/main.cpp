// zovozarad: the desktop program of the chlorophyll-fluorescence imaging
// instrument.
#include "main/ui/program_app.h"
#include "platform/program_state.h"

int main(int argc, char** argv) {
  // The program's one set of program-wide values, for the whole run: made
  // before anything else and freed after everything else.
  zovo::ProgramStateScope state;
  return zovo::runZovozarad(argc, argv);
}
