#pragma once

#include <string>

#include "SampleStack.h"

namespace tomorecon {

// Writes a stack as .mha (header and data in one file) or, for a name ending
// in .mhd, as a header plus a .raw data file beside it.  Little-endian data,
// spacing and origin from the stack, the comment in the Comment field; with
// `compress`, the data as one zlib stream (CompressedData = True, the data
// file of an .mhd then ends in .zraw).  Both files appear only when complete.
class MetaImageWriter {
 public:
  static void Write(const std::string& path, const SampleStack& stack, const std::string& comment = "",
                    bool compress = false);
};

}  // namespace tomorecon
