/*
 * Feeds arbitrary bytes to the MetaImage reader under the fuzzing size limit, with
 * tomorecon::Error as an ordinary refusal.
 */
#include <cstddef>
#include <cstdint>

#include "Error.h"
#include "FuzzLimits.h"
#include "MetaImageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tomoreconFuzzLimits();
  try {
    tomorecon::MetaImageReader::ReadFromMemory(data, size, "input.mha");
  } catch (const tomorecon::Error&) {
  }
  return 0;
}
