// The library-wide state.
#include "vedozed/library_state.h"

namespace vedozed {

LibraryState& libraryState() {
  // Never destroyed: FGFRAME.System points into it, and the camera system's
  // threads may still run while static objects go.
  static LibraryState* const state = new LibraryState;
  return *state;
}

}  // namespace vedozed
