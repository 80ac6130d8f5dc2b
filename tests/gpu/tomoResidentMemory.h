#ifndef tomoResidentMemory_h
#define tomoResidentMemory_h

#include <fstream>
#include <string>

// The process's resident memory (VmRSS) in kilobytes; -1 where it cannot be read.
inline long tomoResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

#endif
