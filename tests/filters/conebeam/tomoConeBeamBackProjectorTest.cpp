// The two cone-beam GPU backprojection engines driven directly: the reusable
// backprojector and the fast filter's layer-ring engine, held against a
// voxel-driven double-precision backprojection that finds each voxel's
// detector position from the scan geometry.
#include <gtest/gtest.h>

#include "tomoCurrentGlContext.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tomo3DBackProjectionUsingGPU.h"
#include "tomoConeBeamFrustum.h"
#include "tomoConeBeamTestSupport.h"
#include "tomoConeBeamSliceQuad.h"
#include "tomoFDKGpuEngine.h"

using conebeam::Scan;

namespace {
class Owner : public tomoObject {
 public:
  const char* GetClassname() const override { return "Owner"; }
};

// Eight smooth images with a random phase each, so that a wrong image, angle
// or position shows.
std::vector<float> SmoothImages(const Scan& scan, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> phase(0.0, 6.28);
  std::vector<float> images(static_cast<std::size_t>(scan.Projections) * scan.Columns * scan.Rows);
  for (int p = 0; p < scan.Projections; ++p) {
    const double a = phase(random), b = phase(random);
    for (int r = 0; r < scan.Rows; ++r) {
      for (int n = 0; n < scan.Columns; ++n) {
        images[(static_cast<std::size_t>(p) * scan.Rows + r) * scan.Columns + n] =
            static_cast<float>(1000.0 * (2.0 + std::sin(0.31 * n + a) * std::cos(0.17 * r + b)));
      }
    }
  }
  return images;
}

Scan GroupScan() {
  Scan scan;
  scan.Columns = 48;
  scan.Rows = 40;
  scan.Projections = 8;
  scan.StartAngle = 30.0;
  scan.EndAngle = 30.0 + 8 * 37.0;  // eight images 37 degrees apart
  scan.Fov[0] = -30.0;
  scan.Fov[1] = 30.0;
  scan.Fov[2] = -24.0;
  scan.Fov[3] = 24.0;
  scan.Fov[4] = -20.0;
  scan.Fov[5] = 20.0;
  scan.Width = 20;
  scan.Height = 16;
  scan.Slices = 10;
  return scan;
}

tomo3DBackProjectionUsingGPU* MakeBackProjector(const Scan& scan, int blocks) {
  tomo3DBackProjectionUsingGPU* bp = new tomo3DBackProjectionUsingGPU;
  double fov[6];
  std::copy(scan.Fov, scan.Fov + 6, fov);
  bp->SetParameter(scan.Columns, scan.Rows, scan.Projections, scan.StartAngle, scan.EndAngle,
                   scan.SourceToCenter, scan.SourceToDetector, scan.DetectorWidth, scan.DetectorHeight,
                   scan.ColumnOffset, scan.RowOffset, fov, scan.InterpolationType, blocks, scan.Width,
                   scan.Height, scan.Slices);
  return bp;
}

// Compares slice k (rows in `order`) with the reference wherever every ray
// stays on the detector; returns the number of voxels compared.
int ExpectSliceMatchesReference(const Scan& scan, const std::vector<float>& images,
                                const std::vector<float>& slice, int k, double factor,
                                tomoPhantom::RowOrder order) {
  const tomoPhantom::Grid3D grid = scan.Grid(order);
  int compared = 0;
  for (int j = 0; j < scan.Height; ++j) {
    for (int i = 0; i < scan.Width; ++i) {
      double reference = 0.0;
      if (!conebeam::ReferenceVoxel(scan, images, grid.plane.X(i), grid.plane.Y(j), grid.Z(k), reference)) {
        continue;
      }
      reference *= factor;
      const float value = slice[static_cast<std::size_t>(j) * scan.Width + i];
      EXPECT_NEAR(value, reference, 2e-4 * std::fabs(reference) + 1e-9)
          << "slice " << k << " pixel " << i << ", " << j;
      ++compared;
    }
  }
  return compared;
}

struct OffsetCase {
  const char* Name;
  float ColumnOffset, RowOffset;
};

class BackProjector3D : public ::testing::TestWithParam<OffsetCase> {};
}  // namespace

TEST_P(BackProjector3D, OneGroupMatchesTheGeometricReferenceInEverySlice) {
  Scan scan = GroupScan();
  scan.ColumnOffset = GetParam().ColumnOffset;
  scan.RowOffset = GetParam().RowOffset;
  const std::vector<float> images = SmoothImages(scan, 7);

  tomo3DBackProjectionUsingGPU* bp = MakeBackProjector(scan, 1);
  ASSERT_TRUE(bp->CreateTexture());
  bp->InputProjectionData(const_cast<float*>(images.data()));
  bp->Rotate(static_cast<float>(scan.StartAngle));
  bp->Draw(0);
  std::vector<float> slice(static_cast<std::size_t>(scan.Width) * scan.Height);
  int compared = 0;
  for (int k = 0; k < scan.Slices; ++k) {
    bp->ReadResult(k, slice.data());
    compared += ExpectSliceMatchesReference(scan, images, slice, k, 1.0, tomoPhantom::RowOrder::YMinFirst);
  }
  bp->Delete();
  // Most of the grid projects onto the detector: the comparison is not vacuous.
  EXPECT_GT(compared, scan.Width * scan.Height * scan.Slices / 2);
  // Deleting the backprojector leaves no context current.
  EXPECT_FALSE(tomoCurrentGlContext::AnyOnThisThread());
}

INSTANTIATE_TEST_SUITE_P(Detectors, BackProjector3D,
                         ::testing::Values(OffsetCase{"Centred", 0.0f, 0.0f},
                                           OffsetCase{"ColumnOffset", 5.5f, 0.0f},
                                           OffsetCase{"RowOffset", 0.0f, -4.25f},
                                           OffsetCase{"BothOffsets", -3.0f, 6.0f}),
                         [](const ::testing::TestParamInfo<OffsetCase>& info) { return info.param.Name; });

TEST(BackProjector3DAccumulators, DrawAddsReadResultResetsAndBlocksCoverEverySlice) {
  Scan scan = GroupScan();
  const std::vector<float> images = SmoothImages(scan, 11);
  const std::size_t sliceSize = static_cast<std::size_t>(scan.Width) * scan.Height;

  // Ten slices in three blocks: 4, 4 and 2 slices.
  tomo3DBackProjectionUsingGPU* bp = MakeBackProjector(scan, 3);
  ASSERT_EQ(bp->GetVolumeBlockSize(), 4);
  ASSERT_TRUE(bp->CreateTexture());
  bp->InputProjectionData(const_cast<float*>(images.data()));
  bp->Rotate(static_cast<float>(scan.StartAngle));
  std::vector<float> slice(sliceSize), again(sliceSize);
  for (int block = 0; block < 3; ++block) {
    // Twice: the programs always add to the accumulator.
    bp->Draw(block);
    bp->Draw(block);
    const int slices = std::min(4, scan.Slices - 4 * block);
    for (int i = 0; i < slices; ++i) {
      const int k = 4 * block + i;
      bp->ReadResult(i, slice.data());
      ExpectSliceMatchesReference(scan, images, slice, k, 2.0, tomoPhantom::RowOrder::YMinFirst);
      // The read reset the accumulator.
      bp->ReadResult(i, again.data());
      EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](float v) { return v == 0.0f; }))
          << "slice " << k;
    }
  }
  bp->Delete();
}

TEST(BackProjector3DAccumulators, RefusesParametersWithNoBlockOrNoSize) {
  Scan scan = GroupScan();
  for (int blocks : {0, -1}) {
    tomo3DBackProjectionUsingGPU* bp = MakeBackProjector(scan, blocks);
    EXPECT_FALSE(bp->CreateTexture()) << blocks << " blocks";
    bp->Delete();
  }
  scan.Width = 0;
  tomo3DBackProjectionUsingGPU* bp = MakeBackProjector(scan, 1);
  EXPECT_FALSE(bp->CreateTexture());
  bp->Delete();
  EXPECT_FALSE(tomoCurrentGlContext::AnyOnThisThread());
}

namespace {
tomoGpuEngineRun EngineRun(const Scan& scan, int blockSize) {
  tomoGpuEngineRun run;
  run.ProjectionColumns = scan.Columns;
  run.ProjectionRows = scan.Rows;
  run.LinearSampling = scan.InterpolationType == 2;
  run.Width = scan.Width;
  run.Height = scan.Height;
  float fov[6];
  for (int k = 0; k < 6; ++k) {
    fov[k] = static_cast<float>(scan.Fov[k]);
  }
  std::copy(fov, fov + 4, run.Quad);
  run.SliceDepths = tomoConeBeamSliceDepths(scan.Slices, (fov[5] - fov[4]) / static_cast<float>(scan.Slices),
                                            (fov[5] - fov[4]) * -0.5f, (fov[4] + fov[5]) * 0.5f);
  run.Blocks = tomoVolumeBlocks::Plan(scan.Slices, (scan.Slices + blockSize - 1) / blockSize);
  run.Dtheta = static_cast<float>((scan.EndAngle - scan.StartAngle) / scan.Projections);
  const float m = static_cast<float>(scan.SourceToCenter / scan.SourceToDetector);
  const float du = static_cast<float>(scan.DetectorWidth) / scan.Columns * m;
  const float dv = static_cast<float>(scan.DetectorHeight) / scan.Rows * m;
  float orthoDepth = 0.0f;
  tomoConeBeamFrustum(du * scan.ColumnOffset, dv * scan.RowOffset, static_cast<float>(scan.SourceToCenter),
                      static_cast<float>(scan.DetectorWidth) * m, static_cast<float>(scan.DetectorHeight) * m,
                      run.Frustum, orthoDepth);
  // y max at the bottom of the target, as the fast filter views a slice.
  const double view[6] = {fov[0], fov[1], fov[3], fov[2], -orthoDepth, orthoDepth};
  std::copy(view, view + 6, run.View);
  return run;
}
}  // namespace

// A block of three slices, two passes of the same group: the sums travel over
// the layers as the ring prescribes (first pass writes 3, 0, 1; second pass
// writes 2, 3, 0), every layer starts at zero, and read-back clears.
TEST(FastEngineLayerRing, SumsTravelOverTheLayersAsPrescribed) {
  Scan scan = GroupScan();
  scan.Slices = 3;
  const std::vector<float> images = SmoothImages(scan, 5);
  const std::size_t sliceSize = static_cast<std::size_t>(scan.Width) * scan.Height;
  const auto order = tomoPhantom::RowOrder::YMaxFirst;

  Owner owner;
  tomoFDKGpuEngine engine(&owner, EngineRun(scan, 3), 0);
  ASSERT_TRUE(engine.Start());
  std::vector<float> layer(sliceSize);
  for (int l = 0; l < 4; ++l) {
    engine.ReadLayer(l, layer.data());
    EXPECT_TRUE(std::all_of(layer.begin(), layer.end(), [](float v) { return v == 0.0f; }))
        << "layer " << l << " before the first pass";
  }

  engine.Upload(0, images.data());
  engine.Place(static_cast<float>(scan.StartAngle));
  engine.Draw(0);
  const int firstWrites[3] = {3, 0, 1};
  for (int i = 0; i < 3; ++i) {
    engine.ReadLayer(firstWrites[i], layer.data());
    ExpectSliceMatchesReference(scan, images, layer, i, 1.0, order);
  }
  engine.ReadLayer(2, layer.data());
  EXPECT_TRUE(std::all_of(layer.begin(), layer.end(), [](float v) { return v == 0.0f; }));
  EXPECT_EQ(engine.Ring().Offset, 3);

  engine.Draw(0);
  const int secondWrites[3] = {2, 3, 0};
  for (int i = 0; i < 3; ++i) {
    engine.ReadLayer(secondWrites[i], layer.data());
    ExpectSliceMatchesReference(scan, images, layer, i, 2.0, order);
  }
  EXPECT_EQ(engine.Ring().Offset, 2);

  for (int i = 0; i < 3; ++i) {
    engine.ReadSlice(0, i, layer.data());
    ExpectSliceMatchesReference(scan, images, layer, i, 2.0, order);
  }
  for (int l : {2, 3, 0}) {
    engine.ReadLayer(l, layer.data());
    EXPECT_TRUE(std::all_of(layer.begin(), layer.end(), [](float v) { return v == 0.0f; }))
        << "layer " << l << " after read-back";
  }
  engine.Stop();
  EXPECT_FALSE(tomoCurrentGlContext::AnyOnThisThread());
}
