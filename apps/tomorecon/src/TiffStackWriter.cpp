#include "TiffStackWriter.h"

#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Error.h"
#include "TiffMessages.h"

namespace tomorecon {

void TiffStackWriter::Write(AtomicOutputFile& file, const SampleStack& stack) {
  TiffMessages messages;
  const std::string& path = file.FinalPath();
  // libtiff closes the descriptor it is given; the file keeps its own.
  const int fd = ::dup(file.Descriptor());
  if (fd < 0) throw Error(path + ": cannot write: " + std::strerror(errno));
  TIFF* tif = TIFFFdOpen(fd, path.c_str(), stack.ByteSize() > (1ull << 31) ? "w8" : "w");
  if (!tif) {
    ::close(fd);
    throw Error(path + ": cannot create TIFF file: " + messages.FirstError());
  }
  const ElementTypeInfo& info = Info(stack.Type());
  const std::uint16_t format = info.isFloat ? SAMPLEFORMAT_IEEEFP : info.isSigned ? SAMPLEFORMAT_INT : SAMPLEFORMAT_UINT;
  const std::size_t rowBytes = static_cast<std::size_t>(stack.Nx()) * info.size;
  bool ok = true;
  for (int p = 0; p < stack.Nz() && ok; ++p) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(stack.Nx()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(stack.Ny()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8 * info.size));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (stack.Nz() > 1) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(p), static_cast<std::uint16_t>(stack.Nz()));
    }
    const unsigned char* page = stack.Bytes() + static_cast<std::size_t>(p) * rowBytes * stack.Ny();
    for (int row = 0; row < stack.Ny() && ok; ++row) {
      // libtiff takes a non-const buffer but does not change it when writing.
      ok = TIFFWriteScanline(tif, const_cast<unsigned char*>(page + row * rowBytes), static_cast<std::uint32_t>(row), 0) >= 0;
    }
    ok = ok && TIFFWriteDirectory(tif);
  }
  // Every page's directory is written above: closing has nothing left to flush.
  TIFFClose(tif);
  if (!ok || !messages.FirstError().empty()) throw Error(path + ": cannot write TIFF file: " + messages.FirstError());
}

}  // namespace tomorecon
