#pragma once

#include <cstdint>
#include <string>

#include "ElementType.h"

namespace tomorecon {

// An uncompressed multi-page TIFF whose pages' samples lie at places known
// before any of them is written: the page directories first, then page after
// page of one strip each, rows from the first, x fastest, little-endian.
// Processes that each hold some pages can then write them into one file at
// once.  BigTIFF when the file passes 4 GiB, as libtiff chooses it.
class TiffSlabLayout {
 public:
  TiffSlabLayout(ElementType type, long long width, long long height, long long pages);

  // The header and every page's directory, to be written from byte 0.
  std::string Directories() const;
  // Where page 0's samples start, and the bytes of one page.
  std::uint64_t DataStart() const { return dataStart_; }
  std::uint64_t PageBytes() const { return pageBytes_; }
  std::uint64_t FileBytes() const { return dataStart_ + pageBytes_ * static_cast<std::uint64_t>(pages_); }

 private:
  ElementType type_;
  long long width_, height_, pages_;
  bool big_ = false;
  std::uint64_t pageBytes_ = 0;
  std::uint64_t dataStart_ = 0;
};

}  // namespace tomorecon
