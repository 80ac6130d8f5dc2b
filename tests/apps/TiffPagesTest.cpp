// TIFF pages as other programs write them: several strips, compression,
// MinIsWhite and palette photometrics; and hand-made files whose directories
// promise far more samples than the file holds.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <ostream>
#include <vector>

#include "Error.h"
#include "StackFiles.h"
#include "SystemMemory.h"
#include "ReadRefusal.h"
#include "TestFolder.h"

using namespace tomorecon;

namespace {

// One page of `width` x `height` samples written with libtiff itself.
struct PageSpec {
  std::uint32_t width, height;
  std::uint16_t bits, sampleFormat, photometric, compression;
  std::uint32_t rowsPerStrip;
};

template <typename T>
void WriteTiff(const std::string& path, const PageSpec& spec, const std::vector<std::vector<T>>& pages) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  for (const auto& samples : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, spec.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, spec.sampleFormat);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, spec.compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.rowsPerStrip);
    if (spec.photometric == PHOTOMETRIC_PALETTE) {
      std::vector<std::uint16_t> map(std::size_t(1) << spec.bits, 0);
      TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    for (std::uint32_t row = 0; row < spec.height; ++row)
      ASSERT_GE(TIFFWriteScanline(tif, const_cast<T*>(samples.data() + row * spec.width), row, 0), 0);
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);
}

struct Compression {
  const char* name;
  std::uint16_t code;
};
void PrintTo(const Compression& c, std::ostream* os) { *os << c.name; }
class CompressedPages : public ::testing::TestWithParam<Compression> {};

// Page 0 is all zeros, as compressible as data get, page 1 a pattern; strips
// of three rows, the last one shorter.
TEST_P(CompressedPages, ReadBackExactly) {
  TestFolder dir;
  const PageSpec spec{1024, 10, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, GetParam().code, 3};
  std::vector<std::vector<std::uint16_t>> pages(2, std::vector<std::uint16_t>(spec.width * spec.height, 0));
  for (std::size_t i = 0; i < pages[1].size(); ++i)
    pages[1][i] = static_cast<std::uint16_t>((i * 40503u) >> 3);
  WriteTiff(dir / "c.tif", spec, pages);
  const SampleStack s = StackFiles::Read(dir / "c.tif", std::nullopt);
  ASSERT_EQ(s.Nz(), 2);
  ASSERT_EQ(s.Type(), ElementType::UInt16);
  for (int p = 0; p < 2; ++p)
    EXPECT_EQ(std::memcmp(s.Bytes() + p * pages[p].size() * 2, pages[p].data(), pages[p].size() * 2), 0)
        << "page " << p;
}

INSTANTIATE_TEST_SUITE_P(Codecs, CompressedPages,
                         ::testing::Values(Compression{"none", COMPRESSION_NONE},
                                           Compression{"lzw", COMPRESSION_LZW},
                                           Compression{"deflate", COMPRESSION_ADOBE_DEFLATE},
                                           Compression{"packbits", COMPRESSION_PACKBITS}),
                         [](const auto& info) { return std::string(info.param.name); });

// MinIsWhite: 0 is white.  Read as intensities, white must be the largest
// value: max - v for unsigned samples, max + min - v = -1 - v for signed ones.
TEST(MinIsWhitePages, UnsignedAreInvertedAgainstTheirMaximum) {
  TestFolder dir;
  WriteTiff<std::uint8_t>(dir / "w.tif",
                          {4, 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 1},
                          {{0, 1, 200, 255}});
  const SampleStack s = StackFiles::Read(dir / "w.tif", std::nullopt);
  const double expected[] = {255 - 0, 255 - 1, 255 - 200, 255 - 255};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Value(i), expected[i]) << i;
}

TEST(MinIsWhitePages, SignedAreMirroredOntoTheirRange) {
  TestFolder dir;
  WriteTiff<std::int16_t>(dir / "w.tif",
                          {4, 1, 16, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 1},
                          {{-32768, -1, 0, 32767}});
  const SampleStack s = StackFiles::Read(dir / "w.tif", std::nullopt);
  const double written[] = {-32768, -1, 0, 32767};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.Value(i), 32767.0 + -32768.0 - written[i]) << i;
}

struct RefusedPage {
  const char* name;
  PageSpec spec;
  const char* message;
};
void PrintTo(const RefusedPage& c, std::ostream* os) { *os << c.name; }
class RefusedPhotometric : public ::testing::TestWithParam<RefusedPage> {};

TEST_P(RefusedPhotometric, NamesWhy) {
  TestFolder dir;
  const PageSpec& spec = GetParam().spec;
  if (spec.bits == 32)
    WriteTiff<float>(dir / "r.tif", spec, {{1.0f, 2.0f}});
  else
    WriteTiff<std::uint8_t>(dir / "r.tif", spec, {{1, 2}});
  ExpectReadRefused(dir / "r.tif", std::nullopt, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPhotometric,
    ::testing::Values(RefusedPage{"palette",
                                  {2, 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, 1},
                                  "palette image"},
                      RefusedPage{
                          "float_min_is_white",
                          {2, 1, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 1},
                          "MinIsWhite floating-point"},
                      RefusedPage{"separated",
                                  {2, 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, 1},
                                  "photometric interpretation 5"}),
    [](const auto& info) { return std::string(info.param.name); });

// A little-endian TIFF of one page built byte by byte: a header, one
// directory with the given strip and compression, and `stored` bytes of data.
std::string HandMadeTiff(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                         std::uint32_t stripOffset, std::uint32_t stripBytes, std::size_t stored) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  const std::uint16_t kShort = 3, kLong = 4;
  const std::vector<Entry> entries = {{256, kLong, 1, width},      {257, kLong, 1, height},
                                      {258, kShort, 1, 32},        {259, kShort, 1, compression},
                                      {262, kShort, 1, 1},         {273, kLong, 1, stripOffset},
                                      {277, kShort, 1, 1},         {278, kLong, 1, height},
                                      {279, kLong, 1, stripBytes}, {339, kShort, 1, 1}};
  std::string bytes("II*\0", 4);
  auto put = [&bytes](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put(8, 4);
  put(entries.size(), 2);
  for (const Entry& e : entries) {
    put(e.tag, 2);
    put(e.type, 2);
    put(e.count, 4);
    put(e.value, 4);  // a SHORT sits in the first two bytes, little-endian
  }
  put(0, 4);
  bytes += std::string(stored, '\0');
  return bytes;
}

struct ShortFile {
  const char* name;
  std::string bytes;
  const char* message;
};
void PrintTo(const ShortFile& c, std::ostream* os) { *os << c.name; }
class OverclaimingTiff : public ::testing::TestWithParam<ShortFile> {
 protected:
  // Any claim on memory beyond this would be refused with a memory message,
  // not with the file's own fault.
  void SetUp() override { SystemMemory::SetLimit(64ull << 20); }
  void TearDown() override { SystemMemory::SetLimit(0); }
};

TEST_P(OverclaimingTiff, IsRefusedBeforeAnyMemoryIsClaimed) {
  TestFolder dir;
  { std::ofstream(dir / "x.tif", std::ios::binary) << GetParam().bytes; }
  ASSERT_LT(GetParam().bytes.size(), 1600u);
  ExpectReadRefused(dir / "x.tif", std::nullopt, GetParam().message);
}

// 65536 x 16384 32-bit samples are 4 GiB; the directory sits at byte 8 and
// takes 2 + 10 x 12 + 4 bytes, so the data start at byte 134.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverclaimingTiff,
    ::testing::Values(
        // libtiff cuts one large uncompressed strip into strips of a row each.
        ShortFile{"uncompressed_4_gib", HandMadeTiff(65536, 16384, COMPRESSION_NONE, 134, 1400, 1400),
                  "page 0 is truncated: strip 0 would occupy bytes 134 to 262278 of a file of 1534"},
        ShortFile{"strip_past_the_end", HandMadeTiff(16, 16, COMPRESSION_NONE, 134, 1024, 100),
                  "strip 0 would occupy bytes 134 to 1158 of a file of 234"},
        ShortFile{"deflate_4_gib", HandMadeTiff(65536, 16384, COMPRESSION_ADOBE_DEFLATE, 134, 1400, 1400),
                  "1400 bytes of compressed data cannot hold the 4294967296 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
