#pragma once

#include <string>

#include "OutputSet.h"
#include "SampleStack.h"

namespace tomorecon {

// A stack a command will write: its files reserved in the command's
// OutputSet before the work (for a .mhd name the header and the .raw data
// file beside it, .zraw when compressed), written by the name's format when
// the stack is ready, and made visible when the set is committed.
class StackOutput {
 public:
  // Throws Error for a name without a format's extension or an unusable
  // place; `compress` (MetaImage only) writes the samples zlib-compressed.
  StackOutput(OutputSet& outputs, const std::string& path, bool compress = false);
  // The comment is kept by MetaImage only.
  void Write(const SampleStack& stack, const std::string& comment = "");

 private:
  bool tiff_ = false;
  bool compress_ = false;
  AtomicOutputFile* data_ = nullptr;  // a .mhd's data file
  AtomicOutputFile* file_ = nullptr;
};

}  // namespace tomorecon
