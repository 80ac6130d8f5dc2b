#include "MetaImageReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "CheckedSize.h"
#include "CompressedStream.h"
#include "Error.h"
#include "SystemMemory.h"

namespace tomorecon {
namespace {

// A header is a few hundred bytes; anything longer is not a header.
constexpr std::size_t kMaxHeaderBytes = 1 << 16;

// The carriage return is stripped too, so headers with Windows line ends parse the same.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool ParseBool(const std::string& value, const std::string& key, const std::string& name) {
  const std::string v = Lower(value);
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  throw Error(name + ": " + key + " must be True or False, not '" + value + "'");
}

// Extraction stops at the first thing that is not a number. If that happens before the end of the
// text, as in "1 2 x", the value is refused. An empty value gives an empty list, so callers that
// need a certain count check it themselves.
template <typename T>
std::vector<T> ParseList(const std::string& value, const std::string& key, const std::string& name) {
  std::istringstream in(value);
  std::vector<T> out;
  T v;
  while (in >> v) out.push_back(v);
  if (!in.eof()) throw Error(name + ": " + key + " holds something that is not a number: '" + value + "'");
  return out;
}

std::vector<unsigned char> ReadWholeFile(const std::string& path, std::uint64_t offset, std::uint64_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path + ": cannot open: " + std::strerror(errno));
  in.seekg(0, std::ios::end);
  const std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
  if (offset > size) throw Error(path + ": truncated: the data would start at byte " + std::to_string(offset));
  const std::uint64_t n = std::min<std::uint64_t>(size - offset, maxBytes);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(n));
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
  if (!in) throw Error(path + ": read error");
  return bytes;
}

std::uint64_t FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw Error(path + ": cannot open: " + std::strerror(errno));
  return static_cast<std::uint64_t>(in.tellg());
}

// Keeps the final slash so that a file name can be appended directly; a path without a slash gives
// an empty string.
std::string Directory(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::uint64_t MetaImageHeader::DataBytes() const {
  return CheckedProduct({static_cast<std::uint64_t>(size[0]), static_cast<std::uint64_t>(size[1]),
                         static_cast<std::uint64_t>(size[2]), Info(type).size},
                        "MetaImage data");
}

// Reads "key = value" lines up to and including ElementDataFile, which has to come last because
// LOCAL samples start right after its line break. Keys are compared in lower case, and blank lines
// are passed over.
MetaImageHeader MetaImageReader::ParseHeader(const unsigned char* data, std::size_t size, const std::string& name) {
  MetaImageHeader h;
  bool haveType = false, haveSize = false, haveDataFile = false, haveNDims = false;
  std::size_t pos = 0;
  const std::size_t limit = std::min(size, kMaxHeaderBytes);
  while (!haveDataFile) {
    if (pos >= limit) {
      throw Error(name + (size == 0 ? ": empty file" : ": not a MetaImage header (no ElementDataFile line)"));
    }
    // The search is bounded by the limit, so a binary file without line breaks is not scanned
    // beyond the header's maximum length.
    const auto* nl = static_cast<const unsigned char*>(std::memchr(data + pos, '\n', limit - pos));
    const std::size_t end = nl ? static_cast<std::size_t>(nl - data) : limit;
    if (!nl && end == size) {
      // A header that ends without a newline: fine when it is the last line of an .mhd.
    } else if (!nl) {
      throw Error(name + ": not a MetaImage header (a line is too long)");
    }
    const std::string line(reinterpret_cast<const char*>(data + pos), end - pos);
    pos = nl ? end + 1 : end;
    if (line.find('\0') != std::string::npos) throw Error(name + ": not a MetaImage header (binary bytes)");
    const std::string trimmed = Trim(line);
    if (trimmed.empty()) continue;
    const auto eq = trimmed.find('=');
    if (eq == std::string::npos) throw Error(name + ": not a MetaImage header line: '" + trimmed.substr(0, 60) + "'");
    const std::string key = Trim(trimmed.substr(0, eq));
    const std::string value = Trim(trimmed.substr(eq + 1));
    const std::string k = Lower(key);
    if (k == "objecttype") {
      if (Lower(value) != "image") throw Error(name + ": ObjectType is '" + value + "', not Image");
    } else if (k == "ndims") {
      const auto v = ParseList<long long>(value, key, name);
      if (v.size() != 1 || v[0] < 2 || v[0] > 3) throw Error(name + ": NDims must be 2 or 3, not '" + value + "'");
      h.ndims = static_cast<int>(v[0]);
      haveNDims = true;
    } else if (k == "dimsize") {
      const auto v = ParseList<long long>(value, key, name);
      if (v.empty() || v.size() > 3) throw Error(name + ": DimSize must hold 2 or 3 sizes");
      // Sizes that are not given stay 1, so "512 256" describes a single slice and the code that
      // follows can treat two and three dimensions alike.
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] < 1) throw Error(name + ": DimSize holds a size below 1: '" + value + "'");
        h.size[i] = v[i];
      }
      if (haveNDims && static_cast<int>(v.size()) != h.ndims)
        throw Error(name + ": DimSize has " + std::to_string(v.size()) + " sizes but NDims is " + std::to_string(h.ndims));
      if (!haveNDims) h.ndims = static_cast<int>(v.size());
      haveSize = true;
    } else if (k == "elementtype") {
      const auto t = ParseElementType(value);
      // The prefix is demanded separately, so a type name that ParseElementType would accept in
      // another spelling is still refused in a header.
      if (!t || value.rfind("MET_", 0) != 0) throw Error(name + ": unsupported element type " + value);
      h.type = *t;
      haveType = true;
    } else if (k == "elementspacing" || k == "elementsize") {
      const auto v = ParseList<double>(value, key, name);
      // Axes without a value keep the default of 1.0, and values past the third are ignored.
      for (std::size_t i = 0; i < v.size() && i < 3; ++i) h.spacing[i] = v[i];
      h.hasSpacing = true;
    } else if (k == "offset" || k == "origin" || k == "position") {
      const auto v = ParseList<double>(value, key, name);
      for (std::size_t i = 0; i < v.size() && i < 3; ++i) h.origin[i] = v[i];
      h.hasOrigin = true;
    } else if (k == "binarydatabyteordermsb" || k == "elementbyteordermsb") {
      h.bigEndian = ParseBool(value, key, name);
    } else if (k == "binarydata") {
      if (!ParseBool(value, key, name)) throw Error(name + ": ASCII MetaImage data are not supported");
    } else if (k == "compresseddata") {
      h.compressed = ParseBool(value, key, name);
    } else if (k == "compresseddatasize") {
      const auto v = ParseList<long long>(value, key, name);
      if (v.size() != 1 || v[0] < 1) throw Error(name + ": CompressedDataSize must be a byte count");
      h.compressedSize = v[0];
    } else if (k == "elementnumberofchannels") {
      const auto v = ParseList<long long>(value, key, name);
      if (v.size() != 1 || v[0] != 1) throw Error(name + ": only single-channel images are supported");
    } else if (k == "headersize") {
      const auto v = ParseList<long long>(value, key, name);
      if (v.size() != 1 || v[0] < -1) throw Error(name + ": HeaderSize must be -1 or a byte count");
      h.headerSize = v[0];
    } else if (k == "comment") {
      h.comment = value;
    } else if (k == "elementdatafile") {
      if (value.empty()) throw Error(name + ": ElementDataFile is empty");
      // A percent sign marks a numbered file pattern and a space separates its range, so a single
      // file whose name holds a space is refused as well.
      if (Lower(value) == "list" || value.find('%') != std::string::npos || value.find(' ') != std::string::npos)
        throw Error(name + ": image data split over several files are not supported");
      h.dataFile = value;
      haveDataFile = true;
    }
    // Other keys (TransformMatrix, CenterOfRotation, AnatomicalOrientation, ...) do not change the samples.
  }
  if (!haveSize) throw Error(name + ": the header has no DimSize");
  if (!haveType) throw Error(name + ": the header has no ElementType");
  // The position is now just past the line break of the ElementDataFile line, which is the first
  // sample byte for LOCAL data.
  h.dataOffset = pos;
  h.DataBytes();  // refuses sizes whose byte count overflows
  return h;
}

SampleStack MetaImageReader::Decode(const MetaImageHeader& h, const unsigned char* data, std::size_t size,
                                    const std::string& name) {
  const std::uint64_t need = h.DataBytes();
  if (h.compressed) {
    if (h.compressedSize >= 0 && static_cast<std::uint64_t>(h.compressedSize) != size) {
      throw Error(name + (static_cast<std::uint64_t>(h.compressedSize) > size ? ": truncated" : ": stray bytes") +
                  ": CompressedDataSize is " + std::to_string(h.compressedSize) + " bytes, the file holds " +
                  std::to_string(size));
    }
    SampleStack stack(h.type, h.size[0], h.size[1], h.size[2]);
    CompressedStream::Inflate(data, size, stack.Bytes(), stack.ByteSize(), name);
    return Finish(h, std::move(stack));
  }
  if (size < need) {
    throw Error(name + ": truncated: the header describes " + std::to_string(need) + " bytes of data, the file holds " +
                std::to_string(size));
  }
  if (size > need) {
    throw Error(name + ": the header describes " + std::to_string(need) + " bytes of data but the file holds " +
                std::to_string(size));
  }
  SampleStack stack(h.type, h.size[0], h.size[1], h.size[2]);
  std::memcpy(stack.Bytes(), data, stack.ByteSize());
  return Finish(h, std::move(stack));
}

SampleStack MetaImageReader::Finish(const MetaImageHeader& h, SampleStack stack) {
  if (h.bigEndian == HostIsLittleEndian()) SwapBytes(stack.Bytes(), stack.Count(), Info(h.type).size);
  stack.spacing = h.spacing;
  stack.origin = h.origin;
  stack.dims = h.ndims;
  return stack;
}

MetaImageHeader MetaImageReader::ReadHeader(const std::string& path) {
  const auto head = ReadWholeFile(path, 0, kMaxHeaderBytes);
  return ParseHeader(head.data(), head.size(), path);
}

SampleStack MetaImageReader::Read(const std::string& path) {
  const MetaImageHeader h = ReadHeader(path);
  if (Lower(h.dataFile) == "local") {
    const std::uint64_t fileSize = FileSize(path);
    if (h.headerSize != 0 && h.headerSize != -1) throw Error(path + ": HeaderSize is not used with LOCAL data");
    const std::uint64_t available = fileSize - h.dataOffset;
    if (h.compressed) return ReadCompressed(h, path, h.dataOffset, available);
    const std::uint64_t need = h.DataBytes();
    if (available != need) {
      return Decode(h, nullptr, static_cast<std::size_t>(available), path);
    }
    const auto bytes = ReadWholeFile(path, h.dataOffset, need);
    return Decode(h, bytes.data(), bytes.size(), path);
  }
  std::string dataPath = h.dataFile;
  if (dataPath.empty() || dataPath[0] != '/') dataPath = Directory(path) + dataPath;
  const std::uint64_t dataSize = FileSize(dataPath);
  if (h.compressed) {
    if (h.headerSize == -1 && h.compressedSize < 0)
      throw Error(path + ": HeaderSize = -1 with compressed data needs CompressedDataSize");
    const std::uint64_t offset = h.headerSize == -1 ? dataSize - std::min<std::uint64_t>(dataSize, h.compressedSize)
                                                    : static_cast<std::uint64_t>(h.headerSize);
    if (offset > dataSize) throw Error(dataPath + ": truncated: the data would start at byte " + std::to_string(offset));
    return ReadCompressed(h, dataPath, offset, dataSize - offset);
  }
  const std::uint64_t need = h.DataBytes();
  std::uint64_t offset = 0;
  if (h.headerSize == -1) {
    if (dataSize < need) return Decode(h, nullptr, static_cast<std::size_t>(dataSize), dataPath);
    offset = dataSize - need;
  } else {
    offset = static_cast<std::uint64_t>(h.headerSize);
    if (offset > dataSize) return Decode(h, nullptr, 0, dataPath);
    if (dataSize - offset != need)
      return Decode(h, nullptr, static_cast<std::size_t>(dataSize - offset), dataPath);
  }
  const auto bytes = ReadWholeFile(dataPath, offset, need);
  return Decode(h, bytes.data(), bytes.size(), dataPath);
}

MetaImageReader::DataLocation MetaImageReader::Locate(const std::string& path, const MetaImageHeader& h) {
  DataLocation where;
  if (Lower(h.dataFile) == "local") {
    if (h.headerSize != 0 && h.headerSize != -1) throw Error(path + ": HeaderSize is not used with LOCAL data");
    where.path = path;
    where.offset = h.dataOffset;
    where.bytes = FileSize(path) - h.dataOffset;
    return where;
  }
  where.path = h.dataFile;
  if (where.path[0] != '/') where.path = Directory(path) + where.path;
  const std::uint64_t size = FileSize(where.path);
  const std::uint64_t stored = h.compressed ? static_cast<std::uint64_t>(std::max(h.compressedSize, 0LL)) : h.DataBytes();
  if (h.headerSize == -1) {
    if (h.compressed && h.compressedSize < 0)
      throw Error(path + ": HeaderSize = -1 with compressed data needs CompressedDataSize");
    where.offset = size - std::min(size, stored);
  } else {
    where.offset = static_cast<std::uint64_t>(h.headerSize);
    if (where.offset > size) throw Error(where.path + ": truncated: the data would start at byte " + std::to_string(where.offset));
  }
  where.bytes = size - where.offset;
  return where;
}

void MetaImageReader::ReadSlices(const std::string& path, const MetaImageHeader& h, int first, int count, RowRange rows,
                                 const FrameSink& sink) {
  if (first < 0 || count < 0 || first + count > h.size[2] || rows.begin < 0 || rows.end > h.size[1] ||
      rows.begin >= rows.end)
    throw Error("internal: slices or rows outside the MetaImage");
  const DataLocation where = Locate(path, h);
  const std::size_t esize = Info(h.type).size;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(h.size[0]) * esize;
  const std::uint64_t sliceBytes = rowBytes * static_cast<std::uint64_t>(h.size[1]);
  const std::uint64_t bandBytes = rowBytes * static_cast<std::uint64_t>(rows.Count());
  const std::uint64_t need = h.DataBytes();
  std::ifstream in(where.path, std::ios::binary);
  if (!in) throw Error(where.path + ": cannot open: " + std::strerror(errno));
  in.seekg(static_cast<std::streamoff>(where.offset));
  const bool swap = h.bigEndian == HostIsLittleEndian();
  if (h.compressed) {
    if (h.compressedSize >= 0 && static_cast<std::uint64_t>(h.compressedSize) != where.bytes) {
      throw Error(where.path + (static_cast<std::uint64_t>(h.compressedSize) > where.bytes ? ": truncated" : ": stray bytes") +
                  ": CompressedDataSize is " + std::to_string(h.compressedSize) + " bytes, the file holds " +
                  std::to_string(where.bytes));
    }
    // A stream is read in order: skip to each band, inflate it, and skip the rest of its slice.
    CompressedStream::Reader stream(in, where.bytes, need, where.path);
    stream.Read(nullptr, sliceBytes * static_cast<std::uint64_t>(first));
    for (int k = first; k < first + count; ++k) {
      unsigned char* out = sink.destination(k);
      stream.Read(nullptr, rowBytes * static_cast<std::uint64_t>(rows.begin));
      stream.Read(out, bandBytes);
      stream.Read(nullptr, sliceBytes - rowBytes * static_cast<std::uint64_t>(rows.end));
      if (swap) SwapBytes(out, static_cast<std::size_t>(bandBytes / esize), esize);
      if (sink.filled) sink.filled(k);
    }
    if (first + count == h.size[2]) stream.Finish();
    return;
  }
  if (where.bytes != need) Decode(h, nullptr, static_cast<std::size_t>(where.bytes), where.path);
  for (int k = first; k < first + count; ++k) {
    unsigned char* out = sink.destination(k);
    in.seekg(static_cast<std::streamoff>(where.offset + sliceBytes * k + rowBytes * rows.begin));
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(bandBytes));
    if (!in) throw Error(where.path + ": read error");
    if (swap) SwapBytes(out, static_cast<std::size_t>(bandBytes / esize), esize);
    if (sink.filled) sink.filled(k);
  }
}

SampleStack MetaImageReader::ReadCompressed(const MetaImageHeader& h, const std::string& dataPath,
                                            std::uint64_t offset, std::uint64_t available) {
  // The stream is held whole while it is inflated: it must fit beside the image.
  SystemMemory::Require(CheckedSum({available, h.DataBytes()}, "compressed image"), "a compressed image");
  const auto bytes = ReadWholeFile(dataPath, offset, available);
  return Decode(h, bytes.data(), bytes.size(), dataPath);
}

SampleStack MetaImageReader::ReadFromMemory(const unsigned char* data, std::size_t size, const std::string& name) {
  const MetaImageHeader h = ParseHeader(data, size, name);
  if (Lower(h.dataFile) != "local") throw Error(name + ": an image in memory must hold its data (LOCAL)");
  return Decode(h, data + h.dataOffset, size - h.dataOffset, name);
}

}  // namespace tomorecon
