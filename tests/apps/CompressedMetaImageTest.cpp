// Compressed MetaImage (zlib): every element type round trips bit for bit,
// frames and bands of rows come out of a compressed stack as out of a plain
// one, and every damaged stream is refused.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <fstream>

#include "CompressedStream.h"
#include "Error.h"
#include "MetaImageReader.h"
#include "ProjectionFolder.h"
#include "StackFiles.h"
#include "TestFolder.h"
#include "ToolRun.h"

using namespace tomorecon;

namespace {

SampleStack Ramp(ElementType type, int nx, int ny, int nz) {
  SampleStack s(type, nx, ny, nz);
  const ElementTypeInfo& info = Info(type);
  const double lo = info.isFloat ? -1e5 : info.isSigned ? -std::pow(2.0, 8.0 * info.size - 1) : 0.0;
  const double hi = info.isFloat ? 1e5 : info.isSigned ? std::pow(2.0, 8.0 * info.size - 1) - 1 : std::pow(2.0, 8.0 * info.size) - 1;
  for (std::size_t i = 0; i < s.Count(); ++i)
    s.SetValue(i, lo + (hi - lo) * static_cast<double>((i * 2654435761u) % 997) / 996.0 + (info.isFloat ? 0.375 : 0.0));
  return s;
}

struct TypeCase {
  ElementType type;
  const char* extension;
};
void PrintTo(const TypeCase& c, std::ostream* os) { *os << Info(c.type).shortName << c.extension; }

class CompressedRoundTrip : public ::testing::TestWithParam<TypeCase> {};

TEST_P(CompressedRoundTrip, ReadsBackBitForBitWholeAndByBands) {
  TestFolder dir;
  SampleStack s = Ramp(GetParam().type, 7, 5, 3);
  s.spacing = {0.5, 2.0, 1.0};
  s.origin = {-1.5, 4.0, 0.0};
  const std::string path = dir / (std::string("c") + GetParam().extension);
  StackFiles::Write(path, s, "compressed", true);
  const std::string header = ReadText(path).substr(0, 400);
  EXPECT_NE(header.find("CompressedData = True"), std::string::npos) << header;

  const SampleStack back = StackFiles::Read(path, std::nullopt);
  ASSERT_EQ(back.Type(), s.Type());
  ASSERT_EQ(back.ByteSize(), s.ByteSize());
  EXPECT_EQ(0, std::memcmp(back.Bytes(), s.Bytes(), s.ByteSize()));
  EXPECT_EQ(back.spacing, s.spacing);

  // Rows 1 to 3 of every frame, taken out of the stream in one pass.
  const ProjectionFolder files = ProjectionFolder::Open(path, false);
  const std::size_t esize = Info(s.Type()).size, row = 7 * esize;
  std::vector<unsigned char> band(3 * row * 3);
  files.Read({1, 4}, {[&](int k) { return band.data() + 3 * row * k; }, {}});
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(0, std::memcmp(band.data() + 3 * row * k, s.Bytes() + (5 * k + 1) * row, 3 * row)) << "frame " << k;
}

std::vector<TypeCase> Cases() {
  std::vector<TypeCase> cases;
  for (ElementType t : {ElementType::Int8, ElementType::UInt8, ElementType::Int16, ElementType::UInt16, ElementType::Int32,
                        ElementType::UInt32, ElementType::Float32, ElementType::Float64})
    for (const char* ext : {".mha", ".mhd"}) cases.push_back({t, ext});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryType, CompressedRoundTrip, ::testing::ValuesIn(Cases()), [](const auto& info) {
  return std::string(Info(info.param.type).shortName) + (std::string(info.param.extension) == ".mha" ? "_mha" : "_mhd");
});

// A compressed image with its header, built here from zlib directly.
std::string CompressedFile(const std::vector<unsigned char>& stream, int samples, bool withSize) {
  std::string header = "NDims = 2\nDimSize = " + std::to_string(samples) + " 1\nElementType = MET_USHORT\nCompressedData = True\n";
  if (withSize) header += "CompressedDataSize = " + std::to_string(stream.size()) + "\n";
  header += "ElementDataFile = LOCAL\n";
  return header + std::string(stream.begin(), stream.end());
}

std::vector<unsigned char> StreamOf(int samples) {
  std::vector<std::uint16_t> v(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 37);
  return CompressedStream::Deflate(reinterpret_cast<const unsigned char*>(v.data()), v.size() * 2);
}

struct Damage {
  const char* name;
  std::string content;
  const char* message;
};
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }
class DamagedStream : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedStream, IsRefusedFromFileAndFromMemory) {
  TestFolder dir;
  const std::string path = dir / "d.mha";
  { std::ofstream(path, std::ios::binary) << GetParam().content; }
  for (int fromMemory = 0; fromMemory < 2; ++fromMemory) {
    try {
      if (fromMemory)
        MetaImageReader::ReadFromMemory(reinterpret_cast<const unsigned char*>(GetParam().content.data()),
                                        GetParam().content.size(), "d.mha");
      else
        StackFiles::Read(path, std::nullopt);
      FAIL() << "read succeeded";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
  }
}

std::vector<Damage> Damages() {
  const std::vector<unsigned char> good = StreamOf(4000);
  std::vector<unsigned char> cut(good.begin(), good.end() - 9);
  std::vector<unsigned char> corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0x5a;
  corrupt[corrupt.size() / 2 + 1] ^= 0xa5;
  std::vector<unsigned char> header = good;
  header[0] = 0x12;  // not a zlib stream
  std::vector<unsigned char> trailing = good;
  trailing.push_back(0);
  return {
      {"truncated_stream", CompressedFile(cut, 4000, false), "truncated compressed data"},
      {"truncated_against_size", CompressedFile(cut, 4000, false).substr(0, 0) +
                                     "NDims = 2\nDimSize = 4000 1\nElementType = MET_USHORT\nCompressedData = True\n"
                                     "CompressedDataSize = " + std::to_string(good.size()) +
                                     "\nElementDataFile = LOCAL\n" + std::string(cut.begin(), cut.end()),
       "truncated"},
      {"corrupt_stream", CompressedFile(corrupt, 4000, false), "compressed data"},
      {"not_zlib", CompressedFile(header, 4000, false), "corrupt compressed data"},
      {"stream_longer_than_image", CompressedFile(good, 3000, false), "hold more than"},
      {"stream_shorter_than_image", CompressedFile(good, 5000, false), "truncated compressed data"},
      {"stray_bytes", CompressedFile(trailing, 4000, false), "stray bytes"},
  };
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedStream, ::testing::ValuesIn(Damages()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
