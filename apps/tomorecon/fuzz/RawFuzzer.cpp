#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Error.h"
#include "FuzzLimits.h"
#include "RawReader.h"

// The first 16 bytes choose the layout (three 32-bit sizes, the element type,
// the byte order, the header length); the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tomoreconFuzzLimits();
  if (size < 16) return 0;
  std::int32_t sizes[3];
  std::memcpy(sizes, data, sizeof sizes);
  tomorecon::RawLayout layout;
  layout.nx = sizes[0];
  layout.ny = sizes[1];
  layout.nz = sizes[2];
  layout.type = static_cast<tomorecon::ElementType>(data[12] % 8);
  layout.bigEndian = (data[13] & 1) != 0;
  layout.headerBytes = data[14];
  try {
    tomorecon::RawReader::ReadFromMemory(data + 16, size - 16, layout, "input.raw");
  } catch (const tomorecon::Error&) {
  }
  return 0;
}
