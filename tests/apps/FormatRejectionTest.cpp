// Files that contradict themselves or use what is not supported are refused
// with a message that names the problem; none of them crashes the reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>

#include <fstream>

#include "Error.h"
#include "StackFiles.h"
#include "ReadRefusal.h"
#include "TestFolder.h"

using namespace tomorecon;

namespace {

// A valid header without its samples: 2 * 2 * 2 values of 2 bytes need exactly 16 bytes after it.
// The cases below append 15 or 17 to miss that by one on either side.
const std::string kGood = "NDims = 3\nDimSize = 2 2 2\nElementType = MET_USHORT\nElementDataFile = LOCAL\n";

// The name is also the file name, so its extension takes part in choosing the reader. The content
// is a std::string because a case may be built with an explicit length.
struct BadFile {
  const char* name;
  std::string content;
  const char* message;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class RejectedFile : public ::testing::TestWithParam<BadFile> {};

// The stream that writes the content is a temporary, destroyed at its semicolon, so the bytes are
// flushed and the file closed before the read starts.
TEST_P(RejectedFile, ThrowsNamingTheProblem) {
  TestFolder dir;
  const std::string path = dir / GetParam().name;
  { std::ofstream(path, std::ios::binary) << GetParam().content; }
  ExpectReadRefused(path, std::nullopt, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    MetaImage, RejectedFile,
    ::testing::Values(
        BadFile{"truncated.mha", kGood + std::string(15, 'x'), "truncated"},
        BadFile{"toolong.mha", kGood + std::string(17, 'x'), "describes 16 bytes"},
        BadFile{"type.mha",
                "NDims = 2\nDimSize = 2 2\nElementType = MET_LONG_LONG\nElementDataFile = LOCAL\n",
                "unsupported element type MET_LONG_LONG"},
        BadFile{"compressed.mha",
                "NDims = 2\nDimSize = 1 1\nElementType = MET_UCHAR\nCompressedData = True\nElementDataFile = "
                "LOCAL\nx",
                "compressed"},
        BadFile{"channels.mha",
                "NDims = 2\nDimSize = 1 1\nElementNumberOfChannels = 3\nElementType = "
                "MET_UCHAR\nElementDataFile = LOCAL\nxyz",
                "single-channel"},
        BadFile{"zero.mha", "NDims = 2\nDimSize = 0 4\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n",
                "below 1"},
        BadFile{"dims.mha", "NDims = 3\nDimSize = 4 4\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n",
                "NDims is 3"},
        BadFile{"overflow.mha",
                "NDims = 3\nDimSize = 4294967296 4294967296 4294967296\nElementType = "
                "MET_DOUBLE\nElementDataFile = LOCAL\n",
                "overflows"},
        BadFile{"noheader.mha", std::string("\x89PNG\r\n\x1a\n", 8), "not a MetaImage header"},
        BadFile{"empty.mha", "", "empty file"},
        BadFile{"missingraw.mhd",
                "NDims = 2\nDimSize = 1 1\nElementType = MET_UCHAR\nElementDataFile = nothere.raw\n",
                "nothere.raw: cannot open"},
        BadFile{"notiff.tif", "II*\0garbage", "TIFF"}, BadFile{"unknown.dat", "abc", "unknown file type"}),
    [](const auto& info) {
      std::string n = info.param.name;
      return n.substr(0, n.find('.')) + "_" + n.substr(n.find('.') + 1);
    });

TEST(RejectedFile, MissingFileIsNamed) {
  try {
    StackFiles::Read("/nonexistent/scan.mha", std::nullopt);
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/scan.mha: cannot open"), std::string::npos)
        << e.what();
  }
}

TEST(RejectedFile, TiffCutShortIsTruncated) {
  TestFolder dir;
  // One page holds 64 * 64 * 2 = 8192 bytes of samples, more than twice the 4000 bytes kept in the
  // cut file.
  SampleStack s(ElementType::UInt16, 64, 64, 3);
  StackFiles::Write(dir / "full.tif", s);
  std::ifstream in(dir / "full.tif", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Keep the first page directory's data region but lose part of the samples of page 0.
  { std::ofstream(dir / "cut.tif", std::ios::binary) << bytes.substr(0, 4000); }
  EXPECT_THROW(StackFiles::Read(dir / "cut.tif", std::nullopt), Error);
}

// The size is checked in both directions, too short and too long. The steps share one layout, so
// their order matters: the final exact fit relies on nx = 2 from the step before. nz keeps its
// default, which must be 1 for these sums to hold.
TEST(RejectedFile, RawSizeMustMatchTheFile) {
  TestFolder dir;
  { std::ofstream(dir / "r.raw", std::ios::binary) << std::string(10, '\0'); }
  RawLayout layout;
  layout.nx = 3;
  layout.ny = 2;
  layout.type = ElementType::UInt16;  // 12 bytes
  EXPECT_THROW(StackFiles::Read(dir / "r.raw", layout), Error);
  layout.nx = 2;  // 8 bytes: the file is longer than the layout says
  EXPECT_THROW(StackFiles::Read(dir / "r.raw", layout), Error);
  layout.headerBytes = 2;  // 2 + 8 = 10: exact
  EXPECT_NO_THROW(StackFiles::Read(dir / "r.raw", layout));
}

// The name becomes the test's name unchanged, so it may hold only letters, digits and underscores.
// `raw` decides whether a layout is passed with the path.
struct SpecialFile {
  const char* name;
  std::string prepare;  // shell commands run in the folder first
  std::string path;     // the file read
  bool raw;
  const char* message;
};
void PrintTo(const SpecialFile& c, std::ostream* os) { *os << c.name; }
class NotARegularFile : public ::testing::TestWithParam<SpecialFile> {};

// A FIFO with no writer would block open() forever and /dev/zero never ends:
// both must be refused at once.  The alarm ends a test that blocks.
TEST_P(NotARegularFile, IsRefusedWithoutBlocking) {
  TestFolder dir;
  ASSERT_EQ(dir.Run(GetParam().prepare), 0);
  RawLayout layout;
  layout.nx = layout.ny = 1;
  const std::string path = GetParam().path[0] == '/' ? GetParam().path : dir / GetParam().path;
  ::alarm(30);
  ExpectReadRefused(path, GetParam().raw ? std::optional<RawLayout>(layout) : std::nullopt,
                    GetParam().message);
  ::alarm(0);
}

const std::string kDataFile =
    "printf 'NDims = 2\\nDimSize = 1 1\\nElementType = MET_UCHAR\\nElementDataFile = %s\\n' ";

// In the three mhd cases the header itself is a regular file and only the data it points to is
// not, so the check has to cover the detached file as well.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularFile,
    ::testing::Values(
        SpecialFile{"mhd_data_is_a_fifo", "mkfifo data && " + kDataFile + "data > x.mhd", "x.mhd", false,
                    "/data: is a FIFO (named pipe), not a regular file"},
        SpecialFile{"mhd_data_is_a_device", kDataFile + "/dev/zero > x.mhd", "x.mhd", false,
                    "/dev/zero: is a device, not a regular file"},
        SpecialFile{"mhd_data_is_a_folder", "mkdir data && " + kDataFile + "data > x.mhd", "x.mhd", false,
                    "/data: is a folder, not a file"},
        SpecialFile{"mha_is_a_folder", "mkdir x.mha", "x.mha", false, "x.mha: is a folder, not a file"},
        SpecialFile{"tiff_is_a_fifo", "mkfifo x.tif", "x.tif", false, "x.tif: is a FIFO (named pipe)"},
        SpecialFile{"raw_is_a_device", "true", "/dev/zero", true, "/dev/zero: is a device"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
