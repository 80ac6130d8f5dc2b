// What a distributed run's ranks read and write on their own: bands of rows
// of a range of images, read from every input format, are those samples of
// the whole file; slabs share the slices out; a TIFF laid out for slabs
// reads back as it was written.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "ElementType.h"
#include "Error.h"
#include "SlabPlan.h"
#include "StackFiles.h"
#include "TestFolder.h"
#include "TiffSlabLayout.h"
#include "TiffStackReader.h"

using namespace tomorecon;

namespace {

// The reader tests share one small stack of 7 x 11 x 5 samples, 385 values or 770 bytes. A writer
// puts it into a file, a part of it is read back, and the part is compared with the same samples
// in memory. The three sizes differ, so a mix-up of columns, rows and images changes the result.
constexpr int kWidth = 7, kHeight = 11, kImages = 5;

// Distinct values, so that a sample from a wrong place shows.
std::vector<std::uint16_t> Samples() {
  std::vector<std::uint16_t> v(kWidth * kHeight * kImages);
  // The largest value is 1000 + 37 * 384 = 15208, so nothing wraps at 16 bits and no two samples
  // are equal.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint16_t>(1000 + 37 * i);
  return v;
}

// Takes its argument by value, so the caller's samples stay unswapped and can still serve as the
// expected result.
std::vector<std::uint16_t> Swapped(std::vector<std::uint16_t> v) {
  SwapBytes(v.data(), v.size(), 2);
  return v;
}

// An empty head gives a bare data file and empty samples give a header alone, which is how the two
// files of an .mhd pair are made.
void WriteBytes(const std::string& path, const std::string& head, const std::vector<std::uint16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

std::string MetaHeader(bool bigEndian, const std::string& dataFile) {
  return "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = " +
         std::string(bigEndian ? "True" : "False") + "\nDimSize = " + std::to_string(kWidth) + " " +
         std::to_string(kHeight) + " " + std::to_string(kImages) +
         "\nElementType = MET_USHORT\nElementDataFile = " + dataFile + "\n";
}

// MinIsWhite pages are read inverted: store the inverted samples.
void WriteTiff(const std::string& path, const std::vector<std::uint16_t>& samples, std::uint16_t compression,
               bool minIsWhite) {
  // The assertions return from this function only; they do not stop the test that called it.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  for (int p = 0; p < kImages; ++p) {
    // The tags belong to one page: TIFFWriteDirectory starts the next with defaults, so all are
    // set again in each pass.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // Eleven rows make strips of 3, 3, 3 and 2 rows, so bands can begin inside a strip, cross
    // several, or end in the short last one.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 3);
    for (int row = 0; row < kHeight; ++row) {
      // A copy of the row, since it may be inverted below and libtiff takes a writable buffer. Row
      // 2 of page 1 starts at sample (1 * 11 + 2) * 7 = 91.
      std::vector<std::uint16_t> line(samples.begin() + (p * kHeight + row) * kWidth,
                                      samples.begin() + (p * kHeight + row + 1) * kWidth);
      if (minIsWhite)
        for (std::uint16_t& v : line) v = static_cast<std::uint16_t>(~v);
      ASSERT_GE(TIFFWriteScanline(tif, line.data(), static_cast<std::uint32_t>(row), 0), 0);
    }
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);
}

struct FileCase {
  const char* name;
  // A plain function pointer, so the lambdas given for it cannot capture anything.
  void (*write)(const TestFolder&, const std::vector<std::uint16_t>&);
  std::string file;
  // True when the file does not describe itself and the test must pass a RawLayout.
  bool raw;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class PartRead : public ::testing::TestWithParam<FileCase> {};

TEST_P(PartRead, BandsOfImagesAreTheWholeFilesSamples) {
  const FileCase& c = GetParam();
  TestFolder dir;
  const std::vector<std::uint16_t> samples = Samples();
  c.write(dir, samples);
  std::optional<RawLayout> raw;
  if (c.raw) {
    RawLayout layout;
    layout.nx = kWidth;
    layout.ny = kHeight;
    layout.nz = kImages;
    layout.type = ElementType::UInt16;
    layout.bigEndian = true;
    // The length of "HEAD!", which the raw case writes before its samples.
    layout.headerBytes = 5;
    raw = layout;
  }
  // Rows are half-open: {10, 11} is the last row alone.
  struct Part {
    int first, count;
    RowRange rows;
  };
  // The whole stack, the first row of the first image, the last row of the last, a band across
  // strips, a single row from the middle of a strip, and a band reaching the bottom of every
  // image.
  for (const Part& part : {Part{0, kImages, {0, kHeight}}, Part{0, 1, {0, 1}}, Part{4, 1, {10, 11}},
                           Part{1, 3, {2, 9}}, Part{2, 2, {4, 5}}, Part{0, kImages, {3, 11}}}) {
    SCOPED_TRACE("images " + std::to_string(part.first) + " + " + std::to_string(part.count) + ", rows " +
                 std::to_string(part.rows.begin) + " to " + std::to_string(part.rows.end));
    const SampleStack read = StackFiles::ReadPart(dir / c.file, raw, part.first, part.count, part.rows);
    ASSERT_EQ(read.Type(), ElementType::UInt16);
    ASSERT_EQ(read.Nx(), kWidth);
    ASSERT_EQ(read.Ny(), part.rows.Count());
    ASSERT_EQ(read.Nz(), part.count);
    const auto* got = reinterpret_cast<const std::uint16_t*>(read.Bytes());
    // The part is packed without gaps, so its images are rows.Count() rows apart, while those of
    // the whole stack are kHeight apart. For images 1 to 3 and rows 2 to 8, the second image
    // starts at got[49] and at samples[(2 * 11 + 2) * 7] = samples[168].
    for (int k = 0; k < part.count; ++k)
      for (int r = 0; r < part.rows.Count(); ++r)
        for (int x = 0; x < kWidth; ++x)
          ASSERT_EQ(got[(k * part.rows.Count() + r) * kWidth + x],
                    samples[((part.first + k) * kHeight + part.rows.begin + r) * kWidth + x])
              << "image " << k << ", row " << r << ", column " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PartRead,
    ::testing::Values(FileCase{"mha",
                               [](const TestFolder& d, const std::vector<std::uint16_t>& s) {
                                 WriteBytes(d / "s.mha", MetaHeader(false, "LOCAL"), s);
                               },
                               "s.mha", false},
                      FileCase{"mhd_big_endian",
                               [](const TestFolder& d, const std::vector<std::uint16_t>& s) {
                                 WriteBytes(d / "s.mhd", MetaHeader(true, "s.raw"), {});
                                 WriteBytes(d / "s.raw", "", Swapped(s));
                               },
                               "s.mhd", false},
                      FileCase{"raw_big_endian_after_a_header",
                               [](const TestFolder& d, const std::vector<std::uint16_t>& s) {
                                 WriteBytes(d / "s.dat", "HEAD!", Swapped(s));
                               },
                               "s.dat", true},
                      FileCase{"tiff_strips",
                               [](const TestFolder& d, const std::vector<std::uint16_t>& s) {
                                 WriteTiff(d / "s.tif", s, COMPRESSION_NONE, false);
                               },
                               "s.tif", false},
                      FileCase{"tiff_deflate_min_is_white",
                               [](const TestFolder& d, const std::vector<std::uint16_t>& s) {
                                 WriteTiff(d / "s.tif", s, COMPRESSION_ADOBE_DEFLATE, true);
                               },
                               "s.tif", false}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// A band of a file that does not hold what its header says is refused as the
// whole file is, even when the band itself lies in the part that is there.
TEST(PartRead, TruncatedFilesAreRefusedAsAWholeReadRefusesThem) {
  TestFolder dir;
  std::vector<std::uint16_t> samples = Samples();
  // Leaves 768 of the 770 bytes the header promises; the band asked for below needs just the first
  // 28.
  samples.pop_back();
  WriteBytes(dir / "t.mha", MetaHeader(false, "LOCAL"), samples);
  EXPECT_THROW(StackFiles::ReadPart(dir / "t.mha", std::nullopt, 0, 1, {0, 2}), Error);
  EXPECT_THROW(StackFiles::Read(dir / "t.mha", std::nullopt), Error);
}

struct PlanCase {
  int slices, ranks;
  std::vector<int> counts;
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.slices << " slices, " << c.ranks << " ranks"; }

class SlabShare : public ::testing::TestWithParam<PlanCase> {};

// Consecutive slabs in rank order that cover every slice once, equal up to
// one slice, the larger ones first.
TEST_P(SlabShare, EqualSlabsTheRemainderOnTheFirstRanks) {
  const PlanCase& c = GetParam();
  int next = 0;
  for (int r = 0; r < c.ranks; ++r) {
    const Slab slab = SlabPlan::Of(c.slices, c.ranks, r);
    EXPECT_EQ(slab.count, c.counts[static_cast<std::size_t>(r)]) << "rank " << r;
    // An empty slab's start is not checked: with 3 slices on 4 ranks, the last rank has none.
    if (slab.count > 0) {
      EXPECT_EQ(slab.first, next) << "rank " << r;
    }
    next += slab.count;
  }
  // With each start equal to the running sum, this total rules out gaps, overlaps and slices left
  // over.
  EXPECT_EQ(next, c.slices);
}

// 23 slices on 4 ranks give 5 each with 3 over, so the first three ranks take 6.
INSTANTIATE_TEST_SUITE_P(Splits, SlabShare,
                         ::testing::Values(PlanCase{8, 4, {2, 2, 2, 2}}, PlanCase{23, 4, {6, 6, 6, 5}},
                                           PlanCase{11, 3, {4, 4, 3}}, PlanCase{3, 4, {1, 1, 1, 0}},
                                           PlanCase{1, 1, {1}}, PlanCase{2048, 3, {683, 683, 682}}));

// Pages laid out before their samples are written, in any order, read back
// by libtiff as the stack they were.
TEST(TiffSlabLayout, PagesWrittenInPlaceReadBack) {
  TestFolder dir;
  for (const int pages : {1, 6}) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    const TiffSlabLayout layout(ElementType::Float32, 5, 3, pages);
    std::vector<float> values(static_cast<std::size_t>(15 * pages));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.25f * static_cast<float>(i) - 3.0f;
    std::string file = layout.Directories();
    ASSERT_EQ(file.size(), layout.DataStart());
    file.resize(layout.FileBytes(), '\0');
    for (int p = pages - 1; p >= 0; --p)
      std::memcpy(&file[layout.DataStart() + layout.PageBytes() * p], values.data() + 15 * p,
                  layout.PageBytes());
    std::ofstream(dir / "v.tif", std::ios::binary) << file;
    const SampleStack read = StackFiles::Read(dir / "v.tif", std::nullopt);
    ASSERT_EQ(read.Type(), ElementType::Float32);
    ASSERT_EQ(read.Nx(), 5);
    ASSERT_EQ(read.Ny(), 3);
    ASSERT_EQ(read.Nz(), pages);
    EXPECT_EQ(std::memcmp(read.Bytes(), values.data(), read.ByteSize()), 0);
  }
}

// Past 2 GiB of samples the layout is BigTIFF: its directories, in a sparse
// file of the full size, describe every page to libtiff.
TEST(TiffSlabLayout, LargeStacksAreBigTiff) {
  TestFolder dir;
  const int side = 16384, pages = 3;
  const TiffSlabLayout layout(ElementType::Float32, side, side, pages);
  const std::string directories = layout.Directories();
  ASSERT_EQ(directories.substr(0, 4), std::string("II+\0", 4));
  { std::ofstream(dir / "big.tif", std::ios::binary) << directories; }
  std::filesystem::resize_file(dir / "big.tif", layout.FileBytes());
  const TiffStackFormat format = TiffStackReader::ReadFormat(dir / "big.tif");
  EXPECT_EQ(format.width, static_cast<std::uint32_t>(side));
  EXPECT_EQ(format.height, static_cast<std::uint32_t>(side));
  EXPECT_EQ(format.pages, pages);
  EXPECT_EQ(format.type, ElementType::Float32);
}

}  // namespace
