#include "TiffStackWriter.h"

#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Error.h"
#include "TiffMessages.h"

namespace tomorecon {

void TiffStackWriter::Write(AtomicOutputFile& file, const SampleStack& stack) {
  TiffStackWriter writer(file, stack.Type(), stack.Nx(), stack.Ny(), stack.Nz());
  writer.WritePages(stack.Bytes(), stack.Nz());
  writer.Finish();
}

TiffStackWriter::TiffStackWriter(AtomicOutputFile& file, ElementType type, long long width, long long height,
                                 long long pages)
    : path_(file.FinalPath()), type_(type), width_(width), height_(height), pages_(pages) {
  TiffMessages messages;
  // libtiff closes the descriptor it is given; the file keeps its own.
  const int fd = ::dup(file.Descriptor());
  if (fd < 0) throw Error(path_ + ": cannot write: " + std::strerror(errno));
  const unsigned long long bytes = static_cast<unsigned long long>(width) * height * pages * Info(type).size;
  tif_ = TIFFFdOpen(fd, path_.c_str(), bytes > (1ull << 31) ? "w8" : "w");
  if (!tif_) {
    ::close(fd);
    throw Error(path_ + ": cannot create TIFF file: " + messages.FirstError());
  }
}

TiffStackWriter::~TiffStackWriter() {
  if (tif_) TIFFClose(tif_);
}

void TiffStackWriter::WritePages(const unsigned char* samples, long long count) {
  // libtiff's messages are collected per thread: the pages may be written on
  // another thread than the one that opened the file.
  TiffMessages messages;
  const ElementTypeInfo& info = Info(type_);
  const std::uint16_t format = info.isFloat    ? SAMPLEFORMAT_IEEEFP
                               : info.isSigned ? SAMPLEFORMAT_INT
                                               : SAMPLEFORMAT_UINT;
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * info.size;
  TIFF* tif = tif_;
  bool ok = tif != nullptr && written_ + count <= pages_;
  for (long long k = 0; k < count && ok; ++k) {
    const long long p = written_ + k;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width_));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height_));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8 * info.size));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (pages_ > 1) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(p),
                   static_cast<std::uint16_t>(pages_));
    }
    const unsigned char* page = samples + static_cast<std::size_t>(k) * rowBytes * height_;
    for (long long row = 0; row < height_ && ok; ++row) {
      // libtiff takes a non-const buffer but does not change it when writing.
      ok = TIFFWriteScanline(tif, const_cast<unsigned char*>(page + row * rowBytes),
                             static_cast<std::uint32_t>(row), 0) >= 0;
    }
    ok = ok && TIFFWriteDirectory(tif);
  }
  if (!ok || !messages.FirstError().empty()) {
    // A file that failed once is not finished.
    if (tif_) TIFFClose(tif_);
    tif_ = nullptr;
    throw Error(path_ + ": cannot write TIFF file: " + messages.FirstError());
  }
  written_ += count;
}

void TiffStackWriter::Finish() {
  TiffMessages messages;
  if (!tif_ || written_ != pages_)
    throw Error("internal: " + path_ + ": a TIFF stack was closed before its last page");
  // Every page's directory is written above: closing has nothing left to flush.
  TIFFClose(tif_);
  tif_ = nullptr;
  if (!messages.FirstError().empty())
    throw Error(path_ + ": cannot write TIFF file: " + messages.FirstError());
}

}  // namespace tomorecon
