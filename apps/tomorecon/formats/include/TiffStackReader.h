#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FrameRows.h"
#include "SampleStack.h"

namespace tomorecon {

// What a TIFF stack holds, as far as it can be known without decoding it.
struct TiffStackFormat {
  std::uint32_t width = 0, height = 0;
  long long pages = 0;
  ElementType type = ElementType::UInt8;
  bool minIsWhite = false;  // integer samples are inverted when read
};

// Reads a multi-page TIFF: every page one image of the stack, all pages of
// the same size and sample format, one grey sample per pixel, 8, 16 or 32-bit
// integers (signed or unsigned), 32 or 64-bit floats, striped (not tiled),
// any compression libtiff decodes.  MinIsWhite integer pages are inverted
// (v -> max - v for unsigned, -1 - v for signed samples) so that larger
// values are always brighter; palette pages, which hold colour indices, and
// MinIsWhite floats are refused.
//
// The page directories are walked in order, once to check every page and
// once to read it.  Before any memory is claimed, every strip must lie inside
// the file, uncompressed strips must hold their rows, and compressed ones
// must be large enough for their codec's highest compression ratio.
class TiffStackReader {
 public:
  static SampleStack Read(const std::string& path);
  static SampleStack ReadFromMemory(const unsigned char* data, std::size_t size, const std::string& name);
  // Every page checked, nothing decoded.
  static TiffStackFormat ReadFormat(const std::string& path);
  // The samples of every page, in the host's byte order, into `destination`,
  // which holds width x height x pages samples of the format's type.
  static void ReadSamples(const std::string& path, const TiffStackFormat& format, unsigned char* destination);
  // Rows `rows` of pages [first, first + count) into the sink's buffers,
  // after the same check of every page as Read(); only the strips that hold
  // those rows are decoded.
  static void ReadPages(const std::string& path, int first, int count, RowRange rows, const FrameSink& sink);
  // Pages, size and type, for `info`, without reading the samples.
  static std::string Describe(const std::string& path);
  // Width, height and page count, without reading the samples.
  static std::array<long long, 3> ReadSize(const std::string& path);
  // Rows `rows` of every page, page p into sink.destination(p), each page
  // handed to sink.filled before the next is read.
  static void ReadPages(const std::string& path, const TiffStackFormat& format, RowRange rows,
                        const FrameSink& sink);
};

}  // namespace tomorecon
