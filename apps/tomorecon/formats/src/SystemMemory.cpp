#include "SystemMemory.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Error.h"

namespace tomorecon {
namespace {
std::atomic<std::uint64_t> gLimit{0};
}

std::uint64_t SystemMemory::AvailableBytes() {
  std::uint64_t available = 0;
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  while (meminfo >> key >> value >> unit) {
    if (key == "MemAvailable:") {
      available = value * 1024;  // the kernel reports kB
      break;
    }
  }
  const std::uint64_t limit = gLimit.load();
  if (limit != 0 && (available == 0 || available > limit)) available = limit;
  return available;
}

std::uint64_t SystemMemory::PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      std::uint64_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

void SystemMemory::SetLimit(std::uint64_t bytes) { gLimit.store(bytes); }

void SystemMemory::Require(std::uint64_t bytes, const std::string& what) {
  const std::uint64_t available = AvailableBytes();
  // Without /proc/meminfo there is nothing to hold the request against; the
  // allocation itself will then say whether it fits.
  if (available != 0 && bytes > available) {
    throw Error(what + " needs " + Format(bytes) + ", more than the " + Format(available) +
                " of memory available");
  }
}

std::string SystemMemory::Format(std::uint64_t bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024.0 && unit < 6) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  if (unit == 0)
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

}  // namespace tomorecon
