#pragma once

#include <memory>
#include <string>

#include "MetaImageWriter.h"
#include "OutputSet.h"
#include "SampleStack.h"

namespace tomorecon {

class TiffStackWriter;

// A stack a command will write: its files reserved in the command's
// OutputSet before the work (for a .mhd name the header and the .raw data
// file beside it, .zraw when compressed), written by the name's format when
// the stack is ready, and made visible when the set is committed.
//
// An uncompressed stack can also be written slice by slice as its slices
// become ready, in order (Begin, Append, End): the files are the same as
// those Write makes of the whole stack.
class StackOutput {
 public:
  // Throws Error for a name without a format's extension or an unusable
  // place; `compress` (MetaImage only) writes the samples zlib-compressed.
  StackOutput(OutputSet& outputs, const std::string& path, bool compress = false);
  ~StackOutput();
  // The comment is kept by MetaImage only.
  void Write(const SampleStack& stack, const std::string& comment = "");

  // Whether Begin may be called: not for a compressed stream, whose header
  // holds its length.
  bool WritesInOrder() const { return !compress_; }
  // The stack `layout` describes is to come in order.
  void Begin(const MetaImageWriter::Layout& layout, const std::string& comment = "");
  // Slices first to first + count - 1 of `stack`, which has the layout's
  // slice size; they follow the slices appended before.
  void Append(const SampleStack& stack, int first, int count);
  // After the last slice; Error when a slice is missing.
  void End();

 private:
  bool tiff_ = false;
  bool compress_ = false;
  AtomicOutputFile* data_ = nullptr;  // a .mhd's data file
  AtomicOutputFile* file_ = nullptr;
  // While a stack comes in order.
  std::unique_ptr<TiffStackWriter> pages_;
  long long slices_ = 0;
  long long appended_ = 0;
};

}  // namespace tomorecon
