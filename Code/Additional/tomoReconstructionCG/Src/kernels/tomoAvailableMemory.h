#ifndef tomoAvailableMemory_h
#define tomoAvailableMemory_h

#include <cstdint>

// Bytes of memory the system can give now (MemAvailable of /proc/meminfo);
// 0 where that cannot be read.
std::uint64_t tomoAvailableMemoryBytes();

#endif
