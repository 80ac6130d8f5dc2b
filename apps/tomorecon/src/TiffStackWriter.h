#pragma once

#include <string>

#include "SampleStack.h"

namespace tomorecon {

// Writes a stack as an uncompressed multi-page TIFF, one page per image, in
// the stack's element type; the file appears only when complete.
class TiffStackWriter {
 public:
  static void Write(const std::string& path, const SampleStack& stack);
};

}  // namespace tomorecon
