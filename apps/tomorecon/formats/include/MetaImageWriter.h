#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "AtomicOutputFile.h"
#include "SampleStack.h"

namespace tomorecon {

// Writes a stack as MetaImage into files reserved by the caller: with no
// `data` file, header and samples in one (.mha); else the header names the
// data file by its name alone, so the two must share a folder (.mhd and .raw).
// Little-endian data, spacing and origin from the stack, the comment in the
// Comment field; with `compress`, the samples as one zlib stream
// (CompressedData = True).  The files are written, not committed.
class MetaImageWriter {
 public:
  static void Write(AtomicOutputFile& header, AtomicOutputFile* data, const SampleStack& stack,
                    const std::string& comment = "", bool compress = false);

  // What the header says about a stack, without its samples.
  struct Layout {
    ElementType type = ElementType::Float32;
    long long nx = 0, ny = 0, nz = 0;
    std::array<double, 3> spacing{1.0, 1.0, 1.0};
    std::array<double, 3> origin{0.0, 0.0, 0.0};
    int dims = 3;
    static Layout Of(const SampleStack& stack);
  };
  // The header of uncompressed samples alone, for writers that put the
  // samples in place themselves: they start right after it (.mha) or at the
  // start of `data`.
  static void WriteHeader(AtomicOutputFile& header, const AtomicOutputFile* data, const Layout& layout,
                          const std::string& comment = "");
  // `count` uncompressed samples of `type` in the host's order, appended
  // little-endian.
  static void WriteSamples(AtomicOutputFile& file, ElementType type, const unsigned char* samples,
                           std::size_t count);
};

}  // namespace tomorecon
