#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "FrameRows.h"
#include "SampleStack.h"

namespace tomorecon {

// Reads a multi-page TIFF: every page one image of the stack, all pages of
// the same size and sample format, one sample per pixel, 8, 16 or 32-bit
// integers (signed or unsigned), 32 or 64-bit floats, striped (not tiled),
// any compression libtiff decodes.
class TiffStackReader {
 public:
  static SampleStack Read(const std::string& path);
  static SampleStack ReadFromMemory(const unsigned char* data, std::size_t size, const std::string& name);
  // Pages, size and type of the first page, for `info`, without reading the samples.
  static std::string Describe(const std::string& path);
  // Width, height and page count, without reading the samples.
  static std::array<long long, 3> ReadSize(const std::string& path);
  // The element type of the first page.
  static ElementType ReadType(const std::string& path);
  // Rows `rows` of pages [first, first + count), each of the first page's size
  // and type, into the sink's buffers.
  static void ReadPages(const std::string& path, int first, int count, RowRange rows, const FrameSink& sink);
};

}  // namespace tomorecon
