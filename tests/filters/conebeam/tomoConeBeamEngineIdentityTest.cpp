// The layered engine (the default) and the per-slice engines of both
// cone-beam filters give the same volume bit for bit: the same programs' sums
// in the same order, each slice rasterised at the same window position.
// Also the filtering once per run (the filtered projections kept over the
// blocks) against the filtering once per block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tomoConeBeamTestSupport.h"
#include "tomoReconstructionTimings.h"
#include "tomoPhantom/StandardPhantoms.h"

using conebeam::FilterKind;
using conebeam::Peak;
using conebeam::RunOptions;
using conebeam::RunResult;
using conebeam::Scan;

namespace {
struct SizeCase {
  const char* Name;
  int Columns, Rows, Projections;
  int Width, Height, Slices, Blocks;
  int InterpolationType;
  float ColumnOffset, RowOffset;
  bool FastToo;  // the fast filter's per-slice engine holds a block in a 3-D texture
};

std::string CaseName(const ::testing::TestParamInfo<SizeCase>& info) { return info.param.Name; }

Scan ScanOf(const SizeCase& c) {
  Scan scan = conebeam::CircleScanOf(c);
  return scan;
}

// Number of voxels whose bits differ.
std::size_t DifferingVoxels(const std::vector<float>& a, const std::vector<float>& b) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) ++differing;
  return differing;
}

class ConeBeamEngines : public ::testing::TestWithParam<SizeCase> {};
}  // namespace

TEST_P(ConeBeamEngines, LayeredAndPerSliceGiveTheSameVolumeBitForBit) {
  const SizeCase& c = GetParam();
  const Scan scan = ScanOf(c);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    if (kind == FilterKind::Fast && !c.FastToo) continue;
    RunOptions layered;
    layered.Engine = tomoGpuEngineKind::Layered;
    RunOptions perSlice;
    perSlice.Engine = tomoGpuEngineKind::PerSlice;
    const RunResult a = conebeam::Run(kind, scan, projections, layered);
    const RunResult b = conebeam::Run(kind, scan, projections, perSlice);
    ASSERT_TRUE(a.Succeeded && b.Succeeded) << conebeam::Name(kind);
    ASSERT_EQ(a.Volume.size(), static_cast<std::size_t>(c.Width) * c.Height * c.Slices);
    ASSERT_EQ(a.Volume.size(), b.Volume.size());
    // A volume of zeros would agree with anything.
    EXPECT_GT(Peak(b.Volume), 0.0) << conebeam::Name(kind);
    EXPECT_EQ(DifferingVoxels(a.Volume, b.Volume), 0u) << conebeam::Name(kind);
    EXPECT_EQ(a.Progress, b.Progress) << conebeam::Name(kind);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ConeBeamEngines,
    ::testing::Values(
        // Odd sizes everywhere and a last, partial group of projections.
        SizeCase{"OddSizes", 33, 17, 23, 15, 11, 7, 1, 2, 0.0f, 0.0f, true},
        SizeCase{"OneSlice", 32, 32, 16, 16, 16, 1, 1, 2, 0.0f, 0.0f, true},
        // Five blocks asked of three slices: one slice per block.
        SizeCase{"MoreBlocksThanSlices", 24, 24, 16, 16, 16, 3, 5, 2, 0.0f, 0.0f, true},
        // Non-square slices in an uneven split (5 + 4 slices).
        SizeCase{"NonSquareSlicesInBlocks", 40, 28, 20, 40, 24, 9, 2, 2, 0.0f, 0.0f, true},
        SizeCase{"NearestSamplingAndOffsets", 32, 24, 24, 20, 18, 6, 2, 0, 3.5f, -2.25f, true},
        // The fast filter's per-slice block at the 3-D texture limit (2047
        // slices + 1 layer), the layered target at its 2048-layer limit.
        SizeCase{"BlockAtTheLayerLimit", 8, 8, 8, 2, 2, 2047, 1, 2, 0.0f, 0.0f, true},
        // One block of more slices than a layered target holds: the layered
        // engine splits it over two targets.
        SizeCase{"BlockBeyondTheLayerLimit", 8, 8, 8, 2, 2, 2049, 1, 2, 0.0f, 0.0f, false}),
    CaseName);

// Several renderers drawing at once, each a contiguous share of every block
// on its own context and thread, give the volume of one renderer bit for bit.
class ConeBeamRenderers : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ConeBeamRenderers, SeveralRenderersGiveTheVolumeOfOneBitForBit) {
  const SizeCase& c = GetParam();
  const Scan scan = ScanOf(c);
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    RunOptions one;
    one.Renderers = 1;
    const RunResult reference = conebeam::Run(kind, scan, projections, one);
    ASSERT_TRUE(reference.Succeeded) << conebeam::Name(kind);
    ASSERT_EQ(reference.Volume.size(), static_cast<std::size_t>(c.Width) * c.Height * c.Slices);
    EXPECT_GT(Peak(reference.Volume), 0.0) << conebeam::Name(kind);
    for (const int renderers : {2, 3}) {
      RunOptions several;
      several.Renderers = renderers;
      const RunResult result = conebeam::Run(kind, scan, projections, several);
      ASSERT_TRUE(result.Succeeded) << conebeam::Name(kind) << ", " << renderers << " renderers";
      ASSERT_EQ(result.Volume.size(), reference.Volume.size());
      EXPECT_EQ(DifferingVoxels(result.Volume, reference.Volume), 0u)
          << conebeam::Name(kind) << ", " << renderers << " renderers";
      EXPECT_EQ(result.Progress, reference.Progress) << conebeam::Name(kind);
      EXPECT_TRUE(result.Messages.empty()) << conebeam::Name(kind);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ConeBeamRenderers,
    ::testing::Values(
        // An odd slice count (shares of 4 + 3 or 3 + 3 + 1) and a partial group.
        SizeCase{"OddSliceCount", 33, 17, 23, 15, 11, 7, 1, 2, 0.0f, 0.0f, true},
        // Fewer slices than renderers: two take part, or one.
        SizeCase{"FewerSlicesThanRenderers", 24, 24, 16, 16, 16, 2, 1, 2, 0.0f, 0.0f, true},
        SizeCase{"OneSlice", 24, 24, 16, 16, 16, 1, 1, 2, 0.0f, 0.0f, true},
        // Blocks of 4, 4 and 3 slices: the last block's shares are shorter, one
        // of them empty with three renderers.
        SizeCase{"SeveralBlocks", 32, 24, 20, 16, 16, 11, 3, 2, 0.0f, 0.0f, true},
        // Non-square slices, more blocks than slices, nearest sampling, offsets.
        SizeCase{"NonSquareSlicesMoreBlocksThanSlices", 40, 28, 20, 40, 24, 5, 8, 0, 3.5f, -2.25f, true}),
    CaseName);

// Kept over the blocks or filtered again for each: the same volume, and the
// projections are filtered once or once per block.
TEST(ConeBeamFiltering, OncePerRunAndOncePerBlockGiveTheSameVolume) {
  Scan scan;
  scan.Columns = 32;
  scan.Rows = 24;
  scan.Projections = 20;
  scan.Width = 16;
  scan.Height = 16;
  scan.Slices = 9;
  scan.Blocks = 3;
  const std::vector<float> projections = scan.Project(tomoPhantom::SheppLogan3D(40.0));
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    RunOptions kept;
    kept.ProjectionMemory = 1LL << 30;
    RunOptions again;
    again.ProjectionMemory = 0;
    tomoReconstructionTimings keptCount;
    tomoReconstructionTimings::Install(&keptCount);
    const RunResult a = conebeam::Run(kind, scan, projections, kept);
    tomoReconstructionTimings againCount;
    tomoReconstructionTimings::Install(&againCount);
    const RunResult b = conebeam::Run(kind, scan, projections, again);
    tomoReconstructionTimings::Install(nullptr);
    ASSERT_TRUE(a.Succeeded && b.Succeeded) << conebeam::Name(kind);
    EXPECT_EQ(keptCount.FilteredImages, scan.Projections) << conebeam::Name(kind);
    EXPECT_EQ(againCount.FilteredImages, scan.Projections * scan.Blocks) << conebeam::Name(kind);
    EXPECT_GT(Peak(b.Volume), 0.0);
    EXPECT_EQ(DifferingVoxels(a.Volume, b.Volume), 0u) << conebeam::Name(kind);
  }
}
