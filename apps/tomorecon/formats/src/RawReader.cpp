#include "RawReader.h"

#include <cstring>

#include "CheckedSize.h"
#include "MetaImageReader.h"
#include "Error.h"
#include "InputFile.h"

namespace tomorecon {
namespace {

void CheckSize(std::uint64_t size, const RawLayout& layout, const std::string& name) {
  const std::uint64_t need = CheckedSum(
      {layout.headerBytes, SampleStack::ByteCount(layout.type, layout.nx, layout.ny, layout.nz)}, name);
  if (size < need)
    throw Error(name + ": truncated: the raw layout needs " + std::to_string(need) +
                " bytes, the file holds " + std::to_string(size));
  if (size > need)
    throw Error(name + ": the raw layout needs " + std::to_string(need) + " bytes but the file holds " +
                std::to_string(size));
}

void FixByteOrder(SampleStack& stack, const RawLayout& layout) {
  if (layout.bigEndian == HostIsLittleEndian())
    SwapBytes(stack.Bytes(), stack.Count(), Info(layout.type).size);
  stack.dims = layout.nz == 1 ? 2 : 3;
}

}  // namespace

SampleStack RawReader::Read(const std::string& path, const RawLayout& layout) {
  const InputFile file(path);
  CheckSize(file.Size(), layout, path);
  SampleStack stack(layout.type, layout.nx, layout.ny, layout.nz);
  file.ReadAt(layout.headerBytes, stack.Bytes(), stack.ByteSize());
  FixByteOrder(stack, layout);
  return stack;
}

void RawReader::Check(const std::string& path, const RawLayout& layout) {
  CheckSize(InputFile(path).Size(), layout, path);
}

void RawReader::ReadSlices(const std::string& path, const RawLayout& layout, RowRange rows,
                           const FrameSink& sink) {
  Check(path, layout);
  // The samples as a MetaImage header would describe them: the file its own
  // data file, the samples after its header bytes.
  MetaImageHeader header;
  header.ndims = 3;
  header.size = {layout.nx, layout.ny, layout.nz};
  header.type = layout.type;
  header.bigEndian = layout.bigEndian;
  const auto slash = path.find_last_of('/');
  header.dataFile = slash == std::string::npos ? path : path.substr(slash + 1);
  header.headerSize = static_cast<long long>(layout.headerBytes);
  MetaImageReader::ReadSlices(path, header, rows, sink);
}

SampleStack RawReader::ReadFromMemory(const unsigned char* data, std::size_t size, const RawLayout& layout,
                                      const std::string& name) {
  CheckSize(size, layout, name);
  SampleStack stack(layout.type, layout.nx, layout.ny, layout.nz);
  std::memcpy(stack.Bytes(), data + layout.headerBytes, stack.ByteSize());
  FixByteOrder(stack, layout);
  return stack;
}

}  // namespace tomorecon
