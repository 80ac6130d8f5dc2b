#include "StackOutput.h"

#include "MetaImageWriter.h"
#include "StackFiles.h"
#include "TiffStackWriter.h"

namespace tomorecon {

StackOutput::StackOutput(OutputSet& outputs, const std::string& path, bool compress) : compress_(compress) {
  // Checked before the first Add, so a refused name reserves nothing.
  StackFiles::CheckWritable(path, compress);
  const std::string ext = StackFiles::Extension(path);
  tiff_ = ext == ".tif" || ext == ".tiff";
  // The data file first: committed in this order, a header never names a
  // data file that is not there.
  if (ext == ".mhd") data_ = &outputs.Add(path.substr(0, path.size() - 4) + (compress ? ".zraw" : ".raw"));
  file_ = &outputs.Add(path);
}

void StackOutput::Write(const SampleStack& stack, const std::string& comment) {
  if (tiff_)
    TiffStackWriter::Write(*file_, stack);
  else
    MetaImageWriter::Write(*file_, data_, stack, comment, compress_);
}

}  // namespace tomorecon
