#include "MetaImageWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "AtomicOutputFile.h"
#include "CompressedStream.h"
#include "Error.h"

namespace tomorecon {
namespace {

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string BaseName(const std::string& path) {
  // "out/scan.raw" gives "scan.raw"; a path without a slash is already the bare name.
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `compressedBytes` > 0: the data are a zlib stream of that many bytes.
std::string Header(const SampleStack& stack, const std::string& comment, const std::string& dataFile,
                   std::size_t compressedBytes) {
  std::ostringstream h;
  h.precision(17);
  const int n = stack.dims == 2 && stack.Nz() == 1 ? 2 : 3;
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
  h << "\nDimSize = " << stack.Nx() << " " << stack.Ny();
  if (n == 3) h << " " << stack.Nz();
  h << "\nElementType = " << Info(stack.Type()).metName << "\n";
  h << "ElementDataFile = " << dataFile << "\n";
  return h.str();
}

void WriteBytes(std::ofstream& out, const SampleStack& stack) {
  const std::size_t esize = Info(stack.Type()).size;
  if (HostIsLittleEndian() || esize == 1) {
    out.write(reinterpret_cast<const char*>(stack.Bytes()), static_cast<std::streamsize>(stack.ByteSize()));
    return;
  }
  std::vector<unsigned char> chunk;
  const std::size_t perChunk = 1 << 16;
  for (std::size_t i = 0; i < stack.Count(); i += perChunk) {
    const std::size_t n = std::min(perChunk, stack.Count() - i);
    chunk.assign(stack.Bytes() + i * esize, stack.Bytes() + (i + n) * esize);
    SwapBytes(chunk.data(), n, esize);
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
  }
}

// The samples as a little-endian zlib stream.
std::vector<unsigned char> CompressedSamples(const SampleStack& stack) {
  const std::size_t esize = Info(stack.Type()).size;
  if (HostIsLittleEndian() || esize == 1) return CompressedStream::Deflate(stack.Bytes(), stack.ByteSize());
  // The stack is const, so a big-endian host swaps a full copy; one-byte samples have no order to
  // change and took the direct path above.
  std::vector<unsigned char> swapped(stack.Bytes(), stack.Bytes() + stack.ByteSize());
  SwapBytes(swapped.data(), stack.Count(), esize);
  return CompressedStream::Deflate(swapped.data(), swapped.size());
}

void WriteData(std::ofstream& out, const SampleStack& stack, const std::vector<unsigned char>* compressed) {
  if (compressed)
    out.write(reinterpret_cast<const char*>(compressed->data()), static_cast<std::streamsize>(compressed->size()));
  else
    WriteBytes(out, stack);
}

void Finish(std::ofstream& out, AtomicOutputFile& file) {
  out.flush();
  if (!out) throw Error(file.FinalPath() + ": write error: " + std::strerror(errno));
  out.close();
  file.Commit();
}

}  // namespace

void MetaImageWriter::Write(const std::string& path, const SampleStack& stack, const std::string& comment,
                            bool compress) {
  if (comment.find('\n') != std::string::npos) throw Error("internal: a MetaImage comment must be one line");
  std::vector<unsigned char> compressedData;
  if (compress) compressedData = CompressedSamples(stack);
  const std::vector<unsigned char>* compressed = compress ? &compressedData : nullptr;
  if (EndsWith(path, ".mhd")) {
    const std::string rawPath = path.substr(0, path.size() - 4) + (compress ? ".zraw" : ".raw");
    AtomicOutputFile raw(rawPath);
    AtomicOutputFile header(path);
    std::ofstream rawOut(raw.TempPath(), std::ios::binary | std::ios::trunc);
    if (!rawOut) throw Error(rawPath + ": cannot create: " + std::strerror(errno));
    WriteData(rawOut, stack, compressed);
    std::ofstream headerOut(header.TempPath(), std::ios::binary | std::ios::trunc);
    if (!headerOut) throw Error(path + ": cannot create: " + std::strerror(errno));
    headerOut << Header(stack, comment, BaseName(rawPath), compressedData.size());
    // The data first: a header never names a data file that is not there.
    Finish(rawOut, raw);
    Finish(headerOut, header);
    return;
  }
  AtomicOutputFile file(path);
  std::ofstream out(file.TempPath(), std::ios::binary | std::ios::trunc);
  if (!out) throw Error(path + ": cannot create: " + std::strerror(errno));
  out << Header(stack, comment, "LOCAL", compressedData.size());
  WriteData(out, stack, compressed);
  Finish(out, file);
}

}  // namespace tomorecon
