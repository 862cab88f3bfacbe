// The entry of the whole-program display tests: a fresh program state, the
// application object with the program's style, then the tests.
#include <gtest/gtest.h>

#include "main/ui/program_app.h"
#include "platform/program_state.h"

int main(int argc, char** argv) {
  zovo::ProgramStateScope state;
  ::testing::InitGoogleTest(&argc, argv);
  zovo::ZovoApplication app(argc, argv);
  zovo::applyProgramStyle(app);
  return RUN_ALL_TESTS();
}
