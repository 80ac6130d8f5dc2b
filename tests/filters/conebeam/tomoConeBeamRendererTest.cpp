// How several renderers drawing one cone-beam run at once share the slices,
// and what happens when they cannot be had (their volumes against one
// renderer's: tomoConeBeamEngineIdentityTest).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tomoBlockShares.h"
#include "tomoConeBeamRenderers.h"
#include "tomoConeBeamTestSupport.h"
#include "tomoGlContextProvider.h"
#include "tomoPhantom/StandardPhantoms.h"

using conebeam::FilterKind;
using conebeam::RunOptions;
using conebeam::RunResult;
using conebeam::Scan;

namespace {
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
}  // namespace

// Every slice of every block belongs to exactly one renderer's share, in
// order, and each renderer's shares form blocks as tomoVolumeBlocks plans
// them (one size, the last shorter or empty).
TEST(ConeBeamRendererShares, CoverEveryBlockOnceInOrder) {
  for (const int slices : {1, 2, 5, 7, 11, 16, 256})
    for (const int blocks : {1, 2, 3, 4, 8})
      for (const int renderers : {1, 2, 3, 4, 5}) {
        const tomoVolumeBlocks plan = tomoVolumeBlocks::Plan(slices, blocks);
        const tomoBlockShares shares = tomoBlockShares::Plan(plan, renderers);
        ASSERT_GE(shares.Renderers, 1);
        ASSERT_LE(shares.Renderers, renderers);
        for (int b = 0; b < plan.Count; ++b) {
          int next = 0;
          for (int r = 0; r < shares.Renderers; ++r) {
            EXPECT_EQ(shares.FirstIn(r, b), next) << slices << "/" << blocks << "/" << renderers;
            next += shares.SlicesIn(r, b);
            const tomoVolumeBlocks own = shares.Of(r);
            EXPECT_EQ(own.SlicesIn(b), shares.SlicesIn(r, b));
            EXPECT_EQ(own.FirstSlice(b), b * own.Size);
            // Every renderer taking part has slices in every whole block.
            if (b + 1 < plan.Count || plan.Count == 1) {
              EXPECT_GE(shares.SlicesIn(r, b), 1);
            }
          }
          EXPECT_EQ(next, plan.SlicesIn(b)) << slices << "/" << blocks << "/" << renderers;
        }
      }
}

namespace {
// 24^2 projections, 16 of them, into 16^2 slices.
Scan SmallScan(int slices) {
  Scan scan;
  scan.Columns = 24;
  scan.Rows = 24;
  scan.Projections = 16;
  scan.Width = 16;
  scan.Height = 16;
  scan.Slices = slices;
  return scan;
}
}  // namespace

// Renderers that cannot be had fail the run with the reason, never hang, and
// the next run gives the volume of one renderer.
TEST(ConeBeamRendererFailure, RenderersRefusedTheirTexturesFailTheRunWithTheReason) {
  const Scan scan = SmallScan(6);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    RunOptions one;
    one.Renderers = 1;
    const RunResult reference = conebeam::Run(kind, scan, projections, one);
    ASSERT_TRUE(reference.Succeeded);

    RunOptions several;
    several.Renderers = 2;
    // The volume's slices beyond the driver's texture size: every renderer
    // is refused its textures.
    several.Width = 40000;
    several.Height = 2;
    const RunResult failed = conebeam::Run(kind, scan, projections, several);
    EXPECT_FALSE(failed.Succeeded) << conebeam::Name(kind);
    ASSERT_FALSE(failed.Messages.empty()) << conebeam::Name(kind);

    RunOptions two;
    two.Renderers = 2;
    const RunResult again = conebeam::Run(kind, scan, projections, two);
    ASSERT_TRUE(again.Succeeded) << conebeam::Name(kind);
    EXPECT_TRUE(SameBits(again.Volume, reference.Volume)) << conebeam::Name(kind);
  }
}

// With GLUT windows forced (GLUT is not thread-safe) a run asked for several
// renderers draws with one GLUT window: the same volume under an X display,
// and without one the run fails as one renderer's would, rather than drawing
// with EGL renderers against the choice.
TEST(ConeBeamRendererFailure, ForcedGlutWindowsDrawWithOneRenderer) {
  const Scan scan = SmallScan(5);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  RunOptions one;
  one.Renderers = 1;
  const RunResult reference = conebeam::Run(FilterKind::Fast, scan, projections, one);
  tomoGlContextProvider::SetChoice(tomoGlContextChoice::GlutWindow);
  EXPECT_FALSE(tomoGlContextProvider::AllowsThreadRenderers());
  RunOptions several;
  several.Renderers = 3;
  const RunResult result = conebeam::Run(FilterKind::Fast, scan, projections, several);
  tomoGlContextProvider::SetChoice(tomoGlContextChoice::FromEnvironment);
  ASSERT_TRUE(reference.Succeeded);
  if (std::getenv("DISPLAY") == nullptr) {
    EXPECT_FALSE(result.Succeeded);
    return;
  }
  ASSERT_TRUE(result.Succeeded);
  EXPECT_TRUE(SameBits(result.Volume, reference.Volume));
}

// When a second renderer is taken by default (tiles worked out by hand).
namespace {
struct RendererCase {
  int Width, Height, Cores, Renderers;
};

class AutomaticRenderers : public ::testing::TestWithParam<RendererCase> {};
}  // namespace

TEST_P(AutomaticRenderers, AddOneWhereASlicesTilesKeepAtMostHalfTheThreadsBusy) {
  const RendererCase& c = GetParam();
  EXPECT_EQ(tomoAutomaticRenderers(c.Width, c.Height, c.Cores), c.Renderers);
}

INSTANTIATE_TEST_SUITE_P(Slices, AutomaticRenderers,
                         ::testing::Values(
                             // 4 tiles against 15 threads: two renderers.
                             RendererCase{128, 128, 15, 2},
                             // 16 tiles already fill 15 threads.
                             RendererCase{256, 256, 15, 1}, RendererCase{512, 512, 15, 1},
                             // 129 wide is three tiles a row: 9 tiles, more than half of 15.
                             RendererCase{129, 129, 15, 1},
                             // Exactly half: 8 tiles on 16 threads.
                             RendererCase{512, 64, 16, 2},
                             // A rank with a share of 4 threads: 4 tiles are all of them.
                             RendererCase{128, 128, 4, 1},
                             // One thread: one renderer, whatever the slice.
                             RendererCase{1, 1, 1, 1}, RendererCase{1, 1, 2, 2}));
