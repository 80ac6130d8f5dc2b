// The outputs of one command appear together or not at all: when one of them
// cannot be completed, none of the others takes its final name, and an older
// file under such a name stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <fstream>

#include "Error.h"
#include "OutputSet.h"
#include "TestFolder.h"
#include "ToolRun.h"

using namespace tomorecon;

namespace {

// How the second output of a set breaks while the command works (a full or
// failing disk fails its writing, which the command tests show): its folder
// is moved away, or a folder appears under its name.
struct Breakage {
  const char* name;
  void (*apply)(const TestFolder& dir);
};
void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }
class BrokenOutput : public ::testing::TestWithParam<Breakage> {};

TEST_P(BrokenOutput, LeavesEveryFileAsItWas) {
  for (AtomicOutputFile::Temporary temporary :
       {AtomicOutputFile::Temporary::Unnamed, AtomicOutputFile::Temporary::Named}) {
    SCOPED_TRACE(temporary == AtomicOutputFile::Temporary::Unnamed ? "unnamed" : "named");
    TestFolder dir;
    { std::ofstream(dir / "volume.mha") << "old"; }
    std::filesystem::create_directory(dir / "pictures");
    {
      OutputSet outputs;
      outputs.Add(dir / "volume.mha", temporary).Write("new volume", 10);
      outputs.Add(dir / "pictures/slice_0.png", temporary).Write("picture", 7);
      GetParam().apply(dir);
      EXPECT_THROW(outputs.CommitAll(), Error);
    }
    EXPECT_EQ(ReadText(dir / "volume.mha"), "old");
    std::vector<std::string> names = dir.Files();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "volume.mha");
    // Nothing is left of the picture either, wherever its folder went.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / names[0]))
      EXPECT_TRUE(e.is_directory()) << e.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenOutput,
                         ::testing::Values(Breakage{"folder_moved_away",
                                                    [](const TestFolder& dir) {
                                                      std::filesystem::rename(dir / "pictures",
                                                                              dir / "moved");
                                                    }},
                                           Breakage{"folder_under_its_name",
                                                    [](const TestFolder& dir) {
                                                      std::filesystem::create_directory(
                                                          dir / "pictures/slice_0.png");
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputSet, CompletedOutputsAllTakeTheirNames) {
  TestFolder dir;
  { std::ofstream(dir / "volume.mha") << "old"; }
  std::filesystem::create_directory(dir / "pictures");
  {
    OutputSet outputs;
    outputs.Add(dir / "volume.mha").Write("new volume", 10);
    outputs.Add(dir / "pictures/slice_0.png").Write("picture", 7);
    outputs.CommitAll();
  }
  EXPECT_EQ(ReadText(dir / "volume.mha"), "new volume");
  EXPECT_EQ(ReadText(dir / "pictures/slice_0.png"), "picture");
}

}  // namespace
