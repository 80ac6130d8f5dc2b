#include "tomoExecuteFrame.h"

std::recursive_mutex& tomoReconstructionRunMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
