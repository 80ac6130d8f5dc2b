#include <cstddef>
#include <cstdint>
#include <string>

#include "Error.h"
#include "ScanGeometry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto g = tomorecon::ScanGeometry::FromJson(std::string(reinterpret_cast<const char*>(data), size),
                                                     "input.json");
    g.Validate();
  } catch (const tomorecon::Error&) {
  }
  return 0;
}
