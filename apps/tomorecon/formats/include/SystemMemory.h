#pragma once

#include <cstdint>
#include <string>

namespace tomorecon {

// How much memory a run may claim.  The figure is MemAvailable from
// /proc/meminfo, or a lower limit set by the program (the fuzz targets set
// one so that a header announcing terabytes is refused rather than tried).
class SystemMemory {
 public:
  // Bytes available now; 0 when /proc/meminfo cannot be read.
  static std::uint64_t AvailableBytes();
  // Caps AvailableBytes(); 0 removes the cap.
  static void SetLimit(std::uint64_t bytes);
  // Throws Error when `bytes` exceed what is available, naming `what`.
  static void Require(std::uint64_t bytes, const std::string& what);
  // The process's peak resident memory (VmHWM of /proc/self/status); 0 when
  // /proc does not say.
  static std::uint64_t PeakResidentBytes();
  // "1.5 GiB" and the like.
  static std::string Format(std::uint64_t bytes);
};

}  // namespace tomorecon
