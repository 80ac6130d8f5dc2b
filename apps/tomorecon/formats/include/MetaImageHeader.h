#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ElementType.h"

namespace tomorecon {

// What a MetaImage header says about its image.  Only binary single-channel
// images of two or three dimensions are read, raw or zlib-compressed.
struct MetaImageHeader {
  int ndims = 0;
  std::array<long long, 3> size{1, 1, 1};
  ElementType type = ElementType::Float32;
  bool bigEndian = false;
  std::array<double, 3> spacing{1.0, 1.0, 1.0};
  std::array<double, 3> origin{0.0, 0.0, 0.0};
  std::string dataFile;          // "LOCAL" or a file name relative to the header
  long long headerSize = 0;      // bytes to skip in an external data file; -1: data at its end
  std::uint64_t dataOffset = 0;  // for LOCAL: where the data start in the header file
  std::string comment;
  bool compressed = false;                     // CompressedData = True: a zlib stream
  long long compressedSize = -1;               // CompressedDataSize; -1 when not given
  bool hasSpacing = false, hasOrigin = false;  // the keys were present

  std::uint64_t DataBytes() const;
};

}  // namespace tomorecon
