#include "MetaImageWriter.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "CompressedStream.h"
#include "Error.h"

namespace tomorecon {
namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `compressedBytes` > 0: the samples are a zlib stream of that many bytes.
std::string Header(const MetaImageWriter::Layout& stack, const std::string& comment,
                   const std::string& dataFile, std::size_t compressedBytes) {
  std::ostringstream h;
  h.precision(17);
  const int n = stack.dims == 2 && stack.nz == 1 ? 2 : 3;
  h << "ObjectType = Image\n";
  h << "NDims = " << n << "\n";
  h << "BinaryData = True\n";
  h << "BinaryDataByteOrderMSB = False\n";
  if (compressedBytes > 0)
    h << "CompressedData = True\nCompressedDataSize = " << compressedBytes << "\n";
  else
    h << "CompressedData = False\n";
  if (!comment.empty()) h << "Comment = " << comment << "\n";
  h << (n == 2 ? "TransformMatrix = 1 0 0 1\n" : "TransformMatrix = 1 0 0 0 1 0 0 0 1\n");
  h << "Offset = " << stack.origin[0] << " " << stack.origin[1];
  if (n == 3) h << " " << stack.origin[2];
  h << "\nElementSpacing = " << stack.spacing[0] << " " << stack.spacing[1];
  if (n == 3) h << " " << stack.spacing[2];
  h << "\nDimSize = " << stack.nx << " " << stack.ny;
  if (n == 3) h << " " << stack.nz;
  h << "\nElementType = " << Info(stack.type).metName << "\n";
  h << "ElementDataFile = " << dataFile << "\n";
  return h.str();
}

// The samples as a little-endian zlib stream.
std::vector<unsigned char> CompressedSamples(const SampleStack& stack) {
  const std::size_t esize = Info(stack.Type()).size;
  if (HostIsLittleEndian() || esize == 1) return CompressedStream::Deflate(stack.Bytes(), stack.ByteSize());
  std::vector<unsigned char> swapped(stack.Bytes(), stack.Bytes() + stack.ByteSize());
  SwapBytes(swapped.data(), stack.Count(), esize);
  return CompressedStream::Deflate(swapped.data(), swapped.size());
}

}  // namespace

MetaImageWriter::Layout MetaImageWriter::Layout::Of(const SampleStack& stack) {
  Layout layout;
  layout.type = stack.Type();
  layout.nx = stack.Nx();
  layout.ny = stack.Ny();
  layout.nz = stack.Nz();
  layout.spacing = stack.spacing;
  layout.origin = stack.origin;
  layout.dims = stack.dims;
  return layout;
}

void MetaImageWriter::WriteSamples(AtomicOutputFile& file, ElementType type, const unsigned char* samples,
                                   std::size_t count) {
  const std::size_t esize = Info(type).size;
  if (HostIsLittleEndian() || esize == 1) {
    file.Write(samples, count * esize);
    return;
  }
  std::vector<unsigned char> chunk;
  const std::size_t perChunk = 1 << 16;
  for (std::size_t i = 0; i < count; i += perChunk) {
    const std::size_t n = std::min(perChunk, count - i);
    chunk.assign(samples + i * esize, samples + (i + n) * esize);
    SwapBytes(chunk.data(), n, esize);
    file.Write(chunk.data(), chunk.size());
  }
}

void MetaImageWriter::WriteHeader(AtomicOutputFile& header, const AtomicOutputFile* data,
                                  const Layout& layout, const std::string& comment) {
  if (comment.find('\n') != std::string::npos) throw Error("internal: a MetaImage comment must be one line");
  const std::string text = Header(layout, comment, data ? BaseName(data->FinalPath()) : "LOCAL", 0);
  header.Write(text.data(), text.size());
}

void MetaImageWriter::Write(AtomicOutputFile& header, AtomicOutputFile* data, const SampleStack& stack,
                            const std::string& comment, bool compress) {
  if (comment.find('\n') != std::string::npos) throw Error("internal: a MetaImage comment must be one line");
  // The header gives the stream's length, so the stream is made first.
  const std::vector<unsigned char> stream =
      compress ? CompressedSamples(stack) : std::vector<unsigned char>();
  const std::string text =
      Header(Layout::Of(stack), comment, data ? BaseName(data->FinalPath()) : "LOCAL", stream.size());
  header.Write(text.data(), text.size());
  AtomicOutputFile& samples = data ? *data : header;
  if (compress)
    samples.Write(stream.data(), stream.size());
  else
    WriteSamples(samples, stack.Type(), stack.Bytes(), stack.Count());
}

}  // namespace tomorecon
