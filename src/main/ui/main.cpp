// zovozarad: the desktop program of the chlorophyll-fluorescence imaging
// instrument.
#include "main/ui/program_app.h"

int main(int argc, char** argv) { return zovo::runZovozarad(argc, argv); }
