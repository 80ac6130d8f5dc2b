#pragma once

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
};

}  // namespace tomorecon
