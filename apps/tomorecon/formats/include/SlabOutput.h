#pragma once

#include <cstdint>
#include <string>

#include "MetaImageWriter.h"
#include "OutputSet.h"
#include "SampleStack.h"

namespace tomorecon {

// The volume file of a distributed run: one file that every process writes
// its slab of slices into at once.  Rank 0 reserves it, with a named
// temporary that the other processes open by that name (on other nodes
// through a shared file system), writes the header of the whole volume and
// gives the file its full size; every process writes its slices at their
// place with positioned writes; rank 0's OutputSet makes the file visible
// once every process has written.  MetaImage (.mha, .mhd with its .raw) and
// TIFF stacks, whose page directories come first (TiffSlabLayout).
class SlabOutput {
 public:
  // Where the samples go: the temporary's name, the byte of slice 0, and the
  // bytes from one slice to the next.
  struct Target {
    std::string path;
    std::uint64_t dataStart = 0;
    std::uint64_t sliceBytes = 0;
    std::string Encode() const;
    static Target Decode(const std::string& text);
  };

  // Rank 0: reserves `path` (and a .mhd's data file) in `outputs` and writes
  // everything but the samples of the float volume `layout` describes.
  static Target Reserve(OutputSet& outputs, const std::string& path, const MetaImageWriter::Layout& layout,
                        const std::string& comment);
  // Any process: the float slices of `slab` as slices firstSlice onwards;
  // with `from` and `count`, only its slices from to from + count - 1.
  // Error names the output and says what every node needs when the file
  // cannot be opened.
  static void Write(const Target& target, const std::string& finalPath, const SampleStack& slab,
                    int firstSlice);
  static void Write(const Target& target, const std::string& finalPath, const SampleStack& slab,
                    int firstSlice, int from, int count);
};

}  // namespace tomorecon
