// The renderer's thread count of a tomorecon process: its share of the
// node's processors (a distributed run's ranks on one node share them), then
// the thread count that draws a group's tiles in the fewest rounds on that
// share, worked out by hand below.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "RendererThreads.h"
#include "tomoRendererThreads.h"

namespace tomorecon {
namespace {

struct ShareCase {
  const char* Name;
  int Usable, Online, RanksOnNode;
  int Width, Height;
  int Cores, Threads;
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.Name; }

class RankShare : public ::testing::TestWithParam<ShareCase> {};

TEST_P(RankShare, TakesItsShareOfTheNodeAndItsFewestRounds) {
  const ShareCase& c = GetParam();
  const int cores = RendererThreads::CoresOfThisProcess(c.Usable, c.Online, c.RanksOnNode);
  EXPECT_EQ(cores, c.Cores);
  EXPECT_EQ(tomoRendererThreads(c.Width, c.Height, cores), c.Threads);
}

INSTANTIATE_TEST_SUITE_P(Nodes, RankShare,
                         ::testing::Values(
                             // One process on the whole machine: 16 tiles of 256^2 in one round of
                             // 16 threads rather than two of 15.
                             ShareCase{"OneProcess", 15, 15, 1, 256, 256, 15, 16},
                             // Two ranks: 7 cores each; 16 tiles take three rounds on 7 threads,
                             // two rounds of 8/7 on 8.
                             ShareCase{"TwoRanks", 15, 15, 2, 256, 256, 7, 8},
                             // 64 tiles on 7 cores: 10 rounds with 7, 8 of 8/7 (9.1) with 8, 6 of
                             // 11/7 (9.4) with 11, 5 of 13/7 (9.3) with 13.
                             ShareCase{"TwoRanks512", 15, 15, 2, 512, 512, 7, 8},
                             // Four ranks: 3 each; 16 tiles in 6 rounds on 3, 4 rounds of 4/3 (5.3)
                             // on 4, 3 rounds of 2 on 6.
                             ShareCase{"FourRanks", 15, 15, 4, 256, 256, 3, 4},
                             // Four ranks on 16 cores: 4 each, 4 rounds on 4 threads, 2 of 2 (not
                             // fewer) on 8.
                             ShareCase{"FourRanksOnSixteenCores", 16, 16, 4, 256, 256, 4, 4},
                             // A share is rounded down: 15 cores and 8 ranks, one each.
                             ShareCase{"EightRanks", 15, 15, 8, 256, 256, 1, 1},
                             // More ranks than cores: one core each, one thread.
                             ShareCase{"MoreRanksThanCores", 15, 15, 20, 256, 256, 1, 1},
                             // Four processors allowed (taskset -c 0-3, a 4-core quota): 16 tiles
                             // in 4 rounds on 4 threads (8 would take 2 rounds of 2).
                             ShareCase{"FourAllowed", 4, 15, 1, 256, 256, 4, 4},
                             // Ranks bound to 4 of 16 cores each: the 4, not a quarter of them.
                             ShareCase{"RanksBoundToFourCoresEach", 4, 16, 4, 256, 256, 4, 4},
                             // Two ranks in a 4-core set of 15: at most the set.
                             ShareCase{"TwoRanksInFourAllowed", 4, 15, 2, 256, 256, 4, 4},
                             // Nonsense counts are taken as one.
                             ShareCase{"NothingKnown", -1, -1, 0, 256, 256, 1, 1}),
                         [](const ::testing::TestParamInfo<ShareCase>& info) {
                           return std::string(info.param.Name);
                         });

// The launcher's variables, restored after each case.
class RanksOnThisNode : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      const char* value = std::getenv(kVariables[i]);
      if (value) saved_[i] = value;
      unsetenv(kVariables[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i) {
      if (saved_[i])
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kVariables[i]);
    }
  }
  static constexpr const char* kVariables[2] = {"OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS"};
  std::optional<std::string> saved_[2];
};

TEST_F(RanksOnThisNode, ReadsTheLaunchersCountAndNothingElse) {
  EXPECT_EQ(RendererThreads::RanksOnThisNode(), 1) << "started alone";
  // (OpenMPI's value, the count it must give)
  for (const auto& [value, ranks] :
       {std::pair{"4", 4}, std::pair{"1", 1}, std::pair{"", 1}, std::pair{"0", 1}, std::pair{"-2", 1},
        std::pair{"3x", 1}, std::pair{" ", 1}, std::pair{"99999999999999999999", 1}}) {
    setenv("OMPI_COMM_WORLD_LOCAL_SIZE", value, 1);
    EXPECT_EQ(RendererThreads::RanksOnThisNode(), ranks) << "'" << value << "'";
  }
  unsetenv("OMPI_COMM_WORLD_LOCAL_SIZE");
  setenv("MPI_LOCALNRANKS", "6", 1);
  EXPECT_EQ(RendererThreads::RanksOnThisNode(), 6) << "MPICH's count";
  setenv("OMPI_COMM_WORLD_LOCAL_SIZE", "2", 1);
  EXPECT_EQ(RendererThreads::RanksOnThisNode(), 2) << "OpenMPI's count first";
}

}  // namespace
}  // namespace tomorecon
