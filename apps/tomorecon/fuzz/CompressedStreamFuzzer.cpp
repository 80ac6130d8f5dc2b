#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CompressedStream.h"
#include "Error.h"

// The first 8 bytes choose the inflated size (up to 1 MiB) and a band to take
// out of it, as frames are read from a compressed stack; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint32_t outBytes, skip;
  std::memcpy(&outBytes, data, 4);
  std::memcpy(&skip, data + 4, 4);
  outBytes %= 1u << 20;
  skip = outBytes ? skip % (outBytes + 1) : 0;
  try {
    tomorecon::CompressedStream::Reader reader(data + 8, size - 8, outBytes, "input.zraw");
    std::vector<unsigned char> band(outBytes - skip);
    reader.Read(nullptr, skip);
    reader.Read(band.data(), band.size());
    reader.Finish();
  } catch (const tomorecon::Error&) {
  }
  return 0;
}
