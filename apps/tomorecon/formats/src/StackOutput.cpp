#include "StackOutput.h"

#include "Error.h"
#include "StackFileName.h"
#include "TiffStackWriter.h"

namespace tomorecon {

StackOutput::StackOutput(OutputSet& outputs, const std::string& path, bool compress) : compress_(compress) {
  CheckStackOutputName(path, compress);
  const std::string ext = StackFileExtension(path);
  tiff_ = IsTiffExtension(ext);
  // The data file first: committed in this order, a header never names a
  // data file that is not there.
  if (ext == ".mhd") data_ = &outputs.Add(path.substr(0, path.size() - 4) + (compress ? ".zraw" : ".raw"));
  file_ = &outputs.Add(path);
}

StackOutput::~StackOutput() = default;

void StackOutput::Write(const SampleStack& stack, const std::string& comment) {
  if (tiff_)
    TiffStackWriter::Write(*file_, stack);
  else
    MetaImageWriter::Write(*file_, data_, stack, comment, compress_);
}

void StackOutput::Begin(const MetaImageWriter::Layout& layout, const std::string& comment) {
  if (compress_) throw Error("internal: a compressed stack cannot be written slice by slice");
  slices_ = layout.nz;
  appended_ = 0;
  if (tiff_)
    pages_ = std::make_unique<TiffStackWriter>(*file_, layout.type, layout.nx, layout.ny, layout.nz);
  else
    MetaImageWriter::WriteHeader(*file_, data_, layout, comment);
}

void StackOutput::Append(const SampleStack& stack, int first, int count) {
  if (first != appended_ || appended_ + count > slices_)
    throw Error("internal: the slices of a stack came out of order");
  const std::size_t sliceBytes = stack.SliceCount() * Info(stack.Type()).size;
  const unsigned char* samples = stack.Bytes() + sliceBytes * static_cast<std::size_t>(first);
  if (pages_)
    pages_->WritePages(samples, count);
  else
    MetaImageWriter::WriteSamples(data_ ? *data_ : *file_, stack.Type(), samples,
                                  stack.SliceCount() * static_cast<std::size_t>(count));
  appended_ += count;
}

void StackOutput::End() {
  if (appended_ != slices_) throw Error("internal: a stack was ended before its last slice");
  if (pages_) pages_->Finish();
  pages_.reset();
}

}  // namespace tomorecon
