#include "TiffSlabLayout.h"

#include <tiff.h>

#include <vector>

#include "CheckedSize.h"
#include "Error.h"

namespace tomorecon {
namespace {

// Little-endian bytes appended to a directory block.
class Bytes {
 public:
  void Put(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) data_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  }
  std::string Text() const { return std::string(data_.begin(), data_.end()); }
  std::size_t Size() const { return data_.size(); }

 private:
  std::vector<char> data_;
};

struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint64_t count;
  std::uint64_t value;  // left-justified in the entry's value field
};

// Tags of one page, in ascending order as TIFF requires.
std::vector<Entry> PageEntries(ElementType type, long long width, long long height, long long page,
                               long long pages, std::uint64_t offset, std::uint64_t bytes, bool big) {
  const ElementTypeInfo& info = Info(type);
  const std::uint16_t format = info.isFloat    ? SAMPLEFORMAT_IEEEFP
                               : info.isSigned ? SAMPLEFORMAT_INT
                                               : SAMPLEFORMAT_UINT;
  std::vector<Entry> e;
  if (pages > 1) e.push_back({TIFFTAG_SUBFILETYPE, TIFF_LONG, 1, FILETYPE_PAGE});
  e.push_back({TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, static_cast<std::uint64_t>(width)});
  e.push_back({TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, static_cast<std::uint64_t>(height)});
  e.push_back({TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8 * info.size});
  e.push_back({TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_NONE});
  e.push_back({TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK});
  e.push_back({TIFFTAG_STRIPOFFSETS, static_cast<std::uint16_t>(big ? TIFF_LONG8 : TIFF_LONG), 1, offset});
  e.push_back({TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1});
  e.push_back({TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, static_cast<std::uint64_t>(height)});
  e.push_back({TIFFTAG_STRIPBYTECOUNTS, static_cast<std::uint16_t>(big ? TIFF_LONG8 : TIFF_LONG), 1, bytes});
  e.push_back({TIFFTAG_PLANARCONFIG, TIFF_SHORT, 1, PLANARCONFIG_CONTIG});
  // Two SHORTs in one value field: the page, then the page count.
  if (pages > 1)
    e.push_back(
        {TIFFTAG_PAGENUMBER, TIFF_SHORT, 2,
         static_cast<std::uint64_t>(page & 0xffff) | (static_cast<std::uint64_t>(pages & 0xffff) << 16)});
  e.push_back({TIFFTAG_SAMPLEFORMAT, TIFF_SHORT, 1, format});
  return e;
}

}  // namespace

TiffSlabLayout::TiffSlabLayout(ElementType type, long long width, long long height, long long pages)
    : type_(type), width_(width), height_(height), pages_(pages) {
  pageBytes_ = CheckedProduct(
      {static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), Info(type).size}, "TIFF page");
  if (pages < 1 || pageBytes_ > 0xffffffffu)
    throw Error("internal: a TIFF page of this size cannot be one strip");
  const std::uint64_t entries = PageEntries(type, width, height, 0, pages, 0, 0, false).size();
  const std::uint64_t samples = CheckedProduct({pageBytes_, static_cast<std::uint64_t>(pages)}, "TIFF stack");
  // libtiff's choice: BigTIFF once the samples pass 2 GiB.
  big_ = samples > (1ull << 31);
  const std::uint64_t header = big_ ? 16 : 8;
  const std::uint64_t directory = big_ ? 8 + 20 * entries + 8 : 2 + 12 * entries + 4;
  dataStart_ = header + directory * static_cast<std::uint64_t>(pages);
  if (!big_ && FileBytes() > 0xffffffffu) big_ = true;
  if (big_) dataStart_ = 16 + (8 + 20 * entries + 8) * static_cast<std::uint64_t>(pages);
}

std::string TiffSlabLayout::Directories() const {
  Bytes out;
  const std::uint64_t header = big_ ? 16 : 8;
  if (big_) {
    out.Put('I' | ('I' << 8), 2);
    out.Put(43, 2);
    out.Put(8, 2);  // bytes per offset
    out.Put(0, 2);
    out.Put(header, 8);
  } else {
    out.Put('I' | ('I' << 8), 2);
    out.Put(42, 2);
    out.Put(header, 4);
  }
  for (long long p = 0; p < pages_; ++p) {
    const std::vector<Entry> entries =
        PageEntries(type_, width_, height_, p, pages_,
                    dataStart_ + pageBytes_ * static_cast<std::uint64_t>(p), pageBytes_, big_);
    const std::uint64_t directory = big_ ? 8 + 20 * entries.size() + 8 : 2 + 12 * entries.size() + 4;
    const std::uint64_t next = p + 1 < pages_ ? header + directory * static_cast<std::uint64_t>(p + 1) : 0;
    out.Put(entries.size(), big_ ? 8 : 2);
    for (const Entry& e : entries) {
      out.Put(e.tag, 2);
      out.Put(e.type, 2);
      out.Put(e.count, big_ ? 8 : 4);
      // A value smaller than its field sits at the field's start.
      out.Put(e.value, big_ ? 8 : 4);
    }
    out.Put(next, big_ ? 8 : 4);
  }
  if (out.Size() != dataStart_)
    throw Error("internal: the TIFF directories do not end where the samples start");
  return out.Text();
}

}  // namespace tomorecon
