// Several renderers drawing one cone-beam run at once, each a contiguous share
// of every block on its own context and thread, give the volume of one
// renderer bit for bit; a renderer that cannot be had fails the run with a
// report and leaves the library working.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tomoBlockShares.h"
#include "tomoConeBeamTestSupport.h"
#include "tomoGlContextProvider.h"
#include "tomoPhantom/StandardPhantoms.h"

using conebeam::FilterKind;
using conebeam::RunOptions;
using conebeam::RunResult;
using conebeam::Scan;

namespace
{
struct RendererCase
{
  const char* Name;
  int Columns, Rows, Projections;
  int Width, Height, Slices, Blocks;
};

std::string CaseName(const ::testing::TestParamInfo<RendererCase>& info)
{
  return info.param.Name;
}

Scan ScanOf(const RendererCase& c)
{
  Scan scan;
  scan.Columns = c.Columns;
  scan.Rows = c.Rows;
  scan.Projections = c.Projections;
  scan.Width = c.Width;
  scan.Height = c.Height;
  scan.Slices = c.Slices;
  scan.Blocks = c.Blocks;
  return scan;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool AnyNonZero(const std::vector<float>& volume)
{
  for (float v : volume)
    if (v != 0.0f)
      return true;
  return false;
}

class ConeBeamRenderers : public ::testing::TestWithParam<RendererCase>
{
};
}

TEST_P(ConeBeamRenderers, SeveralRenderersGiveTheVolumeOfOneBitForBit)
{
  const RendererCase& c = GetParam();
  const Scan scan = ScanOf(c);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT})
  {
    RunOptions one;
    one.Renderers = 1;
    const RunResult reference = conebeam::Run(kind, scan, projections, one);
    ASSERT_TRUE(reference.Succeeded) << conebeam::Name(kind);
    ASSERT_EQ(reference.Volume.size(), static_cast<std::size_t>(c.Width) * c.Height * c.Slices);
    ASSERT_TRUE(AnyNonZero(reference.Volume));
    for (const int renderers : {2, 3})
    {
      RunOptions several;
      several.Renderers = renderers;
      const RunResult result = conebeam::Run(kind, scan, projections, several);
      ASSERT_TRUE(result.Succeeded) << conebeam::Name(kind) << ", " << renderers << " renderers";
      EXPECT_TRUE(SameBits(result.Volume, reference.Volume))
        << conebeam::Name(kind) << ", " << renderers << " renderers";
      EXPECT_EQ(result.Progress, reference.Progress) << conebeam::Name(kind);
      EXPECT_TRUE(result.Messages.empty()) << result.Messages.front();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
  Sizes, ConeBeamRenderers,
  ::testing::Values(
    // An odd slice count (shares of 4 + 3 or 3 + 3 + 1) and a partial group.
    RendererCase{"OddSliceCount", 33, 17, 23, 15, 11, 7, 1},
    // Fewer slices than renderers: two take part, or one.
    RendererCase{"FewerSlicesThanRenderers", 24, 24, 16, 16, 16, 2, 1},
    RendererCase{"OneSlice", 24, 24, 16, 16, 16, 1, 1},
    // Blocks of 4, 4 and 3 slices: the last block's shares are shorter, one
    // of them empty with three renderers.
    RendererCase{"SeveralBlocks", 32, 24, 20, 16, 16, 11, 3},
    // Non-square slices, more blocks than slices.
    RendererCase{"NonSquareSlicesMoreBlocksThanSlices", 40, 28, 20, 40, 24, 5, 8}),
  CaseName);

// Every slice of every block belongs to exactly one renderer's share, in
// order, and each renderer's shares form blocks as tomoVolumeBlocks plans
// them (one size, the last shorter or empty).
TEST(ConeBeamRendererShares, CoverEveryBlockOnceInOrder)
{
  for (const int slices : {1, 2, 5, 7, 11, 16, 256})
    for (const int blocks : {1, 2, 3, 4, 8})
      for (const int renderers : {1, 2, 3, 4, 5})
      {
        const tomoVolumeBlocks plan = tomoVolumeBlocks::Plan(slices, blocks);
        const tomoBlockShares shares = tomoBlockShares::Plan(plan, renderers);
        ASSERT_GE(shares.Renderers, 1);
        ASSERT_LE(shares.Renderers, renderers);
        for (int b = 0; b < plan.Count; ++b)
        {
          int next = 0;
          for (int r = 0; r < shares.Renderers; ++r)
          {
            EXPECT_EQ(shares.FirstIn(r, b), next) << slices << "/" << blocks << "/" << renderers;
            next += shares.SlicesIn(r, b);
            const tomoVolumeBlocks own = shares.Of(r);
            EXPECT_EQ(own.SlicesIn(b), shares.SlicesIn(r, b));
            EXPECT_EQ(own.FirstSlice(b), b * own.Size);
            // Every renderer taking part has slices in every whole block.
            if (b + 1 < plan.Count || plan.Count == 1)
            {
              EXPECT_GE(shares.SlicesIn(r, b), 1);
            }
          }
          EXPECT_EQ(next, plan.SlicesIn(b)) << slices << "/" << blocks << "/" << renderers;
        }
      }
}

// Renderers that cannot be had fail the run with the reason, never hang, and
// the next run gives the volume of one renderer.
TEST(ConeBeamRendererFailure, RenderersRefusedTheirTexturesFailTheRunWithTheReason)
{
  Scan scan;
  scan.Columns = 24;
  scan.Rows = 24;
  scan.Projections = 16;
  scan.Width = 16;
  scan.Height = 16;
  scan.Slices = 6;
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT})
  {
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
// renderers draws with one, and gives the same volume.
TEST(ConeBeamRendererFailure, ForcedGlutWindowsDrawWithOneRenderer)
{
  Scan scan;
  scan.Columns = 24;
  scan.Rows = 24;
  scan.Projections = 16;
  scan.Width = 16;
  scan.Height = 16;
  scan.Slices = 5;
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
  ASSERT_TRUE(reference.Succeeded && result.Succeeded);
  EXPECT_TRUE(SameBits(result.Volume, reference.Volume));
}
