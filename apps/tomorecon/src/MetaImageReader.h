#pragma once

#include <cstddef>
#include <string>

#include "MetaImageHeader.h"
#include "SampleStack.h"

namespace tomorecon {

// Reads .mha files (header and data in one file) and .mhd files (header only,
// data in the file its ElementDataFile names).  Every contradiction between
// the header and the data, and every feature not read (compression, several
// channels, ASCII data, file lists), is an Error naming the file.
class MetaImageReader {
 public:
  static MetaImageHeader ReadHeader(const std::string& path);
  static SampleStack Read(const std::string& path);
  // An .mha image held in memory (LOCAL data only); `name` labels errors.
  static SampleStack ReadFromMemory(const unsigned char* data, std::size_t size, const std::string& name);

 private:
  static MetaImageHeader ParseHeader(const unsigned char* data, std::size_t size, const std::string& name);
  static SampleStack Decode(const MetaImageHeader& header, const unsigned char* data, std::size_t size,
                            const std::string& name);
};

}  // namespace tomorecon
