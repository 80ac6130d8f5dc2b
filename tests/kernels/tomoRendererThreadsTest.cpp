// The rasteriser thread count: the tile rounds of a slice's drawing against
// the processors, worked out by hand for the cases below.
#include <gtest/gtest.h>

#include "tomoRendererThreads.h"

namespace {
struct ThreadCase {
  int Width, Height, Cores, Threads;
};

class RendererThreads : public ::testing::TestWithParam<ThreadCase> {};
}  // namespace

TEST_P(RendererThreads, TakesTheFewestThreadsOfTheShortestDrawing) {
  const ThreadCase& c = GetParam();
  EXPECT_EQ(tomoRendererThreads(c.Width, c.Height, c.Cores), c.Threads);
}

INSTANTIATE_TEST_SUITE_P(Slices, RendererThreads,
                         ::testing::Values(
                             // 16 tiles: 15 threads need two rounds, 16 one round 16/15 as long.
                             ThreadCase{256, 256, 15, 16},
                             // 64 tiles: five rounds with 15; four rounds of 16/15 with 16 (32 threads
                             // would take as long and are not fewer).
                             ThreadCase{512, 512, 15, 16},
                             // 36 tiles: three rounds with 15, two of 18/15 with 18.
                             ThreadCase{384, 384, 15, 18},
                             // 4 tiles: one round whatever the count; no more threads than cores.
                             ThreadCase{128, 128, 15, 15},
                             // 8 tiles on 8 cores: one round each.
                             ThreadCase{512, 64, 8, 8},
                             // A 65-wide slice still spans two tiles a row: 2 x 2 on 3 cores, one
                             // round with 4.
                             ThreadCase{65, 65, 3, 4},
                             // Nonsense sizes are taken as one tile, nonsense core counts as one.
                             ThreadCase{0, -5, 0, 1}));
