#include "PngSliceWriter.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "AtomicOutputFile.h"
#include "Error.h"

namespace tomorecon {

namespace {

// libpng reports errors by longjmp; nothing here needs unwinding.
bool Encode(FILE* fp, const png_byte* rows, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, fp);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int j = 0; j < height; ++j) png_write_row(png, rows + static_cast<std::size_t>(j) * width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void PngSliceWriter::Write(const std::string& path, const float* slice, int width, int height, double lo,
                           double hi) {
  AtomicOutputFile file(path);
  Write(file, slice, width, height, lo, hi);
  file.Commit();
}

void PngSliceWriter::Write(AtomicOutputFile& file, const float* slice, int width, int height, double lo,
                           double hi) {
  const std::string& path = file.FinalPath();
  if (!(hi > lo) && !(hi == lo)) throw Error(path + ": the picture window is empty");
  std::vector<png_byte> rows(static_cast<std::size_t>(width) * height);
  for (int j = 0; j < height; ++j) {
    const float* in = slice + static_cast<std::size_t>(height - 1 - j) * width;
    png_byte* out = rows.data() + static_cast<std::size_t>(j) * width;
    for (int i = 0; i < width; ++i) out[i] = Level(in[i], lo, hi);
  }
  WriteGrey(file, rows.data(), width, height);
}

std::uint8_t PngSliceWriter::Level(float value, double lo, double hi) {
  const double scale = hi > lo ? 255.0 / (hi - lo) : 0.0;
  const double v = std::isnan(value) ? 0.0 : (value - lo) * scale;
  return static_cast<std::uint8_t>(v <= 0.0 ? 0 : v >= 255.0 ? 255 : std::lround(v));
}

void PngSliceWriter::WriteGrey(AtomicOutputFile& file, const std::uint8_t* pixels, int width, int height) {
  const std::string& path = file.FinalPath();
  // fclose closes the descriptor it is given; the file keeps its own.
  const int fd = ::dup(file.Descriptor());
  FILE* fp = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!fp) {
    const std::string reason = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    throw Error(path + ": cannot write: " + reason);
  }
  const bool ok = Encode(fp, pixels, width, height);
  const bool flushed = std::fflush(fp) == 0;
  const std::string reason = flushed ? std::string() : std::string(": ") + std::strerror(errno);
  const bool closed = std::fclose(fp) == 0;
  if (!ok || !flushed || !closed) throw Error(path + ": cannot write PNG file" + reason);
}

}  // namespace tomorecon
