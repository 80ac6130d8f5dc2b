// Round trips through every format and element type, and files written by
// hand (not by our writers) read back to the values they were made from.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <fstream>

#include "Error.h"
#include "MetaImageReader.h"
#include "MetaImageWriter.h"
#include "OutputSet.h"
#include "RawReader.h"
#include "StackFiles.h"
#include "StackOutput.h"
#include "TestFolder.h"
#include "ToolRun.h"
#include "TiffStackReader.h"

using namespace tomorecon;

namespace {

// Values that exercise each type's range: negative where signed, the extremes, fractions for floats.
SampleStack Pattern(ElementType type, int nx, int ny, int nz) {
  SampleStack s(type, nx, ny, nz);
  const ElementTypeInfo& info = Info(type);
  const double lo = info.isFloat ? -1e6 : info.isSigned ? -std::pow(2.0, 8.0 * info.size - 1) : 0.0;
  const double hi = info.isFloat    ? 1e6
                    : info.isSigned ? std::pow(2.0, 8.0 * info.size - 1) - 1
                                    : std::pow(2.0, 8.0 * info.size) - 1;
  for (std::size_t i = 0; i < s.Count(); ++i) {
    double v = lo + (hi - lo) * static_cast<double>((i * 7919) % 1009) / 1008.0;
    if (info.isFloat) v += 0.125;
    s.SetValue(i, v);
  }
  s.SetValue(0, lo);
  s.SetValue(1, hi);
  return s;
}

void ExpectSame(const SampleStack& a, const SampleStack& b) {
  ASSERT_EQ(a.Type(), b.Type());
  ASSERT_EQ(a.Nx(), b.Nx());
  ASSERT_EQ(a.Ny(), b.Ny());
  ASSERT_EQ(a.Nz(), b.Nz());
  ASSERT_EQ(0, std::memcmp(a.Bytes(), b.Bytes(), a.ByteSize()));
}

struct FormatCase {
  ElementType type;
  const char* extension;
  bool compress;  // zlib-compressed MetaImage
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << Info(c.type).shortName << c.extension << (c.compress ? " compressed" : "");
}

class RoundTrip : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RoundTrip, WrittenStackReadsBackBitForBit) {
  TestFolder dir;
  SampleStack s = Pattern(GetParam().type, 5, 3, 4);
  s.spacing = {0.5, 0.25, 2.0};
  s.origin = {-1.25, 3.0, 0.75};
  const std::string path = dir / (std::string("stack") + GetParam().extension);
  StackFiles::Write(path, s, "a comment", GetParam().compress);
  if (GetParam().compress) {
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("CompressedData = True"), std::string::npos) << text.substr(0, 300);
  }
  const SampleStack back = StackFiles::Read(path, std::nullopt);
  ExpectSame(s, back);
  if (std::string(GetParam().extension) != ".tif") {
    EXPECT_EQ(back.spacing, s.spacing);
    EXPECT_EQ(back.origin, s.origin);
  }
  const auto size = StackFiles::ReadSize(path, std::nullopt);
  EXPECT_EQ(size, (std::array<long long, 3>{5, 3, 4}));
}

std::vector<FormatCase> AllCases() {
  std::vector<FormatCase> cases;
  for (ElementType t : {ElementType::Int8, ElementType::UInt8, ElementType::Int16, ElementType::UInt16,
                        ElementType::Int32, ElementType::UInt32, ElementType::Float32, ElementType::Float64})
    for (const char* ext : {".mha", ".mhd", ".tif"}) {
      cases.push_back({t, ext, false});
      if (std::string(ext) != ".tif") cases.push_back({t, ext, true});
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryTypeAndFormat, RoundTrip, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           std::string ext = info.param.extension + 1;
                           return std::string(Info(info.param.type).shortName) + "_" + ext +
                                  (info.param.compress ? "_compressed" : "");
                         });

// A stack written slice by slice as its slices come, in pieces of uneven
// sizes, makes the same files, byte for byte, as the whole stack written at
// once (the header of the layout described before the samples came).
class InOrder : public ::testing::TestWithParam<FormatCase> {};

TEST_P(InOrder, SlicesWrittenAsTheyComeMakeTheFilesOfTheWholeStack) {
  TestFolder whole, pieces;
  SampleStack s = Pattern(GetParam().type, 6, 5, 7);
  s.spacing = {0.5, 0.25, 2.0};
  s.origin = {-1.25, 3.0, 0.75};
  const std::string name = std::string("stack") + GetParam().extension;
  {
    OutputSet outputs;
    StackOutput(outputs, whole / name).Write(s, "a comment");
    outputs.CommitAll();
  }
  {
    OutputSet outputs;
    StackOutput out(outputs, pieces / name);
    ASSERT_TRUE(out.WritesInOrder());
    out.Begin(MetaImageWriter::Layout::Of(s), "a comment");
    int first = 0;
    for (int count : {1, 3, 2, 1}) {
      out.Append(s, first, count);
      first += count;
    }
    out.End();
    outputs.CommitAll();
  }
  std::vector<std::string> files{name};
  if (std::string(GetParam().extension) == ".mhd") files.push_back("stack.raw");
  std::size_t bytes = 0;
  for (const std::string& f : files) {
    const std::string a = ReadText(whole / f), b = ReadText(pieces / f);
    EXPECT_TRUE(a == b) << f << ": " << a.size() << " and " << b.size() << " bytes";
    bytes += a.size();
  }
  // Header and samples.
  EXPECT_GT(bytes, s.ByteSize());
}

INSTANTIATE_TEST_SUITE_P(Formats, InOrder,
                         ::testing::Values(FormatCase{ElementType::Float32, ".mha", false},
                                           FormatCase{ElementType::Float32, ".mhd", false},
                                           FormatCase{ElementType::Float32, ".tif", false},
                                           FormatCase{ElementType::UInt16, ".tif", false}),
                         [](const auto& info) {
                           return std::string(Info(info.param.type).shortName) + "_" +
                                  (info.param.extension + 1);
                         });

// Slices out of order, past the end, or an end before the last slice are the
// writer's caller's mistakes, said at once; a compressed stream cannot come in
// order.
TEST(InOrderRefusal, SlicesOutOfOrderOrMissing) {
  for (const char* ext : {".mha", ".tif"}) {
    TestFolder dir;
    const SampleStack s = Pattern(ElementType::Float32, 4, 3, 5);
    OutputSet outputs;
    StackOutput out(outputs, dir / (std::string("v") + ext));
    out.Begin(MetaImageWriter::Layout::Of(s));
    EXPECT_THROW(out.Append(s, 1, 2), Error) << ext;
    out.Append(s, 0, 2);
    EXPECT_THROW(out.Append(s, 2, 4), Error) << ext;
    EXPECT_THROW(out.End(), Error) << ext;
  }
  TestFolder dir;
  OutputSet outputs;
  StackOutput compressed(outputs, dir / "v.mha", true);
  EXPECT_FALSE(compressed.WritesInOrder());
  EXPECT_THROW(compressed.Begin(MetaImageWriter::Layout::Of(Pattern(ElementType::Float32, 2, 2, 2))), Error);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Big-endian 16-bit samples 0x0102, 0xFFFE (-2 signed) and 0x8000 (-32768), written by hand.
TEST(MetaImageHandWritten, BigEndianShortsAreSwapped) {
  TestFolder dir;
  const std::string header =
      "ObjectType = Image\nNDims = 2\nDimSize = 3 1\nElementType = MET_SHORT\n"
      "ElementSpacing = 0.5 2\nOffset = 1 -1\nBinaryDataByteOrderMSB = True\nElementDataFile = LOCAL\n";
  WriteFile(dir / "be.mha", header + std::string("\x01\x02\xFF\xFE\x80\x00", 6));
  const SampleStack s = MetaImageReader::Read(dir / "be.mha");
  ASSERT_EQ(s.Count(), 3u);
  EXPECT_EQ(s.Value(0), 258.0);
  EXPECT_EQ(s.Value(1), -2.0);
  EXPECT_EQ(s.Value(2), -32768.0);
  EXPECT_EQ(s.spacing[0], 0.5);
  EXPECT_EQ(s.origin[1], -1.0);
}

// An .mhd whose raw file carries a 4-byte preamble skipped with HeaderSize, and one with HeaderSize -1.
TEST(MetaImageHandWritten, DetachedDataWithHeaderSize) {
  TestFolder dir;
  const float values[2] = {1.5f, -3.25f};
  std::string data(reinterpret_cast<const char*>(values), sizeof values);
  WriteFile(dir / "d.raw", "JUNK" + data);
  for (const char* hs : {"4", "-1"}) {
    WriteFile(dir / "d.mhd", std::string("NDims = 2\nDimSize = 2 1\nElementType = MET_FLOAT\nHeaderSize = ") +
                                 hs + "\nElementDataFile = d.raw\n");
    const SampleStack s = MetaImageReader::Read(dir / "d.mhd");
    EXPECT_EQ(s.Value(0), 1.5) << hs;
    EXPECT_EQ(s.Value(1), -3.25) << hs;
  }
}

struct RawCase {
  ElementType type;
  bool bigEndian;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RawCase& c, std::ostream* os) {
  *os << Info(c.type).shortName << (c.bigEndian ? "_big" : "_little");
}
class RawByteOrder : public ::testing::TestWithParam<RawCase> {};

// The file is built byte by byte from the value 0x0102...: its most significant byte first when big-endian.
TEST_P(RawByteOrder, ReadsTheValueTheBytesSpell) {
  TestFolder dir;
  const std::size_t n = Info(GetParam().type).size;
  std::string bytes = "HDR";
  std::uint64_t expected = 0;
  for (std::size_t b = 0; b < n; ++b) expected = (expected << 8) | (b + 1);
  for (std::size_t b = 0; b < n; ++b) bytes += static_cast<char>(GetParam().bigEndian ? b + 1 : n - b);
  WriteFile(dir / "x.raw", bytes);
  RawLayout layout;
  layout.nx = layout.ny = layout.nz = 1;
  layout.type = GetParam().type;
  layout.bigEndian = GetParam().bigEndian;
  layout.headerBytes = 3;
  const SampleStack s = RawReader::Read(dir / "x.raw", layout);
  EXPECT_EQ(static_cast<std::uint64_t>(s.Value(0)), expected);
}

INSTANTIATE_TEST_SUITE_P(IntegerTypes, RawByteOrder,
                         ::testing::Values(RawCase{ElementType::UInt16, false},
                                           RawCase{ElementType::UInt16, true},
                                           RawCase{ElementType::UInt32, false},
                                           RawCase{ElementType::UInt32, true},
                                           RawCase{ElementType::UInt8, true}));

}  // namespace

namespace {

// The readers' sample-only entry points fill a caller's buffer with exactly
// what a whole read gives (what a reader of one file per image needs).
TEST(ReadIntoBuffer, GivesTheSamplesOfAWholeRead) {
  TestFolder dir;
  const SampleStack s = Pattern(ElementType::Int16, 6, 5, 3);
  StackFiles::Write(dir / "s.mhd", s);
  StackFiles::Write(dir / "s.tif", s);
  const MetaImageHeader header = MetaImageReader::ReadHeader(dir / "s.mhd");
  std::vector<unsigned char> meta(header.DataBytes());
  MetaImageReader::ReadSamples(dir / "s.mhd", header, meta.data());
  const TiffStackFormat format = TiffStackReader::ReadFormat(dir / "s.tif");
  EXPECT_EQ(format.pages, 3);
  std::vector<unsigned char> tiff(s.ByteSize());
  TiffStackReader::ReadSamples(dir / "s.tif", format, tiff.data());
  EXPECT_EQ(std::memcmp(meta.data(), s.Bytes(), s.ByteSize()), 0);
  EXPECT_EQ(std::memcmp(tiff.data(), s.Bytes(), s.ByteSize()), 0);
}

}  // namespace
