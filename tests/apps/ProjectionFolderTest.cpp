// Folders and patterns of projection files: natural order, one size and type,
// no gaps in a numbered series, bands of rows, and patterns that stay patterns.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Error.h"
#include "NaturalOrder.h"
#include "ProjectionFolder.h"
#include "StackFiles.h"
#include "TestFolder.h"

using namespace tomorecon;

namespace {

struct OrderCase {
  const char* smaller;
  const char* larger;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.smaller << " < " << c.larger; }
class Natural : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Natural, OrdersAsNumbered) {
  EXPECT_TRUE(NaturalLess(GetParam().smaller, GetParam().larger));
  EXPECT_FALSE(NaturalLess(GetParam().larger, GetParam().smaller));
}

INSTANTIATE_TEST_SUITE_P(Names, Natural,
                         ::testing::Values(OrderCase{"p2.tif", "p10.tif"}, OrderCase{"p9.tif", "p10.tif"},
                                           OrderCase{"p_0099.tif", "p_0100.tif"}, OrderCase{"p7", "p007"},
                                           OrderCase{"p007", "p8"}, OrderCase{"a10b2", "a10b10"},
                                           OrderCase{"p", "p1"},
                                           OrderCase{"p99999999999999999999", "p100000000000000000000"},
                                           OrderCase{"flat1", "proj1"}, OrderCase{"dir2/p9", "dir10/p1"}));

// One frame of w x h, every sample the frame's number.
void WriteFrame(const std::string& path, int w, int h, double value, ElementType type = ElementType::UInt16) {
  SampleStack s(type, w, h, 1);
  s.dims = 2;
  for (std::size_t i = 0; i < s.Count(); ++i) s.SetValue(i, value);
  StackFiles::Write(path, s);
}

std::vector<double> FirstSamples(const SampleStack& s) {
  std::vector<double> v;
  for (int k = 0; k < s.Nz(); ++k) v.push_back(s.Value(s.SliceCount() * k));
  return v;
}

TEST(ProjectionFolder, ReadsAFolderInNaturalOrderIgnoringOtherFiles) {
  TestFolder dir;
  for (int k : {1, 2, 10, 11, 3, 9}) WriteFrame(dir / ("p" + std::to_string(k) + ".tif"), 4, 3, k);
  { std::ofstream(dir / "notes.txt") << "not an image"; }
  { std::ofstream(dir / ".p5.tif.part-1") << "an unfinished output"; }
  std::filesystem::create_directory(dir / "flats");
  // A gap would be refused; this series is 1, 2, 3, 9, 10, 11... so fill 4 to 8.
  for (int k = 4; k <= 8; ++k) WriteFrame(dir / ("p" + std::to_string(k) + ".tif"), 4, 3, k);
  const ProjectionFolder files = ProjectionFolder::Open(dir.Path(), true);
  ASSERT_EQ(files.Frames(), 11);
  const SampleStack all = files.ReadAll();
  const std::vector<double> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(FirstSamples(all), expected);
}

TEST(ProjectionFolder, ExpandsAPatternItselfAndReadsBands) {
  TestFolder dir;
  SampleStack frame(ElementType::Float32, 5, 4, 1);
  frame.dims = 2;
  for (int k = 0; k < 3; ++k) {
    for (std::size_t i = 0; i < frame.Count(); ++i) frame.SetValue(i, 100.0 * k + i);
    StackFiles::Write(dir / ("proj_" + std::to_string(k) + (k == 1 ? ".mha" : ".tif")), frame);
  }
  WriteFrame(dir / "flat_0.tif", 5, 4, 7.0, ElementType::Float32);
  const ProjectionFolder files = ProjectionFolder::Open(dir / "proj_*", true);
  ASSERT_EQ(files.Frames(), 3);
  std::vector<float> band(3 * 2 * 5);
  files.Read({1, 3}, {[&](int k) { return reinterpret_cast<unsigned char*>(band.data() + 10 * k); }, {}});
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(band[10 * k + i], 100.0f * k + 5 + i) << "frame " << k << " sample " << i;
}

struct BadFolder {
  const char* name;
  std::vector<std::pair<std::string, int>> files;  // name and frame width (0: a two-frame file)
  std::string input;                               // relative to the folder; empty: the folder
  const char* message;
  std::string prepare = "";  // shell commands run in the folder after the files are written
};
void PrintTo(const BadFolder& c, std::ostream* os) { *os << c.name; }
class RefusedFolder : public ::testing::TestWithParam<BadFolder> {};

TEST_P(RefusedFolder, NamesTheProblem) {
  TestFolder dir;
  for (const auto& [name, width] : GetParam().files) {
    if (width == 0) {
      SampleStack two(ElementType::UInt16, 4, 3, 2);
      StackFiles::Write(dir / name, two);
    } else {
      WriteFrame(dir / name, width, 3, 1.0);
    }
  }
  if (!GetParam().prepare.empty()) {
    ASSERT_EQ(dir.Run(GetParam().prepare), 0);
  }
  try {
    ProjectionFolder::Open(GetParam().input.empty() ? dir.Path() : dir / GetParam().input, true);
    FAIL() << "opened";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFolder,
    ::testing::Values(
        BadFolder{"empty_folder", {}, "", "holds no .tif, .tiff, .mha or .mhd file"},
        BadFolder{"no_match", {{"p1.tif", 4}}, "q*.tif", "no file matches the pattern"},
        BadFolder{"mixed_sizes", {{"p1.tif", 4}, {"p2.tif", 4}, {"p3.tif", 5}}, "", "p3.tif is 5 x 3 uint16"},
        BadFolder{"gap", {{"p_08.tif", 4}, {"p_09.tif", 4}, {"p_11.tif", 4}}, "", "p_10.tif is missing"},
        BadFolder{"same_number", {{"p1.tif", 4}, {"p01.tif", 4}}, "", "carry the same number"},
        BadFolder{"two_frames_in_one_file", {{"p1.tif", 4}, {"p2.tif", 0}}, "", "holds 2 images"},
        BadFolder{"missing_single_file", {}, "none.tif", "none.tif: cannot open"},
        // A link that leads nowhere drops its frame wherever it sits; at the end
        // of a series no gap shows it.
        BadFolder{"broken_link_last",
                  {{"p1.tif", 4}, {"p2.tif", 4}},
                  "",
                  "p3.tif: a broken link: its target gone/p3.tif does not exist",
                  "ln -s gone/p3.tif p3.tif"},
        BadFolder{"broken_link_in_the_middle",
                  {{"p1.tif", 4}, {"p3.tif", 4}},
                  "",
                  "p2.tif: a broken link: its target gone/p2.tif does not exist",
                  "ln -s gone/p2.tif p2.tif"},
        BadFolder{"broken_link_matched_by_a_pattern",
                  {{"p1.tif", 4}, {"p2.tif", 4}},
                  "p*.tif",
                  "p3.tif: a broken link: its target gone/p3.tif does not exist",
                  "ln -s gone/p3.tif p3.tif"},
        BadFolder{"fifo_last",
                  {{"p1.tif", 4}, {"p2.tif", 4}},
                  "",
                  "p3.tif: is a FIFO (named pipe), not a regular file",
                  "mkfifo p3.tif"}),
    [](const auto& info) { return std::string(info.param.name); });

// A part of the scan (a distributed rank's sinograms) opens only the files
// that hold its frames: a file it does not need may even be unreadable.
TEST(ProjectionFolder, FilesWithoutAWantedFrameAreNotRead) {
  TestFolder dir;
  for (int k = 1; k <= 3; ++k) {
    SampleStack frame(ElementType::UInt16, 4, 3, 1);
    frame.dims = 2;
    for (std::size_t i = 0; i < frame.Count(); ++i) frame.SetValue(i, 10.0 * k + i);
    StackFiles::Write(dir / ("p" + std::to_string(k) + ".mha"), frame, "", true);
  }
  const ProjectionFolder files = ProjectionFolder::Open(dir.Path(), true);
  // The compressed stream of p2.mha is cut short after the headers were read.
  const std::string p2 = dir / "p2.mha";
  std::filesystem::resize_file(p2, std::filesystem::file_size(p2) - 4);
  std::vector<std::uint16_t> frames(2 * 12);
  auto into = [&](int k) -> unsigned char* {
    if (k == 1) return nullptr;
    return reinterpret_cast<unsigned char*>(frames.data() + (k == 0 ? 0 : 12));
  };
  files.Read(RowRange::All(3), {into, {}});
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(frames[i], 10 + i);
    EXPECT_EQ(frames[12 + i], 30 + i);
  }
  // Wanted, it is refused.
  EXPECT_THROW(files.Read(RowRange::All(3),
                          {[&](int) { return reinterpret_cast<unsigned char*>(frames.data()); }, {}}),
               Error);
}

// A pattern is expanded by glob(3): shell syntax in it matches nothing and runs nothing.
TEST(ProjectionFolder, ShellSyntaxInAPatternIsOnlyAPattern) {
  TestFolder dir;
  WriteFrame(dir / "p1.tif", 4, 3, 1.0);
  const std::string marker = dir / "ran";
  for (const std::string& pattern :
       {"$(touch " + marker + ")*.tif", "`touch " + marker + "`*.tif", "*.tif;touch " + marker}) {
    EXPECT_THROW(ProjectionFolder::Open(dir / pattern, true), Error) << pattern;
    EXPECT_FALSE(std::filesystem::exists(marker)) << pattern;
  }
}

}  // namespace
