#include "MetaImageReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

#include "CheckedSize.h"
#include "CompressedStream.h"
#include "Error.h"
#include "InputFile.h"
#include "SystemMemory.h"

namespace tomorecon {
namespace {

// A header is a few hundred bytes; anything longer is not a header.
constexpr std::size_t kMaxHeaderBytes = 1 << 16;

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

template <typename T>
std::vector<T> ParseList(const std::string& value, const std::string& key, const std::string& name) {
  std::istringstream in(value);
  std::vector<T> out;
  T v;
  while (in >> v) out.push_back(v);
  if (!in.eof()) throw Error(name + ": " + key + " holds something that is not a number: '" + value + "'");
  return out;
}

std::string Directory(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsLocal(const MetaImageHeader& h) { return Lower(h.dataFile) == "local"; }

void ToHostOrder(const MetaImageHeader& h, unsigned char* samples) {
  const std::size_t esize = Info(h.type).size;
  if (h.bigEndian == HostIsLittleEndian())
    SwapBytes(samples, static_cast<std::size_t>(h.DataBytes() / esize), esize);
}

}  // namespace

std::uint64_t MetaImageHeader::DataBytes() const {
  return CheckedProduct({static_cast<std::uint64_t>(size[0]), static_cast<std::uint64_t>(size[1]),
                         static_cast<std::uint64_t>(size[2]), Info(type).size},
                        "MetaImage data");
}

MetaImageHeader MetaImageReader::ParseHeader(const unsigned char* data, std::size_t size,
                                             const std::string& name) {
  MetaImageHeader h;
  bool haveType = false, haveSize = false, haveDataFile = false, haveNDims = false;
  std::size_t pos = 0;
  const std::size_t limit = std::min(size, kMaxHeaderBytes);
  while (!haveDataFile) {
    if (pos >= limit) {
      throw Error(name + (size == 0 ? ": empty file" : ": not a MetaImage header (no ElementDataFile line)"));
    }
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
    if (eq == std::string::npos)
      throw Error(name + ": not a MetaImage header line: '" + trimmed.substr(0, 60) + "'");
    const std::string key = Trim(trimmed.substr(0, eq));
    const std::string value = Trim(trimmed.substr(eq + 1));
    const std::string k = Lower(key);
    if (k == "objecttype") {
      if (Lower(value) != "image") throw Error(name + ": ObjectType is '" + value + "', not Image");
    } else if (k == "ndims") {
      const auto v = ParseList<long long>(value, key, name);
      if (v.size() != 1 || v[0] < 2 || v[0] > 3)
        throw Error(name + ": NDims must be 2 or 3, not '" + value + "'");
      h.ndims = static_cast<int>(v[0]);
      haveNDims = true;
    } else if (k == "dimsize") {
      const auto v = ParseList<long long>(value, key, name);
      if (v.empty() || v.size() > 3) throw Error(name + ": DimSize must hold 2 or 3 sizes");
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] < 1) throw Error(name + ": DimSize holds a size below 1: '" + value + "'");
        h.size[i] = v[i];
      }
      if (haveNDims && static_cast<int>(v.size()) != h.ndims)
        throw Error(name + ": DimSize has " + std::to_string(v.size()) + " sizes but NDims is " +
                    std::to_string(h.ndims));
      if (!haveNDims) h.ndims = static_cast<int>(v.size());
      haveSize = true;
    } else if (k == "elementtype") {
      const auto t = ParseElementType(value);
      if (!t || value.rfind("MET_", 0) != 0) throw Error(name + ": unsupported element type " + value);
      h.type = *t;
      haveType = true;
    } else if (k == "elementspacing" || k == "elementsize") {
      const auto v = ParseList<double>(value, key, name);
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
      if (Lower(value) == "list" || value.find('%') != std::string::npos ||
          value.find(' ') != std::string::npos)
        throw Error(name + ": image data split over several files are not supported");
      h.dataFile = value;
      haveDataFile = true;
    }
    // Other keys (TransformMatrix, CenterOfRotation, AnatomicalOrientation, ...) do not change the samples.
  }
  if (!haveSize) throw Error(name + ": the header has no DimSize");
  if (!haveType) throw Error(name + ": the header has no ElementType");
  h.dataOffset = pos;
  h.DataBytes();  // refuses sizes whose byte count overflows
  return h;
}

std::uint64_t MetaImageReader::DataStart(const MetaImageHeader& h, std::uint64_t size,
                                         const std::string& name) {
  if (h.compressed) return CompressedStart(h, size, name);
  const std::uint64_t need = h.DataBytes();
  std::uint64_t start = 0;
  if (IsLocal(h)) {
    if (h.headerSize != 0 && h.headerSize != -1)
      throw Error(name + ": HeaderSize is not used with LOCAL data");
    start = h.dataOffset;
  } else if (h.headerSize == -1) {
    start = size < need ? 0 : size - need;  // the data end the file
  } else {
    start = static_cast<std::uint64_t>(h.headerSize);
    if (start > size)
      throw Error(name + ": truncated: the data would start at byte " + std::to_string(start));
  }
  const std::uint64_t available = size - start;
  if (available < need) {
    throw Error(name + ": truncated: the header describes " + std::to_string(need) +
                " bytes of data, the file holds " + std::to_string(available));
  }
  if (available > need) {
    throw Error(name + ": the header describes " + std::to_string(need) +
                " bytes of data but the file holds " + std::to_string(available));
  }
  return start;
}

std::uint64_t MetaImageReader::CompressedStart(const MetaImageHeader& h, std::uint64_t size,
                                               const std::string& name) {
  std::uint64_t start = 0;
  if (IsLocal(h)) {
    if (h.headerSize != 0 && h.headerSize != -1)
      throw Error(name + ": HeaderSize is not used with LOCAL data");
    start = h.dataOffset;
  } else if (h.headerSize == -1) {
    if (h.compressedSize < 0)
      throw Error(name + ": HeaderSize = -1 with compressed data needs CompressedDataSize");
    start = size - std::min<std::uint64_t>(size, static_cast<std::uint64_t>(h.compressedSize));
  } else {
    start = static_cast<std::uint64_t>(h.headerSize);
  }
  if (start > size) throw Error(name + ": truncated: the data would start at byte " + std::to_string(start));
  const std::uint64_t available = size - start;
  if (h.compressedSize >= 0 && static_cast<std::uint64_t>(h.compressedSize) != available) {
    throw Error(name +
                (static_cast<std::uint64_t>(h.compressedSize) > available ? ": truncated" : ": stray bytes") +
                ": CompressedDataSize is " + std::to_string(h.compressedSize) + " bytes, the file holds " +
                std::to_string(available));
  }
  // Before the image's memory is claimed: a stream too short for it.
  if (available < (h.DataBytes() + CompressedStream::kMaxExpansion - 1) / CompressedStream::kMaxExpansion) {
    throw Error(name + ": truncated: " + std::to_string(available) +
                " bytes of compressed data cannot hold the " + std::to_string(h.DataBytes()) +
                " bytes the header describes");
  }
  return start;
}

SampleStack MetaImageReader::EmptyStack(const MetaImageHeader& h) {
  SampleStack stack(h.type, h.size[0], h.size[1], h.size[2]);
  stack.spacing = h.spacing;
  stack.origin = h.origin;
  stack.dims = h.ndims;
  return stack;
}

MetaImageHeader MetaImageReader::ReadHeader(const std::string& path) {
  const InputFile file(path);
  std::vector<unsigned char> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), kMaxHeaderBytes)));
  file.ReadAt(0, head.data(), head.size());
  return ParseHeader(head.data(), head.size(), path);
}

std::string MetaImageReader::DataPath(const std::string& path, const MetaImageHeader& h) {
  if (IsLocal(h)) return path;
  return h.dataFile[0] == '/' ? h.dataFile : Directory(path) + h.dataFile;
}

void MetaImageReader::ReadSamples(const std::string& path, const MetaImageHeader& h,
                                  unsigned char* destination) {
  if (h.compressed) {
    ReadSlices(path, h, RowRange::All(static_cast<int>(h.size[1])),
               {[&](int k) {
                  return destination +
                         static_cast<std::size_t>(k) * h.size[0] * h.size[1] * Info(h.type).size;
                },
                {}});
    return;
  }
  const InputFile data(DataPath(path, h));
  const std::uint64_t start = DataStart(h, data.Size(), data.Path());
  data.ReadAt(start, destination, static_cast<std::size_t>(h.DataBytes()));
  ToHostOrder(h, destination);
}

namespace {

// The bytes of a compressed stream, `chunk` at a time from a file.
class FileStreamSource {
 public:
  FileStreamSource(const InputFile& file, std::uint64_t start) : file_(file), position_(start) {}
  void operator()(unsigned char* out, std::size_t n) {
    file_.ReadAt(position_, out, n);
    position_ += n;
  }

 private:
  const InputFile& file_;
  std::uint64_t position_;
};

}  // namespace

void MetaImageReader::ReadSlices(const std::string& path, const MetaImageHeader& h, RowRange rows,
                                 const FrameSink& sink) {
  if (rows.begin < 0 || rows.end > h.size[1] || rows.begin >= rows.end)
    throw Error("internal: rows outside the MetaImage");
  const InputFile data(DataPath(path, h));
  const std::uint64_t start = DataStart(h, data.Size(), data.Path());
  const std::size_t esize = Info(h.type).size;
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(h.size[0]) * esize;
  const std::uint64_t sliceBytes = rowBytes * static_cast<std::uint64_t>(h.size[1]);
  const std::uint64_t bandBytes = rowBytes * static_cast<std::uint64_t>(rows.Count());
  const bool swap = h.bigEndian == HostIsLittleEndian();
  auto finish = [&](unsigned char* band, int k) {
    if (swap) SwapBytes(band, static_cast<std::size_t>(bandBytes / esize), esize);
    if (sink.filled) sink.filled(k);
  };
  if (!h.compressed) {
    for (int k = 0; k < h.size[2]; ++k) {
      unsigned char* band = sink.destination(k);
      if (!band) continue;
      data.ReadAt(start + sliceBytes * k + rowBytes * rows.begin, band, static_cast<std::size_t>(bandBytes));
      finish(band, k);
    }
    return;
  }
  // A stream is read in order: each band is inflated, the rows around it
  // (and the slices not wanted) skipped.
  CompressedStream::Reader stream(FileStreamSource(data, start), data.Size() - start, h.DataBytes(),
                                  data.Path());
  for (int k = 0; k < h.size[2]; ++k) {
    unsigned char* band = sink.destination(k);
    stream.Read(nullptr, rowBytes * static_cast<std::uint64_t>(rows.begin));
    stream.Read(band, bandBytes);
    stream.Read(nullptr, sliceBytes - rowBytes * static_cast<std::uint64_t>(rows.end));
    if (band) finish(band, k);
  }
  stream.Finish();
}

void MetaImageReader::CheckDataSize(const std::string& path, const MetaImageHeader& h) {
  const InputFile data(DataPath(path, h));
  DataStart(h, data.Size(), data.Path());
}

SampleStack MetaImageReader::Read(const std::string& path) {
  const MetaImageHeader h = ReadHeader(path);
  // The sizes agree before the memory is claimed.
  CheckDataSize(path, h);
  SampleStack stack = EmptyStack(h);
  ReadSamples(path, h, stack.Bytes());
  return stack;
}

SampleStack MetaImageReader::ReadFromMemory(const unsigned char* data, std::size_t size,
                                            const std::string& name) {
  const MetaImageHeader h = ParseHeader(data, size, name);
  if (!IsLocal(h)) throw Error(name + ": an image in memory must hold its data (LOCAL)");
  const std::uint64_t start = DataStart(h, size, name);
  SampleStack stack = EmptyStack(h);
  if (h.compressed)
    CompressedStream::Inflate(data + start, size - start, stack.Bytes(), stack.ByteSize(), name);
  else
    std::memcpy(stack.Bytes(), data + start, stack.ByteSize());
  ToHostOrder(h, stack.Bytes());
  return stack;
}

}  // namespace tomorecon
