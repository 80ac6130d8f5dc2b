#include "tomoAvailableMemory.h"

#include <fstream>
#include <string>

std::uint64_t tomoAvailableMemoryBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  while (meminfo >> key >> value >> unit) {
    if (key == "MemAvailable:") {
      return value * 1024;  // the kernel reports kB
    }
  }
  return 0;
}
