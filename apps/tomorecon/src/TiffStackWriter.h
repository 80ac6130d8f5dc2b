#pragma once

#include "AtomicOutputFile.h"
#include "SampleStack.h"

namespace tomorecon {

// Writes a stack as an uncompressed multi-page TIFF, one page per image, in
// the stack's element type, into a file reserved by the caller (written, not
// committed).
class TiffStackWriter {
 public:
  static void Write(AtomicOutputFile& file, const SampleStack& stack);
};

}  // namespace tomorecon
