#include "tomoNativeEngineThreads.h"

#include <cerrno>
#include <cstdlib>

#include "tomoUsableProcessors.h"

int tomoNativeEngineThreads() {
  const char* value = std::getenv("TOMO_NATIVE_THREADS");
  if (value != nullptr && *value != '\0') {
    char* end = nullptr;
    errno = 0;
    const long threads = std::strtol(value, &end, 10);
    if (errno == 0 && *end == '\0' && threads >= 1 && threads <= 4096) {
      return static_cast<int>(threads);
    }
  }
  // The processors the affinity set and the cgroup quota leave the process.
  return tomoUsableProcessors();
}
