#pragma once

#include <string>

#include "AtomicOutputFile.h"
#include "ElementType.h"
#include "SampleStack.h"

typedef struct tiff TIFF;

namespace tomorecon {

// Writes a stack as an uncompressed multi-page TIFF, one page per image, in
// the stack's element type, into a file reserved by the caller (written, not
// committed).  The pages may come a few at a time, in order, as they become
// ready; the file is the same as when they all come at once.
class TiffStackWriter {
 public:
  static void Write(AtomicOutputFile& file, const SampleStack& stack);

  // A file of `pages` pages of width x height samples of `type`.
  TiffStackWriter(AtomicOutputFile& file, ElementType type, long long width, long long height,
                  long long pages);
  // Closes a file not finished, without a word: it is not to be committed.
  ~TiffStackWriter();
  TiffStackWriter(const TiffStackWriter&) = delete;
  TiffStackWriter& operator=(const TiffStackWriter&) = delete;

  // The next `count` pages, one after the other from `samples`.
  void WritePages(const unsigned char* samples, long long count);
  // After the last page; Error when a page is missing or libtiff failed.
  void Finish();

 private:
  std::string path_;
  TIFF* tif_ = nullptr;
  ElementType type_;
  long long width_, height_, pages_;
  long long written_ = 0;
};

}  // namespace tomorecon
