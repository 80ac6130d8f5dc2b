// Compressed MetaImage (zlib): frames and bands of rows come out of a
// compressed stack as they lie in it, and every damaged stream is refused.
// (Every element type's round trip is in FormatRoundTripTest.)
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "CompressedStream.h"
#include "Error.h"
#include "MetaImageReader.h"
#include "ProjectionFolder.h"
#include "StackFiles.h"
#include "SystemMemory.h"
#include "TestFolder.h"
#include "ToolRun.h"

using namespace tomorecon;

namespace {

// Bands of rows come out of a compressed stack, in one pass over its stream,
// as they lie in the stack.
TEST(CompressedMetaImage, FramesAndBandsComeOutAsInTheStack) {
  TestFolder dir;
  for (const char* name : {"c.mha", "c.mhd"}) {
    SampleStack s(ElementType::Int16, 7, 5, 3);
    for (std::size_t i = 0; i < s.Count(); ++i) s.SetValue(i, static_cast<double>(i * 601 % 65536) - 32768.0);
    StackFiles::Write(dir / name, s, "compressed", true);
    const ProjectionFolder files = ProjectionFolder::Open(dir / name, false);
    const std::size_t row = 7 * 2;
    std::vector<unsigned char> band(3 * row * 3);
    files.Read({1, 4}, {[&](int k) { return band.data() + 3 * row * k; }, {}});
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(0, std::memcmp(band.data() + 3 * row * k, s.Bytes() + (5 * k + 1) * row, 3 * row))
          << name << " frame " << k;
  }
}

// A compressed image with its header, built here from zlib directly.
std::string CompressedFile(const std::vector<unsigned char>& stream, int samples, bool withSize) {
  std::string header = "NDims = 2\nDimSize = " + std::to_string(samples) +
                       " 1\nElementType = MET_USHORT\nCompressedData = True\n";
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
      {"truncated_against_size",
       CompressedFile(cut, 4000, false).substr(0, 0) +
           "NDims = 2\nDimSize = 4000 1\nElementType = MET_USHORT\nCompressedData = True\n"
           "CompressedDataSize = " +
           std::to_string(good.size()) + "\nElementDataFile = LOCAL\n" + std::string(cut.begin(), cut.end()),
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

// The message says what is wrong with the stream.  A stream cut inside its
// checksum (zlib's last 4 bytes) holds every byte of the image: what is
// missing is the check.  A byte changed anywhere in the data makes the
// stream corrupt, even where the damaged stream decodes to more bytes than the
// header describes or ends early (its checksum then fails); a change in bits
// the decoder never uses is no damage.
TEST(CompressedMetaImage, DamageIsNamedForWhatItIs) {
  // 163840 bytes of a smooth profile, which compresses as a scan does (to 14%).
  const int samples = 81920;
  std::vector<std::uint16_t> values(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i)
    values[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(1000 + 800 * std::sin(i / 300.0));
  const std::vector<unsigned char> good =
      CompressedStream::Deflate(reinterpret_cast<const unsigned char*>(values.data()), values.size() * 2);
  auto messageOf = [&](const std::vector<unsigned char>& stream) -> std::string {
    const std::string file = CompressedFile(stream, samples, false);
    try {
      MetaImageReader::ReadFromMemory(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                      "d.mha");
      return "(read succeeded)";
    } catch (const Error& e) {
      return e.what();
    }
  };
  for (int cut = 1; cut <= 4; ++cut) {
    const std::string m = messageOf(std::vector<unsigned char>(good.begin(), good.end() - cut));
    EXPECT_NE(
        m.find(
            "d.mha: truncated compressed data: the stream ends after all 163840 bytes of the image, before "
            "its checksum; the file is cut short"),
        std::string::npos)
        << cut << ": " << m;
  }
  int corrupt = 0;
  for (std::size_t at = 2; at + 4 < good.size(); at += 37) {
    std::vector<unsigned char> damaged = good;
    damaged[at] ^= 0x10;
    const std::string m = messageOf(damaged);
    EXPECT_EQ(m.find("hold more than"), std::string::npos) << at << ": " << m;
    EXPECT_EQ(m.find("after 163840 of 163840"), std::string::npos) << at << ": " << m;
    corrupt += m.find("d.mha: corrupt compressed data") != std::string::npos;
  }
  EXPECT_GT(corrupt, 0);
}

// A header of 65536 x 16384 floats (4 GiB) over 1400 bytes of stream: zlib
// makes at most 1032 bytes of one, so the file is refused before any memory
// is claimed for the image, read alone or as a file of a folder.
class OverclaimingStream : public ::testing::Test {
 protected:
  // Any claim on memory beyond this would be refused with a memory message,
  // not with the file's own fault.
  void SetUp() override { SystemMemory::SetLimit(64ull << 20); }
  void TearDown() override { SystemMemory::SetLimit(0); }
};

TEST_F(OverclaimingStream, IsRefusedBeforeAnyMemoryIsClaimed) {
  TestFolder dir;
  const std::vector<unsigned char> zeros(1 << 20, 0);
  std::vector<unsigned char> stream = CompressedStream::Deflate(zeros.data(), zeros.size());
  stream.resize(1400);
  const std::string file =
      "NDims = 2\nDimSize = 65536 16384\nElementType = MET_FLOAT\nCompressedData = True\n"
      "ElementDataFile = LOCAL\n" +
      std::string(stream.begin(), stream.end());
  { std::ofstream(dir / "x.mha", std::ios::binary) << file; }
  const std::string message =
      "1400 bytes of compressed data cannot hold the 4294967296 bytes the header describes";
  for (int fromMemory = 0; fromMemory < 2; ++fromMemory) {
    try {
      if (fromMemory)
        MetaImageReader::ReadFromMemory(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                        "x.mha");
      else
        StackFiles::Read(dir / "x.mha", std::nullopt);
      FAIL() << "read succeeded";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  try {
    ProjectionFolder::Open(dir.Path(), true);
    FAIL() << "opened";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
  }
}

// Uncompressed data too short for their header are refused when a folder is
// opened, before the scan's memory is claimed, as a single file is.
TEST(MetaImageInAFolder, TruncatedDataAreRefusedWhenTheFolderIsOpened) {
  TestFolder dir;
  for (int k = 1; k <= 2; ++k) {
    SampleStack frame(ElementType::Float32, 8, 4, 1);
    frame.dims = 2;
    StackFiles::Write(dir / ("p" + std::to_string(k) + ".mha"), frame);
  }
  std::filesystem::resize_file(dir / "p2.mha", std::filesystem::file_size(dir / "p2.mha") - 4);
  try {
    ProjectionFolder::Open(dir.Path(), true);
    FAIL() << "opened";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("p2.mha: truncated"), std::string::npos) << e.what();
  }
}

}  // namespace
