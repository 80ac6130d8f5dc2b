#include "TiffStackReader.h"

#include <tiffio.h>

#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>

#include "Error.h"
#include "TiffMessages.h"

namespace tomorecon {
namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct PageFormat {
  std::uint32_t width = 0, height = 0;
  ElementType type = ElementType::UInt8;
};

// Gives an empty string when libtiff reported nothing, so callers can append the result
// unconditionally.
std::string Reason(const TiffMessages& messages) {
  const std::string first = messages.FirstError();
  return first.empty() ? std::string() : " (" + first + ")";
}

PageFormat ReadPageFormat(TIFF* tif, const std::string& name, int page, const TiffMessages& messages) {
  PageFormat f;
  std::uint16_t spp = 1, bits = 1, format = SAMPLEFORMAT_UINT;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height))
    throw Error(name + ": page " + std::to_string(page) + " has no image size" + Reason(messages));
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  const std::string where = name + ": page " + std::to_string(page);
  if (f.width < 1 || f.height < 1) throw Error(where + " has an empty image");
  if (f.width > INT_MAX || f.height > INT_MAX) throw Error(where + " is too large");
  if (spp != 1) throw Error(where + " has " + std::to_string(spp) + " samples per pixel; only one is supported");
  if (TIFFIsTiled(tif)) throw Error(where + " is tiled; only striped TIFF files are supported");
  std::optional<ElementType> type;
  if (format == SAMPLEFORMAT_UINT) {
    type = bits == 8 ? ElementType::UInt8 : bits == 16 ? ElementType::UInt16 : bits == 32 ? ElementType::UInt32
                                                                                             : std::optional<ElementType>();
  } else if (format == SAMPLEFORMAT_INT) {
    type = bits == 8 ? ElementType::Int8 : bits == 16 ? ElementType::Int16 : bits == 32 ? ElementType::Int32
                                                                                          : std::optional<ElementType>();
  } else if (format == SAMPLEFORMAT_IEEEFP) {
    type = bits == 32 ? ElementType::Float32 : bits == 64 ? ElementType::Float64 : std::optional<ElementType>();
  }
  if (!type) {
    throw Error(where + ": unsupported element type (" + std::to_string(bits) + "-bit, sample format " +
                std::to_string(format) + ")");
  }
  f.type = *type;
  return f;
}

SampleStack Decode(TIFF* tif, const std::string& name, const TiffMessages& messages) {
  const PageFormat first = ReadPageFormat(tif, name, 0, messages);
  long long pages = 1;
  while (TIFFReadDirectory(tif)) {
    const PageFormat f = ReadPageFormat(tif, name, static_cast<int>(pages), messages);
    if (f.width != first.width || f.height != first.height || f.type != first.type) {
      throw Error(name + ": page " + std::to_string(pages) + " differs in size or type from page 0");
    }
    if (++pages > INT_MAX) throw Error(name + ": too many pages");
  }
  if (!messages.FirstError().empty()) throw Error(name + ": corrupt page directory" + Reason(messages));
  SampleStack stack(first.type, first.width, first.height, pages);
  stack.dims = pages == 1 ? 2 : 3;
  const std::size_t rowBytes = static_cast<std::size_t>(first.width) * Info(first.type).size;
  for (long long p = 0; p < pages; ++p) {
    if (!TIFFSetDirectory(tif, static_cast<tdir_t>(p))) throw Error(name + ": cannot read page " + std::to_string(p) + Reason(messages));
    if (static_cast<std::size_t>(TIFFScanlineSize64(tif)) != rowBytes)
      throw Error(name + ": page " + std::to_string(p) + " has rows of an unexpected size");
    unsigned char* page = stack.Bytes() + static_cast<std::size_t>(p) * rowBytes * first.height;
    for (std::uint32_t row = 0; row < first.height; ++row) {
      if (TIFFReadScanline(tif, page + row * rowBytes, row, 0) < 0) {
        throw Error(name + ": truncated or corrupt data in page " + std::to_string(p) + Reason(messages));
      }
    }
  }
  return stack;
}

struct MemoryFile {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemoryFile*>(h);
  if (n < 0) return -1;
  const std::size_t left = m->pos < m->size ? m->size - m->pos : 0;
  const std::size_t count = std::min(left, static_cast<std::size_t>(n));
  std::memcpy(buf, m->data + m->pos, count);
  m->pos += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemoryFile*>(h);
  std::uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
  std::uint64_t target = base + off;
  if (target > m->size) target = m->size;  // reads past the end then return short
  m->pos = static_cast<std::size_t>(target);
  return m->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

}  // namespace

SampleStack TiffStackReader::Read(const std::string& path) {
  TiffMessages messages;
  TiffHandle tif(TIFFOpen(path.c_str(), "rm"));
  if (!tif) throw Error(path + ": cannot open as TIFF" + Reason(messages));
  return Decode(tif.get(), path, messages);
}

SampleStack TiffStackReader::ReadFromMemory(const unsigned char* data, std::size_t size, const std::string& name) {
  TiffMessages messages;
  MemoryFile file{data, size, 0};
  TiffHandle tif(TIFFClientOpen(name.c_str(), "rm", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                                MemUnmap));
  if (!tif) throw Error(name + ": not a TIFF file" + Reason(messages));
  return Decode(tif.get(), name, messages);
}

std::array<long long, 3> TiffStackReader::ReadSize(const std::string& path) {
  TiffMessages messages;
  TiffHandle tif(TIFFOpen(path.c_str(), "rm"));
  if (!tif) throw Error(path + ": cannot open as TIFF" + Reason(messages));
  const PageFormat first = ReadPageFormat(tif.get(), path, 0, messages);
  long long pages = 1;
  while (TIFFReadDirectory(tif.get())) ++pages;
  return {first.width, first.height, pages};
}

ElementType TiffStackReader::ReadType(const std::string& path) {
  TiffMessages messages;
  TiffHandle tif(TIFFOpen(path.c_str(), "rm"));
  if (!tif) throw Error(path + ": cannot open as TIFF" + Reason(messages));
  return ReadPageFormat(tif.get(), path, 0, messages).type;
}

void TiffStackReader::ReadPages(const std::string& path, int first, int count, RowRange rows, const FrameSink& sink) {
  TiffMessages messages;
  TiffHandle tif(TIFFOpen(path.c_str(), "rm"));
  if (!tif) throw Error(path + ": cannot open as TIFF" + Reason(messages));
  const PageFormat format = ReadPageFormat(tif.get(), path, 0, messages);
  if (rows.begin < 0 || rows.end > static_cast<long long>(format.height) || rows.begin >= rows.end)
    throw Error("internal: a row range outside the TIFF page");
  const std::size_t rowBytes = static_cast<std::size_t>(format.width) * Info(format.type).size;
  for (int p = first; p < first + count; ++p) {
    if (!TIFFSetDirectory(tif.get(), static_cast<tdir_t>(p)))
      throw Error(path + ": cannot read page " + std::to_string(p) + Reason(messages));
    const PageFormat f = ReadPageFormat(tif.get(), path, p, messages);
    if (f.width != format.width || f.height != format.height || f.type != format.type)
      throw Error(path + ": page " + std::to_string(p) + " differs in size or type from page 0");
    if (static_cast<std::size_t>(TIFFScanlineSize64(tif.get())) != rowBytes)
      throw Error(path + ": page " + std::to_string(p) + " has rows of an unexpected size");
    unsigned char* out = sink.destination(p);
    for (int row = rows.begin; row < rows.end; ++row) {
      if (TIFFReadScanline(tif.get(), out + static_cast<std::size_t>(row - rows.begin) * rowBytes,
                           static_cast<std::uint32_t>(row), 0) < 0)
        throw Error(path + ": truncated or corrupt data in page " + std::to_string(p) + Reason(messages));
    }
    if (sink.filled) sink.filled(p);
  }
}

std::string TiffStackReader::Describe(const std::string& path) {
  TiffMessages messages;
  TiffHandle tif(TIFFOpen(path.c_str(), "rm"));
  if (!tif) throw Error(path + ": cannot open as TIFF" + Reason(messages));
  const PageFormat first = ReadPageFormat(tif.get(), path, 0, messages);
  int pages = 1;
  while (TIFFReadDirectory(tif.get())) ++pages;
  std::ostringstream out;
  out << "format: TIFF stack\npages: " << pages << "\npage size: " << first.width << " x " << first.height
      << "\nelement type: " << Info(first.type).shortName << "\n";
  return out.str();
}

}  // namespace tomorecon
