#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FrameRows.h"
#include "SampleStack.h"

namespace tomorecon {

// What a headerless raw file cannot say about itself.
struct RawLayout {
  long long nx = 0, ny = 0, nz = 1;
  ElementType type = ElementType::Float32;
  bool bigEndian = false;
  std::uint64_t headerBytes = 0;  // bytes to skip before the samples
};

// Reads headerless raw samples.  The file must hold exactly headerBytes plus
// the samples the layout describes: a longer file means the sizes are wrong,
// just as a shorter one does.
class RawReader {
 public:
  static SampleStack Read(const std::string& path, const RawLayout& layout);
  // The file's size against the layout, without reading the samples.
  static void Check(const std::string& path, const RawLayout& layout);
  // Rows `rows` of every image into the sink's buffers (a null destination
  // skips the image), after the same size check as Read().
  static void ReadSlices(const std::string& path, const RawLayout& layout, RowRange rows,
                         const FrameSink& sink);
  static SampleStack ReadFromMemory(const unsigned char* data, std::size_t size, const RawLayout& layout,
                                    const std::string& name);
};

}  // namespace tomorecon
