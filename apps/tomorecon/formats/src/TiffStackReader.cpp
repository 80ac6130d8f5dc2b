#include "TiffStackReader.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "CheckedSize.h"
#include "CompressedStream.h"
#include "Error.h"
#include "InputFile.h"
#include "TiffMessages.h"

namespace tomorecon {
namespace {

std::string Reason(const TiffMessages& messages) {
  const std::string first = messages.FirstError();
  return first.empty() ? std::string() : " (" + first + ")";
}

// The bytes libtiff reads: a file or a block of memory, behind one set of
// callbacks.  libtiff is C: nothing may be thrown through it.
struct ByteSource {
  const InputFile* file = nullptr;
  const unsigned char* memory = nullptr;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
};

tmsize_t SourceRead(thandle_t h, void* buffer, tmsize_t n) {
  auto* s = static_cast<ByteSource*>(h);
  if (n < 0) return -1;
  const std::uint64_t left = s->position < s->size ? s->size - s->position : 0;
  std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(n)));
  if (s->memory) {
    std::memcpy(buffer, s->memory + s->position, count);
  } else {
    try {
      count = s->file->ReadSomeAt(s->position, buffer, count);
    } catch (const Error&) {
      return -1;
    }
  }
  s->position += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t SourceWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t SourceSeek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<ByteSource*>(h);
  const std::uint64_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->size : 0;
  std::uint64_t target = base + offset;
  if (target < base || target > s->size) target = s->size;  // reads past the end then come up short
  s->position = target;
  return s->position;
}
int SourceClose(thandle_t) { return 0; }
toff_t SourceSize(thandle_t h) { return static_cast<ByteSource*>(h)->size; }
int SourceMap(thandle_t, void**, toff_t*) { return 0; }
void SourceUnmap(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// A TIFF open for reading, with the bytes under it.
class OpenTiff {
 public:
  explicit OpenTiff(const std::string& path, const TiffMessages& messages) : name_(path) {
    file_ = std::make_unique<InputFile>(path);
    source_.file = file_.get();
    source_.size = file_->Size();
    Open(messages, ": cannot open as TIFF");
  }
  OpenTiff(const unsigned char* data, std::size_t size, const std::string& name, const TiffMessages& messages)
      : name_(name) {
    source_.memory = data;
    source_.size = size;
    Open(messages, ": not a TIFF file");
  }
  TIFF* get() const { return tif_.get(); }
  std::uint64_t Size() const { return source_.size; }
  const std::string& Name() const { return name_; }

 private:
  void Open(const TiffMessages& messages, const char* failure) {
    // "m": no memory mapping, every read goes through the source.
    tif_.reset(TIFFClientOpen(name_.c_str(), "rm", &source_, SourceRead, SourceWrite, SourceSeek, SourceClose,
                              SourceSize, SourceMap, SourceUnmap));
    if (!tif_) throw Error(name_ + failure + Reason(messages));
  }

  std::string name_;
  std::unique_ptr<InputFile> file_;
  ByteSource source_;
  std::unique_ptr<TIFF, TiffCloser> tif_;
};

// How many bytes a codec can at most make of one byte; 0 where there is no
// such bound.  PackBits: two bytes repeat one byte at most 128 times.
// Deflate: 1032:1 is the format's limit.  LZW: a code of w bits (9 to 12)
// stands for at most 2^w - 256 bytes, highest for w = 12: 3840 bytes per 12 bits.
std::uint64_t MaxExpansion(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return CompressedStream::kMaxExpansion;
    case COMPRESSION_LZW:
      return 2560;
    default:
      return 0;
  }
}

struct PageFormat {
  std::uint32_t width = 0, height = 0;
  ElementType type = ElementType::UInt8;
  bool minIsWhite = false;
  bool operator==(const PageFormat& o) const {
    return width == o.width && height == o.height && type == o.type && minIsWhite == o.minIsWhite;
  }
};

std::string Where(const std::string& name, long long page) { return name + ": page " + std::to_string(page); }

PageFormat ReadPageFormat(TIFF* tif, const std::string& name, long long page, const TiffMessages& messages) {
  PageFormat f;
  std::uint16_t spp = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
  const std::string where = Where(name, page);
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height))
    throw Error(where + " has no image size" + Reason(messages));
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  // A page without the tag is taken as grey, as most readers do.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
  if (f.width < 1 || f.height < 1) throw Error(where + " has an empty image");
  if (f.width > INT_MAX || f.height > INT_MAX) throw Error(where + " is too large");
  if (spp != 1)
    throw Error(where + " has " + std::to_string(spp) + " samples per pixel; only one is supported");
  if (TIFFIsTiled(tif)) throw Error(where + " is tiled; only striped TIFF files are supported");
  std::optional<ElementType> type;
  if (format == SAMPLEFORMAT_UINT) {
    type = bits == 8    ? ElementType::UInt8
           : bits == 16 ? ElementType::UInt16
           : bits == 32 ? ElementType::UInt32
                        : std::optional<ElementType>();
  } else if (format == SAMPLEFORMAT_INT) {
    type = bits == 8    ? ElementType::Int8
           : bits == 16 ? ElementType::Int16
           : bits == 32 ? ElementType::Int32
                        : std::optional<ElementType>();
  } else if (format == SAMPLEFORMAT_IEEEFP) {
    type = bits == 32   ? ElementType::Float32
           : bits == 64 ? ElementType::Float64
                        : std::optional<ElementType>();
  }
  if (!type) {
    throw Error(where + ": unsupported element type (" + std::to_string(bits) + "-bit, sample format " +
                std::to_string(format) + ")");
  }
  f.type = *type;
  if (photometric == PHOTOMETRIC_PALETTE)
    throw Error(where + " is a palette image: its values are colour indices, not intensities");
  if (photometric == PHOTOMETRIC_MINISWHITE) {
    if (Info(f.type).isFloat)
      throw Error(where +
                  " holds MinIsWhite floating-point samples, which have no maximum to invert against");
    f.minIsWhite = true;
  } else if (photometric != PHOTOMETRIC_MINISBLACK) {
    throw Error(where + " has photometric interpretation " + std::to_string(photometric) +
                "; only grey pages (MinIsBlack or MinIsWhite) are supported");
  }
  return f;
}

std::uint32_t RowsPerStrip(TIFF* tif, std::uint32_t height) {
  std::uint32_t rows = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
  return rows == 0 || rows > height ? height : rows;
}

// Refuses a page whose strips cannot hold its samples, before anything is
// allocated for them: a few bytes of file must not claim gigabytes.
void CheckStrips(TIFF* tif, const PageFormat& f, std::uint64_t fileSize, const std::string& where) {
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(f.width) * Info(f.type).size;
  if (static_cast<std::uint64_t>(TIFFScanlineSize64(tif)) != rowBytes)
    throw Error(where + " has rows of an unexpected size");
  const std::uint32_t rowsPerStrip = RowsPerStrip(tif, f.height);
  const std::uint32_t strips = TIFFNumberOfStrips(tif);
  if (strips != (f.height + rowsPerStrip - 1) / rowsPerStrip)
    throw Error(where + " has " + std::to_string(strips) + " strips for " + std::to_string(f.height) +
                " rows");
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const std::uint64_t expansion = MaxExpansion(compression);
  std::uint64_t stored = 0;
  for (std::uint32_t s = 0; s < strips; ++s) {
    int failed = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, s, &failed);
    const std::uint64_t bytes = failed ? 0 : TIFFGetStrileByteCountWithErr(tif, s, &failed);
    if (failed) throw Error(where + ": strip " + std::to_string(s) + " has no place in the file");
    if (bytes == 0 || offset > fileSize || bytes > fileSize - offset) {
      throw Error(where + " is truncated: strip " + std::to_string(s) + " would occupy bytes " +
                  std::to_string(offset) + " to " + std::to_string(offset + bytes) + " of a file of " +
                  std::to_string(fileSize));
    }
    const std::uint64_t rows =
        std::min<std::uint64_t>(rowsPerStrip, f.height - s * std::uint64_t(rowsPerStrip));
    if (compression == COMPRESSION_NONE && bytes < rows * rowBytes) {
      throw Error(where + " is truncated: strip " + std::to_string(s) + " holds " + std::to_string(bytes) +
                  " bytes of its " + std::to_string(rows * rowBytes));
    }
    stored += bytes;
  }
  const std::uint64_t pageBytes = rowBytes * f.height;
  if (expansion > 1 && pageBytes / expansion > stored) {
    throw Error(where + ": " + std::to_string(stored) + " bytes of compressed data cannot hold the " +
                std::to_string(pageBytes) + " bytes the page describes");
  }
}

// The first pass: every page's format, the same on all pages, and its strips.
TiffStackFormat Scan(const OpenTiff& tiff, const TiffMessages& messages) {
  TIFF* tif = tiff.get();
  const PageFormat first = ReadPageFormat(tif, tiff.Name(), 0, messages);
  CheckStrips(tif, first, tiff.Size(), Where(tiff.Name(), 0));
  long long pages = 1;
  while (TIFFReadDirectory(tif)) {
    const std::string where = Where(tiff.Name(), pages);
    if (!(ReadPageFormat(tif, tiff.Name(), pages, messages) == first))
      throw Error(where + " differs in size, type or photometric interpretation from page 0");
    CheckStrips(tif, first, tiff.Size(), where);
    if (++pages > INT_MAX) throw Error(tiff.Name() + ": too many pages");
  }
  if (!messages.FirstError().empty())
    throw Error(tiff.Name() + ": corrupt page directory" + Reason(messages));
  SampleStack::ByteCount(first.type, first.width, first.height, pages);  // refuses sizes that overflow
  TiffStackFormat format;
  format.width = first.width;
  format.height = first.height;
  format.pages = pages;
  format.type = first.type;
  format.minIsWhite = first.minIsWhite;
  return format;
}

// The second pass, after Scan(): the strips of every page in order, rows
// `rows` of page p into sink.destination(p).  Strips inside the band are
// decoded in place; one reaching past its edge goes through a strip buffer.
void DecodePages(const OpenTiff& tiff, const TiffStackFormat& format, RowRange rows, const FrameSink& sink,
                 const TiffMessages& messages) {
  TIFF* tif = tiff.get();
  if (rows.begin < 0 || rows.end > static_cast<long long>(format.height) || rows.begin >= rows.end)
    throw Error("internal: a row range outside the TIFF page");
  const std::size_t rowBytes = static_cast<std::size_t>(format.width) * Info(format.type).size;
  const std::size_t bandBytes = rowBytes * static_cast<std::size_t>(rows.Count());
  const std::uint32_t begin = static_cast<std::uint32_t>(rows.begin),
                      end = static_cast<std::uint32_t>(rows.end);
  std::vector<unsigned char> strip;
  if (!TIFFSetDirectory(tif, 0)) throw Error(tiff.Name() + ": cannot read page 0" + Reason(messages));
  for (long long p = 0; p < format.pages; ++p) {
    if (p > 0 && !TIFFReadDirectory(tif))
      throw Error(Where(tiff.Name(), p) + " cannot be read" + Reason(messages));
    unsigned char* band = sink.destination(static_cast<int>(p));
    if (!band) continue;
    const std::uint32_t rowsPerStrip = RowsPerStrip(tif, format.height);
    for (std::uint32_t s = begin / rowsPerStrip, row = s * rowsPerStrip; row < end;
         ++s, row += rowsPerStrip) {
      const std::uint32_t count = std::min(rowsPerStrip, format.height - row);
      const std::size_t want = rowBytes * count;
      const std::uint32_t lo = std::max(row, begin), hi = std::min(row + count, end);
      const bool whole = lo == row && hi == row + count;
      if (!whole) strip.resize(want);
      unsigned char* target = whole ? band + (row - begin) * rowBytes : strip.data();
      const tmsize_t got = TIFFReadEncodedStrip(tif, s, target, static_cast<tmsize_t>(want));
      if (got < 0 || static_cast<std::size_t>(got) != want)
        throw Error(Where(tiff.Name(), p) + " has truncated or corrupt data" + Reason(messages));
      if (!whole)
        std::memcpy(band + (lo - begin) * rowBytes, strip.data() + (lo - row) * rowBytes,
                    (hi - lo) * rowBytes);
    }
    // Inverting every bit is max - v for unsigned and -1 - v for signed
    // integers, whatever their width.
    if (format.minIsWhite)
      for (std::size_t i = 0; i < bandBytes; ++i) band[i] = static_cast<unsigned char>(~band[i]);
    if (sink.filled) sink.filled(static_cast<int>(p));
  }
}

// Every page whole, one after the other at `destination`.
void DecodePages(const OpenTiff& tiff, const TiffStackFormat& format, unsigned char* destination,
                 const TiffMessages& messages) {
  const std::size_t pageBytes =
      static_cast<std::size_t>(format.width) * Info(format.type).size * format.height;
  DecodePages(tiff, format, RowRange::All(static_cast<int>(format.height)),
              {[&](int p) { return destination + static_cast<std::size_t>(p) * pageBytes; }, {}}, messages);
}

SampleStack ReadStack(const OpenTiff& tiff, const TiffMessages& messages) {
  const TiffStackFormat format = Scan(tiff, messages);
  SampleStack stack(format.type, format.width, format.height, format.pages);
  stack.dims = format.pages == 1 ? 2 : 3;
  DecodePages(tiff, format, stack.Bytes(), messages);
  return stack;
}

}  // namespace

SampleStack TiffStackReader::Read(const std::string& path) {
  TiffMessages messages;
  const OpenTiff tiff(path, messages);
  return ReadStack(tiff, messages);
}

SampleStack TiffStackReader::ReadFromMemory(const unsigned char* data, std::size_t size,
                                            const std::string& name) {
  TiffMessages messages;
  const OpenTiff tiff(data, size, name, messages);
  return ReadStack(tiff, messages);
}

TiffStackFormat TiffStackReader::ReadFormat(const std::string& path) {
  TiffMessages messages;
  const OpenTiff tiff(path, messages);
  return Scan(tiff, messages);
}

void TiffStackReader::ReadSamples(const std::string& path, const TiffStackFormat& format,
                                  unsigned char* destination) {
  const std::size_t pageBytes =
      static_cast<std::size_t>(format.width) * Info(format.type).size * format.height;
  ReadPages(path, format, RowRange::All(static_cast<int>(format.height)),
            {[&](int p) { return destination + static_cast<std::size_t>(p) * pageBytes; }, {}});
}

std::array<long long, 3> TiffStackReader::ReadSize(const std::string& path) {
  const TiffStackFormat f = ReadFormat(path);
  return {f.width, f.height, f.pages};
}

void TiffStackReader::ReadPages(const std::string& path, const TiffStackFormat& format, RowRange rows,
                                const FrameSink& sink) {
  TiffMessages messages;
  const OpenTiff tiff(path, messages);
  const TiffStackFormat now = Scan(tiff, messages);
  if (now.width != format.width || now.height != format.height || now.pages != format.pages ||
      now.type != format.type || now.minIsWhite != format.minIsWhite)
    throw Error(path + ": the file does not hold the pages expected of it");
  DecodePages(tiff, format, rows, sink, messages);
}

std::string TiffStackReader::Describe(const std::string& path) {
  const TiffStackFormat f = ReadFormat(path);
  std::ostringstream out;
  out << "format: TIFF stack\npages: " << f.pages << "\npage size: " << f.width << " x " << f.height
      << "\nelement type: " << Info(f.type).shortName << (f.minIsWhite ? " (MinIsWhite, read inverted)" : "")
      << "\n";
  return out.str();
}

}  // namespace tomorecon
