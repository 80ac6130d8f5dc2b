#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FrameRows.h"
#include "MetaImageHeader.h"
#include "SampleStack.h"

namespace tomorecon {

// Reads .mha files (header and data in one file) and .mhd files (header only,
// data in the file its ElementDataFile names).  Every contradiction between
// the header and the data, and every feature not read (several channels,
// ASCII data, file lists), is an Error naming the file.  Compressed data
// (CompressedData = True) are inflated with zlib.
class MetaImageReader {
 public:
  static MetaImageHeader ReadHeader(const std::string& path);
  static SampleStack Read(const std::string& path);
  // Rows `rows` of slices [first, first + count) into the sink's buffers,
  // without reading the rest of the image into memory.
  static void ReadSlices(const std::string& path, const MetaImageHeader& header, int first, int count, RowRange rows,
                         const FrameSink& sink);
  // An .mha image held in memory (LOCAL data only); `name` labels errors.
  static SampleStack ReadFromMemory(const unsigned char* data, std::size_t size, const std::string& name);

 private:
  static MetaImageHeader ParseHeader(const unsigned char* data, std::size_t size, const std::string& name);
  static SampleStack Decode(const MetaImageHeader& header, const unsigned char* data, std::size_t size,
                            const std::string& name);
  static SampleStack ReadCompressed(const MetaImageHeader& header, const std::string& dataPath, std::uint64_t offset,
                                    std::uint64_t available);
  // The file holding the samples, where they start, and how many bytes follow.
  struct DataLocation {
    std::string path;
    std::uint64_t offset = 0, bytes = 0;
  };
  static DataLocation Locate(const std::string& path, const MetaImageHeader& header);
  // Byte order, spacing, origin and dimensions of the decoded samples.
  static SampleStack Finish(const MetaImageHeader& header, SampleStack stack);
};

}  // namespace tomorecon
