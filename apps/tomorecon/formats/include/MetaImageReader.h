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
// (CompressedData = True) are inflated with zlib as they are read.
class MetaImageReader {
 public:
  static MetaImageHeader ReadHeader(const std::string& path);
  static SampleStack Read(const std::string& path);
  // Error unless the data file holds the samples the header describes (a
  // compressed stream: at least as many bytes as could inflate to them);
  // nothing is read.
  static void CheckDataSize(const std::string& path, const MetaImageHeader& header);
  // The file that holds the samples: the header itself for LOCAL data.
  static std::string DataPath(const std::string& path, const MetaImageHeader& header);
  // The samples, in the host's byte order, into `destination`, which holds
  // header.DataBytes().  The data file's size is checked before anything is read.
  static void ReadSamples(const std::string& path, const MetaImageHeader& header, unsigned char* destination);
  // Rows `rows` of every slice, slice k into sink.destination(k), each handed
  // to sink.filled before the next is read; a compressed stream is inflated
  // once, in order, without being held whole.
  static void ReadSlices(const std::string& path, const MetaImageHeader& header, RowRange rows,
                         const FrameSink& sink);
  // An .mha image held in memory (LOCAL data only); `name` labels errors.
  static SampleStack ReadFromMemory(const unsigned char* data, std::size_t size, const std::string& name);

 private:
  static MetaImageHeader ParseHeader(const unsigned char* data, std::size_t size, const std::string& name);
  // Where the samples start in the data file of `size` bytes; Error unless
  // they fill it exactly.
  static std::uint64_t DataStart(const MetaImageHeader& header, std::uint64_t size, const std::string& name);
  // The same for a zlib stream, whose length is CompressedDataSize or the rest of the file.
  static std::uint64_t CompressedStart(const MetaImageHeader& header, std::uint64_t size,
                                       const std::string& name);
  static SampleStack EmptyStack(const MetaImageHeader& header);
};

}  // namespace tomorecon
