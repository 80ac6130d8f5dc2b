#include <cstddef>
#include <cstdint>
#include <string>

#include "Error.h"
#include "RtkGeometryFile.h"

// An RTK geometry file, converted for a detector of 64 x 48 pixels of 0.5 mm.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto orbit = tomorecon::RtkGeometryFile::Parse(
        std::string(reinterpret_cast<const char*>(data), size), "input.xml");
    tomorecon::DetectorPlacement header;
    header.given = true;
    header.pitch = {0.5, 0.5};
    header.origin = {-15.75, -11.75};
    tomorecon::RtkGeometryFile::ToScanGeometry(orbit, 64, 48, header).Validate();
  } catch (const tomorecon::Error&) {
  }
  return 0;
}
