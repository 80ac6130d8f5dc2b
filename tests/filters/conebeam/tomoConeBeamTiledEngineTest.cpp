// The tiled engine of both cone-beam filters against the layered engine: the
// same volume to float rounding (1e-5 of the peak) over sizes, sampling,
// offsets, short scans, shifted detectors, blocks, parts of a volume,
// irregular orbits and several renderers; and a slice drawn at another place
// of the atlas gives the same values bit for bit.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tomoConeBeamFrustum.h"
#include "tomoConeBeamOrbit.h"
#include "tomoConeBeamTestSupport.h"
#include "tomoGpuContextDescription.h"
#include "tomoPhantom/StandardPhantoms.h"
#include "tomoTiledGpuEngine.h"

using conebeam::FilterKind;
using conebeam::FramesOf;
using conebeam::LargestDifference;
using conebeam::Peak;
using conebeam::RunOptions;
using conebeam::RunResult;
using conebeam::Scan;

namespace {
struct TiledCase {
  const char* Name;
  int Columns, Rows, Projections;
  int Width, Height, Slices, Blocks;
  int InterpolationType;
  float ColumnOffset, RowOffset;
  double EndAngle;
  bool ShortScan, OffsetDetector;
  // A slab (slices FirstSlice + PartSlices) from its rows of the detector;
  // none when PartSlices is 0.
  int FirstSlice, PartSlices;
  // Every projection its own geometry: jittered angles, source and detector
  // offsets, varying distances, a tilt.
  bool Irregular;
  int Renderers;
};

Scan ScanOf(const TiledCase& c) {
  Scan scan = conebeam::CircleScanOf(c);
  scan.EndAngle = c.EndAngle;
  return scan;
}

tomoConeBeamOrbit IrregularOrbit(const Scan& scan) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  tomoConeBeamOrbitParameters q;
  const double step = scan.EndAngle / scan.Projections;
  for (int p = 0; p < scan.Projections; ++p) {
    q.Angles.push_back(p * step + 0.4 * step * jitter(random));
    q.SourceOffsetX.push_back(3.0 * jitter(random));
    q.SourceOffsetY.push_back(2.0 * jitter(random));
    q.DetectorOffsetX.push_back(2.0 * jitter(random));
    q.SourceToCenter.push_back(scan.SourceToCenter * (1.0 + 0.02 * jitter(random)));
    q.OutOfPlaneAngle.push_back(2.0 * jitter(random));
  }
  std::string problem;
  tomoConeBeamOrbit orbit = tomoConeBeamOrbit::FromParameters(scan.LibraryGeometry(), q, problem);
  EXPECT_TRUE(problem.empty()) << problem;
  return orbit;
}

RunOptions OptionsOf(const TiledCase& c, const Scan& scan, tomoGpuEngineKind engine) {
  RunOptions options;
  options.Engine = engine;
  options.Renderers = c.Renderers;
  options.Weighting.ShortScanWeighting = c.ShortScan;
  options.Weighting.OffsetDetectorWeighting = c.OffsetDetector;
  if (c.PartSlices > 0) {
    options.Part =
        tomoConeBeamPart::ForSlab(scan.LibraryGeometry(), scan.Fov, scan.Slices, c.FirstSlice, c.PartSlices);
    options.Slices = c.PartSlices;
  }
  if (c.Irregular) options.Orbit = IrregularOrbit(scan);
  return options;
}

std::string CaseName(const ::testing::TestParamInfo<TiledCase>& info) { return info.param.Name; }

const TiledCase TiledCases[] = {
    // Odd sizes everywhere and a last, partial group of projections.
    {"OddSizes", 33, 17, 23, 15, 11, 7, 1, 2, 0.0f, 0.0f, 360.0, false, false, 0, 0, false, 1},
    // Nearest sampling, with the detector offset so that voxels fall past its edges.
    {"NearestSamplingAndOffsets", 32, 24, 24, 20, 18, 6, 2, 0, 3.5f, -2.25f, 360.0, false, false, 0, 0, false,
     1},
    {"NonSquareSlicesInBlocks", 40, 28, 20, 40, 24, 9, 2, 2, 0.0f, 0.0f, 360.0, false, false, 0, 0, false, 1},
    {"MoreBlocksThanSlices", 24, 24, 16, 16, 16, 3, 5, 2, 0.0f, 0.0f, 360.0, false, false, 0, 0, false, 1},
    {"ShortScan", 48, 32, 40, 24, 24, 8, 1, 2, 0.0f, 0.0f, 220.0, true, false, 0, 0, false, 1},
    {"OffsetDetector", 40, 32, 48, 24, 24, 8, 2, 2, 12.0f, 1.5f, 360.0, false, true, 0, 0, false, 1},
    // A slab of a volume (one rank's share of a distributed run) from the
    // detector rows it projects onto; the other rows read as zero.
    {"PartOfAVolume", 32, 48, 24, 16, 16, 24, 2, 2, 0.0f, 0.0f, 360.0, false, false, 15, 7, false, 1},
    // Every projection its own matrix.
    {"IrregularOrbit", 48, 40, 50, 32, 28, 10, 2, 2, 0.0f, 0.0f, 360.0, false, false, 0, 0, true, 1},
    {"IrregularOrbitNearest", 40, 32, 30, 24, 24, 6, 1, 0, 0.0f, 0.0f, 360.0, false, false, 0, 0, true, 1},
    {"IrregularOrbitPartOfAVolume", 32, 48, 24, 16, 16, 24, 2, 2, 0.0f, 0.0f, 360.0, false, false, 9, 8, true,
     1},
    // Each renderer draws its share of every block's slices.
    {"TwoRenderers", 40, 32, 32, 24, 24, 9, 2, 2, 0.0f, 0.0f, 360.0, false, false, 0, 0, false, 2},
    {"ThreeRenderersIrregular", 40, 32, 32, 24, 20, 10, 1, 2, 0.0f, 0.0f, 360.0, false, false, 0, 0, true, 3},
};

class ConeBeamTiled : public ::testing::TestWithParam<TiledCase> {};
}  // namespace

TEST_P(ConeBeamTiled, MatchesTheLayeredEngineWithinFloatRounding) {
  const TiledCase& c = GetParam();
  const Scan scan = ScanOf(c);
  for (const FilterKind kind : {FilterKind::Fast, FilterKind::CT}) {
    const RunOptions layeredOptions = OptionsOf(c, scan, tomoGpuEngineKind::Layered);
    const RunOptions tiledOptions = OptionsOf(c, scan, tomoGpuEngineKind::Tiled);
    const std::vector<float> projections =
        c.Irregular ? scan.Project(tomoPhantom::SheppLogan3D(40.0), layeredOptions.Orbit)
                    : scan.Project(tomoPhantom::SheppLogan3D(40.0));
    const std::vector<float> frames = FramesOf(scan, projections, layeredOptions);
    const RunResult layered = conebeam::Run(kind, scan, frames, layeredOptions);
    const RunResult tiled = conebeam::Run(kind, scan, frames, tiledOptions);
    ASSERT_TRUE(layered.Succeeded && tiled.Succeeded) << conebeam::Name(kind);
    const int slices = c.PartSlices > 0 ? c.PartSlices : c.Slices;
    ASSERT_EQ(tiled.Volume.size(), static_cast<std::size_t>(c.Width) * c.Height * slices);
    ASSERT_EQ(tiled.Volume.size(), layered.Volume.size());
    const double peak = Peak(layered.Volume);
    ASSERT_GT(peak, 0.0) << conebeam::Name(kind);
    if (c.InterpolationType == 0 && c.Irregular) {
      // Nearest sampling where a voxel's ray meets a texel boundary (within
      // float rounding) takes either texel: the layered engine's own
      // coordinates round one way, the tiled and processor engines' another.
      // Those voxels are the ones where the processor engine, with arithmetic
      // of its own, differs from the layered engine too; all others agree.
      const RunResult native =
          conebeam::Run(kind, scan, frames, OptionsOf(c, scan, tomoGpuEngineKind::Native));
      ASSERT_TRUE(native.Succeeded);
      std::size_t ties = 0;
      double largest = 0.0;
      for (std::size_t i = 0; i < tiled.Volume.size(); ++i) {
        if (std::fabs(static_cast<double>(native.Volume[i]) - layered.Volume[i]) > 1e-5 * peak) {
          ++ties;
          continue;
        }
        largest = std::max(largest, std::fabs(static_cast<double>(tiled.Volume[i]) - layered.Volume[i]));
      }
      EXPECT_LE(ties, tiled.Volume.size() / 1000) << conebeam::Name(kind);
      EXPECT_LE(largest, 1e-5 * peak) << conebeam::Name(kind) << ": peak " << peak << ", " << ties << " ties";
    } else {
      EXPECT_LE(LargestDifference(tiled.Volume, layered.Volume), 1e-5 * peak)
          << conebeam::Name(kind) << ": peak " << peak;
    }
    EXPECT_EQ(tiled.Progress, layered.Progress) << conebeam::Name(kind);
    EXPECT_TRUE(tiled.Messages.empty()) << conebeam::Name(kind);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConeBeamTiled, ::testing::ValuesIn(TiledCases), CaseName);

namespace {
// One run of the tiled engine of `description` over random projections:
// `slices` slices of 37 x 29 in one block, 5 groups, the tiles at
// `positions` of the atlas (empty: the default order).
std::vector<float> DrawTiled(const tomoGpuContextDescription& description, int slices,
                             const std::vector<int>& positions, bool linear) {
  tomoGpuEngineRun run;
  run.ProjectionColumns = 41;
  run.ProjectionRows = 23;
  run.LinearSampling = linear;
  run.Width = 37;
  run.Height = 29;
  float orthoDepth = 0.0f;
  tomoConeBeamFrustum(0.0f, 0.0f, 200.0f, 60.0f, 40.0f, run.Frustum, orthoDepth);
  const double view[6] = {-20.0, 20.0, 18.0, -18.0, -orthoDepth, orthoDepth};
  std::copy(view, view + 6, run.View);
  const float quad[4] = {-20.0f, 20.0f, -18.0f, 18.0f};
  std::copy(quad, quad + 4, run.Quad);
  for (int k = 0; k < slices; ++k) run.SliceDepths.push_back(-12.0f + 24.0f * (k + 0.5f) / slices);
  run.Blocks = tomoVolumeBlocks::Plan(slices, 1);
  run.Dtheta = 9.0f;
  tomoTiledGpuEngine engine(nullptr, description, run);
  if (!positions.empty()) engine.SetTilePositions(positions);
  EXPECT_TRUE(engine.Start());
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> images(static_cast<std::size_t>(engine.GroupSize()) * run.ProjectionColumns *
                            run.ProjectionRows);
  for (int g = 0; g < 5; ++g) {
    for (float& v : images) v = value(random);
    engine.Place(static_cast<float>(g * engine.GroupSize()) * run.Dtheta + 3.0f);
    engine.Upload(0, images.data());
    engine.Draw(0);
  }
  std::vector<float> volume(static_cast<std::size_t>(run.Width) * run.Height * slices);
  engine.ReadBack(0, 1, volume.data());
  engine.Stop();
  return volume;
}
}  // namespace

// The point of the design: a voxel's value depends on nothing but its place
// in the volume, not on where on the atlas its slice is drawn.
TEST(ConeBeamTiledPlacement, ASliceDrawnElsewhereOnTheAtlasGivesTheSameValuesBitForBit) {
  // 7 slices: an atlas of 3 x 3 tiles, two of them free.
  const std::vector<int> elsewhere = {8, 6, 0, 7, 1, 5, 3};
  for (const tomoGpuContextDescription* description : {&FastConeBeamContext, &ConeBeamBackProjectorContext})
    for (const bool linear : {true, false}) {
      const std::vector<float> first = DrawTiled(*description, 7, {}, linear);
      const std::vector<float> moved = DrawTiled(*description, 7, elsewhere, linear);
      ASSERT_EQ(first.size(), moved.size());
      ASSERT_GT(Peak(first), 0.0);
      EXPECT_EQ(std::memcmp(first.data(), moved.data(), first.size() * sizeof(float)), 0)
          << description->ClassName << (linear ? ", linear" : ", nearest") << ": largest difference "
          << LargestDifference(first, moved);
    }
}
