/*
 * Hands arbitrary bytes to the TIFF stack reader under the fuzzing size limit, with
 * tomorecon::Error as an ordinary refusal.
 */
#include <cstddef>
#include <cstdint>

#include "Error.h"
#include "FuzzLimits.h"
#include "TiffStackReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tomoreconFuzzLimits();
  try {
    tomorecon::TiffStackReader::ReadFromMemory(data, size, "input.tif");
  } catch (const tomorecon::Error&) {
  }
  return 0;
}
